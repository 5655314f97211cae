#include "main/audio/CircuitBend.h"

#include "dsp/ExactFloor.h"

#include <cmath>
#include <cstring>

namespace
{
    std::uint32_t entropySeed()
    {
        std::random_device device;
        return device();
    }

    float finiteOrZero (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }

    float flipBit (float x, int bit) noexcept
    {
        std::uint32_t pattern;
        std::memcpy (&pattern, &x, sizeof (pattern));
        pattern ^= 1u << bit;
        std::memcpy (&x, &pattern, sizeof (x));
        return x;
    }

}

/** Which corruptions act in one block (each needs its mode, or the full bend, and its threshold
    on the amount) and the block's constants. */
struct CircuitBend::Plan
{
    bool crush, hold, wrap, replay, feedback, smear, flip;
    float a, q, wrapGain, replayChance, feedbackGain, smearMix, flipChance;
    int period;

    Plan (int mode, float amountOfOne) noexcept
        : a (amountOfOne),
          q (quantisationSteps (amountOfOne)),
          wrapGain (7.0f * amountOfOne + 1.0f),
          replayChance (0.5f * amountOfOne),
          feedbackGain (0.85f * amountOfOne),
          smearMix (0.5f * amountOfOne),
          flipChance (0.02f * amountOfOne),
          period (holdPeriod (amountOfOne))
    {
        auto on = [mode] (int m) { return mode == m || mode == CircuitBend::fullBend; };
        crush    = on (CircuitBend::bitCrush)          && a > 0.05f;
        hold     = on (CircuitBend::sampleRateReduce)  && a > 0.1f;
        wrap     = on (CircuitBend::overflowWrap)      && a > 0.15f;
        replay   = on (CircuitBend::bufferGlitch)      && a > 0.2f;
        feedback = on (CircuitBend::feedbackChaos)     && a > 0.25f;
        smear    = on (CircuitBend::phaseDestroy)      && a > 0.3f;
        flip     = on (CircuitBend::bitFlip)           && a > 0.35f;
    }
};

CircuitBend::CircuitBend() : generator (entropySeed()) {}

CircuitBend::CircuitBend (std::uint32_t seed) : generator (seed) {}

float CircuitBend::quantisationSteps (float a) noexcept
{
    return std::exp2 (16.0f - 14.0f * a);
}

int CircuitBend::holdPeriod (float a) noexcept
{
    return 1 + (int) (31.0f * a);
}

float CircuitBend::wrapAroundTwo (float x) noexcept
{
    // x / 2 and its truncation are exact, and so is x - 2 trunc (x / 2): below 2 it is x
    // itself, above both terms lie within a factor of two of each other. Only the sign of a
    // zero remainder can differ (fmod keeps x's), and subtracting 1 turns either into -1.
    return (x - 2.0f * dsp::truncExact (x * 0.5f)) - 1.0f;
}

float CircuitBend::nextUniform() noexcept
{
    return (float) (generator() >> 8) * (1.0f / 16777216.0f);
}

int CircuitBend::nextRingIndex() noexcept
{
    return (int) (generator() >> 20);   // the top 12 bits: 0..4095
}

void CircuitBend::prepare (double, int)
{
    // Nothing depends on the rate or the block length.
}

void CircuitBend::reset()
{
    bendHoldCounter = 0;
    bendHeldLeft = bendHeldRight = 0.0f;
    bendFeedbackLeft = bendFeedbackRight = 0.0f;
    bendHistoryLeft.fill (0.0f);
    bendHistoryRight.fill (0.0f);
    bendHistoryWritePos = 0;
}

bool CircuitBend::isActive() const noexcept
{
    return amount.load (std::memory_order_relaxed) > 0.0f;
}

void CircuitBend::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (buffer.getNumChannels() >= 2 && numSamples > 0)
        process (buffer.getWritePointer (0, startSample), buffer.getWritePointer (1, startSample), numSamples);
}

void CircuitBend::process (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const float amountNow = amount.load (std::memory_order_relaxed);

    // Written as "not above 0" so that a NaN amount bends nothing either.
    if (! (amountNow > 0.0f) || left == nullptr || right == nullptr)
        return;

    const Plan plan (mode.load (std::memory_order_relaxed), juce::jmin (amountNow, 100.0f) / 100.0f);
    constexpr int ringMask = historySize - 1;

    for (int i = 0; i < numSamples; ++i)
    {
        // A sample that is not a number would stay in the rings and the feedback memories for
        // good; it counts as silence.
        float l = finiteOrZero (left[i]);
        float r = finiteOrZero (right[i]);

        bendHistoryLeft[(size_t) bendHistoryWritePos] = l;
        bendHistoryRight[(size_t) bendHistoryWritePos] = r;
        bendHistoryWritePos = (bendHistoryWritePos + 1) & ringMask;

        shapeSample (l, r, plan);
        disturbSample (l, r, i, plan);

        left[i] = juce::jlimit (-1.0f, 1.0f, finiteOrZero (l));
        right[i] = juce::jlimit (-1.0f, 1.0f, finiteOrZero (r));
    }
}

void CircuitBend::shapeSample (float& l, float& r, const Plan& plan) noexcept
{
    if (plan.crush)
    {
        l = std::round (l * plan.q) / plan.q;
        r = std::round (r * plan.q) / plan.q;
    }

    if (plan.hold)
    {
        // ">=" and not "==": a smaller amount shortens the period below a count already
        // reached, and the hold must not then run on until the counter wraps.
        if (++bendHoldCounter >= plan.period)
        {
            bendHoldCounter = 0;
            bendHeldLeft = l;
            bendHeldRight = r;
        }

        l = bendHeldLeft;
        r = bendHeldRight;
    }

    if (plan.wrap)
    {
        l = wrapAroundTwo (l * plan.wrapGain + 3.0f);
        r = wrapAroundTwo (r * plan.wrapGain + 3.0f);
    }
}

void CircuitBend::disturbSample (float& l, float& r, int i, const Plan& plan) noexcept
{
    constexpr int ringMask = historySize - 1;
    const float a = plan.a;

    if (plan.replay && plan.replayChance > nextUniform())
    {
        const auto slot = (size_t) nextRingIndex();
        l = bendHistoryLeft[slot];
        r = bendHistoryRight[slot];
    }

    if (plan.feedback)
    {
        // The wrap folds an overflowed sample into NaN; kept here, it would silence every
        // later sample until a reset.
        l += plan.feedbackGain * bendFeedbackLeft;
        bendFeedbackLeft = finiteOrZero (std::tanh (l));
        r += plan.feedbackGain * bendFeedbackRight;
        bendFeedbackRight = finiteOrZero (std::tanh (r));
    }

    if (plan.smear)
    {
        // A sample the wrap turned into NaN would make the tap's offset NaN, which no int holds.
        const float t = 0.1f * (float) i;
        const int dl = (int) finiteOrZero (std::abs (std::sin (l * a * 10.0f + t) * a) * 64.0f);
        const int dr = (int) finiteOrZero (std::abs (std::sin (r * a * 10.0f + t + 0.5f) * a) * 64.0f);
        l = plan.smearMix * bendHistoryLeft[(size_t) ((bendHistoryWritePos - dl) & ringMask)] + (1.0f - plan.smearMix) * l;
        r = plan.smearMix * bendHistoryRight[(size_t) ((bendHistoryWritePos - dr) & ringMask)] + (1.0f - plan.smearMix) * r;
    }

    if (plan.flip && plan.flipChance > nextUniform())
    {
        const int flips = 1 + (int) (7.0f * nextUniform());

        for (int f = 0; f < flips; ++f)
        {
            const int bit = (int) (23.0f * nextUniform());
            l = flipBit (l, bit);
            r = flipBit (r, bit);
        }

        l = finiteOrZero (l);
        r = finiteOrZero (r);
    }
}
