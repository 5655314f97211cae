#include <gtest/gtest.h>

#include "effects/atomizer/AtomizerProcessor.h"
#include "AtomizerLiteral.h"
#include "support/LibraryForms.h"
#include "support/RealtimeTrap.h"

#include <cmath>
#include <complex>
#include <functional>
#include <cstring>
#include <limits>
#include <random>

namespace atomizer_processor_test
{

namespace
{
    using P = AtomizerParameters;
    constexpr double rate = 48000.0;

    /** Program-like stereo: unequal noise on a low sine, a full-scale stretch that latches the
        compressor and lifts every band over its threshold, a quiet stretch that closes the
        gate, and a few non-finite samples. */
    juce::AudioBuffer<float> programme (int length, std::uint32_t seed)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        juce::AudioBuffer<float> b (2, length);
        for (int i = 0; i < length; ++i)
        {
            const float t = (float) i / (float) rate;
            const float level = i % 24000 < 8000 ? 0.95f : (i % 24000 < 16000 ? 0.3f : 0.004f);
            const float tone = std::sin (6.2831855f * 80.0f * t);
            b.setSample (0, i, level * (0.6f * tone + 0.4f * dist (gen)));
            b.setSample (1, i, level * (0.5f * tone - 0.5f * dist (gen)));
        }
        b.setSample (0, length / 3, std::numeric_limits<float>::quiet_NaN());
        b.setSample (1, length / 2, std::numeric_limits<float>::infinity());
        return b;
    }

    void apply (P& p, const atomizer_test::LiteralSettings& s)
    {
        for (size_t i = 0; i < s.knobs.size(); ++i)
            p.knobs[i] = s.knobs[i];
        p.sync = s.sync;
        p.tempoBpm = s.tempo;
        for (size_t i = 0; i < 3; ++i)
        {
            p.korruptOffsets[i] = s.korrupt[i];
            p.randomiserOffsetTargets[i] = s.randomiserTargets[i];
        }
    }

    void run (AtomizerProcessor& fx, juce::AudioBuffer<float>& b, int blockSize = 512)
    {
        for (int start = 0; start < b.getNumSamples(); start += blockSize)
            fx.process (b, start, std::min (blockSize, b.getNumSamples() - start));
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const float d = std::abs (a.getSample (c, i) - b.getSample (c, i));
                largest = std::isnan (d) ? std::numeric_limits<float>::infinity() : std::max (largest, d);
            }
        return largest;
    }

    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel = -1)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (channel < 0 || c == channel)
                if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                    return false;
        return true;
    }

    /** A processor at 48 kHz with both mixes at 100 and every stage at its start value. */
    struct Fixture
    {
        Fixture()
        {
            fx.prepare (rate, 512);
            p.setKnob (P::leftMix, 100.0f);
            p.setKnob (P::rightMix, 100.0f);
        }

        /** Every stage off but the one a test looks at. */
        void isolate()
        {
            for (auto k : { P::dynamics, P::sub, P::excite, P::feedback, P::scoop, P::comp })
                p.setKnob (k, 0.0f);
            p.setKnob (P::air, 0.0f);
        }

        juce::AudioBuffer<float> steady (float value, int length)
        {
            juce::AudioBuffer<float> b (2, length);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
            run (fx, b);
            return b;
        }

        AtomizerProcessor fx;
        P& p = fx.parameters;
    };
}

//==============================================================================
/** The processor against the sample-by-sample form on the cases below: bit for bit with the
    library's sin and tanh (closeForms false), within `tolerance` with their close forms. */
static void compareAtomizerWithLiteralForm (bool closeForms, float tolerance)
{
    const LibraryForms forms (! closeForms);
    atomizer_test::LiteralSettings worst;
    worst.knobs = { 100, 3000, 100, 83, 100, 50, 5, 5, 70, 90, 0, 0, 100, 100, 90, 12, 100, 1000 };

    atomizer_test::LiteralSettings evenOnly = worst;
    evenOnly.knobs[atomizer_test::character] = 20;
    evenOnly.knobs[atomizer_test::air] = -12;
    evenOnly.knobs[atomizer_test::dynamics] = 50;

    atomizer_test::LiteralSettings synced = worst;
    synced.sync = true;
    synced.tempo = 174.0f;
    synced.knobs[atomizer_test::scoop] = 100;
    synced.korrupt = { 30, 25, 20 };
    synced.randomiserTargets = { 40, 30, 30 };

    atomizer_test::LiteralSettings defaults;
    defaults.knobs[atomizer_test::leftMix] = 40;
    defaults.knobs[atomizer_test::rightMix] = 100;

    // Levels that cross the compressor's thresholds and latch back and forth, so each stretch
    // has powers to take and ratios of exactly 1 to pass over.
    atomizer_test::LiteralSettings nearThresholds = worst;
    nearThresholds.knobs[atomizer_test::intensity] = 10;
    nearThresholds.knobs[atomizer_test::air] = 0;
    nearThresholds.knobs[atomizer_test::sub] = 0;
    nearThresholds.knobs[atomizer_test::dynamics] = 80;

    // A rate so low that the comb's delay is held at one sample, and a high one where the sub
    // oscillator's phase steps are small.
    struct Case { const char* name; atomizer_test::LiteralSettings s; int blockSize; double sampleRate = rate; };
    const Case cases[] = {
        { "defaults, unequal mixes", defaults, 512 },
        { "worst case, 64", worst, 64 },
        { "worst case, odd blocks across stretches", worst, 150 },
        { "even harmonics, air cut, 1-sample blocks", evenOnly, 1 },
        { "synced, self-oscillating, offsets smoothing", synced, 512 },
        { "compressor levels about their thresholds", nearThresholds, 100 },
        { "worst case at 400 Hz, the comb at its shortest", worst, 64, 400.0 },
        { "worst case at 96 kHz, odd blocks", worst, 77, 96000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AtomizerProcessor fx;
        fx.prepare (c.sampleRate, 512);
        atomizer_test::LiteralAtomizer literal (c.sampleRate);

        const int length = 36000;
        auto input = programme (length, 11);
        auto expected = input;
        auto s = c.s;

        for (int start = 0, block = 0; start < length; start += c.blockSize, ++block)
        {
            const int n = std::min (c.blockSize, length - start);

            // XOVER and SCOOP stand still for stretches of blocks and then jump, so the notch
            // is both reused and worked out again; the rest move a little every block.
            if (block % 7 == 0)
            {
                s.knobs[atomizer_test::crossover] = 200.0f + (float) ((block * 373) % 3800);
                s.knobs[atomizer_test::scoop] = std::min (100.0f, c.s.knobs[atomizer_test::scoop] + (float) (block % 3));
            }
            const float wobble = std::sin ((float) block * 0.21f);
            s.knobs[atomizer_test::depth] = std::clamp (c.s.knobs[atomizer_test::depth] + 0.5f * wobble, 0.1f, 5.0f);
            s.knobs[atomizer_test::focus] = c.s.knobs[atomizer_test::focus] + 500.0f * wobble;
            s.knobs[atomizer_test::rate] = std::clamp (c.s.knobs[atomizer_test::rate] - 0.3f * std::abs (wobble), 0.05f, 5.0f);
            s.korrupt[1] = c.s.korrupt[1] + 10.0f * wobble;

            apply (fx.parameters, s);
            fx.process (input, start, n);
            literal.process (expected.getWritePointer (0, start), expected.getWritePointer (1, start), n, s);
        }

        if (closeForms)
            EXPECT_LE (largestDifference (input, expected), tolerance);
        else
            EXPECT_TRUE (identical (input, expected));
    }
}

TEST (AtomizerProcessor, MatchesTheLiteralFormWithKnobsAndOffsetsMovingEveryBlock)
{
    // The vector tanh and sin, the stretches, the hoisted block values and the cached notch must
    // not change one bit against the sample-by-sample form.
    compareAtomizerWithLiteralForm (false, 0.0f);
}

TEST (AtomizerProcessor, CloseSinAndTanhStayWithinAMillionthOfTheLiteralForm)
{
    // The scoop's sine and the air stage's and the output's tanh in their close forms.
    compareAtomizerWithLiteralForm (true, 1.0e-6f);
}

TEST (AtomizerProcessor, BlockValuesFromKnobsTempoAndOffsets)
{
    struct Case
    {
        const char* name;
        std::function<void (P&)> set;
        std::function<float (const AtomizerProcessor::Block&)> value;
        float expected;
    };

    using B = AtomizerProcessor::Block;
    const Case cases[] = {
        { "DYN 50: compressor blend", [] (P& p) { p.setKnob (P::dynamics, 50); }, [] (const B& b) { return b.compBlend; }, 0.51f },
        { "DYN 50: gate blend", [] (P& p) { p.setKnob (P::dynamics, 50); }, [] (const B& b) { return b.gateBlend; }, 0.0f },
        { "DYN 100: gate blend", [] (P& p) { p.setKnob (P::dynamics, 100); }, [] (const B& b) { return b.gateBlend; }, 1.0f },
        { "DYN 0.1 %: skipped", [] (P& p) { p.setKnob (P::dynamics, 0.1f); }, [] (const B& b) { return (float) b.dynamicsOn; }, 0.0f },
        { "FDBK 70 and offsets: held at 0.665", [] (P& p) { p.setKnob (P::feedback, 70); p.korruptOffsets[1] = 50; },
          [] (const B& b) { return b.feedback; }, 0.665f },
        { "FDBK pulled below 0", [] (P& p) { p.setKnob (P::feedback, 10); p.korruptOffsets[1] = -50; },
          [] (const B& b) { return b.feedback; }, 0.0f },
        { "INTNS with offsets held at 100", [] (P& p) { p.setKnob (P::intensity, 90); p.korruptOffsets[0] = 40; },
          [] (const B& b) { return b.intensity; }, 1.0f },
        { "mix floor over the knob", [] (P& p) { p.setKnob (P::leftMix, 10); p.korruptOffsets[2] = 20; },
          [] (const B& b) { return b.wetLeft; }, 0.2f },
        { "knob over the mix floor", [] (P& p) { p.setKnob (P::rightMix, 60); p.korruptOffsets[2] = 20; },
          [] (const B& b) { return b.wetRight; }, 0.6f },
        { "free RATE", [] (P& p) { p.setKnob (P::rate, 2.5f); p.tempoBpm = 90; }, [] (const B& b) { return (float) b.lfoHz; }, 2.5f },
        { "SYNC 120, RATE 0.05", [] (P& p) { p.sync = true; p.setKnob (P::rate, 0.05f); }, [] (const B& b) { return (float) b.lfoHz; }, 0.125f },
        { "SYNC 120, RATE 5", [] (P& p) { p.sync = true; p.setKnob (P::rate, 5); }, [] (const B& b) { return (float) b.lfoHz; }, 8.0f },
        { "SYNC without a tempo", [] (P& p) { p.sync = true; p.tempoBpm = 0; p.setKnob (P::rate, 3); }, [] (const B& b) { return (float) b.lfoHz; }, 3.0f },
        { "SYNC, tempo not a number", [] (P& p) { p.sync = true; p.tempoBpm = std::numeric_limits<float>::quiet_NaN(); p.setKnob (P::rate, 3); },
          [] (const B& b) { return (float) b.lfoHz; }, 3.0f },
        { "absurd tempo: less than a cycle a sample", [] (P& p) { p.sync = true; p.tempoBpm = 1.0e12f; p.setKnob (P::rate, 5); },
          [] (const B& b) { return (float) (b.lfoIncrement >= 0.0 && b.lfoIncrement < 1.0); }, 1.0f },
        { "SCOOP 100: self-oscillation on", [] (P& p) { p.setKnob (P::scoop, 100); }, [] (const B& b) { return (float) b.scoopSineOn; }, 1.0f },
        { "SCOOP 85: no self-oscillation", [] (P& p) { p.setKnob (P::scoop, 85); }, [] (const B& b) { return (float) b.scoopSineOn; }, 0.0f },
        { "AIR 0.1 dB: skipped", [] (P& p) { p.setKnob (P::air, -0.1f); }, [] (const B& b) { return (float) b.airOn; }, 0.0f },
        { "COMP 0.1 %: skipped", [] (P& p) { p.setKnob (P::comp, 0.1f); }, [] (const B& b) { return (float) b.compOn; }, 0.0f },
        { "non-finite offset counts as 0", [] (P& p) { p.korruptOffsets[0] = std::numeric_limits<float>::infinity(); },
          [] (const B& b) { return b.intensity; }, 0.5f },
    };

    for (const auto& c : cases)
    {
        AtomizerProcessor fx;
        fx.prepare (rate, 512);
        c.set (fx.parameters);
        EXPECT_NEAR (c.value (fx.blockValues()), c.expected, 1.0e-6f) << c.name;
    }
}

TEST (AtomizerProcessor, ScoopNotchQualityFollowsTheKnob)
{
    // SCOOP 100 %: Q = 15.5; the notch is unity at DC and nothing at the crossover.
    const auto c = AtomizerProcessor::notchCoefficients (1000.0f, 1.0f, 48000.0f);
    const double w = 6.283185307179586 * 1000.0 / 48000.0;
    EXPECT_NEAR (c.a0, 1.0 + std::sin (w) / 31.0, 1.0e-12);
    EXPECT_NEAR (c.a2, 1.0 - std::sin (w) / 31.0, 1.0e-12);
    EXPECT_DOUBLE_EQ (c.b1, -2.0 * std::cos (w));
    EXPECT_NEAR ((c.b0 + c.b1 + c.b2) / (c.a0 + c.a1 + c.a2), 1.0, 1.0e-9);

    const std::complex<double> z = std::polar (1.0, -w);
    const auto response = (c.b0 + c.b1 * z + c.b2 * z * z) / (c.a0 + c.a1 * z + c.a2 * z * z);
    EXPECT_LT (std::abs (response), 1.0e-9);
}

TEST (AtomizerProcessor, BothMixesAtZeroStillClipTheDrySignal)
{
    const LibraryForms literal;   // the output's tanh as the library gives it, to the bit
    // Every stage runs, but the output is the dry sample through tanh (1.2 x) within +-0.98.
    Fixture f;
    f.p.setKnob (P::leftMix, 0.0f);
    f.p.setKnob (P::rightMix, 0.0f);
    f.p.setKnob (P::scoop, 100.0f);

    const float inputs[] = { 0.0f, 0.25f, -0.5f, 0.9f, 3.0f, -40.0f, std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::infinity() };
    const int n = (int) std::size (inputs);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, inputs[i]);
        b.setSample (1, i, -inputs[i]);
    }
    f.fx.process (b, 0, n);

    for (int i = 0; i < n; ++i)
    {
        const float x = std::isfinite (inputs[i]) ? inputs[i] : 0.0f;
        EXPECT_EQ (b.getSample (0, i), std::clamp (std::tanh (1.2f * x), -0.98f, 0.98f)) << inputs[i];
        EXPECT_EQ (b.getSample (1, i), std::clamp (std::tanh (-1.2f * x), -0.98f, 0.98f)) << inputs[i];
    }
}

TEST (AtomizerProcessor, StagesBelowTheirThresholdsChangeNothing)
{
    // A knob at or inside its threshold gives the same bits as the knob at 0 (the stage and its
    // state are skipped); just beyond it the sound changes. FDBK 0 leaves the comb silent, so
    // DEPTH, RATE and STOFF no longer matter.
    struct Case { const char* name; std::function<void (P&)> reference, skipped, running; };
    const Case cases[] = {
        { "DYN", [] (P& p) { p.setKnob (P::dynamics, 0); }, [] (P& p) { p.setKnob (P::dynamics, 0.1f); },
          [] (P& p) { p.setKnob (P::dynamics, 0.2f); } },
        { "SUB", [] (P& p) { p.setKnob (P::sub, 0); }, [] (P& p) { p.setKnob (P::sub, 0.1f); }, [] (P& p) { p.setKnob (P::sub, 0.2f); } },
        { "SCOOP", [] (P& p) { p.setKnob (P::scoop, 0); }, [] (P& p) { p.setKnob (P::scoop, 0.1f); }, [] (P& p) { p.setKnob (P::scoop, 0.2f); } },
        { "AIR", [] (P& p) { p.setKnob (P::air, 0); }, [] (P& p) { p.setKnob (P::air, 0.1f); }, [] (P& p) { p.setKnob (P::air, 0.2f); } },
        { "AIR below", [] (P& p) { p.setKnob (P::air, 0); }, [] (P& p) { p.setKnob (P::air, -0.1f); }, [] (P& p) { p.setKnob (P::air, -0.2f); } },
        { "COMP", [] (P& p) { p.setKnob (P::comp, 0); }, [] (P& p) { p.setKnob (P::comp, 0.1f); }, [] (P& p) { p.setKnob (P::comp, 0.2f); } },
        { "FDBK 0 and the comb's other knobs",
          [] (P& p) { p.setKnob (P::feedback, 0); },
          [] (P& p) { p.setKnob (P::feedback, 0); p.setKnob (P::depth, 5); p.setKnob (P::rate, 4); p.setKnob (P::stereoOffset, 0); },
          [] (P& p) { p.setKnob (P::feedback, 1); p.setKnob (P::depth, 5); p.setKnob (P::rate, 4); p.setKnob (P::stereoOffset, 0); } },
    };

    const auto render = [] (const std::function<void (P&)>& set)
    {
        Fixture f;
        set (f.p);
        auto b = programme (24000, 3);
        run (f.fx, b);
        return b;
    };

    for (const auto& c : cases)
    {
        const auto reference = render (c.reference);
        EXPECT_TRUE (identical (render (c.skipped), reference)) << c.name;
        EXPECT_FALSE (identical (render (c.running), reference)) << c.name;
    }
}

TEST (AtomizerProcessor, SilenceKeepsTheSubSilentWhileTheChaosMoves)
{
    // One second of silence gives silence out, yet the Lorenz system keeps moving: a tone after
    // it sounds different from the same tone on a fresh processor. Without SUB nothing moves.
    for (float sub : { 100.0f, 0.0f })
    {
        SCOPED_TRACE (sub);
        Fixture waited, fresh;
        for (auto* f : { &waited, &fresh })
        {
            f->p.setKnob (P::sub, sub);
            f->p.setKnob (P::dynamics, 0.0f);   // the gate would close in the silence
            f->p.setKnob (P::feedback, 0.0f);   // and the comb's sweep would move on
        }

        juce::AudioBuffer<float> silence (2, 48000);
        silence.clear();
        run (waited.fx, silence);
        EXPECT_EQ (silence.getMagnitude (0, 48000), 0.0f);

        auto afterSilence = programme (4800, 5);
        auto direct = afterSilence;
        run (waited.fx, afterSilence);
        run (fresh.fx, direct);
        EXPECT_EQ (identical (afterSilence, direct), sub == 0.0f);
    }
}

TEST (AtomizerProcessor, ToneStagesOnASteadyLevel)
{
    // A constant input, every other stage off, read once the filters have settled (the value
    // before the output's tanh (1.2 x)). The air shelf passes a constant at any AIR, and still
    // adds its harmonic term 0.3 tanh (3 |x|) scaled by |AIR| / 12; the compressor raises a
    // level below every threshold by 1.5 x 1.5 = 2.25 at COMP 100.
    struct Case { const char* name; float air, comp, in, expected; };
    const Case cases[] = {
        { "AIR -12", -12.0f, 0.0f, 0.1f, 0.1f + 0.3f * std::tanh (0.3f) },
        { "AIR +12", 12.0f, 0.0f, 0.1f, 0.1f + 0.3f * std::tanh (0.3f) },
        { "AIR -6", -6.0f, 0.0f, 0.1f, 0.1f + 0.5f * 0.3f * std::tanh (0.3f) },
        { "AIR 0.1", 0.1f, 0.0f, 0.1f, 0.1f },
        { "COMP 100 below every threshold", 0.0f, 100.0f, 0.01f, 0.0225f },
        { "COMP 50 below every threshold", 0.0f, 50.0f, 0.01f, 0.01f * 1.25f * 1.25f },
        { "COMP 0.1: skipped", 0.0f, 0.1f, 0.01f, 0.01f },
    };

    for (const auto& c : cases)
    {
        Fixture f;
        f.isolate();
        f.p.setKnob (P::air, c.air);
        f.p.setKnob (P::comp, c.comp);
        const auto out = f.steady (c.in, 48000);
        EXPECT_NEAR (out.getSample (0, 47999), std::tanh (1.2f * c.expected), 2.0e-6f) << c.name;
        EXPECT_EQ (out.getSample (0, 47999), out.getSample (1, 47999)) << c.name;
    }
}

TEST (AtomizerProcessor, FullScoopRingsAtATenthOfTheCrossover)
{
    // SCOOP 100 on silence: the notch has nothing to pass, the self-oscillation adds a sine of
    // 0.045 at 0.1 x XOVER (100 Hz at the default 1000 Hz) to both channels, and its phase runs
    // on across blocks.
    Fixture f;
    f.isolate();
    f.p.setKnob (P::scoop, 100.0f);

    juce::AudioBuffer<float> b (2, 48000);
    b.clear();
    run (f.fx, b, 100);

    const float peak = std::atanh (b.getMagnitude (0, 0, 48000)) / 1.2f;
    EXPECT_NEAR (peak, 0.045f, 1.0e-5f);
    EXPECT_TRUE (std::memcmp (b.getReadPointer (0), b.getReadPointer (1), sizeof (float) * 48000) == 0);

    int crossings = 0;
    for (int i = 1; i < 48000; ++i)
        crossings += (b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings, 200, 1);

    // Sample by sample: each value is the sine at the phase the last one left.
    for (int i : { 99, 100, 101, 4799, 4800 })
        EXPECT_NEAR (std::atanh (b.getSample (0, i)) / 1.2f, 0.045f * std::sin (0.1 * 6.283185307179586 * 1000.0 / 48000.0 * i), 2.0e-6) << i;
}

TEST (AtomizerProcessor, OneBlockEqualsTheSameSamplesInTwoBlocks)
{
    // SCOOP 0.9 with every stage on: block edges change nothing.
    Fixture whole, halves;
    for (auto* f : { &whole, &halves })
        f->p.setKnob (P::scoop, 90.0f);

    auto a = programme (128 * 40, 9);
    auto b = a;
    run (whole.fx, a, 128);
    run (halves.fx, b, 64);
    EXPECT_TRUE (identical (a, b));
}

TEST (AtomizerProcessor, AMonoBlockIsBothChannelsWithTheRightResultWritten)
{
    Fixture stereo, mono;
    auto source = programme (4096, 2);
    juce::AudioBuffer<float> both (2, 4096);
    both.copyFrom (0, 0, source, 0, 0, 4096);
    both.copyFrom (1, 0, source, 0, 0, 4096);
    juce::AudioBuffer<float> single (1, 4096);
    single.copyFrom (0, 0, source, 0, 0, 4096);

    run (stereo.fx, both);
    run (mono.fx, single);
    EXPECT_EQ (std::memcmp (single.getReadPointer (0), both.getReadPointer (1), sizeof (float) * 4096), 0);
    EXPECT_NE (std::memcmp (both.getReadPointer (0), both.getReadPointer (1), sizeof (float) * 4096), 0);
}

TEST (AtomizerProcessor, UnpreparedBypassedOrUnusableRateLeavesTheBlock)
{
    struct Case { const char* name; std::function<void (AtomizerProcessor&)> set; };
    const Case cases[] = {
        { "before prepare", [] (AtomizerProcessor&) {} },
        { "bypassed", [] (AtomizerProcessor& fx) { fx.prepare (rate, 512); fx.parameters.bypassed = true; } },
        { "prepared at 0 Hz", [] (AtomizerProcessor& fx) { fx.prepare (0.0, 512); } },
        { "prepared at NaN", [] (AtomizerProcessor& fx) { fx.prepare (std::numeric_limits<double>::quiet_NaN(), 512); } },
        { "prepared at 48 kHz, then at -1", [] (AtomizerProcessor& fx) { fx.prepare (rate, 512); fx.prepare (-1.0, 512); } },
    };

    for (const auto& c : cases)
    {
        AtomizerProcessor fx;
        fx.parameters.setKnob (P::leftMix, 100.0f);
        c.set (fx);
        auto b = programme (1024, 4);
        const auto dry = b;
        testing_rt::RealtimeScope scope;
        fx.process (b, 0, 1024);
        EXPECT_TRUE (scope.counts().clean()) << c.name;
        EXPECT_TRUE (identical (b, dry)) << c.name;
    }
}

TEST (AtomizerProcessor, PrepareSizesTheLinesAndStartsEveryStageAfresh)
{
    const std::pair<double, size_t> lengths[] = { { 44100.0, 1906 }, { 48000.0, 1984 }, { 96000.0, 2944 } };
    for (const auto& [r, length] : lengths)
    {
        AtomizerProcessor fx;
        fx.prepare (r, 512);
        EXPECT_EQ (fx.getDelayLineLength(), length) << r;
        EXPECT_EQ (fx.getSampleRate(), r);
    }

    // Processing, then prepare (or reset) again: the same input gives what a new processor gives.
    for (bool viaReset : { false, true })
    {
        Fixture used, fresh;
        used.p.setKnob (P::scoop, 95.0f);
        fresh.p.setKnob (P::scoop, 95.0f);
        auto first = programme (20000, 6);
        run (used.fx, first);

        if (viaReset)
            used.fx.reset();
        else
            used.fx.prepare (rate, 512);

        auto again = programme (8000, 8);
        auto expected = again;
        run (used.fx, again);
        run (fresh.fx, expected);
        EXPECT_TRUE (identical (again, expected)) << (viaReset ? "reset" : "prepare");
    }
}

TEST (AtomizerProcessor, RandomiserOffsetsGlideOncePerProcessedBlock)
{
    Fixture f;
    f.p.randomiserOffsetTargets[0] = 100.0f;
    f.p.randomiserOffsetTargets[2] = 50.0f;

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    f.fx.process (b, 0, 64);
    EXPECT_FLOAT_EQ (f.fx.getRandomiserOffset (0), 0.1f);
    EXPECT_FLOAT_EQ (f.fx.getRandomiserOffset (2), 0.05f);
    f.fx.process (b, 0, 64);
    EXPECT_FLOAT_EQ (f.fx.getRandomiserOffset (0), 0.1f + 99.9f * 0.001f);

    // Not processed (bypassed): the offsets stand still.
    f.p.bypassed = true;
    f.fx.process (b, 0, 64);
    EXPECT_FLOAT_EQ (f.fx.getRandomiserOffset (0), 0.1f + 99.9f * 0.001f);
    EXPECT_FLOAT_EQ (f.fx.getRandomiserOffset (1), 0.0f);
}
}  // namespace atomizer_processor_test
