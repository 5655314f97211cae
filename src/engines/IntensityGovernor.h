#pragma once

/** What an engine tells its governor about the block. */
struct GovernorInput
{
    float levelDb = -60.0f, dynamicRange = 0.0f, onset = 0.0f, loopPressure = 0.0f, beatStrength = 0.0f, phase = 0.0f;
    bool loopEligible = false;
    float loopScore = 0.0f, loopStrength = 0.0f, levelChange = 0.0f, stability = 0.0f;
};

/** How hard the engine may act on this block. */
struct GovernorOutput
{
    float intensity = 0.0f, inverse = 1.0f;
    int state = 0;
    float onsetDamp = 1.0f, quietGain = 1.0f, activeIntensity = 0.0f;
    int phaseEvent = 0;
    float beatGate = 0.0f;
    bool allowed = false, quiet = false, loopHeld = false;
};

/** Decides block by block how hard an engine may act: a six-state machine (idle, armed, burst,
    sustain, release, cooldown) driven by level, onsets and loop results, with a minimum time
    between bursts and a cap per second, smoothed into an intensity of 0 to 1. */
class IntensityGovernor
{
public:
    enum State { idle, armed, burst, sustain, release, cooldown };

    void prepare (double sampleRate, int blockSize) noexcept;

    GovernorOutput process (const GovernorInput& input, float dt) noexcept;

    double sampleRate = 48000.0;
    int blockSize = 512;
    float blockSeconds = 0.01f;
    float quietDb = -35.0f, maxBurstsPerSecond = 8.0f, minBurstInterval = 0.15f, cooldownSeconds = 0.5f;
    int state = idle, previousState = idle;
    float stateTime = 0.0f, totalTime = 0.0f, lastBurstTime = -10.0f;
    int burstsInWindow = 0;
    float windowStart = 0.0f;
    float quietness = 0.0f, levelJump = 0.0f, instability = 0.0f, beatDrive = 0.0f, onsetDrive = 0.0f;
    float target = 0.0f, rawTarget = 0.0f, smoothed = 0.0f;
    bool allowed = false, quiet = false, loopHeld = false;
    GovernorOutput output;

private:
    void updateGates (const GovernorInput& input) noexcept;
    void stepState (const GovernorInput& input) noexcept;
    void moveTo (int newState) noexcept;
};
