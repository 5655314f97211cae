#include "main/audio/CircuitBend.h"

#include "dsp/ApproxLanes.h"
#include "dsp/ApproxMath.h"
#include "dsp/ExactFloor.h"
#include "dsp/VectorMath.h"
#include "dsp/CommonMath.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{
    float uniformOf (std::uint32_t draw) noexcept
    {
        return (float) (draw >> 8) * (1.0f / 16777216.0f);
    }

    int ringIndexOf (std::uint32_t draw) noexcept
    {
        return (int) (draw >> 20);   // the top 12 bits: 0..4095
    }

    std::uint32_t entropySeed()
    {
        std::random_device device;
        return device();
    }

    using dsp::finiteOrZero;

    float flipBits (float x, std::uint32_t bits) noexcept
    {
        std::uint32_t pattern;
        std::memcpy (&pattern, &x, sizeof (pattern));
        pattern ^= bits;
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
    // zero remainder can differ (fmod keeps x's), and subtracting 1 turns either into -1. The
    // truncation's lane form lets the stage's loop run several samples at a time.
    return (x - 2.0f * dsp::truncExactLanes (x * 0.5f)) - 1.0f;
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

    for (int start = 0; start < numSamples; start += stretch)
        bendStretch (left + start, right + start, juce::jmin (stretch, numSamples - start), start, plan);
}

float CircuitBend::ringAt (const std::array<float, historySize>& ring, const float* stretchInput, int k, int i) const noexcept
{
    // Both reads are made and one kept: which one depends on the signal or the generator, and a
    // branch on it would be a coin toss for the processor.
    const float own = stretchInput[juce::jlimit (0, i, k)];
    const float older = ring[(size_t) ((bendHistoryWritePos + k) & (historySize - 1))];
    return k >= 0 && k <= i ? own : older;
}

void CircuitBend::bendStretch (float* left, float* right, int n, int firstIndex, const Plan& plan) noexcept
{
    // A sample that is not a number would stay in the rings and the feedback memories for
    // good; it counts as silence.
    for (int i = 0; i < n; ++i)
    {
        inLeft[(size_t) i] = workLeft[(size_t) i] = finiteOrZero (left[i]);
        inRight[(size_t) i] = workRight[(size_t) i] = finiteOrZero (right[i]);
    }

    shapeStretch (n, plan);
    disturbStretch (n, plan);

    if (plan.smear)
        smearStretch (n, firstIndex, plan);

    finishStretch (left, right, n);

    // Only now the ring takes the stretch's inputs; until here the stages read them through ringAt.
    const int beforeEnd = juce::jmin (n, historySize - bendHistoryWritePos);
    const auto bytes = [] (int count) { return sizeof (float) * (size_t) count; };
    std::memcpy (bendHistoryLeft.data() + bendHistoryWritePos, inLeft.data(), bytes (beforeEnd));
    std::memcpy (bendHistoryRight.data() + bendHistoryWritePos, inRight.data(), bytes (beforeEnd));
    std::memcpy (bendHistoryLeft.data(), inLeft.data() + beforeEnd, bytes (n - beforeEnd));
    std::memcpy (bendHistoryRight.data(), inRight.data() + beforeEnd, bytes (n - beforeEnd));
    bendHistoryWritePos = (bendHistoryWritePos + n) & (historySize - 1);
}

void CircuitBend::shapeStretch (int n, const Plan& plan) noexcept
{
    float* const l = workLeft.data();
    float* const r = workRight.data();

    if (plan.crush)
        for (int i = 0; i < n; ++i)
        {
            l[i] = dsp::roundExactLanes (l[i] * plan.q) / plan.q;
            r[i] = dsp::roundExactLanes (r[i] * plan.q) / plan.q;
        }

    if (plan.hold)
        for (int i = 0; i < n; ++i)
        {
            // ">=" and not "==": a smaller amount shortens the period below a count already
            // reached, and the hold must not then run on until the counter wraps.
            if (++bendHoldCounter >= plan.period)
            {
                bendHoldCounter = 0;
                bendHeldLeft = l[i];
                bendHeldRight = r[i];
            }

            l[i] = bendHeldLeft;
            r[i] = bendHeldRight;
        }

    if (plan.wrap)
        for (int i = 0; i < n; ++i)
        {
            l[i] = wrapAroundTwo (l[i] * plan.wrapGain + 3.0f);
            r[i] = wrapAroundTwo (r[i] * plan.wrapGain + 3.0f);
        }
}

inline void CircuitBend::drawFor (int i, const Plan& plan) noexcept
{
    // How many draws a sample takes depends on earlier draws only, never on the signal. A
    // replay is a coin toss at full amount: the draws it may take are looked at and then
    // consumed by count, not behind a branch. The flips of one sample combine into one mask:
    // flipping a bit twice restores it.
    const int replayDraws = plan.replay ? 1 : 0, flipDraws = plan.flip ? 1 : 0;

    generator.reserve (4);
    const int replayed = replayDraws & (int) (plan.replayChance > uniformOf (generator.peek (0)));
    const int index = ringIndexOf (generator.peek (1));
    replaySlot[(size_t) i] = index - (1 - replayed) * (index + 1);   // -1 without a replay
    generator.skip (replayDraws + replayed);

    std::uint32_t bits = 0;
    const int flipped = flipDraws & (int) (plan.flipChance > uniformOf (generator.peek (0)));
    generator.skip (flipDraws);
    if (flipped != 0)
    {
        const int flips = 1 + (int) (7.0f * uniformOf (generator()));
        for (int f = 0; f < flips; ++f)
            bits ^= 1u << (int) (23.0f * uniformOf (generator()));
    }
    flipMask[(size_t) i] = bits;
}

inline void CircuitBend::replayAt (int i) noexcept
{
    // A slot of -1 (no replay) still reads a slot, and keeps the sample.
    const int slot = replaySlot[(size_t) i];
    const int k = (slot - bendHistoryWritePos) & (historySize - 1);
    const float l = ringAt (bendHistoryLeft, inLeft.data(), k, i);
    const float r = ringAt (bendHistoryRight, inRight.data(), k, i);
    workLeft[(size_t) i] = slot >= 0 ? l : workLeft[(size_t) i];
    workRight[(size_t) i] = slot >= 0 ? r : workRight[(size_t) i];
}

void CircuitBend::disturbStretch (int n, const Plan& plan) noexcept
{
    // The draws, the replay and the feedback in one loop. Each feedback memory is the tanh of
    // the sample before, so the feedback goes one sample at a time; the draws and the replay of
    // the samples after it do not wait for it and run while its tanh is worked out.
    float memoryLeft = bendFeedbackLeft, memoryRight = bendFeedbackRight;
    const bool close = ! dsp::approx::libraryFormsInUse();

    for (int i = 0; i < n; ++i)
    {
        drawFor (i, plan);

        if (plan.replay)
            replayAt (i);

        if (plan.feedback)
        {
            // The wrap folds an overflowed sample into NaN; kept here, it would silence every
            // later sample until a reset.
            const float l = workLeft[(size_t) i] + plan.feedbackGain * memoryLeft;
            const float r = workRight[(size_t) i] + plan.feedbackGain * memoryRight;
            // The close pair is what the memory waits on, a few multiply-adds where the
            // library's tanh is a call; its finite results need no test on the way round.
            float tanhLeft = l, tanhRight = r;
            const bool finite = dsp::approx::approxlanes::tanhTwoOrLibrary (tanhLeft, tanhRight, close);
            memoryLeft = finite ? tanhLeft : finiteOrZero (tanhLeft);
            memoryRight = finite ? tanhRight : finiteOrZero (tanhRight);
            workLeft[(size_t) i] = l;
            workRight[(size_t) i] = r;
        }
    }

    bendFeedbackLeft = memoryLeft;
    bendFeedbackRight = memoryRight;
}

void CircuitBend::smearStretch (int n, int firstIndex, const Plan& plan) noexcept
{
    const float a = plan.a;

    for (int i = 0; i < n; ++i)
    {
        const float t = 0.1f * (float) (firstIndex + i);
        sineLeft[(size_t) i] = workLeft[(size_t) i] * a * 10.0f + t;
        sineRight[(size_t) i] = workRight[(size_t) i] * a * 10.0f + t + 0.5f;
    }

    dsp::sinEach (sineLeft.data(), sineLeft.data(), n);
    dsp::sinEach (sineRight.data(), sineRight.data(), n);

    for (int i = 0; i < n; ++i)
    {
        // A sample the wrap turned into NaN would make the tap's offset NaN, which no int holds.
        // An offset of d reads the sample d - 1 before this one (0: the oldest in the ring).
        const int dl = (int) finiteOrZero (std::abs (sineLeft[(size_t) i] * a) * 64.0f);
        const int dr = (int) finiteOrZero (std::abs (sineRight[(size_t) i] * a) * 64.0f);
        const float tapLeft = ringAt (bendHistoryLeft, inLeft.data(), i + 1 - dl, i);
        const float tapRight = ringAt (bendHistoryRight, inRight.data(), i + 1 - dr, i);
        workLeft[(size_t) i] = plan.smearMix * tapLeft + (1.0f - plan.smearMix) * workLeft[(size_t) i];
        workRight[(size_t) i] = plan.smearMix * tapRight + (1.0f - plan.smearMix) * workRight[(size_t) i];
    }
}

void CircuitBend::finishStretch (float* left, float* right, int n) noexcept
{
    // The flips' masks are 0 where no flip came; a flipped sample that is no longer a number
    // is silence, as every other.
    for (int i = 0; i < n; ++i)
    {
        left[i] = juce::jlimit (-1.0f, 1.0f, finiteOrZero (flipBits (workLeft[(size_t) i], flipMask[(size_t) i])));
        right[i] = juce::jlimit (-1.0f, 1.0f, finiteOrZero (flipBits (workRight[(size_t) i], flipMask[(size_t) i])));
    }
}
