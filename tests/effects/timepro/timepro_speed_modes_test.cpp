/*
 * Checks Half-Time and the three variable-speed reader modes (7, 8 and 11) through the processor
 * rig, and the Half-Time kernel on its own against a per-sample form. Tests set TIME and the
 * Half-Time knobs, toggle the trigger where needed and run audio in fixed blocks. They read the
 * output through `untanh` or compare it with `tanh` of the expected value. The speed engine's
 * state (active, stopping, speed, stop time) is read back after runs to check the curves' ends,
 * resumes and idle return.
 */
#include <gtest/gtest.h>

#include "TimeProFixture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace timepro_speed_modes_test
{

// Half-Time and the three modes of the variable-speed reader, through the processor with the
// global MIX at 100 and OUT at 0 dB, so the output is tanh of what the mode left.

namespace
{
    using namespace timepro_test;

    constexpr double rate = 44100.0;

    // SMOOTH and CHAR at 0 remove the filter and the wow, so only TIME shapes the wet signal.
    void speedSetup (Rig& rig, float time)
    {
        rig.set (P::globalMix, 100.0f);
        rig.set (P::halfMix, 100.0f);
        rig.set (P::halfTime, time);
        rig.set (P::halfSmooth, 0.0f);
        rig.set (P::halfChar, 0.0f);
    }

    /** A slow ramp: each frame's value tells where it came from. */
    juce::AudioBuffer<float> ramp (int frames, float step = 1.0e-5f)
    {
        // The left channel is `i` × `step` and the right is its negative. A wet sample's value
        // therefore shows which input frame it came from, and a steady slope shows the read speed.
        juce::AudioBuffer<float> b (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            b.setSample (0, i, (float) i * step);
            b.setSample (1, i, -(float) i * step);
        }
        return b;
    }

    /** The Half-Time kernel written out sample by sample as it is meant: the wow's power at
        every sample. */
    struct LiteralHalfTime
    {
        // 4096 floats hold 2048 interleaved stereo frames; every index below wraps at 2048 frames.
        std::vector<float> ring = std::vector<float> (4096, 0.0f);
        int writeIndex = 0;
        double readPosition = 0.0, lfoPhase = 0.0;
        float smoothL = 0.0f, smoothR = 0.0f;

        void process (float* L, float* R, int n, float T, float S, float C, float e, double sr)
        {
            for (int i = 0; i < n; ++i)
            {
                const float xL = L[i], xR = R[i];
                ring[(size_t) writeIndex * 2] = xL;
                ring[(size_t) writeIndex * 2 + 1] = xR;
                // The write index advances one frame per sample, while the read position advances
                // `w` over `T` frames.
                writeIndex = (writeIndex + 1) % 2048;
                // The LFO rate is 0.5 Hz plus 5 Hz times CHAR, so CHAR 0 still turns the phase but
                // has no depth.
                lfoPhase += (double) (5.0f * C + 0.5f) / sr;
                if (lfoPhase > 1.0)
                    lfoPhase -= 1.0;
                // The wow is 15 × CHAR × sin cents as a ratio; CHAR 0 gives exactly 1, and CHAR 1
                // swings about ±15 cents.
                const float w = std::pow (2.0f, 15.0f * C * (float) std::sin (6.283185307179586 * lfoPhase) / 1200.0f);
                // At TIME 1 and no wow, the read gains one frame per sample, like the write.
                // Sample 0 reads frame 1 (still 0), and sample 2047 reads frame 0, which makes a
                // 2047-sample delay.
                readPosition += w / T;
                while (readPosition >= 2048.0) readPosition -= 2048.0;
                while (readPosition < 0.0) readPosition += 2048.0;
                const int k = (int) readPosition, k1 = (k + 1) % 2048;
                const auto f = (float) (readPosition - k);
                const float vL = ring[(size_t) k * 2] * (1.0f - f) + ring[(size_t) k1 * 2] * f;
                const float vR = ring[(size_t) k * 2 + 1] * (1.0f - f) + ring[(size_t) k1 * 2 + 1] * f;
                // The one-pole coefficient runs from 0.1 at SMOOTH 0 to 0.5 at SMOOTH 1.
                const float a = 0.4f * S + 0.1f;
                smoothL += (vL - smoothL) * a;
                smoothR += (vR - smoothR) * a;
                // SMOOTH blends half the filtered read into the raw read, and then `e` mixes that
                // wet signal with the dry input.
                L[i] = (smoothL * S * 0.5f + (1.0f - 0.5f * S) * vL) * e + (1.0f - e) * xL;
                R[i] = (smoothR * S * 0.5f + (1.0f - 0.5f * S) * vR) * e + (1.0f - e) * xR;
            }
        }
    };
}

TEST (TimeProHalfTime, AtTimeOneWithoutCharacterTheWetIsTheInputDelayedByTheRing)
{
    Rig rig (rate, 2);
    speedSetup (rig, 1.0f);
    auto in = stereoSignal (8000, rate);
    auto out = in;
    rig.run (out, 300);

    for (int i = 0; i < out.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            // With TIME 1 and no wow the wet signal is the input 2047 samples late, and it is zero
            // until the ring's first lap comes round.
            const float expected = i >= 2047 ? std::tanh (in.getSample (ch, i - 2047)) : 0.0f;
            ASSERT_NEAR (out.getSample (ch, i), expected, 2.0e-6f) << "sample " << i << " channel " << ch;
        }
}

TEST (TimeProHalfTime, AtTimeTwoTheRampPlaysAtHalfSpeedAndJumpsEvery4096Samples)
{
    Rig rig (rate, 2);
    speedSetup (rig, 2.0f);
    // At TIME 2 the read moves half a frame per sample while the write moves one, so the write
    // pulls ahead by 0.5 per sample. It laps the 2048-frame ring every 4096 samples.
    auto out = ramp (30000);
    rig.run (out, 512);

    // A lap shows as one jump (two samples when the interpolated pair straddles the write head).
    std::vector<int> jumps;
    // Starting at 5000 skips the first lap, which still reads the zeros of the empty ring.
    for (int i = 5000; i < out.getNumSamples(); ++i)
    {
        const float step = untanh (out.getSample (0, i)) - untanh (out.getSample (0, i - 1));
        if (std::abs (step) > 1.0e-3f)
        {
            // A jump may take two samples when interpolation spans the write head, so steps within
            // 2 samples of the last jump count once.
            if (jumps.empty() || i - jumps.back() > 2)
                jumps.push_back (i);
        }
        else
        {
            // The step is only tested when the step two samples back was small too, keeping it
            // clear of a jump's straddling samples.
            const float before = untanh (out.getSample (0, i - 2)) - untanh (out.getSample (0, i - 3));
            if (std::abs (before) < 1.0e-3f)
            {
                ASSERT_NEAR (step, 0.5e-5f, 0.2e-5f) << "sample " << i;   // half the input's slope
            }
        }
    }

    ASSERT_GE (jumps.size(), 5u);
    for (size_t j = 1; j < jumps.size(); ++j)
        EXPECT_EQ (jumps[j] - jumps[j - 1], 4096);
}

TEST (TimeProHalfTime, PerBlockWowPowerMatchesThePerSampleFormBitForBit)
{
    struct Case { float time, smooth, character; };
    for (const auto& c : { Case { 1.0f, 0.0f, 0.0f }, Case { 2.0f, 50.0f, 0.0f }, Case { 0.5f, 100.0f, 37.0f },
                           Case { 4.0f, 20.0f, 100.0f }, Case { 1.3f, 0.0f, 100.0f } })
    {
        TimeProBlock block;
        block.sampleRate = 48000.0;
        block.knobs[P::halfMix] = 80.0f;
        block.knobs[P::halfTime] = c.time;
        block.knobs[P::halfSmooth] = c.smooth;
        block.knobs[P::halfChar] = c.character;

        HalfTimeMode mode;
        LiteralHalfTime literal;
        auto a = stereoSignal (12000, 48000.0), b = a;
        for (int start = 0; start < 12000; start += 480)
        {
            mode.process (a.getWritePointer (0, start), a.getWritePointer (1, start), 480, block);
            // The literal form takes knobs as fractions of 100, and the mix of 80 becomes 0.8.
            // Blocks are 480 samples, so the per-block wow must agree with the per-sample form on
            // every bit at every block boundary.
            literal.process (b.getWritePointer (0, start), b.getWritePointer (1, start), 480, c.time,
                             c.smooth / 100.0f, c.character / 100.0f, 0.8f, 48000.0);
        }

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 12000))
                << "TIME " << c.time << " SMOOTH " << c.smooth << " CHAR " << c.character;
    }
}

TEST (TimeProSpeedModes, HeldTriggerEndsEachCurveAtItsFinalSpeed)
{
    struct Case { int mode; float finalSpeed; };
    // The held curves end at standing still (7), at e^-4 of normal speed (8) and at 1.001 times
    // normal speed reversed (11).
    for (const auto& c : { Case { 7, 0.0f }, Case { 8, std::exp (-4.0f) }, Case { 11, -1.001f } })
    {
        Rig rig (rate, c.mode);
        speedSetup (rig, 2.0f);
        rig.processor.parameters.toggleTrigger();
        auto out = stereoSignal ((int) rate * 2, rate);
        // TIME 2 gives a 1-second stop, TIME × 0.5 s, and two seconds are run so each curve has
        // surely reached its end.
        rig.run (out, 512);   // twice the stop time of TIME x 0.5 s

        const auto& engine = rig.processor.getSpeedEngine();
        EXPECT_TRUE (engine.isActive() && engine.isStopping()) << "mode " << c.mode;
        EXPECT_FLOAT_EQ (engine.getStopSeconds(), 1.0f);
        EXPECT_NEAR (engine.getSpeed(), c.finalSpeed, 1.0e-4) << "mode " << c.mode;

        if (c.mode == 7)   // standing still: one level from the end of the stop on
        {
            // Sampling starts at 1.01 s, just past the stop. At speed 0 the read head holds still,
            // so every output sample repeats the one before.
            for (int i = (int) (rate * 1.01); i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (0, i), out.getSample (0, i - 1)) << "sample " << i;
        }
    }
}

TEST (TimeProSpeedModes, BackspinHeldPlaysTheRingBackwardAtAboutNormalSpeed)
{
    Rig rig (rate, 11);
    speedSetup (rig, 0.5f);
    const int filled = (int) rate * 2, total = (int) rate * 3;
    auto out = ramp (total, 5.0e-6f);
    // Untriggered, the mode passes audio while the ring fills with 2 s of the ramp.
    for (int start = 0; start < filled; start += 441)   // the mode runs untriggered: the ring fills
        rig.processor.process (out, start, 441);

    rig.processor.parameters.toggleTrigger();
    for (int start = filled; start < total; start += 441)
        rig.processor.process (out, start, 441);

    // Past the stop time of 0.25 s the ramp's frames come back newest first, a frame a sample,
    // apart from the jumps where the read head crosses the write head or the ring's end.
    int backward = 0, counted = 0;
    for (int i = filled + (int) (rate * 0.3); i < total; ++i, ++counted)
    {
        const float step = untanh (out.getSample (0, i)) - untanh (out.getSample (0, i - 1));
        // A ramp step of 5e-6 per frame, read backward at 1.001 times normal speed, gives a step
        // of -5.005e-6 per sample.
        backward += std::abs (step - (-5.005e-6f)) < 0.5e-6f ? 1 : 0;
    }
    // Up to 1% of steps may fall on the jumps across the write head or the ring's end.
    EXPECT_GT (backward, counted * 99 / 100);
    EXPECT_NEAR (rig.processor.getSpeedEngine().getSpeed(), -1.001, 1.0e-4);
}

TEST (TimeProSpeedModes, ReleaseBeforeTheStopEndsResumesFromTheCurvesStartingSpeed)
{
    struct Case { int mode; float resumeStart; };
    for (const auto& c : { Case { 7, 0.0f }, Case { 8, 0.0f }, Case { 11, -1.0f } })
    {
        Rig rig (rate, c.mode);
        speedSetup (rig, 4.0f);
        auto& p = rig.processor.parameters;
        p.toggleTrigger();
        auto block = stereoSignal (4410, rate);
        // TIME 4 makes a 2-second stop, and 0.1 s into it the trigger is released.
        rig.run (block, 441);   // 0.1 s of a 2 s stop
        p.toggleTrigger();

        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        rig.processor.process (one, 0, 1);
        const auto& engine = rig.processor.getSpeedEngine();
        EXPECT_FALSE (engine.isStopping());
        // One sample after release, the speed must have been reset to the resume curve's start: 0
        // for 7 and 8, -1 for Backspin. The tolerance covers one sample of change at 10 per
        // half-second.
        EXPECT_NEAR (engine.getSpeed(), c.resumeStart, 10.0 / (0.5 * rate)) << "mode " << c.mode;
    }
}

TEST (TimeProSpeedModes, VinylBrakeReleasedGoesIdleAfterHalfASecondAndPassesTheInput)
{
    Rig rig (rate, 8);
    speedSetup (rig, 1.0f);
    auto& p = rig.processor.parameters;
    p.toggleTrigger();
    auto held = stereoSignal ((int) rate, rate);
    // One second held at TIME 1, twice the 0.5-second stop, so the brake is at its end before
    // release.
    rig.run (held, 512);
    p.toggleTrigger();

    auto resume = stereoSignal ((int) (rate * 0.45), rate);
    // 0.45 s after release the brake is still resuming, so the engine stays active until the half
    // second has passed.
    rig.run (resume, 512);
    EXPECT_TRUE (rig.processor.getSpeedEngine().isActive());
    auto rest = stereoSignal ((int) (rate * 0.05) + 200, rate);
    rig.run (rest, 512);
    EXPECT_FALSE (rig.processor.getSpeedEngine().isActive());

    auto in = stereoSignal (4096, rate, 7);
    auto out = in;
    rig.run (out, 512);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_NEAR (out.getSample (1, i), std::tanh (in.getSample (1, i)), 2.0e-6f) << "sample " << i;

    // A new toggle after going idle must start a new stopping brake, not resume the old one.
    p.toggleTrigger();   // a new brake starts
    rig.run (out, 512);
    EXPECT_TRUE (rig.processor.getSpeedEngine().isActive());
    EXPECT_TRUE (rig.processor.getSpeedEngine().isStopping());
}
}  // namespace timepro_speed_modes_test
