#include "recording/SmartGainProcessor.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float lowStep = 0.015f;
    constexpr float presenceStep = 0.15f;
    constexpr float activityPole = 0.998f;
    constexpr float maxReleasePole = 0.999f;

    using dsp::finiteOrZero;
}

void SmartGainProcessor::prepare (double sampleRate, int)
{
    // At least one slot: a rate too low for a whole sample of look-ahead still gets a delay line
    // to read from.
    lookaheadSamples = std::clamp ((int) (sampleRate * 3.0 / 1000.0), 1, maxLookahead);

    // Resized, not cleared: a second prepare at the same rate keeps the lines' contents.
    delayLeft.resize ((size_t) lookaheadSamples, 0.0f);
    delayRight.resize ((size_t) lookaheadSamples, 0.0f);
    writeIndex = 0;

    const auto rate = (float) sampleRate;
    attackCoeff = std::exp (-1.0f / (rate * 0.0001f));
    releaseCoeff = std::exp (-1.0f / (rate * 0.05f));
    limiterGain = 1.0f;
    limiterActivity = 0.0f;
}

void SmartGainProcessor::reset()
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    writeIndex = 0;
    limiterGain = 1.0f;
    limiterActivity = 0.0f;
    leftState = {};
    rightState = {};
    currentMakeUp = -1.0f;
}

void SmartGainProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 1 || numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : left;

    if (left != right)
        return apply (left, right, numSamples);

    // One channel stands for both sides.
    juce::ScopedNoDenormals noDenormals;
    float pair[2][256];

    for (int done = 0; done < numSamples; done += 256)
    {
        const int n = std::min (256, numSamples - done);
        std::copy (left + done, left + done + n, pair[0]);
        std::copy (left + done, left + done + n, pair[1]);
        apply (pair[0], pair[1], n);
        std::copy (pair[0], pair[0] + n, left + done);
    }
}

float SmartGainProcessor::shape (float x, ChannelState& s, float lowWeight, float presence, float makeUp) noexcept
{
    s.low0 += (x - s.low0) * lowStep;
    s.low1 += (s.low0 - s.low1) * lowStep;
    s.presence0 += (x - s.presence0) * presenceStep;
    s.presence1 += (s.presence0 - s.presence1) * presenceStep;

    const float low = s.low1;
    return (low * lowWeight + (x - low) + (x - s.presence1) * presence) * makeUp;
}

void SmartGainProcessor::apply (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const float amount = parameters.amount.load (std::memory_order_relaxed);

    if (! (amount > 0.01f) || numSamples < 1 || left == nullptr || right == nullptr)
        return;

    // a x 24 dB, gliding from the last block's value across this block.
    const float targetMakeUp = std::pow (10.0f, std::min (amount, 1.0f) * 24.0f * 0.05f);
    const float startMakeUp = currentMakeUp < 0.0f ? targetMakeUp : currentMakeUp;
    const float makeUpStep = (targetMakeUp - startMakeUp) / (float) numSamples;
    const int lineLength = (int) delayLeft.size();
    bool overflowed = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const float makeUp = startMakeUp + makeUpStep * (float) (i + 1);
        const float xl = finiteOrZero (left[i]), xr = finiteOrZero (right[i]);

        // The shaping follows how hard the limiter has been working.
        const float v = limiterActivity;
        const float lowWeight = std::clamp (1.0f - 0.15f * v, 0.85f, 1.0f);
        const float presence = std::clamp (1.0f + 0.12f * v, 1.0f, 1.12f) - 1.0f;

        const float ul = shape (xl, leftState, lowWeight, presence, makeUp);
        const float ur = shape (xr, rightState, lowWeight, presence, makeUp);
        overflowed |= ! std::isfinite (ul + ur);

        // Peak estimate: the sample, and for all but the first its step from the output just
        // written before it, so a steep edge counts a little more than its height.
        float al = std::abs (ul), ar = std::abs (ur);

        if (i > 0)
        {
            al = std::max (al, std::abs (ul - (xl - left[i - 1]) * 0.25f));
            ar = std::max (ar, std::abs (ur - (xr - right[i - 1]) * 0.25f));
        }

        const float peak = std::max (al, ar);
        const float target = peak > ceiling ? ceiling / (peak + 0.0001f) : 1.0f;

        // Attack or release: one glide with the coefficient picked, not a branch that a limiter
        // working near its ceiling would make a coin toss.
        const float release = std::min (releaseCoeff + 0.05f * (al * al + ar * ar), maxReleasePole);
        const float c = limiterGain > target ? attackCoeff : release;
        limiterGain = (1.0f - c) * target + c * limiterGain;

        limiterActivity = (1.0f - limiterGain) * (1.0f - activityPole) + limiterActivity * activityPole;

        // The gain reaches the output together with the sample stored a look-ahead earlier.
        const float dl = delayLeft[(size_t) writeIndex], dr = delayRight[(size_t) writeIndex];
        delayLeft[(size_t) writeIndex] = ul;
        delayRight[(size_t) writeIndex] = ur;
        writeIndex = writeIndex + 1 < lineLength ? writeIndex + 1 : 0;

        left[i] = std::clamp (finiteOrZero (limiterGain * dl), -1.0f, 1.0f);
        right[i] = std::clamp (finiteOrZero (limiterGain * dr), -1.0f, 1.0f);
    }

    currentMakeUp = targetMakeUp;
    clearNonFiniteState (overflowed);
}

void SmartGainProcessor::clearNonFiniteState (bool linesMayHoldInfinity) noexcept
{
    // Only a non-finite state is reset: a bad block must not leave every later take silent.
    for (auto* s : { &leftState, &rightState })
        if (! std::isfinite (s->low0 + s->low1 + s->presence0 + s->presence1))
            *s = {};

    if (! std::isfinite (limiterGain) || ! std::isfinite (limiterActivity))
    {
        limiterGain = 1.0f;
        limiterActivity = 0.0f;
    }

    // A sample too large for float leaves an infinity in the lines for one look-ahead at most;
    // clear it now rather than let it zero the output for that long.
    if (linesMayHoldInfinity)
        for (auto* line : { &delayLeft, &delayRight })
            for (auto& s : *line)
                if (! std::isfinite (s))
                    s = 0.0f;
}
