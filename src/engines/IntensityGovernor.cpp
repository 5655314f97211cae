/*
 * Turns each block's level, onset and loop analysis into drives, then checks the gates that forbid
 * a new burst: the minimum interval, the per-second cap, quiet, instability, a missing loop and
 * loop pressure. A six-state machine then steps, and a 0–1 value scaled by the state is smoothed
 * into the intensity. updateGates runs before stepState in each process call, so a transition sees
 * this block's gates. prepare resets the clocks, counters and machine before the first block.
 */
#include "engines/IntensityGovernor.h"

#include <algorithm>
#include <cmath>

void IntensityGovernor::prepare (double newSampleRate, int newBlockSize) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    blockSize = std::max (newBlockSize, 1);
    blockSeconds = (float) (blockSize / sampleRate);

    quietDb = -35.0f;
    maxBurstsPerSecond = 8.0f;
    minBurstInterval = 0.15f;
    cooldownSeconds = 0.5f;
    state = previousState = idle;
    stateTime = totalTime = 0.0f;
    // Puts the last burst 10 s back, so the first blocks pass the interval check.
    lastBurstTime = -10.0f;
    burstsInWindow = 0;
    windowStart = 0.0f;
    target = rawTarget = smoothed = 0.0f;
    allowed = quiet = loopHeld = false;
    output = {};
}

GovernorOutput IntensityGovernor::process (const GovernorInput& input, float dt) noexcept
{
    stateTime += dt;
    totalTime += dt;

    // Quietness grows by 1/20 per dB below quietDb: 0.5 at -45 dB and full at -55 dB.
    quietness = input.levelDb < quietDb ? std::min ((quietDb - input.levelDb) / 20.0f, 1.0f) : 0.0f;
    // A 6 dB change in level counts as a full jump.
    levelJump = std::min (std::abs (input.levelChange) / 6.0f, 1.0f);
    instability = 1.0f - input.stability;
    // Beat strength 1 and loop score 0.8 give (0.5 + 0.5) × 0.8 = 0.8.
    beatDrive = input.loopEligible ? std::min ((0.5f * input.beatStrength + 0.5f) * input.loopScore, 1.0f) : 0.0f;
    onsetDrive = std::min (1.2f * input.onset, 1.0f);

    updateGates (input);
    stepState (input);

    float value = std::clamp (0.4f * beatDrive + 0.3f * onsetDrive - 0.5f * quietness - 0.4f * levelJump - 0.3f * instability,
                              0.0f, 1.0f);
    // Indexed by state, in the enum's order from idle to cooldown.
    static constexpr float stateScale[] = { 0.1f, 0.3f, 1.0f, 0.8f, 0.4f, 0.1f };
    value *= stateScale[state];
    if (! allowed && state == idle)
        value = 0.0f;
    if (loopHeld)
        value *= 0.5f;
    rawTarget = target = value;

    // Rises at rate 100/s and falls at 50/s: with dt 0.01 a rise covers 1 - e^-1 ≈ 63% of the gap,
    // and a fall about 39%.
    const float k = target > smoothed ? 100.0f : 50.0f;
    smoothed += (1.0f - std::exp (-k * dt)) * (target - smoothed);
    smoothed = std::clamp (smoothed, 0.0f, 1.0f);

    output.intensity = smoothed;
    output.inverse = 1.0f - smoothed;
    output.state = state;
    output.activeIntensity = (state == burst || state == sustain) ? smoothed : 0.0f;
    output.beatGate = std::min (beatDrive, input.beatStrength);
    output.allowed = allowed;
    output.quiet = quiet;
    output.loopHeld = loopHeld;
    return output;
}

void IntensityGovernor::updateGates (const GovernorInput& input) noexcept
{
    allowed = true;
    quiet = false;
    loopHeld = false;

    if (totalTime - lastBurstTime < minBurstInterval)
        allowed = false;
    // The per-second window restarts once more than a second has passed since it began, and its
    // burst count restarts with it.
    if (totalTime - 1.0f > windowStart)
    {
        windowStart = totalTime;
        burstsInWindow = 0;
    }
    if (burstsInWindow >= (int) maxBurstsPerSecond)
        allowed = false;
    if (quietness > 0.5f)
    {
        allowed = false;
        quiet = true;
    }
    if (instability > 0.6f)
        allowed = false;
    if (! input.loopEligible && state == idle)
        allowed = false;
    if (input.loopPressure > 0.6f)
    {
        loopHeld = true;
        if (state != burst && state != sustain)
            allowed = false;
    }

    // Quietness 0.5 damps onsets to 0.75.
    output.onsetDamp = quietness > 0.3f ? 1.0f - 0.5f * quietness : 1.0f;

    float g = 1.0f;
    output.quietGain = 1.0f;
    if (input.levelDb < -25.0f)
        output.quietGain = g = ((input.levelDb + 60.0f) / 35.0f) * 0.5f + 0.5f;
    if (input.dynamicRange < 3.0f)
        output.quietGain = (input.dynamicRange / 3.0f) * g;
}

void IntensityGovernor::moveTo (int newState) noexcept
{
    state = newState;
    // Each state's timeouts count from the move.
    stateTime = 0.0f;
}

void IntensityGovernor::stepState (const GovernorInput& input) noexcept
{
    const float t = stateTime;
    previousState = state;

    switch (state)
    {
        case idle:
            if ((input.loopEligible || input.onset > 0.6f) && input.dynamicRange > 2.0f && quietness < 0.4f && allowed)
                moveTo (armed);
            break;

        case armed:
            // Armed fires near the loop edge, on a strong drive, or after 50 ms while allowed, so
            // the 200 ms return to idle happens only when the gates keep it from firing.
            if ((input.phase < 0.2f || input.phase > 0.8f || beatDrive > 0.3f || onsetDrive > 0.3f || t > 0.05f) && allowed)
            {
                moveTo (burst);
                // The burst counts against the per-second cap and restarts the interval clock.
                ++burstsInWindow;
                lastBurstTime = totalTime;
                output.phaseEvent = 1;
            }
            else if (t > 0.2f)
            {
                moveTo (idle);
            }
            break;

        case burst:
            if (t > minBurstInterval)
                moveTo (sustain);
            break;

        case sustain:
            if ((( input.phase > 0.85f && input.phase < 0.95f) || beatDrive < 0.3f || levelJump > 0.6f || quietness > 0.6f)
                && t > minBurstInterval)
            {
                moveTo (release);
                output.phaseEvent = 2;
            }
            // An onset above 0.8 in the same block overwrites event 2 with 3.
            if (onsetDrive > 0.8f && allowed)
                output.phaseEvent = 3;
            break;

        case release:
            // Release lasts half the burst interval, 75 ms by default.
            if (t > 0.5f * minBurstInterval)
                moveTo (cooldown);
            break;

        case cooldown:
            if (t > cooldownSeconds)
                moveTo (idle);
            break;

        default:
            // Any state value outside the six returns the machine to idle.
            moveTo (idle);
            break;
    }
}
