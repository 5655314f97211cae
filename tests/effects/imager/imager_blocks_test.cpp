/*
 * Checks the image effect's building blocks, mostly bit for bit against a reference computed
 * beside them. ImagerBiquad is checked against dsp::rbj and against written-out band-pass and
 * all-pass formulas. CubicDelayLine is checked for single reads and for its run form against one
 * push and read per sample. ImagerLfo is checked for sample-and-hold, smooth random and block
 * filling, and HrtfProcessor for its delay, ear shadow and cached design. The shaper curve and its
 * oversampled stereo path are checked too, and DriveGate is stepped through its hysteresis.
 */
#include <gtest/gtest.h>

#include "effects/imager/ImagerBuildingBlocks.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace imager_blocks_test
{

// The image effect's building blocks, each against the numbers its design pins.

TEST (ImagerBlocks, BiquadTypesAreTheSharedDesignsWithTheOldBandAndAllPassFormulas)
{
    // The stored type numbers name the shared shapes; the band-pass and the all-pass, which the
    // effect once designed itself, keep the bits of those formulas.
    const auto literal = [] (bool band, float frequency, double rate)
    {
        // The coefficients are ordered b0, b1, b2, a1, a2, each divided by a0, with Q 0.707. The
        // band-pass has b0 = alpha, b1 = 0, b2 = -alpha; the all-pass has b0 = 1 - alpha, b1 =
        // -2c, b2 = 1 + alpha.
        const float w = frequency * 6.2831855f / (float) rate;
        const float c = std::cos (w);
        const float alpha = std::sin (w) / (2.0f * 0.707f);
        const float a0 = 1.0f + alpha;
        return dsp::BiquadCoefficients { (band ? alpha : 1.0f - alpha) / a0, (band ? 0.0f : -2.0f * c) / a0,
                                         (band ? -alpha : 1.0f + alpha) / a0, (-2.0f * c) / a0, (1.0f - alpha) / a0 };
    };
    const auto same = [] (const dsp::BiquadCoefficients& a, const dsp::BiquadCoefficients& b)
    {
        // Comparing raw bytes makes even a last-bit difference in any coefficient a failure.
        return std::memcmp (&a, &b, sizeof a) == 0;
    };

    struct Case { int type; dsp::BiquadShape shape; float frequency, gainDb; double rate; };
    const Case cases[] = {
        { ImagerBiquad::lowPass, dsp::BiquadShape::lowpass, 200.0f, 0.0f, 44100.0 },
        { ImagerBiquad::highPass, dsp::BiquadShape::highpass, 2000.0f, 0.0f, 48000.0 },
        { ImagerBiquad::bandPass, dsp::BiquadShape::bandpass, 900.0f, 0.0f, 44100.0 },
        { ImagerBiquad::notch, dsp::BiquadShape::notch, 3000.0f, 0.0f, 96000.0 },
        { ImagerBiquad::allPass, dsp::BiquadShape::allpass, 12000.0f, 0.0f, 44100.0 },
        { ImagerBiquad::lowShelf, dsp::BiquadShape::lowShelf, 150.0f, -4.5f, 48000.0 },
        { ImagerBiquad::highShelf, dsp::BiquadShape::highShelf, 6000.0f, 5.2f, 44100.0 },
    };
    for (const auto& c : cases)
    {
        ImagerBiquad section;
        section.design (c.type, c.frequency, c.rate, c.gainDb);
        EXPECT_TRUE (same (section.coefficients,
                           dsp::rbj (c.shape, c.frequency, 0.707f, std::pow (10.0f, c.gainDb / 40.0f), c.rate))) << c.type;
        if (c.type == ImagerBiquad::bandPass || c.type == ImagerBiquad::allPass)
        {
            EXPECT_TRUE (same (section.coefficients, literal (c.type == ImagerBiquad::bandPass, c.frequency, c.rate))) << c.type;
        }
    }

    // An unknown type keeps the last design.
    ImagerBiquad kept;
    kept.design (ImagerBiquad::highPass, 500.0f, 44100.0);
    const auto before = kept.coefficients;
    // Type 9 matches none of the named types.
    kept.design (9, 800.0f, 44100.0);
    EXPECT_TRUE (same (kept.coefficients, before));
}

TEST (ImagerBlocks, CubicReadOfEmptyClampedAndFractionalDelays)
{
    CubicDelayLine empty;
    // A line that was never sized reads 0 at any delay.
    EXPECT_EQ (empty.readCubic (3.0f), 0.0f);
    empty.push (1.0f);   // ignored, nothing to crash on
    EXPECT_EQ (empty.readCubic (0.0f), 0.0f);

    // A ramp 0..15 in a 16-sample line: the newest sample is 15, and on a ramp the
    // interpolation is exact, so a read of d gives 15 - trunc (d) + frac (d).
    CubicDelayLine line;
    // Sizing the buffer by hand gives a line of exactly 16 samples, without resizeFor.
    line.buffer.assign (16, 0.0f);
    line.size = 16;
    for (int i = 0; i < 16; ++i)
        line.push ((float) i);

    struct Case { float delay; float expected; };
    // A delay of 100 reads the same 3.0 as 12, the farthest tap for 16 samples. Negative and NaN
    // delays read the newest sample, as a delay of 0 would.
    const Case cases[] = { { 3.0f, 12.0f }, { 3.99f, 12.99f }, { 12.0f, 3.0f }, { 100.0f, 3.0f }, { -5.0f, 15.0f },
                           { std::nanf (""), 15.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (line.readCubic (c.delay), c.expected, 1.0e-5f) << c.delay;
}

TEST (ImagerBlocks, RunOfCubicReadsGivesThePushAndReadOfEachSample)
{
    // A line of 1 ms at 48 kHz (52 samples), filled part way or several times round before the
    // run, so that runs start anywhere and cross the line's end; delays from where the run form
    // declines (under two whole samples, NaN) to the clamp at the line's far end.
    struct Case { float delay; int before, n; bool taken; };
    // The run form is declined for delays under 2 samples, NaN or negative delays, and the
    // 513-sample run. It is taken from 2 samples up, including 300, which clamps at the far end,
    // and for runs up to 256 samples.
    const Case cases[] = {
        { 0.0f, 10, 40, false }, { 1.75f, 10, 40, false }, { std::nanf (""), 10, 40, false }, { -3.0f, 10, 40, false },
        { 2.0f, 10, 40, true }, { 2.25f, 45, 40, true }, { 7.5f, 0, 3, true }, { 17.125f, 130, 200, true },
        { 47.9f, 77, 64, true }, { 48.0f, 5, 1, true }, { 300.0f, 51, 256, true }, { 2.5f, 20, 513, false },
    };

    for (const auto& c : cases)
    {
        CubicDelayLine run, plain;
        run.resizeFor (1.0, 48000.0);
        plain.resizeFor (1.0, 48000.0);
        ASSERT_EQ (run.size, 52);

        // Both lines get the same seeded noise, so they hold identical contents when the run
        // starts.
        juce::Random noise (3);
        for (int i = 0; i < c.before; ++i)
        {
            const float x = noise.nextFloat() * 2.0f - 1.0f;
            run.push (x);
            plain.push (x);
        }

        std::vector<float> x ((size_t) c.n), out ((size_t) c.n, -7.0f);
        for (auto& v : x)
            v = noise.nextFloat() * 2.0f - 1.0f;

        const bool taken = run.pushAndReadCubic (x.data(), c.n, c.delay, out.data());
        ASSERT_EQ (taken, c.taken) << c.delay << " " << c.n;
        if (! taken)
        {
            EXPECT_EQ (run.buffer, plain.buffer) << "a declined run leaves the line as it was";
            EXPECT_EQ (run.writeIndex, plain.writeIndex);
            continue;
        }

        // The plain line pushes one sample and then reads at the same delay. Each run output must
        // equal that read exactly, and afterwards the buffer and write position must match too.
        for (int i = 0; i < c.n; ++i)
        {
            plain.push (x[(size_t) i]);
            ASSERT_EQ (out[(size_t) i], plain.readCubic (c.delay)) << c.delay << " at " << i;
        }
        EXPECT_EQ (run.buffer, plain.buffer) << c.delay;
        EXPECT_EQ (run.writeIndex, plain.writeIndex) << c.delay;
    }
}

TEST (ImagerBlocks, SampleAndHoldDrawsOncePerCycleOnTheFirstSample)
{
    ImagerLfo lfo;
    lfo.shape = (int) ImagerLfoShape::sampleAndHold;
    lfo.sampleRate = 8000.0;
    // At 8000 Hz a 1000 Hz rate advances the phase by exactly 1/8 a sample, so a new value is
    // drawn at samples 0, 8, 16 and so on.
    lfo.rateHz = 1000.0f;   // eight samples a cycle, exactly
    lfo.random.setSeed (42);

    // The same seed lets the reference reproduce each draw as 2 * nextFloat() - 1.
    juce::Random reference (42);
    float expected = 0.0f;
    for (int i = 0; i < 80; ++i)
    {
        if (i % 8 == 0)
            expected = 2.0f * reference.nextFloat() - 1.0f;
        ASSERT_EQ (lfo.next(), expected) << "sample " << i;
    }
}

TEST (ImagerBlocks, SmoothRandomGlidesAFortyFourThousandthAndRedrawsOnlyWhenClose)
{
    ImagerLfo lfo;
    lfo.shape = (int) ImagerLfoShape::smoothRandom;
    lfo.sampleRate = 44100.0;
    lfo.rateHz = 1.0f;
    lfo.random.setSeed (7);

    juce::Random reference (7);
    const float target = 2.0f * reference.nextFloat() - 1.0f;

    // The first sample is within a step of its (zero) target, so it draws, then moves.
    float value = lfo.next();
    EXPECT_EQ (lfo.randomTarget, target);
    EXPECT_NEAR (value, target / 44100.0f, 1.0e-9f);

    for (int i = 0; i < 2000; ++i)
    {
        const float before = lfo.randomValue;
        value = lfo.next();
        // Each step is (target - value) / 44100, whatever the 1 Hz rate. After 2000 steps the
        // value has covered only about 4.4 percent of the gap, so it never comes close enough to
        // redraw.
        ASSERT_NEAR (value - before, (target - before) / 44100.0f, 1.0e-8f);
    }
    EXPECT_EQ (lfo.randomTarget, target) << "no second draw while the value is far from its target";
}

TEST (ImagerBlocks, HrtfInterauralDelayIsCappedAt63Samples)
{
    struct Case { double rate; int expected; };
    // 0.0007 * rate truncated gives 30 for 44100 (30.87) and 33 for 48000 (33.6). 96000 gives
    // 67.2, which is capped at 63.
    const Case cases[] = { { 44100.0, 30 }, { 48000.0, 33 }, { 96000.0, 63 }, { 192000.0, 63 } };

    for (const auto& c : cases)
    {
        HrtfProcessor hrtf;
        // At 90 degrees azimuth the source is hard right, so the left ear is the delayed one.
        hrtf.azimuthDeg = 90.0f;
        hrtf.prepare (c.rate);
        EXPECT_EQ (hrtf.delaySamples(), c.expected) << c.rate;
        EXPECT_EQ (hrtf.delaySamples(), std::min (63, (int) std::trunc (0.0007 * c.rate))) << c.rate;

        // An impulse on the left arrives exactly that late and the right ear hears it at once.
        float first = -1.0f;
        // A unit impulse enters on the left at sample 0, and the first sample at which the left
        // output is non-zero is recorded.
        for (int i = 0; i < 200 && first < 0.0f; ++i)
        {
            float l = i == 0 ? 1.0f : 0.0f, r = 0.0f;
            hrtf.processSample (l, r);
            if (l != 0.0f)
                first = (float) i;
        }
        EXPECT_EQ ((int) first, c.expected) << c.rate;
    }
}

TEST (ImagerBlocks, HrtfHardRightShadowsAndLowersTheLeftEar)
{
    HrtfProcessor hrtf;
    hrtf.azimuthDeg = 90.0f;
    hrtf.prepare (44100.0);
    // At hard right, the shadow low-pass is set to 16000 Hz for the left ear and 20 Hz for the
    // right.
    EXPECT_EQ (hrtf.shadowLeft.frequency, 16000.0f);
    EXPECT_EQ (hrtf.shadowRight.frequency, 20.0f);

    // The left ear: the delayed sample through the shadow and a 0 dB shelf, then -6 dB.
    ImagerBiquad shadow, shelf;
    shadow.design (ImagerBiquad::lowPass, 16000.0f, 44100.0);
    shelf.design (ImagerBiquad::highShelf, 6000.0f, 44100.0, 0.0f);
    // -6 dB is an amplitude of about 0.501.
    const float gain = std::pow (10.0f, -6.0f / 20.0f);

    juce::Random noise (3);
    std::vector<float> input (400);
    for (auto& x : input)
        x = noise.nextFloat() * 2.0f - 1.0f;

    for (size_t i = 0; i < input.size(); ++i)
    {
        float l = input[i], r = 0.0f;
        hrtf.processSample (l, r);
        // 30 samples is the capped interaural delay at 44100 Hz found in the previous test.
        const float delayed = i >= 30 ? input[i - 30] : 0.0f;
        const float expected = shelf.processSample (shadow.processSample (delayed)) * gain;
        ASSERT_FLOAT_EQ (l, expected) << i;
    }
}

TEST (ImagerBlocks, HrtfCachedDesignMatchesDesigningEverySample)
{
    HrtfProcessor cached, literal;
    cached.prepare (48000.0);
    literal.prepare (48000.0);

    juce::Random noise (11);
    for (int i = 0; i < 4096; ++i)
    {
        // The direction stands for 64 samples, then jumps, as a feature set per block does.
        const float azimuth = (float) ((i / 64) % 13) * 27.0f - 170.0f;
        const float elevation = (float) ((i / 64) % 5) * 20.0f - 40.0f;
        cached.azimuthDeg = literal.azimuthDeg = azimuth;
        cached.elevationDeg = literal.elevationDeg = elevation;
        cached.updateFilters();
        // updateFilters must give bit for bit what a full redesign gives on every sample, both
        // when the direction is unchanged and when it jumps.
        literal.designFilters();

        float l1 = noise.nextFloat() - 0.5f, r1 = noise.nextFloat() - 0.5f;
        float l2 = l1, r2 = r1;
        cached.processSample (l1, r1);
        literal.processSample (l2, r2);
        ASSERT_EQ (l1, l2) << i;
        ASSERT_EQ (r1, r2) << i;
    }
}

TEST (ImagerBlocks, ShaperCurveChangesOnlyStrictlyBeyondTheWarmthBounds)
{
    enum Curve { plain, soft, clipped };
    struct Case { float warmth; float v; Curve curve; };
    const Case cases[] = {
        { 0.6f, 0.9f, plain },   { 0.4f, 0.9f, plain },    { 0.5f, -2.0f, plain }, { 0.61f, 0.9f, soft },
        { 0.39f, 0.9f, clipped }, { 0.39f, 3.0f, clipped }, { 0.39f, -3.0f, clipped },
    };
    for (const auto& c : cases)
    {
        volatile float v = c.v;   // the library's tanh at run time, not the compiler's folded one
        const float expected = c.curve == plain ? std::tanh ((float) v)
                             : c.curve == soft  ? std::tanh (0.8f * (float) v)
                                                : std::clamp ((float) v, -0.95f, 0.95f);
        EXPECT_EQ (imagerShape (c.v, c.warmth), expected) << c.warmth << " " << c.v;
    }

    // The shaper's own stereo path gives what the four filters and the curve give.
    for (float warmth : { 0.2f, 0.4f, 0.5f, 0.6f, 0.9f })
    {
        OversampledShaper shaper;
        shaper.prepare (48000.0);
        ImagerBiquad up, down;
        // The reference filters are copied from the prepared shaper, so they start with its
        // coefficients and state.
        up = shaper.upLeft;
        down = shaper.downLeft;
        float last = 0.0f;

        juce::Random noise (5);
        for (int i = 0; i < 256; ++i)
        {
            const float x = noise.nextFloat() * 2.0f - 1.0f;
            float l = x, r = -x;
            shaper.processStereo (l, r, 6.5f, warmth);

            // Each input makes two samples: the mean of x and the previous output, then x itself.
            // Both are driven by 6.5 and shaped, and their mean goes through the down filter. Only
            // the left channel is checked; the right gets -x.
            const float a1 = up.processSample ((x + last) * 0.5f);
            const float a2 = up.processSample (x);
            last = down.processSample ((imagerShape (6.5f * a1, warmth) + imagerShape (6.5f * a2, warmth)) * 0.5f);
            ASSERT_EQ (l, last) << warmth << " " << i;
        }
    }
}

TEST (ImagerBlocks, DriveGateOpensAtOneFifteenAndClosesBelowOneTwentieth)
{
    struct Step { float value; bool open; float output; };
    // c = 0.05 / 0.9, about 0.0556, so the first open step outputs c * c, about 0.0031.
    const float c = (0.15f - 0.1f) / (1.0f - 0.1f);
    // The gate opens at 0.15 and stays open down to 0.05, closing only below that. While open, the
    // output is zero at 0.1 or under and 1 at 1 or over, and a closed gate outputs zero even at
    // 0.1.
    const Step steps[] = {
        { 0.149f, false, 0.0f }, { 0.15f, true, c * c }, { 0.06f, true, 0.0f }, { 0.05f, true, 0.0f },
        { 0.0499f, false, 0.0f }, { 0.1f, false, 0.0f }, { 1.0f, true, 1.0f }, { 2.0f, true, 1.0f },
    };

    DriveGate gate;
    for (const auto& s : steps)
    {
        EXPECT_EQ (gate.process (s.value), s.output) << s.value;
        EXPECT_EQ (gate.open, s.open) << s.value;
    }
}

TEST (ImagerBlocks, OscillatorBlockFormGivesTheLiteralValues)
{
    // The literal oscillator: fmod for the offset phase, sin per sample.
    struct Literal
    {
        float phase = 0.0f, offset, rate;
        float next (int shape)
        {
            // The offset is added to the phase and wrapped with fmod, so the stored phase itself
            // never includes it.
            const float p = std::fmod (phase + offset, 1.0f);
            volatile float arg = 6.2831855f * p;
            // Shapes 0 to 3 are sine, triangle, square (1 for the first half of the cycle) and
            // rising saw.
            const float v = shape == 0 ? std::sin ((float) arg) : shape == 1 ? std::abs (p - 0.5f) * 4.0f - 1.0f
                          : shape == 2 ? (p < 0.5f ? 1.0f : -1.0f) : 2.0f * p - 1.0f;
            // The phase advances in double precision and wraps by subtracting 1 once.
            phase = (float) ((double) phase + (double) rate / 48000.0);
            if (phase >= 1.0f)
                phase -= 1.0f;
            return v;
        }
    };

    for (int shape : { 0, 1, 2, 3 })
        for (float offset : { 0.0f, 0.25f, 0.5f })
            for (float rate : { 0.01f, 1.5f, 20.0f, 100.0f })
            {
                ImagerLfo lfo;
                lfo.shape = shape;
                lfo.phaseOffset = offset;
                lfo.rateHz = rate;
                lfo.sampleRate = 48000.0;
                Literal literal { 0.0f, offset, rate };

                float block[300];
                // Each round fills 300 samples and then takes one from next(), so the block form
                // and the per-sample form must carry the same phase across each other.
                for (int round = 0; round < 20; ++round)
                {
                    lfo.fill (block, 300);
                    for (int i = 0; i < 300; ++i)
                        ASSERT_EQ (block[i], literal.next (shape)) << shape << " " << offset << " " << rate;
                    ASSERT_EQ (lfo.next(), literal.next (shape));
                }
            }
}
}  // namespace imager_blocks_test
