/*
 * Exercises SpectralProcessor from its setters out to its rendered audio. The tests check how
 * stretch and shift clamp and set the synthesis hop, that the gates pass a block bit for bit, that
 * output starts 1536 samples late, and that with no shift the output is the tanh of the delayed
 * input. They also check that a shift lands the spectral peak on the expected pitch at the input's
 * level, that processing allocates nothing, and that the stage passes the shared effect kit. The
 * helpers below feed a continuous sine block by block, then measure the result by RMS and by the
 * peak bin of an FFT.
 */
#include <gtest/gtest.h>

#include "dsp/RealFft.h"
#include "main/SpectralProcessor.h"
#include "support/EffectTestKit.h"
#include "support/RealtimeTrap.h"

#include <cmath>
#include <memory>
#include <vector>

namespace spectral_processor_test
{

// The pitch stage of the pitch knob and the keyboard sampler: its gates and latency, its level
// at no shift, a real pitch shift with the length kept, and the checks every effect passes.

namespace
{
    // One rate serves the processor's prepare, the sine's phase and the FFT's bin width, so they
    // always agree.
    constexpr double rate = 48000.0;

    // The phase comes from the absolute sample index, so a sine split across blocks continues
    // without a seam.
    float sine (int i, float frequency = 440.0f, float level = 0.25f)
    {
        return level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);
    }

    // Stretch 1 and mix 100% leave the shift as the only thing that changes the sound; zero
    // semitones by default.
    std::unique_ptr<SpectralProcessor> makeProcessor (int block = 512, float semitones = 0.0f)
    {
        auto p = std::make_unique<SpectralProcessor>();
        p->prepare (rate, block);
        p->setTimeStretch (1.0f);
        p->setMix (100.0f);
        p->setPitchShift (semitones);
        return p;
    }

    /** Runs `total` samples of the sine through the processor in blocks of `block` (both
        channels the same) and returns channel 0; checks each block keeps its length. */
    std::vector<float> run (SpectralProcessor& p, int total, int block)
    {
        // The loop works in whole blocks, so the output can run past `total`: 32768 samples in
        // blocks of 480 make 69 blocks, or 33120 samples.
        std::vector<float> out;
        out.reserve ((size_t) total);
        juce::AudioBuffer<float> buffer (2, block);

        for (int done = 0; done < total; done += block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, sine (done + i));

            p.process (buffer);
            EXPECT_EQ (buffer.getNumSamples(), block);

            for (int i = 0; i < block; ++i)
            {
                // Both channels get the same input, so any difference would mean the two channels
                // were processed differently.
                EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
                out.push_back (buffer.getSample (0, i));
            }
        }

        return out;
    }

    // Mean square over the half-open range [from, to), so `to` must be greater than `from`.
    double rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (to - from));
    }

    /** The frequency of the strongest bin of a Hann-windowed 8192-point transform at `from`. */
    double peakFrequency (const std::vector<float>& x, size_t from, double& binWidth)
    {
        // Order 13 gives 8192 points, so `x` must hold at least from + 8192 samples. The buffer is
        // twice that size and zero-filled; only its first half takes the windowed input.
        constexpr int order = 13, size = 1 << order;
        dsp::RealFft fft (order);
        std::vector<float> data ((size_t) (2 * size), 0.0f);

        for (int i = 0; i < size; ++i)
            data[(size_t) i] = x[from + (size_t) i]
                               * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));

        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        // The search starts at bin 1, skipping DC, and covers bins below size / 2. At 48 kHz each
        // bin is 48000 / 8192 ≈ 5.86 Hz wide.
        int best = 1;
        for (int k = 1; k < size / 2; ++k)
            if (data[(size_t) k] > data[(size_t) best])
                best = k;

        binWidth = rate / size;
        return best * binWidth;
    }
}

// The hop works out as 512 × stretch × 2^(semitones/12), pinned between 128 and 2048. Stretch is
// kept within 0.25 to 4, shift within ±24 semitones, and mix within 0 to 1. For example, 7
// semitones gives 512 × 1.498 ≈ 767.1, which the test expects as 767.
TEST (SpectralProcessor, SettersClampAndHopFollowsStretchAndShift)
{
    SpectralProcessor p;
    EXPECT_FALSE (p.isPrepared());
    EXPECT_EQ (p.getSynthesisHop(), 512);

    struct StretchCase { float factor, stored; int hop; };
    for (const auto& c : { StretchCase { 0.001f, 0.25f, 128 }, StretchCase { 10.0f, 4.0f, 2048 },
                           StretchCase { 1.0f, 1.0f, 512 }, StretchCase { 0.5f, 0.5f, 256 } })
    {
        p.setTimeStretch (c.factor);
        EXPECT_EQ (p.getTimeStretch(), c.stored) << c.factor;
        EXPECT_EQ (p.getSynthesisHop(), c.hop) << c.factor;
    }

    p.setTimeStretch (1.0f);

    struct ShiftCase { float semitones, stored; int hop; };
    for (const auto& c : { ShiftCase { 12.0f, 12.0f, 1024 }, ShiftCase { -12.0f, -12.0f, 256 },
                           ShiftCase { 7.0f, 7.0f, 767 }, ShiftCase { 30.0f, 24.0f, 2048 },
                           ShiftCase { -30.0f, -24.0f, 128 }, ShiftCase { 0.0f, 0.0f, 512 } })
    {
        p.setPitchShift (c.semitones);
        EXPECT_EQ (p.getPitchShift(), c.stored) << c.semitones;
        EXPECT_EQ (p.getSynthesisHop(), c.hop) << c.semitones;
    }

    // Both limits at once stay within the hop range.
    p.setTimeStretch (4.0f);
    p.setPitchShift (24.0f);
    // 512 × 4 × 4 would be 8192; the hop stays at its 2048 ceiling.
    EXPECT_EQ (p.getSynthesisHop(), 2048);

    struct MixCase { float percent, share; };
    for (const auto& c : { MixCase { 100.0f, 1.0f }, MixCase { 150.0f, 1.0f }, MixCase { -5.0f, 0.0f }, MixCase { 50.0f, 0.5f } })
    {
        p.setMix (c.percent);
        EXPECT_EQ (p.getMix(), c.share) << c.percent;
    }

    // A non-number keeps the value before it.
    p.setMix (std::nanf (""));
    p.setPitchShift (std::nanf (""));
    p.setTimeStretch (std::nanf (""));
    // These are the values the earlier steps left: mix 0.5 from the last mix case, and shift 24
    // with stretch 4 from the both-limits step.
    EXPECT_EQ (p.getMix(), 0.5f);
    EXPECT_EQ (p.getPitchShift(), 24.0f);
    EXPECT_EQ (p.getTimeStretch(), 4.0f);
}

// Six blocks of 512 make 3072 samples, well past the 1536-sample latency, so even delayed output
// would show. A mix of 0.09% is 0.0009, just under the 0.001 gate.
TEST (SpectralProcessor, GatesLeaveTheBlockUntouched)
{
    // Values a soft clip would change, so any processing at all shows.
    auto fill = [] (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, 1.5f + 0.01f * (float) i - (float) c);
    };

    struct Case { const char* name; bool prepare, enabled; float mixPercent; };
    const Case cases[] = { { "not prepared", false, true, 100.0f }, { "switched off", true, false, 100.0f },
                           { "mix below 0.001", true, true, 0.09f } };

    for (const auto& c : cases)
    {
        SpectralProcessor p;
        if (c.prepare)
            p.prepare (rate, 512);
        p.enabled = c.enabled;
        p.setMix (c.mixPercent);
        EXPECT_FALSE (p.isActive()) << c.name;

        juce::AudioBuffer<float> buffer (2, 512), expected (2, 512);
        fill (buffer);
        fill (expected);

        for (int block = 0; block < 6; ++block)
        {
            p.process (buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i)) << c.name;
        }
    }
}

// With one, two and four channels, the first three blocks (1536 samples) must come out as exact
// zeros on the processed channels.
TEST (SpectralProcessor, FirstOutputsAreSilentAndOnlyTheFirstTwoChannelsAreProcessed)
{
    for (int channels : { 1, 2, 4 })
    {
        SCOPED_TRACE (channels);
        auto p = makeProcessor();
        juce::AudioBuffer<float> buffer (channels, 512);
        std::vector<float> first, second;

        for (int block = 0; block < 4; ++block)
        {
            // The 0.1 × c offset makes each channel's input different, so the check at sample 2047
            // can tell the two processed channels apart.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, sine (block * 512 + i) + 0.1f * (float) c);

            p->process (buffer);

            // Channels past the second pass exactly as they came.
            for (int c = 2; c < channels; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), sine (block * 512 + i) + 0.1f * (float) c);

            for (int i = 0; i < 512; ++i)
            {
                first.push_back (buffer.getSample (0, i));

                if (channels > 1)
                    second.push_back (buffer.getSample (1, i));
            }
        }

        for (size_t i = 0; i < 1536; ++i)
        {
            ASSERT_EQ (first[i], 0.0f) << i;
            ASSERT_TRUE (second.empty() || second[i] == 0.0f) << i;
        }

        // The second channel is processed from its own input.
        EXPECT_TRUE (second.empty() || second[2047] != first[2047]);

        // The fourth block carries the first frame's start, which the window fades in.
        EXPECT_GT (std::abs (first[2047]), 0.0f);
    }
}

// 48 blocks of 512. From sample 4096 on, each output must be within 1e-3 of tanh of the input 1536
// samples earlier.
TEST (SpectralProcessor, NoShiftKeepsTheLevelOneFrameLate)
{
    auto p = makeProcessor();
    const auto out = run (*p, 24576, 512);

    float worst = 0.0f;
    for (int i = 4096; i < 24000; ++i)
        worst = std::max (worst, std::abs (out[(size_t) i] - std::tanh (sine (i - 1536))));

    EXPECT_LT (worst, 1.0e-3f);
}

// The peak is measured over samples 16384 to 24575, well past the latency. For example, -12
// semitones should peak at 220 Hz, and the tolerance is just over one 5.86 Hz bin.
TEST (SpectralProcessor, ShiftMovesThePeakAndKeepsLevelAndLength)
{
    struct Case { float semitones; int block; };
    const Case cases[] = { { -12.0f, 512 }, { -7.0f, 512 }, { 0.0f, 512 }, { 7.0f, 512 }, { 12.0f, 512 },
                           { 7.0f, 64 }, { -12.0f, 480 }, { 12.0f, 1024 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.semitones) + " semitones, blocks of " + juce::String (c.block));
        auto p = makeProcessor (c.block, c.semitones);
        const auto out = run (*p, 8192 * 4, c.block);

        double binWidth = 0.0;
        const double expected = 440.0 * std::exp2 (c.semitones / 12.0);
        const double peak = peakFrequency (out, 16384, binWidth);
        EXPECT_NEAR (peak, expected, binWidth * 1.01);

        // A sine of amplitude 0.25 has an RMS of about 0.1768; the output must stay within 1 dB of
        // it from sample 8192 on.
        const double inputRms = 0.25 / std::sqrt (2.0);
        EXPECT_NEAR (20.0 * std::log10 (rms (out, 8192, out.size()) / inputRms), 0.0, 1.0);

        // Once running, the interpolator never runs dry: no sample of the sine drops to zero.
        int zeros = 0;
        for (size_t i = 8192; i < out.size(); ++i)
            zeros += out[i] == 0.0f ? 1 : 0;
        EXPECT_EQ (zeros, 0);
    }
}

// Two processors run with opposite shifts at once. Each handles one block before the trap scope
// opens, so only the later calls are counted.
TEST (SpectralProcessor, ProcessingAllocatesNothing)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "allocation trap not available in this build";

    SpectralProcessor pitch, sampler;

    for (auto* p : { &pitch, &sampler })
    {
        p->prepare (rate, 512);
        p->setMix (100.0f);
    }

    pitch.setPitchShift (7.0f);
    sampler.setPitchShift (-12.0f);

    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    pitch.process (buffer, 0, 512);
    sampler.process (buffer, 0, 512);

    testing_rt::RealtimeScope scope;
    int done = 0;
    // The sizes include 1, 333 and 4096, the whole buffer, which is eight times the 512 the
    // processors were prepared with.
    for (int block : { 64, 512, 4096, 1, 333 })
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, sine (done + i));

        pitch.process (buffer, 0, block);
        sampler.process (buffer, 0, block);
        done += block;
    }

    const auto counts = scope.counts();
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
}

TEST (SpectralProcessor, PassesTheEffectKit)
{
    SpectralProcessor processor;
    auto fx = effect_kit::processorAdapter ("Spectral processor", processor);
    // Each kit prepare also resets the stage and restores stretch 1, full mix and enabled, so no
    // run inherits the previous one's settings.
    fx.prepare = [&processor] (double sampleRate, int block)
    {
        processor.prepare (sampleRate, block);
        processor.reset();
        processor.setTimeStretch (1.0f);
        processor.setMix (100.0f);
        processor.enabled = true;
    };

    // The mix getter returns a share from 0 to 1, so the MIX reading is multiplied by 100 to match
    // the percent the setter takes.
    fx.parameters.push_back ({ "SHIFT", -24.0, 24.0, [&processor] (double v) { processor.setPitchShift ((float) v); },
                               [&processor] { return (double) processor.getPitchShift(); }, {} });
    // A mix below 0.001 switches the stage off (the block passes as it came, by design), so the
    // kit moves the mix only over the range where the stage runs.
    fx.parameters.push_back ({ "MIX", 1.0, 100.0, [&processor] (double v) { processor.setMix ((float) v); },
                               [&processor] { return (double) processor.getMix() * 100.0; }, {} });
    fx.variants = { { "no stretch", [&processor] { processor.setTimeStretch (1.0f); } },
                    { "stretched to the limit", [&processor] { processor.setTimeStretch (4.0f); } } };
    // Neutral means no shift at full mix, where the stage should only delay the input and pass it
    // through its tanh.
    fx.neutral = [&processor] { processor.setPitchShift (0.0f); processor.setMix (100.0f); };
    fx.outputBound = 1.0f;

    auto report = effect_kit::checkRobustness (fx);
    EXPECT_TRUE (report.ok()) << report.summary();

    report = effect_kit::checkSilence (fx);
    EXPECT_TRUE (report.ok()) << report.summary();

    report = effect_kit::checkRealtime (fx);
    EXPECT_TRUE (report.ok()) << report.summary();

    report = effect_kit::checkSmoothness (fx);
    EXPECT_TRUE (report.ok()) << report.summary();
}
}  // namespace spectral_processor_test
