#include <gtest/gtest.h>

#include "main/audio/CircuitBend.h"
#include "CircuitBendLiteral.h"
#include "support/RenderComparison.h"
#include "support/EffectTestKit.h"
#include "support/LibraryForms.h"
#include "support/RealtimeTrap.h"
#include "dsp/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace circuit_bend_test
{

namespace
{
    struct Pair
    {
        std::vector<float> left, right;

        explicit Pair (int n, const std::function<float (int)>& l, const std::function<float (int)>& r)
        {
            for (int i = 0; i < n; ++i)
            {
                left.push_back (l (i));
                right.push_back (r (i));
            }
        }

        int size() const { return (int) left.size(); }
    };

    void bend (CircuitBend& cb, Pair& p)
    {
        cb.process (p.left.data(), p.right.data(), p.size());
    }

    float ramp (int i) { return -1.2f + 0.0173f * (float) (i % 139); }

    void setUp (CircuitBend& cb, int mode, float amount)
    {
        cb.mode = mode;
        cb.amount = amount;
    }
}

// Each row is one setting and what every output sample must be, given its input and index.
TEST (CircuitBend, StagesAtTheirSettings)
{
    struct Row
    {
        const char* name;
        int mode;
        float amount;
        std::function<float (float x, int i)> expected;
    };

    const Row rows[] = {
        { "amount 5, all stages: below every threshold, only clamped", 7, 5.0f,
          [] (float x, int) { return juce::jlimit (-1.0f, 1.0f, x); } },
        { "amount 100, bit crush: quarters", 0, 100.0f,
          [] (float x, int) { return juce::jlimit (-1.0f, 1.0f, std::round (x * 4.0f) / 4.0f); } },
        { "amount 100, wrap: x * 8 + 3 folded into -1..1", 2, 100.0f,
          [] (float x, int) { return juce::jlimit (-1.0f, 1.0f, std::fmod (x * 8.0f + 3.0f, 2.0f) - 1.0f); } },
        { "mode outside 0..7 bends nothing", 9, 100.0f,
          [] (float x, int) { return juce::jlimit (-1.0f, 1.0f, x); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        CircuitBend cb (7);
        setUp (cb, row.mode, row.amount);
        Pair p (600, ramp, [] (int i) { return ramp (i + 50); });
        const Pair in = p;
        bend (cb, p);

        for (int i = 0; i < p.size(); ++i)
        {
            ASSERT_FLOAT_EQ (p.left[(size_t) i], row.expected (in.left[(size_t) i], i)) << "at " << i;
            ASSERT_FLOAT_EQ (p.right[(size_t) i], row.expected (in.right[(size_t) i], i)) << "at " << i;
        }

        // The rings hold every input sample, whatever acted.
        EXPECT_EQ (cb.bendHistoryWritePos, 600);
        EXPECT_EQ (cb.bendHistoryLeft[599], in.left[599]);
        EXPECT_EQ (cb.bendHistoryRight[0], in.right[0]);
    }

    // Wrapping keeps silence silent at full amount: fmod (3, 2) - 1 = 0.
    CircuitBend wrap (7);
    setUp (wrap, CircuitBend::overflowWrap, 100.0f);
    Pair zeros (64, [] (int) { return 0.0f; }, [] (int) { return 0.0f; });
    bend (wrap, zeros);
    for (float x : zeros.left)
        ASSERT_EQ (x, 0.0f);
}

TEST (CircuitBend, TheWrapFoldGivesTheLibraryRemainderBitForBit)
{
    // The stage folds l * gain + 3, which reaches every magnitude: a stride through all floats,
    // every float around the whole numbers where the remainder restarts (and where the
    // truncation hands over to floats that are already whole), and the non-finite values.
    int count = 0;
    auto check = [&count] (float x)
    {
        const float expected = std::fmod (x, 2.0f) - 1.0f, got = CircuitBend::wrapAroundTwo (x);
        if (! floatbits::sameResult (expected, got) && count++ == 0)
            ADD_FAILURE() << std::hexfloat << "wrapAroundTwo (" << x << ") = " << got << ", expected " << expected;
    };

    for (std::uint64_t u = 0; u <= 0xffffffffull; u += 4099)
        check (floatbits::fromBits ((std::uint32_t) u));

    for (float centre : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 11.0f, 1000.0f, 8388608.0f, 16777216.0f, 33554432.0f })
        for (float sign : { 1.0f, -1.0f })
        {
            float x = sign * centre;
            for (int i = 0; i < 3000; ++i)
                x = std::nextafter (x, -std::numeric_limits<float>::infinity());
            for (int i = 0; i < 6000; ++i, x = std::nextafter (x, std::numeric_limits<float>::infinity()))
                check (x);
        }

    for (float special : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::lowest(), std::numeric_limits<float>::denorm_min() })
        check (special);

    EXPECT_EQ (count, 0);
}

TEST (CircuitBend, AmountZeroTouchesNeitherBlockNorRings)
{
    for (float amount : { 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        CircuitBend cb (7);
        setUp (cb, CircuitBend::fullBend, amount);
        Pair p (256, ramp, ramp);
        const Pair in = p;
        bend (cb, p);

        EXPECT_EQ (p.left, in.left);
        EXPECT_EQ (p.right, in.right);
        EXPECT_EQ (cb.bendHistoryWritePos, 0);
        EXPECT_EQ (cb.bendHistoryLeft[0], 0.0f);
        EXPECT_FALSE (cb.isActive());
    }
}

TEST (CircuitBend, SampleAndHoldKeepsEachPairForItsPeriod)
{
    // Amount 50: 1 + int (15.5) = 16 samples a pair. From a fresh counter the first pair is
    // taken at the 16th sample; until then the empty held pair sounds.
    ASSERT_EQ (CircuitBend::holdPeriod (0.5f), 16);
    CircuitBend cb (7);
    setUp (cb, CircuitBend::sampleRateReduce, 50.0f);
    Pair p (100, [] (int i) { return 0.01f * (float) i; }, [] (int i) { return -0.01f * (float) i; });
    const Pair in = p;
    bend (cb, p);

    for (int i = 0; i < 100; ++i)
    {
        const int taken = i < 15 ? -1 : 15 + 16 * ((i - 15) / 16);
        ASSERT_FLOAT_EQ (p.left[(size_t) i], taken < 0 ? 0.0f : in.left[(size_t) taken]) << i;
        ASSERT_FLOAT_EQ (p.right[(size_t) i], taken < 0 ? 0.0f : in.right[(size_t) taken]) << i;
    }

    // A shorter period than the count already reached takes a new pair at once instead of
    // holding until the counter wraps round.
    cb.amount = 100.0f;   // period 32
    Pair first (20, [] (int) { return 0.5f; }, [] (int) { return 0.5f; });
    bend (cb, first);
    cb.amount = 12.0f;    // period 4, the counter stands near 20
    Pair next (3, [] (int) { return -0.25f; }, [] (int) { return -0.25f; });
    bend (cb, next);
    EXPECT_FLOAT_EQ (next.left[0], -0.25f);
}

TEST (CircuitBend, FeedbackAndPhaseSmearFollowTheirMemories)
{
    // Feedback at full amount: the output keeps the sum, the memory its tanh.
    CircuitBend feedback (7);
    setUp (feedback, CircuitBend::feedbackChaos, 100.0f);
    Pair p (3, [] (int) { return 0.1f; }, [] (int) { return -0.1f; });
    bend (feedback, p);
    EXPECT_FLOAT_EQ (p.left[0], 0.1f);
    EXPECT_FLOAT_EQ (p.left[1], 0.1f + 0.85f * std::tanh (0.1f));
    EXPECT_FLOAT_EQ (p.right[1], -0.1f - 0.85f * std::tanh (0.1f));
    EXPECT_FLOAT_EQ (feedback.bendFeedbackLeft, std::tanh (p.left[2]));

    // Phase smear with a zero sine reads the oldest ring slot: after a full ring of known
    // samples, a silent first sample blends in the second sample of that ring.
    CircuitBend smear (7);
    setUp (smear, CircuitBend::phaseDestroy, 5.0f);
    Pair fill (CircuitBend::historySize, [] (int i) { return 0.001f * (float) (i % 500); }, ramp);
    bend (smear, fill);
    smear.amount = 50.0f;
    Pair silent (1, [] (int) { return 0.0f; }, [] (int) { return 0.0f; });
    bend (smear, silent);
    EXPECT_FLOAT_EQ (silent.left[0], 0.25f * 0.001f);
}

TEST (CircuitBend, EveryModeAndAmountGivesFiniteOutputWithinOne)
{
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    const float scales[] = { 1.0f, 1.5f, 1.0e3f, 1.0e6f };

    for (int mode = 0; mode < CircuitBend::numModes; ++mode)
    {
        CircuitBend cb ((std::uint32_t) mode);
        setUp (cb, mode, 1.0f);

        for (int amount = 1; amount <= 100; ++amount)
        {
            cb.amount = (float) amount;
            const float scale = scales[amount % 4];
            Pair p (256, [&] (int) { return scale * unit (rng); }, [&] (int) { return scale * unit (rng); });
            bend (cb, p);

            for (int i = 0; i < p.size(); ++i)
            {
                for (float y : { p.left[(size_t) i], p.right[(size_t) i] })
                {
                    ASSERT_TRUE (std::isfinite (y)) << "mode " << mode << " amount " << amount;
                    ASSERT_LE (std::abs (y), 1.0f) << "mode " << mode << " amount " << amount;
                }
            }
        }
    }
}

// A sample that is not a number must act exactly as a silent one, so nothing upstream can
// leave a NaN in the rings or the feedback memories.
TEST (CircuitBend, NonFiniteInputCountsAsSilence)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    auto input = [&] (int i, bool poisoned)
    {
        if (i % 7 == 3)
            return poisoned ? bad[(i / 7) % 3] : 0.0f;
        return 0.8f * std::sin (0.05f * (float) i);
    };

    for (int mode = 0; mode < CircuitBend::numModes; ++mode)
    {
        SCOPED_TRACE (mode);
        CircuitBend poisoned (5);
        setUp (poisoned, mode, 100.0f);
        CircuitBend clean (5);
        setUp (clean, mode, 100.0f);

        for (int block = 0; block < 20; ++block)
        {
            Pair a (512, [&] (int i) { return input (i, true); }, [&] (int i) { return input (i + 1, true); });
            Pair b (512, [&] (int i) { return input (i, false); }, [&] (int i) { return input (i + 1, false); });
            bend (poisoned, a);
            bend (clean, b);
            ASSERT_EQ (a.left, b.left);
            ASSERT_EQ (a.right, b.right);
        }

        EXPECT_EQ (poisoned.bendHistoryLeft, clean.bendHistoryLeft);
        EXPECT_TRUE (std::isfinite (poisoned.bendFeedbackLeft) && std::isfinite (poisoned.bendFeedbackRight));
    }
}

TEST (CircuitBend, FiniteButHugeSamplesLeaveNoNaNBehind)
{
    // Crushing or wrapping samples near the float limit overflows to infinity, which the wrap
    // folds into NaN. Those samples may go silent, but the feedback memories must not keep the
    // NaN, or every later sample of the full bend is silence until a reset.
    CircuitBend cb (5);
    setUp (cb, CircuitBend::fullBend, 100.0f);
    Pair huge (64, [] (int) { return 3.0e38f; }, [] (int) { return -3.0e38f; });
    bend (cb, huge);

    float loudest = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        Pair p (512, [] (int i) { return 0.7f * std::sin (0.03f * (float) i); }, [] (int i) { return 0.6f * std::cos (0.05f * (float) i); });
        bend (cb, p);
        for (int i = 0; i < p.size(); ++i)
            loudest = std::max ({ loudest, std::abs (p.left[(size_t) i]), std::abs (p.right[(size_t) i]) });
        ASSERT_TRUE (std::isfinite (cb.bendFeedbackLeft) && std::isfinite (cb.bendFeedbackRight)) << "block " << block;
    }
    EXPECT_GT (loudest, 0.1f);
}

// The stage bends a stretch at a time, its draws taken ahead and its sines and roundings over
// arrays; every output sample and every memory must be the float of the sample-by-sample form.
// Blocks longer and shorter than a stretch, amounts crossing the stages' thresholds (and
// shortening the hold below its count), full-scale and huge samples, NaN and infinities.
TEST (CircuitBend, StretchesGiveTheSampleBySampleFloats)
{
    // The plain form calls the library's tanh and sine: so does the stage here.
    const LibraryForms libraryForms;
    const int blockSizes[] = { 512, 1, 63, 257, 4096, 64, 5000, 256, 700 };
    const float amounts[] = { 100.0f, 37.0f, 21.0f, 64.0f, 12.0f, 100.0f, 33.0f, 90.0f, 55.0f };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e7f };

    for (const int mode : { 0, 1, 2, 3, 4, 5, 6, 7, 9 })
    {
        SCOPED_TRACE (mode);
        const auto seed = (std::uint32_t) (1000 + mode);
        CircuitBend stage (seed);
        circuit_bend_literal::Stage literal (seed);
        stage.mode = mode;

        std::mt19937 rng ((std::uint32_t) mode);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        int clock = 0;

        for (int block = 0; block < 27; ++block)
        {
            const int n = blockSizes[block % 9];
            const float amount = amounts[(block + mode) % 9];
            const float scale = block % 4 == 3 ? 1.5f : 1.0f;
            Pair p (n, [&] (int) { return 0.0f; }, [&] (int) { return 0.0f; });
            for (int i = 0; i < n; ++i, ++clock)
            {
                p.left[(size_t) i] = scale * (0.7f * std::sin (0.0123f * (float) clock) + 0.3f * unit (rng));
                p.right[(size_t) i] = clock % 211 == 5 ? bad[(clock / 211) % 5] : scale * unit (rng);
            }

            Pair expected = p;
            stage.amount = amount;
            bend (stage, p);
            literal.process (expected.left.data(), expected.right.data(), n, mode, amount);

            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (floatbits::sameResult (p.left[(size_t) i], expected.left[(size_t) i])) << "block " << block << " at " << i;
                ASSERT_TRUE (floatbits::sameResult (p.right[(size_t) i], expected.right[(size_t) i])) << "block " << block << " at " << i;
            }
            ASSERT_EQ (stage.bendHistoryWritePos, literal.writePos);
            ASSERT_EQ (stage.bendHoldCounter, literal.holdCounter);
            ASSERT_TRUE (floatbits::sameResult (stage.bendHeldLeft, literal.heldLeft));
            ASSERT_TRUE (floatbits::sameResult (stage.bendHeldRight, literal.heldRight));
            ASSERT_TRUE (floatbits::sameResult (stage.bendFeedbackLeft, literal.feedbackLeft));
            ASSERT_TRUE (floatbits::sameResult (stage.bendFeedbackRight, literal.feedbackRight));
        }

        EXPECT_EQ (stage.bendHistoryLeft, literal.historyLeft);
        EXPECT_EQ (stage.bendHistoryRight, literal.historyRight);
    }
}

TEST (CircuitBend, FirstBentBlockAllocatesNothing)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "allocation trap not available in this build";

    CircuitBend cb;
    cb.mode = CircuitBend::fullBend;
    cb.amount = 100.0f;
    Pair p (512, ramp, ramp);

    testing_rt::RealtimeScope scope;
    bend (cb, p);
    EXPECT_TRUE (scope.counts().clean());
}

TEST (CircuitBend, PassesTheEffectKit)
{
    CircuitBend cb (3);
    // The road leaves the stage out while the amount is 0 (it then passes even a NaN on
    // untouched), so the kit's settings start at 1; its neutral setting is the 0 itself.
    juce::Slider amountKnob;
    amountKnob.setRange (1.0, 100.0, 1.0);
    bool neutral = false;
    amountKnob.onValueChange = [&] { neutral = false; };

    effect_kit::EffectAdapter fx;
    fx.name = "Circuit bend";
    fx.prepare = [&] (double sr, int block) { cb.prepare (sr, block); cb.reset(); };
    fx.process = [&] (juce::AudioBuffer<float>& b)
    {
        cb.amount = neutral ? 0.0f : (float) amountKnob.getValue();
        cb.process (b, 0, b.getNumSamples());
    };
    fx.knobs = { &amountKnob };
    for (int m = 0; m < CircuitBend::numModes; ++m)
        fx.variants.push_back ({ "mode " + juce::String (m), [&cb, m] { cb.mode = m; } });
    fx.neutral = [&] { neutral = true; };
    fx.outputBound = 1.0f;

    // The stage is meant to jump (crushing, holding, replaying, flipping bits), so the
    // smoothness check does not apply.
    for (const auto& report : { effect_kit::checkRobustness (fx), effect_kit::checkSilence (fx),
                                effect_kit::checkRealtime (fx) })
        EXPECT_TRUE (report.ok()) << report.summary();
}

namespace
{
    struct BendRender
    {
        std::vector<float> left, right;
        bool finite = true, withinOne = true;
    };

    /** The full bend at full amount in blocks of 512 over program-like, full-scale input (noise
        under two tones, a kick every half second); NaN and infinities every `poisonEvery`
        blocks; a reset before block `resetAt`. */
    BendRender renderBend (bool literal, int blocks, int poisonEvery = 0, int resetAt = -1, int mode = CircuitBend::fullBend)
    {
        const LibraryForms forms (literal);
        constexpr int block = 512;
        CircuitBend stage (21);
        stage.prepare (48000.0, block);
        setUp (stage, mode, 100.0f);
        BendRender out;
        std::vector<float> l (block), r (block);
        std::uint32_t seed = 5;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == resetAt)
                stage.reset();
            for (int i = 0; i < block; ++i)
            {
                const int t = b * block + i;
                seed = seed * 1664525u + 1013904223u;
                const float noise = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.3f;
                const float kick = (t % 24000) < 2400 ? 0.6f * std::exp (-(float) (t % 24000) / 600.0f) : 0.0f;
                l[(size_t) i] = noise + kick + 0.3f * std::sin (0.0575f * (float) t);
                r[(size_t) i] = noise - kick + 0.2f * std::sin (0.61f * (float) t);
            }
            if (poisonEvery > 0 && b % poisonEvery == 1)
            {
                l[17] = std::numeric_limits<float>::quiet_NaN();
                r[300] = std::numeric_limits<float>::infinity();
                l[301] = -std::numeric_limits<float>::infinity();
            }
            stage.process (l.data(), r.data(), block);
            for (int i = 0; i < block; ++i)
            {
                out.finite = out.finite && std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]);
                out.withinOne = out.withinOne && std::abs (l[(size_t) i]) <= 1.0f && std::abs (r[(size_t) i]) <= 1.0f;
            }
            out.left.insert (out.left.end(), l.begin(), l.end());
            out.right.insert (out.right.end(), r.begin(), r.end());
        }
        return out;
    }
}

// The feedback memory's tanh in its close form, against the library's. Alone, every sample of
// ten seconds within a millionth. In the full bend the bit flips that follow it turn a last-bit
// difference into a higher bit now and then, so there ten seconds are compared by their level and
// band energies, within 0.01 dB. Non-finite input, a reset and the bounds as with the library.
TEST (CircuitBend, CloseFeedbackFollowsTheLibraryForm)
{
    const int blocks = 48000 * 10 / 512;
    const auto alone = renderBend (true, blocks, 0, -1, CircuitBend::feedbackChaos);
    const auto closeAlone = renderBend (false, blocks, 0, -1, CircuitBend::feedbackChaos);
    const float aloneDifference = largestDifference (alone, closeAlone, 0, alone.left.size());
    EXPECT_LE (aloneDifference, 1.0e-6f);
    EXPECT_GT (aloneDifference, 0.0f);   // the close form is in use

    const auto literal = renderBend (true, blocks), close = renderBend (false, blocks);
    for (const bool left : { true, false })
    {
        const auto a = bandEnergies (left ? literal.left : literal.right, 48000.0);
        const auto b = bandEnergies (left ? close.left : close.right, 48000.0);
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR (a[k], b[k], 0.01) << (left ? "left" : "right") << ", band " << k;
    }
    EXPECT_TRUE (literal.finite && close.finite && literal.withinOne && close.withinOne);

    const auto poisonedLiteral = renderBend (true, 200, 7, 120, CircuitBend::feedbackChaos);
    const auto poisonedClose = renderBend (false, 200, 7, 120, CircuitBend::feedbackChaos);
    EXPECT_TRUE (poisonedLiteral.finite && poisonedClose.finite && poisonedLiteral.withinOne && poisonedClose.withinOne);
    EXPECT_LE (largestDifference (poisonedLiteral, poisonedClose, 0, poisonedLiteral.left.size()), 1.0e-6f);
    const auto poisonedBend = renderBend (false, 200, 7, 120);
    EXPECT_TRUE (poisonedBend.finite && poisonedBend.withinOne);
}
}  // namespace circuit_bend_test
