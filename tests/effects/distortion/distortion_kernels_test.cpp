/*
 * Checks that the Distortion Suite's block-wise processing gives the same floats as
 * straightforward per-sample formulations of its three kernels. PerSampleReference reads the knobs
 * of a live DistortionSuite at every sample and keeps its own per-channel filter, hold and
 * envelope state. The tests reseed the C runtime generator identically before running the panel
 * and the reference, so the random stages of both draw the same values. Other tests run
 * DistortionSuiteProcessor against the LiteralDistorter and LiteralKompressor kernels over uneven
 * stretches sprinkled with non-finite and overflowing samples. A last test drives the Bitcrush
 * hold phase past 2.
 */
#include <gtest/gtest.h>

// The Distortion Suite's kernels against their literal per-sample forms: the per-block
// constants, the passes over stretches and the lane selects must give the same floats.

#include "effects/distortion/DistortionLiteral.h"
#include "effects/distortion/DistortionSuiteTestUtil.h"
#include "platform/CrtRand.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace distortion_kernels_test
{

namespace
{
    using distortion_test::adapterFor;
    using distortion_test::inf;
    using distortion_test::noiseBlock;
    using distortion_test::qnan;
    using distortion_test::sameSamples;
    using distortion_test::set;
    using Id = DistortionSuiteProcessor::ParameterId;
}

//==============================================================================
// Per-block work matches the per-sample description

namespace
{
    // The kernels written out per sample, reading every knob and recomputing every gain and
    // coefficient at each sample. The panel's processing works these out once per block; both
    // must agree bit for bit.
    struct PerSampleReference
    {
        // Holds a reference, so the panel must outlive the reference object; every knob value is
        // read from it at each use.
        explicit PerSampleReference (DistortionSuite& knobsToRead) : knobs (knobsToRead) {}

        DistortionSuite& knobs;

        // Per-channel memory for the high-pass, presence, hold, drift, biquad, side-chain filters,
        // envelope and smoothed gain; gain starts at 1 so the Kompressor begins at unity.
        struct State
        {
            float hpIn = 0, hpOut = 0, presPrev = 0;
            float held = 0, phase = 0, driftHeld = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            float schpIn = 0, schpOut = 0, sclp = 0, env = 0, gain = 1;
        };
        // Indexed by channel, 0 for left and 1 for right; process only ever touches these two.
        State st[2];
        // Smoothed offsets for drive, mix and one more, all starting at 0; they move once per
        // process call, not per sample.
        float randomiser[3] {};

        // Reads the slider on every call, so each formula below sees the current knob value.
        static float v (const juce::Slider& k) { return (float) k.getValue(); }
        // Each call consumes one draw from platform::crtRand, so the number and order of calls per
        // sample decide which values later samples receive.
        static float r() { return (float) platform::crtRand() / 32767.0f; }
        // Decibels to linear gain, with -100 dB and below taken as silence: 6 dB gives about
        // 1.995, -100 gives 0.
        static float db (float d) { return d > -100.0f ? std::pow (10.0f, d / 20.0f) : 0.0f; }

        // Input gain, optional high-pass, offset and drive, asymmetry, a soft/hard/fold blend
        // chosen by EDGE, knee, even and odd terms, presence, then a final tanh stage clamped to
        // ±1.
        float distorter (float x, float drive, State& s, double sr)
        {
            x *= db (v (knobs.inKnob));
            // At 20 Hz and below, or with no positive rate, the filter is skipped and hpIn/hpOut
            // keep their old values.
            if (v (knobs.hpfKnob) > 20.0f && sr > 0.0)
            {
                const double rc = 1.0 / (2.0 * juce::MathConstants<double>::pi * (double) v (knobs.hpfKnob));
                const double dt = 1.0 / sr;
                // Example: HPF 200 Hz at 48 kHz gives rc ≈ 7.96e-4 and dt ≈ 2.08e-5, so alpha ≈
                // 0.974.
                const auto alpha = (float) (rc / (rc + dt));
                const auto out = alpha * (x + s.hpOut - s.hpIn);
                s.hpIn = x;
                s.hpOut = out;
                x = out;
            }
            // Half of OFFS is added before the drive; the factor 4 means DRIVE 16 multiplies by
            // 64.
            const auto vv = (x + 0.5f * v (knobs.offsKnob)) * 4.0f * drive;
            // Positive and negative halves get different gains: SYM 0.4 scales positives by 1.6
            // and negatives by 0.4.
            const auto u = vv > 0.0f ? vv * (1.0f + 1.5f * v (knobs.symKnob)) : vv * (1.0f - 1.5f * v (knobs.symKnob));
            const auto soft = std::tanh (1.5f * u);
            const auto hard = juce::jlimit (-1.0f, 1.0f, u);
            auto fold = u;
            // Folding is a triangle wave of period 4 applied only outside ±1: u = 1.5 gives t =
            // 2.5 and fold 0.5; u = -1.5 gives t = -0.5 + 4 = 3.5 and fold -0.5.
            if (u < -1.0f || u > 1.0f)
            {
                auto t = std::fmod (u + 1.0f, 4.0f);
                if (t < 0.0f)
                    t += 4.0f;
                fold = t <= 2.0f ? t - 1.0f : 3.0f - t;
            }
            // EDGE 0–10 becomes e 0–1: EDGE 2 gives 0.6 soft + 0.4 hard, and EDGE 7.5 gives c =
            // 0.5, half hard and half fold.
            const auto e = v (knobs.edgeKnob) / 10.0f;
            float a;
            if (e < 0.5f)
                a = (1.0f - 2.0f * e) * soft + 2.0f * e * hard;
            else
            {
                const auto c = 2.0f * (e - 0.5f);
                a = (1.0f - c) * hard + c * fold;
            }
            // Knee width is 24 dB per unit of KNEE and acts only above 0.1 dB. Inside the window
            // from -6-K to K-6 dB the level is cut by up to 30 %, rising with t squared. KNEE 2
            // gives the window -54 to 42 dB. The 0.0001 keeps the logarithm finite at a = 0.
            const auto K = 24.0f * v (knobs.kneeKnob);
            if (K > 0.1f)
            {
                const auto L = 20.0f * std::log10 (std::abs (a) + 0.0001f);
                if (L > -6.0f - K && L < K - 6.0f)
                {
                    const auto t = (L + 6.0f + K) / (2.0f * K);
                    a *= 1.0f - 0.3f * t * t;
                }
            }
            // The even term is a² - 0.5, so a = 0 still yields -0.4 per unit of EVEN, a constant
            // offset. The odd term a³ - 0.75a vanishes at 0.
            auto h = a + 0.8f * v (knobs.evenKnob) * (a * a - 0.5f) + 0.8f * v (knobs.oddKnob) * (a * a * a - 0.75f * a);
            // presPrev is updated only while PRES is above 0, so turning PRES on takes its first
            // difference against whatever value was stored before.
            if (v (knobs.presKnob) > 0.0f)
            {
                const auto d = h - s.presPrev;
                s.presPrev = h;
                h += 2.0f * v (knobs.presKnob) * d;
            }
            // 1.2·tanh(0.8h) can reach 1.2, so the clamp is what holds the result to ±1.
            return juce::jlimit (-1.0f, 1.0f, 1.2f * std::tanh (0.8f * h));
        }

        // Input gain, sample-and-hold at RATE with optional jitter, two-draw dither, a mid-rise
        // quantiser, random drift, a biquad low-pass below 19 kHz, then a clamp to ±1.
        float bitcrush (float x, State& s, double sr)
        {
            x *= db (v (knobs.inKnob));
            const auto rate = v (knobs.rateKnob);
            // The hold runs only below 99 % of the sample rate: at 48 kHz, RATE 47520 and above
            // leave the sample alone.
            if (sr > 0.0 && sr * 0.99 > (double) rate)
            {
                auto m = 1.0f;
                // The rate factor lies within 1 ± 0.25·JITR. One draw is taken only when JITR is
                // positive. With JITR 1 and RATE 43000 at 44.1 kHz the phase step reaches
                // 1.25·43000/44100 ≈ 1.22.
                if (v (knobs.jitrKnob) > 0.0f)
                    m = 1.0f + 0.5f * v (knobs.jitrKnob) * (r() - 0.5f);
                s.phase += (float) ((double) (m * rate) / sr);
                if (s.phase >= 1.0f)
                {
                    // fmod keeps the whole remainder: phase 0.9 + 1.22 = 2.12 wraps to 0.12, where
                    // a single subtraction of 1 would leave 1.12 and force a second capture.
                    s.phase = std::fmod (s.phase, 1.0f);
                    s.held = x;
                }
                // Between wraps the output repeats the sample captured at the last wrap; before
                // the first wrap that is the initial 0.
                x = s.held;
            }
            if (v (knobs.dthrKnob) > 0.0f)
            {
                // Two draws summed give triangular dither spanning ±0.1·DTHR; both are drawn, in
                // this order, only when DTHR is positive.
                const auto r1 = r();
                const auto r2 = r();
                x += 0.1f * v (knobs.dthrKnob) * ((r1 - 0.5f) + (r2 - 0.5f));
            }
            // step = 2/2^BITS and cells = 2^(BITS-1): BITS 1 gives step 1 and cells 1, BITS 5
            // gives step 1/16 and cells 16.
            const double step = 2.0 / std::pow (2.0, (double) v (knobs.bitsKnob));
            const double cells = 1.0 / step;
            const double scaled = (double) x * cells;
            // With whole-number cells the offset is added outside the floor. For x = -1e-30 and
            // cells 1, floor(x) + 1 = 0, giving -0.5. Adding inside first would round x + 1 to 1.0
            // and give +0.5.
            const double cell = cells == std::floor (cells) ? std::floor (scaled) + cells : std::floor (scaled + cells);
            // Levels sit half a step above each cell boundary, so 0 becomes +step/2: +0.5 at one
            // bit.
            auto y = (float) (cell * step - 1.0 + step / 2.0);
            const auto drift = v (knobs.drftKnob);
            // With chance 0.1·DRFT the previous output repeats. driftHeld then stores whichever
            // value went out. With chance 0.02·DRFT a jump of up to ±DRFT/2 follows. A sample
            // takes two or three draws depending on the second test.
            if (drift > 0.0f)
            {
                if (0.1f * drift > r())
                    y = s.driftHeld;
                s.driftHeld = y;
                if (0.02f * drift > r())
                    y += drift * (r() - 0.5f);
            }
            if (v (knobs.filtKnob) < 19000.0f && sr > 0.0)
            {
                // Low-pass coefficients with RES as the quality factor, computed in double and
                // normalised by a0 at the output.
                const double w = 2.0 * juce::MathConstants<double>::pi * (double) v (knobs.filtKnob) / sr;
                const double alpha = std::sin (w) / (2.0 * (double) v (knobs.resKnob));
                const double a0 = 1.0 + alpha, b0 = (1.0 - std::cos (w)) / 2.0, b1 = 1.0 - std::cos (w);
                const double a1 = -2.0 * std::cos (w), a2 = 1.0 - alpha;
                const auto out = (b0 * y + b1 * s.x1 + b0 * s.x2 - a1 * s.y1 - a2 * s.y2) / a0;
                // The filter memories are stored as float, so rounding happens where the
                // block-wise code must also round.
                s.x2 = s.x1; s.x1 = y; s.y2 = s.y1; s.y1 = (float) out;
                y = (float) out;
            }
            return juce::jlimit (-1.0f, 1.0f, y);
        }

        // Takes the channel index rather than a State because LINK reads channel 0's gain while
        // processing channel 1.
        float kompressor (float x, int ch, double sr)
        {
            auto& s = st[ch];
            x *= db (v (knobs.inKnob));
            auto d = x;
            // Both side-chain filters shape only the detector copy d; the audio x is never
            // filtered here.
            if (v (knobs.schpKnob) > 20.0f && sr > 0.0)
            {
                const double rc = 1.0 / (2.0 * juce::MathConstants<double>::pi * (double) v (knobs.schpKnob));
                const auto alpha = (float) (rc / (rc + 1.0 / sr));
                const auto out = alpha * (d + s.schpOut - s.schpIn);
                s.schpIn = d;
                s.schpOut = out;
                d = out;
            }
            if (v (knobs.sclpKnob) < 20000.0f && sr > 0.0)
            {
                const double rc = 1.0 / (2.0 * juce::MathConstants<double>::pi * (double) v (knobs.sclpKnob));
                const double dt = 1.0 / sr;
                s.sclp += (float) (dt / (rc + dt)) * (d - s.sclp);
                d = s.sclp;
            }
            // Fixed 10 ms detector: at 48 kHz c = exp(-1/480) ≈ 0.99792.
            const auto c = (float) std::exp (-1.0 / (0.01 * sr));
            s.env = (1.0f - c) * std::abs (d) + c * s.env;
            const auto sum = s.env + 0.00001f;
            // The 0.00001 keeps silence finite in dB, and the level is floored at -100 dB.
            const auto L = sum > 0.0f ? std::max (20.0f * std::log10 (sum), -100.0f) : -100.0f;
            const auto T = v (knobs.thrsKnob);
            auto target = 1.0f;
            if (L > T)
            {
                // The output level above threshold is T + (L-T)/RAT, so g is the dB change.
                // Example: T -40, L -10, RAT 10 gives g = 3 - 30 = -27 dB and target ≈ 0.0447.
                const auto g = (L - T) / v (knobs.ratKnob) + T - L;
                target = g > -100.0f ? std::pow (10.0f, g / 20.0f) : 0.0f;
            }
            float coef;
            // Attack applies while the gain must fall and release while it rises; ATK is floored
            // at 0.1 ms and REL at 1 ms.
            if (s.gain > target)
                coef = (float) std::exp (-1.0 / (sr * (double) std::max (v (knobs.atkKnob), 0.1f) / 1000.0));
            else
            {
                const double D = sr * (double) std::max (v (knobs.relKnob), 1.0f) / 1000.0, E = std::exp (-1.0 / D);
                const double shape = v (knobs.shpeKnob);
                // SHPE 0–1 blends from 1-1/D toward exp(-1/D); SHPE 1–2 blends from exp(-1/D)
                // toward the faster exp(-2/D).
                coef = shape < 1.0 ? (float) ((1.0 - 1.0 / D) * (1.0 - shape) + E * shape)
                                   : (float) (std::exp (-2.0 / D) * (shape - 1.0) + E * (2.0 - shape));
            }
            s.gain = (1.0f - coef) * target + coef * s.gain;
            auto g = s.gain;
            const auto link = v (knobs.linkKnob);
            // Only the right channel is linked. Because process runs the whole left block first,
            // st[0].gain here is the left channel's gain at the end of the block.
            if (link > 0.0f && ch == 1)
                g = (1.0f - link) * st[1].gain + link * st[0].gain;
            auto y = x * g;
            const auto sat = v (knobs.satKnob);
            if (sat > 0.0f)
            {
                // Division by tanh(k) maps ±1 to ±1; SAT 0.5 gives k 2.5. The added term is signed
                // by y, so it stays odd about zero.
                const auto k = 3.0f * sat + 1.0f;
                y = std::tanh (k * y) / std::tanh (k);
                y += 0.1f * sat * (y * y - 0.5f) * (y > 0.0f ? 1.0f : -1.0f);
            }
            y *= db (v (knobs.mkupKnob));
            // The limiter acts only for negative LIM and only above the ceiling: LIM -6 gives a
            // ceiling of about 0.501.
            if (v (knobs.limKnob) < 0.0f)
            {
                const auto ceiling = std::pow (10.0f, v (knobs.limKnob) / 20.0f);
                if (std::abs (y) > ceiling)
                    y = ceiling * std::tanh (y / ceiling);
            }
            return juce::jlimit (-1.0f, 1.0f, y);
        }

        void process (juce::AudioBuffer<float>& buffer, int mode, double sr)
        {
            const juce::ScopedNoDenormals noDenormals;
            // Each call moves 0.1 % of the remaining distance, so after n calls the offset is
            // target·(1 - 0.999^n).
            for (int i = 0; i < 3; ++i)
                randomiser[i] += (knobs.randomiserOffsetTargets[(size_t) i].load() - randomiser[i]) * 0.001f;
            // Knob plus Korrupt offset 0 plus smoothed randomiser 0, clamped to 0–16; knob 1 with
            // offset -1 gives 0.
            const double driveSum = (double) v (knobs.driveKnob) + (double) knobs.korruptOffsets[0].load() + (double) randomiser[0];
            const auto drive = (float) (driveSum < 0.0 ? 0.0 : std::min (driveSum, 16.0));
            // The wet share is the larger of MIX and the offset floor, in percent, clamped to 0–1.
            const auto wet = (double) juce::jlimit (0.0f, 1.0f, std::max (v (knobs.mixKnob), knobs.korruptOffsets[2].load() + randomiser[2]) / 100.0f);
            const auto outDb = v (knobs.outKnob);
            // The OUT gain is capped at ×10: +24 dB would be ×15.85.
            const auto gain = (double) juce::jlimit (0.0f, 10.0f, outDb > -100.0f ? std::pow (10.0f, outDb / 20.0f) : 0.0f);

            // The channel is the outer loop, so all of the left block is processed before any
            // right sample; this is what the LINK test relies on.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    auto x = buffer.getSample (ch, i);
                    // A non-finite input becomes 0 before it enters both the dry and the wet path.
                    if (! std::isfinite (x))
                        x = 0.0f;
                    auto y = mode == 0 ? distorter (x, drive, st[ch], sr)
                           : mode == 1 ? bitcrush (x, st[ch], sr)
                           : mode == 2 ? kompressor (x, ch, sr) : x;
                    // A non-finite kernel result falls back to the already sanitised dry sample.
                    if (! std::isfinite (y))
                        y = x;
                    // Dry and wet are mixed, the OUT gain applied, and the result clamped to ±4.
                    buffer.setSample (ch, i, (float) juce::jlimit (-4.0, 4.0, gain * ((1.0 - wet) * x + wet * y)));
                }
        }
    };
}

// Each mode with four random settings, a Korrupt drive offset and a randomiser mix target, over
// six blocks of which block 3 has one sample.
TEST (DistortionSuiteDsp, BlockWiseWorkMatchesThePerSampleDescription)
{
    // Random knob sets in every mode, including the random stages (same generator sequence).
    for (int mode : { 0, 1, 2 })
    {
        for (std::uint32_t seed : { 1u, 2u, 3u, 4u })
        {
            DistortionSuite suite (nullptr);
            suite.prepare (44100.0);
            suite.setMode (mode);
            // The random setting seeds every knob from the seed; the overrides that follow force
            // the EDGE blends and knee widths.
            effect_kit::applySetting (adapterFor (suite), { "random", effect_kit::SettingKind::random, seed });
            set (suite.mixKnob, 70.0);
            if (mode == 0)
                set (suite.edgeKnob, seed % 2 == 0 ? 7.5 : 2.0);   // both the soft/hard and the hard/fold blends
            if (mode == 0 && seed > 2)
                set (suite.kneeKnob, seed == 3 ? 2.0 : 0.7);        // the knee's levels over whole stretches
            suite.korruptOffsets[0] = 0.5f;
            suite.randomiserOffsetTargets[2] = 40.0f;

            PerSampleReference reference (suite);

            for (int block = 0; block < 6; ++block)
            {
                // A different noise seed for each block, so the state carried between blocks meets
                // new input.
                auto input = noiseBlock (block == 3 ? 1 : 300, seed * 10 + (std::uint32_t) block, 0.8f);
                auto expected = input;

                // The same seed before both runs makes the jitter, dither and drift draws
                // identical; the reference reads the same knobs the panel does.
                platform::crtSrand (seed + (unsigned) block);
                suite.process (input);
                platform::crtSrand (seed + (unsigned) block);
                reference.process (expected, mode, 44100.0);

                ASSERT_TRUE (sameSamples (input, expected)) << "mode " << mode << " seed " << seed << " block " << block;
            }
        }
    }
}

TEST (DistortionSuiteDsp, DistorterPassesMatchTheLiteralKernelAtExtremeSettings)
{
    // The Distorter works four samples at a time with selects in place of its branches: every
    // branch of the fold, the knee and the asymmetry must be taken in every lane position, with
    // stretches that end part-way through a group of four, inputs that overflow the gain and
    // the high-pass, and the presence difference carried across stretches and blocks.
    struct Case
    {
        // One test case: its name for messages plus the knob values that vary between cases.
        const char* name;
        float in, edge, knee, pres, hpf, sym;
    };

    const Case cases[] {
        { "worst road setting at +48 dB", 48.0f, 10.0f, 2.0f, 4.0f, 200.0f, 1.0f },
        { "fold and hard blend, knee off", 12.0f, 7.5f, 0.0f, 4.0f, 10.0f, -1.3f },
        { "soft curve, no presence", 48.0f, 3.0f, 0.7f, 0.0f, 200.0f, 0.4f },
        { "pure hard clip, narrow knee", -6.0f, 5.0f, 0.01f, 1.0f, 1000.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case, so no state carries between cases.
        DistortionSuiteProcessor processor;
        processor.prepare (48000.0, 512);
        processor.setMode (DistortionSuiteProcessor::distorterMode);
        // Drive at its 16 maximum, mix 90 and OUT +3 dB stay fixed; the other values push the
        // kernel into overflow and every branch.
        const std::pair<Id, float> knobs[] { { Id::in, c.in }, { Id::drive, 16.0f }, { Id::mix, 90.0f }, { Id::out, 3.0f },
                                             { Id::sym, c.sym }, { Id::offs, 0.5f }, { Id::edge, c.edge }, { Id::knee, c.knee },
                                             { Id::even, 2.0f }, { Id::odd, 2.0f }, { Id::hpf, c.hpf }, { Id::pres, c.pres } };
        for (const auto& [id, value] : knobs)
            processor.setParameter (id, value);

        distortion_test::LiteralDistorter literal;
        // The snapshot of parameter values handed to the literal kernel, with the drive, wet share
        // and output gain formed the same way.
        const auto values = processor.loadValues();
        // The gain is formed with float pow and then widened to double.
        const double outputGain = std::pow (10.0f, 3.0f / 20.0f);

        int block = 0;
        // 67, 130 and 129 leave 3, 2 and 1 samples after the last group of four, and the state
        // carries across these calls.
        for (int length : { 1, 67, 130, 3, 64, 129 })
        {
            auto input = noiseBlock (length, 77u + (std::uint32_t) block, 1.0f);
            const float extremes[] { qnan, inf, -inf, 3.0e38f, -1.0e30f, 1.0e-3f, 0.0f };
            // Every 11th sample, on the channel given by its parity, cycles through NaN,
            // ±infinity, values that overflow after +48 dB, a small value and zero.
            for (int i = 0; i < length; i += 11)
                input.setSample (i % 2, i, extremes[(size_t) (i / 11) % std::size (extremes)]);

            auto expected = input;
            processor.process (input, 0, length);
            for (int ch = 0; ch < 2; ++ch)
                literal.process (expected.getWritePointer (ch), length, ch, values, 16.0f, (double) (90.0f / 100.0f), outputGain, 48000.0);

            ASSERT_TRUE (sameSamples (input, expected)) << c.name << ", block " << block;
            ++block;
        }
    }
}

TEST (DistortionSuiteDsp, KompressorPassesMatchTheLiteralKernelAtExtremeSettings)
{
    // The Kompressor's levels, targets and output stages run over whole stretches and its two
    // ballistics without branches; a stretch whose side chain overflows is run again sample by
    // sample. Every knob that selects a branch is on in one case and off in another, the
    // inputs overflow the side chain now and then, and the stretches end part-way through a
    // group of four.
    struct Case
    {
        const char* name;
        std::vector<std::pair<Id, float>> knobs;
    };

    // The first case sets every branch-selecting knob on; the others turn saturation, the limiter,
    // the side-chain filters or the link off in turn.
    const Case cases[] {
        { "worst road setting at +48 dB", { { Id::in, 48.0f }, { Id::thrs, -60.0f }, { Id::rat, 20.0f }, { Id::atk, 0.01f },
                                            { Id::rel, 50.0f }, { Id::mkup, 12.0f }, { Id::sat, 4.0f }, { Id::schp, 200.0f },
                                            { Id::sclp, 5000.0f }, { Id::lim, -6.0f }, { Id::shpe, 2.0f }, { Id::link, 1.0f } } },
        { "half linked, no saturation, no limiter", { { Id::in, 12.0f }, { Id::thrs, -20.0f }, { Id::rat, 3.0f }, { Id::atk, 5.0f },
                                                      { Id::rel, 300.0f }, { Id::sat, 0.0f }, { Id::lim, 0.0f }, { Id::shpe, 0.4f },
                                                      { Id::link, 0.5f } } },
        { "side chain open, unlinked, soft limiter", { { Id::in, 24.0f }, { Id::thrs, -40.0f }, { Id::rat, 100.0f }, { Id::schp, 10.0f },
                                                       { Id::sclp, 22050.0f }, { Id::sat, 0.5f }, { Id::lim, -0.5f }, { Id::link, 0.0f },
                                                       { Id::mkup, -24.0f } } },
    };

    for (const auto& c : cases)
    {
        DistortionSuiteProcessor processor;
        processor.prepare (48000.0, 512);
        processor.setMode (DistortionSuiteProcessor::kompressorMode);
        processor.setParameter (Id::mix, 80.0f);
        processor.setParameter (Id::out, -2.0f);
        for (const auto& [id, value] : c.knobs)
            processor.setParameter (id, value);

        distortion_test::LiteralKompressor literal;
        const auto values = processor.loadValues();
        // OUT -2 dB as a linear gain, formed with float pow and then widened.
        const double outputGain = std::pow (10.0f, -2.0f / 20.0f);

        int block = 0;
        // The 300-sample stretch exceeds two groups of 128 and 129; 67, 3 and 129 end mid-group.
        for (int length : { 1, 67, 130, 3, 64, 300, 129 })
        {
            auto input = noiseBlock (length, 91u + (std::uint32_t) block, 1.0f);
            const float extremes[] { qnan, 3.0e38f, -inf, -2.0e38f };
            // Only odd blocks are polluted, every 23rd sample, so the even blocks check clean
            // processing after an overflowed stretch.
            for (int i = 0; block % 2 == 1 && i < length; i += 23)
                input.setSample (i % 2, i, extremes[(size_t) (i / 23) % std::size (extremes)]);

            auto expected = input;
            processor.process (input, 0, length);
            for (int ch = 0; ch < 2; ++ch)
                literal.process (expected.getWritePointer (ch), length, ch, values, (double) (80.0f / 100.0f), outputGain, 48000.0);

            ASSERT_TRUE (sameSamples (input, expected)) << c.name << ", block " << block;
            ++block;
        }
    }
}

// Three hold rates with full jitter. FILT 20000 turns the low-pass off, so the hold and quantiser
// are compared directly.
TEST (DistortionSuiteDsp, BitcrushHoldMatchesThePerSampleDescriptionWhenThePhaseStepsPastTwo)
{
    // With RATE near the sample rate and full jitter the hold phase steps by up to 1.22 and so
    // reaches 2 and more, where its wrap needs the whole remainder rather than one subtraction.
    for (double rate : { 43000.0, 30000.0, 2000.0 })
    {
        DistortionSuite suite (nullptr);
        suite.prepare (44100.0);
        suite.setMode (1);
        set (suite.inKnob, 6.0);
        set (suite.mixKnob, 100.0);
        // 43000 is the case where the phase step reaches about 1.22; 2000 holds each value for
        // many samples.
        set (suite.rateKnob, rate);
        set (suite.jitrKnob, 1.0);
        set (suite.bitsKnob, 5.0);
        set (suite.filtKnob, 20000.0);

        PerSampleReference reference (suite);
        for (int block = 0; block < 4; ++block)
        {
            auto input = noiseBlock (257, 40u + (std::uint32_t) block, 0.9f);
            auto expected = input;

            // The same seed for the panel and the reference, so the jitter draws match.
            platform::crtSrand (7u + (unsigned) block);
            suite.process (input);
            platform::crtSrand (7u + (unsigned) block);
            reference.process (expected, 1, 44100.0);

            ASSERT_TRUE (sameSamples (input, expected)) << "rate " << rate << " block " << block;
        }
    }
}
}  // namespace distortion_kernels_test
