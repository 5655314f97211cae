/*
 * Rides the block gain. Each block measures the mono sum's level followers, crest, onset rise and
 * roughness. Every controlInterval samples (10 ms), a control step picks style parameters and
 * advances a mean-reverting random process in dB with jumps, a quiet-raised floor and slew and
 * jerk limits. It then mixes that process with a level-following make-up gain into a target in dB,
 * and per sample the applied gain glides towards the target's linear value. prepare sets the
 * interval and resets the followers before process runs.
 */
#include "engines/GestureGenerator.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

GestureGenerator::GestureGenerator()
    : rngState ((std::uint64_t) (juce::Time::currentTimeMillis() / 1000) ^ 0xcafebabe12345678ull)
{
}

void GestureGenerator::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // 441 samples at 44.1 kHz, and never below 1.
    controlInterval = std::max ((int) (sampleRate / 100.0), 1);
    sampleCounter = 0;
    dt = 0.01f;
    styleAmount = 0.5f;
    blend = blendSmoothed = 0.5f;
    fastFollowDb = slowFollowDb = -30.0f;
    gainDb = velocity = gestureDb = ouState = makeUp = makeUpDb = prevGestureDb = targetDb = 0.0f;
    appliedGain = 1.0f;
    targetGain = 1.0f;
    targetGainFor = 0.0f;
}

void GestureGenerator::setAmount (float x) noexcept
{
    const float a = std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f;
    // Non-finite input gives 0, which makes process return at once.
    amount = coreAmount = styleAmount = a;
}

float GestureGenerator::uniform() noexcept
{
    rngState = rngState * 6364136223846793005ull + 1442695040888963407ull;
    // The top 31 bits of the state over 2^31, so the result lies in [0, 1).
    return (float) ((double) (rngState >> 33) / 2147483648.0);
}

float GestureGenerator::driftUniform() noexcept
{
    // A separate state from uniform, so style draws do not shift the gesture sequence.
    driftRng = driftRng * 6364136223846793005ull + 1ull;
    return (float) ((double) (driftRng >> 33) / 2147483648.0);
}

void GestureGenerator::process (float* left, float* right, int n) noexcept
{
    if (n < 1 || coreAmount < 0.001f)
        return;

    analyseBlock (left, right, n);

    sampleCounter += n;
    // The counter resets to 0 rather than subtracting, so a block longer than the interval still
    // gives one control step.
    if (sampleCounter >= controlInterval)
    {
        sampleCounter = 0;
        controlStep();
    }

    // The power of ten only changes with the target, once per control step at most.
    if (targetDb != targetGainFor)
    {
        targetGainFor = targetDb;
        targetGain = std::pow (10.0f, targetDb / 20.0f);
    }

    const float g = targetGain;
    float applied = appliedGain;
    for (int i = 0; i < n; ++i)
    {
        // A one-pole glide over about 2000 samples (1 / 0.0005), about 45 ms at 44.1 kHz.
        applied = 0.9995f * applied + 0.0005f * g;
        left[i] *= applied;
        right[i] *= applied;
    }
    appliedGain = applied;
}

void GestureGenerator::analyseBlock (const float* left, const float* right, int n) noexcept
{
    float sumSquares = 0.0f, peak = 0.0f, variation = 0.0f, previous = lastLeft;
    for (int i = 0; i < n; ++i)
    {
        float m = 0.5f * (left[i] + right[i]);
        if (! std::isfinite (m))
            m = 0.0f;
        sumSquares += m * m;
        peak = std::max (peak, std::abs (m));
        variation += std::abs (m - previous);
        previous = m;
    }

    // n is at least 1 here, since process returns earlier otherwise.
    const float rms = std::sqrt (sumSquares / (float) n);
    const float level = 20.0f * std::log10 (std::max (rms, 1.0e-10f));
    slowDb = 0.99f * slowDb + 0.01f * level;
    fastDb = 0.9f * fastDb + 0.1f * level;
    crest = rms > 1.0e-10f ? peak / rms : 1.0f;
    // A fast level 6 dB above the slow one reads as a transient of 1.
    transient = std::max ((fastDb - slowDb) / 6.0f, 0.0f);
    roughness = 0.9f * roughness + 0.1f * variation / (float) n;
    lastLeft = std::isfinite (left[n - 1]) ? left[n - 1] : 0.0f;
}

void GestureGenerator::setStyleParameters() noexcept
{
    const float a = styleAmount;
    // Defaults that each style then overrides in part; the reactive default follows the analysed
    // level gap, roughness, transient and crest.
    mu = 0.0f; sigma = 0.3f; theta = 1.5f; quietBoost = 0.0f; jumpRate = 0.02f; jumpSize = 1.0f; sigmaScale = 0.25f;

    switch (style)
    {
        case breathe:
            sigma = a + 0.5f; theta = 3.0f * a + 2.0f; jumpRate = 0.05f * a; jumpSize = 1.5f * a + 1.5f; sigmaScale = 0.4f * a;
            break;
        case glitch:
            sigma = 2.0f * a + 1.0f; theta = 8.0f * a + 8.0f; jumpRate = 0.1f * a; jumpSize = 2.0f * a + 2.0f; sigmaScale = 0.4f * a + 0.6f;
            break;
        case strobe:
            mu = std::sin (strobePhase) * (2.0f * a + 1.0f); sigma = 0.3f; theta = 15.0f; jumpRate = 0.0f; jumpSize = 0.0f; sigmaScale = 0.2f;
            // The phase advances (4a + 1) × 0.2 radians per control step: at a = 0.5 that is 0.6
            // rad every 10 ms.
            strobePhase += (4.0f * a + 1.0f) * 0.2f;
            break;
        case driftStyle:
            mu = driftWalk; sigma = 0.6f * a + 0.4f; theta = 0.8f; jumpRate = 0.03f * a; jumpSize = 1.0f; sigmaScale = 0.3f * a + 0.2f;
            driftWalk = std::clamp (driftWalk + (driftUniform() - 0.5f) * 0.1f * a, -3.0f, 3.0f);
            break;
        case chaos:
        {
            const float u = driftUniform();
            const float u2 = driftUniform();
            mu = (u - 0.5f) * 3.0f * a; sigma = 2.5f * a + 1.5f; theta = 6.0f * u2 + 3.0f; jumpRate = 0.15f * a; jumpSize = 3.0f * a;
            sigmaScale = 0.3f * a + 0.7f;
            break;
        }
        default:
            mu = (fastDb - slowDb) * 0.5f; sigma = roughness * a + 0.6f; theta = 5.0f * transient + 5.0f;
            jumpRate = 0.1f * transient * a; jumpSize = crest * a + 1.5f; sigmaScale = 0.5f * roughness * a + 0.4f;
            break;
    }

    if (fastDb < -30.0f)
        quietBoost = std::min ((-30.0f - fastDb) / 30.0f + 0.2f, 1.0f);
}

void GestureGenerator::stepGesture (float inputDb) noexcept
{
    const float u1 = uniform(), u2 = uniform();
    // Box–Muller turns two uniforms into a standard normal; u1 is floored so the log stays finite.
    const float normal = std::sqrt (-2.0f * std::log (std::max (u1, 1.0e-10f))) * std::cos (juce::MathConstants<float>::twoPi * u2);
    // Euler step of a mean-reverting process: it pulls towards mu + quietBoost at rate theta, with
    // noise scaled by the square root of dt.
    float x = ouState + theta * (mu + quietBoost - ouState) * dt + normal * sigma * std::sqrt (dt) * sigmaScale;

    // The jump chance per step is jumpRate × dt, e.g. 0.1 × 0.01 = 0.001.
    if (uniform() < jumpRate * dt)
        x += (0.5f * uniform() + 0.5f) * jumpSize;

    float floor = floorDb;
    if (inputDb < quietThresholdDb)
        floor = floorDb + (quietFloorDb - floorDb) * std::clamp ((quietThresholdDb - inputDb) / 20.0f, 0.0f, 1.0f);
    lastFloorDb = floor;

    const float target = std::clamp (x, floor, ceilingDb);
    // The process state takes the clamped value, so it stays within [floor, ceiling].
    ouState = target;

    // Speed is limited in dB per second (60 down, 120 up by default), and its change per second by
    // jerkLimit, which keeps gain moves smooth.
    const float wanted = std::clamp ((target - gainDb) / dt, -slewDown, slewUp);
    const float acceleration = std::clamp ((wanted - velocity) / dt, -jerkLimit, jerkLimit);
    velocity += dt * acceleration;
    gainDb = std::clamp (gainDb + velocity * dt, floor, ceilingDb);
    gestureDb = 0.7f * gainDb + 0.3f * gestureDb;
}

void GestureGenerator::controlStep() noexcept
{
    const float period = (float) controlInterval / (float) sampleRate;

    setStyleParameters();
    prevGestureDb = gestureDb;
    stepGesture (fastDb);

    slowFollowDb = 0.997f * slowFollowDb + 0.003f * fastDb;
    fastFollowDb = 0.92f * fastFollowDb + 0.08f * fastDb;
    const float d = slowFollowDb - fastFollowDb;
    // With the fast follower below the slow one, make-up is a quarter of the gap up to 1.5 dB (a 4
    // dB gap gives 1 dB); otherwise the last make-up decays.
    float v = d > 0.0f ? std::min (0.25f * d, 1.5f) : 0.995f * makeUp;
    if (fastDb < -35.0f)
        v = std::max (v, 0.5f);
    else if (fastDb < -25.0f)
        v = std::max (v, 0.2f);
    // A high crest cuts make-up by up to 40%: crest 7.8 gives (7.8 - 3) / 12 = 0.4.
    makeUp = v * (1.0f - std::clamp ((crest - 3.0f) / 12.0f, 0.0f, 0.4f));
    makeUpDb = std::clamp (0.99f * makeUpDb + 0.01f * makeUp, -0.5f, 2.0f);

    const float q = std::clamp ((-30.0f - fastDb) / 20.0f, 0.0f, 1.0f);
    const float rate = period > 0.0001f ? (gestureDb - prevGestureDb) / period : 0.0f;
    // period is 441 / 44100 = 0.01 s, so both rates are in dB per second.
    const float speed = std::abs (gestureDb - prevGestureDb) / std::max (period, 0.001f);

    blend = 0.4f;
    if (q > 0.2f)
        blend = 0.4f - 0.6f * q;
    if (rate < -3.0f)
        blend -= std::min ((-rate - 3.0f) * 0.125f, 0.5f);
    if (transient > 0.6f && fastDb > -15.0f)
        blend += 0.1f * transient;
    if (speed > 0.5f)
        blend -= (speed - 0.5f) * 0.15f;
    blend = std::clamp (blend, 0.0f, 1.0f);
    blendSmoothed = 0.5f * blendSmoothed + 0.5f * blend;

    // With blendSmoothed 0.4, gesture 2 dB and make-up 1 dB, t = ((2 - 1) × 0.4 + 1) × coreAmount
    // = 1.4 × coreAmount.
    float t = ((gestureDb - makeUpDb) * blendSmoothed + makeUpDb) * coreAmount;
    // Loud input allows cuts down to -1 dB and moderate input to -0.5 dB; below -30 dB only boosts
    // pass.
    if (fastDb >= -20.0f)
        t = std::max (t, -1.0f);
    else if (fastDb >= -30.0f)
        t = std::max (t, -0.5f);
    else
        t = std::max (t, 0.0f);
    targetDb = t;
}
