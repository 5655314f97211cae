/*
 * Drives the finalizer through FinalizerRig, feeding blocks of generated stereo frames and
 * checking the output buffer, the peak meters and the readMeters features against expected
 * numbers. Each test builds its own rig, and most start from makeNeutral before setting the
 * processor's public parameters directly. Runs that pass a start index keep a generated waveform
 * continuous across consecutive blocks, so filters and envelopes see one unbroken signal. Some
 * checks compare the output with the input, some with closed formulas, and some compare two rigs
 * fed the same input.
 */
#include <gtest/gtest.h>

#include "FinalizerFixture.h"
#include "platform/CrtRand.h"
#include "support/StepMeasure.h"

#include <algorithm>
#include <vector>

namespace finalizer_chain_test
{

namespace
{
    // Maps crtRand onto 0..1, centres it to -0.5..0.5 and scales by 1.98, so each sample stays
    // within ±0.99 and never reaches full scale.
    float noiseSample()
    {
        return 1.98f * ((float) platform::crtRand() / (float) platform::crtRandMax - 0.5f);   // |x| < 1
    }
}

TEST (FinalizerChain, NeutralSettingsPassTheSignal)
{
    // With neutral settings the chain must be transparent: every sample of every block has to
    // match the input to within 2e-6.
    FinalizerRig rig;
    rig.makeNeutral();

    std::vector<float> inL, inR;
    float worst = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, noiseSample());
            buffer.setSample (1, i, noiseSample());
        }
        // The copy is taken before process, because process works on buffer in place.
        juce::AudioBuffer<float> input (buffer);
        rig.fin.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                worst = std::max (worst, std::abs (buffer.getSample (ch, i) - input.getSample (ch, i)));
    }
    EXPECT_LT (worst, 2.0e-6f);
}

TEST (FinalizerChain, CeilingHoldsAFullScaleSquareWhenTheCharacterStagesAreOff)
{
    FinalizerRig rig;   // DC on and ceiling -1 dB, as after construction
    // With these three stages at zero, the test expects the ceiling alone to set the peak.
    rig.fin.densityAmount = 0.0f;
    rig.fin.articAmount = 0.0f;
    rig.fin.residueAmount = 0.0f;

    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        // A ±1 square that switches every 100 samples; passing block * 512 as the start index
        // keeps its phase continuous across blocks.
        auto out = rig.run (512, [] (int i) { const float v = (i / 100) % 2 == 0 ? 1.0f : -1.0f; return std::pair (v, v); },
                            block * 512);
        peak = std::max ({ peak, out.getMagnitude (0, 0, 512), out.getMagnitude (1, 0, 512) });
    }
    // 0.891251 is 10^(-1/20), the linear level of -1 dB. The ceiling must clip the full-scale
    // square exactly there, and peakLeft must read the same ceilinged value.
    EXPECT_NEAR (peak, 0.891251f, 1.0e-6f);
    EXPECT_NEAR (rig.fin.peakLeft.load(), 0.891251f, 1.0e-6f);
}

TEST (FinalizerChain, DefaultCharacterStagesMayLiftTheMidAboveTheCeiling)
{
    FinalizerRig rig;

    float peak = 0.0f;
    // Forty blocks give the guard time to engage after the first edges of the square.
    for (int block = 0; block < 40; ++block)
    {
        auto out = rig.run (512, [] (int i) { const float v = (i / 100) % 2 == 0 ? 1.0f : -1.0f; return std::pair (v, v); },
                            block * 512);
        peak = std::max (peak, out.getMagnitude (0, 0, 512));
    }
    // The guard holds the lift to 1.2 once engaged; it takes a millisecond to engage.
    EXPECT_GT (peak, 0.8913f);
    // The bound 1.25 × 0.891251 ≈ 1.114 sits a little above the guard's 1.2 × ceiling ≈ 1.070,
    // leaving room for the short excursion before it engages.
    EXPECT_LE (peak, 1.25f * 0.891251f);
}

TEST (FinalizerChain, StereoStagesFollowTheirFormulas)
{
    struct Case { const char* what; float asym, rotate, inL, inR, outL, outR; };
    // Expected outputs follow from mid = (L + R) / 2 and side = (L - R) / 2. For inputs 0.6 and
    // 0.2 that gives mid 0.4 and side 0.2. Asymmetry +90 weights side by 0.5 on the left and 1.5
    // on the right, and -90 swaps the weights. Rotating a left-only 1.0 by 45 degrees gives 0.7071
    // on both channels, and -45 flips the right's sign.
    const Case cases[] = {
        { "rotate 45, left only",  0.0f, 45.0f, 1.0f, 0.0f, 0.7071068f, 0.7071068f },
        { "rotate -45, left only", 0.0f, -45.0f, 1.0f, 0.0f, 0.7071068f, -0.7071068f },
        { "asym +90",             90.0f, 0.0f, 0.6f, 0.2f, 0.4f + 0.5f * 0.2f, 0.4f - 1.5f * 0.2f },
        { "asym -90",            -90.0f, 0.0f, 0.6f, 0.2f, 0.4f + 1.5f * 0.2f, 0.4f - 0.5f * 0.2f },
        { "asym 0",                0.0f, 0.0f, 0.6f, 0.2f, 0.6f, 0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FinalizerRig rig;
        rig.makeNeutral();
        rig.fin.asymmetryDeg = c.asym;
        rig.fin.rotateDeg = c.rotate;

        auto out = rig.run (256, [&] (int) { return std::pair (c.inL, c.inR); });
        // Sample 255 is the last of the constant block, so the output has had the whole block to
        // settle.
        EXPECT_NEAR (out.getSample (0, 255), c.outL, 1.0e-5f);
        EXPECT_NEAR (out.getSample (1, 255), c.outR, 1.0e-5f);
    }
}

TEST (FinalizerChain, BandModesSaturateWhatTheyShould)
{
    // A side-only signal has no mid for the mono mode to saturate; the other modes bend it.
    struct Case { int mode; bool changes; };
    // Mode 1 must leave the signal within 1e-5 of the input, while modes 2 and 3 must move it by
    // more than 0.05.
    for (auto c : { Case { 1, false }, Case { 2, true }, Case { 3, true } })
    {
        SCOPED_TRACE (c.mode);
        FinalizerRig rig;
        rig.makeNeutral();
        for (int k = 0; k < 6; ++k)
        {
            rig.fin.bandDrive[(size_t) k] = 2.0f;
            rig.fin.bandMode[(size_t) k] = c.mode;
        }

        // Left gets v and right gets -v, so the input is pure side with zero mid; only the left
        // output is compared with the source.
        auto out = rig.run (512, [] (int i) { const float v = 0.9f * (float) std::sin (i * 0.01); return std::pair (v, -v); });
        float diff = 0.0f;
        for (int i = 0; i < 512; ++i)
            diff = std::max (diff, std::abs (out.getSample (0, i) - 0.9f * (float) std::sin (i * 0.01)));

        if (c.changes)
            EXPECT_GT (diff, 0.05f);
        else
            EXPECT_LT (diff, 1.0e-5f);
    }
}

TEST (FinalizerChain, GainsAndMixesAtTheirLimits)
{
    {
        FinalizerRig rig;
        // At -100 dB input gain the output must be exactly zero, not merely small, so the summed
        // magnitudes are compared with 0 exactly.
        rig.fin.inputGainDb = -100.0f;
        auto out = rig.run (512, [] (int i) { return sineFrame (i); });
        EXPECT_EQ (out.getMagnitude (0, 0, 512) + out.getMagnitude (1, 0, 512), 0.0f);
    }
    {
        FinalizerRig rig;
        // Density is zeroed as well, so the -100 dB ceiling alone has to silence the output.
        rig.fin.ceilingDb = -100.0f;
        rig.fin.densityAmount = 0.0f;
        auto out = rig.run (512, [] (int i) { return sineFrame (i); });
        EXPECT_EQ (out.getMagnitude (0, 0, 512) + out.getMagnitude (1, 0, 512), 0.0f);
    }
    {
        // The meters read before the channel mixes.
        FinalizerRig rig;
        rig.makeNeutral();
        // With the left mix at 0 only the left output falls silent. The right keeps its level, and
        // peakLeft still reads about 0.5, so the meter taps the signal before the mix.
        rig.fin.leftMix = 0.0f;
        auto out = rig.run (512, [] (int i) { return sineFrame (i); });
        EXPECT_EQ (out.getMagnitude (0, 0, 512), 0.0f);
        EXPECT_GT (out.getMagnitude (1, 0, 512), 0.3f);
        EXPECT_NEAR (rig.fin.peakLeft.load(), 0.5f, 0.01f);
    }
}

TEST (FinalizerChain, EqualiserSetsReachTheNextBlock)
{
    FinalizerRig rig;
    rig.makeNeutral();
    rig.fin.subDb = 6.0f;
    // The coefficients are recomputed explicitly after setting subDb, so the next processed block
    // already uses the boosted low band.
    rig.fin.updateEqCoefficients();

    // An 80 Hz tone sits at the centre of the low band: +6 dB doubles it (within the filter's shape).
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        // At amplitude 0.25 the doubled tone comes out near 0.5.
        auto out = rig.run (512, [] (int i) { return sineFrame (i, 80.0f, 0.25f); }, block * 512);
        // The first twenty blocks are skipped so the filter's start-up transient does not count
        // toward the peak.
        if (block >= 20)
            peak = std::max (peak, out.getMagnitude (0, 0, 512));
    }
    // The expected gain is 10^(6/20) ≈ 1.995; the 0.02 tolerance covers the band's shape at 80 Hz.
    EXPECT_NEAR (peak / 0.25f, std::pow (10.0f, 6.0f / 20.0f), 0.02f);
}

TEST (FinalizerChain, ShortBlocksMoveThePeaksButNotTheFeatures)
{
    struct Case { int length; int featureBlocks; };
    // The feature analysis counts one block at 64 samples and none at 63. Peaks and mid RMS update
    // for any block that has samples, and an empty block leaves all of them at zero.
    for (auto c : { Case { 63, 0 }, Case { 64, 1 }, Case { 0, 0 } })
    {
        SCOPED_TRACE (c.length);
        FinalizerRig rig;
        rig.run (c.length, [] (int i) { return sineFrame (i, 1000.0f); });

        const auto meters = rig.fin.readMeters();
        EXPECT_EQ (meters.features.levelCount, c.featureBlocks);
        EXPECT_EQ (rig.fin.peakLeft.load() > 0.0f, c.length > 0);
        EXPECT_EQ (meters.midRms > 0.0f, c.length > 0);
    }
}

TEST (FinalizerChain, IntegratedLevelRestartsAfterAThousandBlocks)
{
    FinalizerRig rig;
    rig.makeNeutral();
    // Start indices of block * 64 keep the 1000 Hz tone continuous across the thousand short
    // blocks.
    for (int block = 0; block < 1000; ++block)
        rig.run (64, [] (int i) { return sineFrame (i, 1000.0f, 0.1f); }, block * 64);
    EXPECT_EQ (rig.fin.readMeters().features.levelCount, 1000);

    // Block 1001 continues at sample 64000 with four times the amplitude. The count restarts at
    // 100, not 1, seeded with this block's RMS, so levelSum equals 100 × the mean of the left and
    // right RMS.
    rig.run (64, [] (int i) { return sineFrame (i, 1000.0f, 0.4f); }, 64000);
    const auto f = rig.fin.readMeters().features;
    EXPECT_EQ (f.levelCount, 100);
    const float avgRms = (f.rmsLeft + f.rmsRight) / 2.0f;
    EXPECT_NEAR (f.levelSum, 100.0 * avgRms, 1.0e-4);
}

TEST (FinalizerChain, ConstantInputAndTheDcSwitch)
{
    // A constant 0.3 is fed for 200 blocks of 512. With the DC filter on, the last sample must
    // have decayed below 0.01; with it off, the value must pass within 1e-5. The dcOffset feature
    // flags the offset only when the filter is off.
    for (bool dcOn : { true, false })
    {
        SCOPED_TRACE (dcOn);
        FinalizerRig rig;
        rig.makeNeutral();
        rig.fin.dcFilterButton.setToggleStateAndMirror (dcOn, juce::dontSendNotification);

        juce::AudioBuffer<float> out;
        for (int block = 0; block < 200; ++block)
            out = rig.run (512, [] (int) { return std::pair (0.3f, 0.3f); });

        if (dcOn)
            EXPECT_LT (std::abs (out.getSample (0, 511)), 0.01f);
        else
            EXPECT_NEAR (out.getSample (0, 511), 0.3f, 1.0e-5f);

        EXPECT_EQ (rig.fin.readMeters().features.dcOffset, ! dcOn);
    }
}

TEST (FinalizerChain, ACharacterStageSwitchedOnAgainStartsFromRest)
{
    // Each case names its stage by a pointer to the atomic amount member, so one loop can switch
    // any of the three.
    struct Case { const char* what; std::atomic<float> TavroFinalizer::* amount; float onValue; };
    const Case cases[] = {
        { "residue", &TavroFinalizer::residueAmount, 1.0f },
        { "above",   &TavroFinalizer::aboveAmount,   1.0f },
        { "below",   &TavroFinalizer::belowAmount,   1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // used runs the stage for ten blocks and then one block off; fresh runs eleven blocks with
        // it off. Once both are set to 0.5, their outputs must match bit for bit, so switching a
        // stage off has to clear every bit of state it kept.
        FinalizerRig used, fresh;
        used.makeNeutral();
        fresh.makeNeutral();
        auto signal = [] (int i) { return sineFrame (i, 300.0f, 0.7f); };

        (used.fin.*c.amount) = c.onValue;
        for (int block = 0; block < 10; ++block)
            used.run (512, signal, block * 512);
        (used.fin.*c.amount) = 0.0f;
        used.run (512, signal, 10 * 512);

        for (int block = 0; block < 11; ++block)
            fresh.run (512, signal, block * 512);

        (used.fin.*c.amount) = 0.5f;
        (fresh.fin.*c.amount) = 0.5f;
        auto a = used.run (512, signal, 11 * 512);
        auto b = fresh.run (512, signal, 11 * 512);
        // ASSERT_EQ stops at the first differing sample and reports its index.
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
    }
}
TEST (FinalizerChain, ASustainedPadGetsNoSampleStepItsInputLacks)
{
    // The default character stages colour a chord with harmonics of smooth curves; a gain
    // switched from one sample to the next at a threshold would add a step at every crossing,
    // heard as grit. Steps are counted above -60 dBFS, where the chord itself has none.
    struct Case { const char* what; float peak; double rightPhase; };
    // -16 dBFS ≈ 0.158, -30 dBFS ≈ 0.0316 and -6 dBFS ≈ 0.5. A non-zero rightPhase shifts the
    // right channel's pad so the stereo cases differ between sides.
    const Case cases[] = { { "mono, -16 dBFS", 0.158f, 0.0 }, { "stereo, -16 dBFS", 0.158f, 1.3 },
                           { "mono, -30 dBFS", 0.0316f, 0.0 }, { "stereo, -6 dBFS", 0.5f, 0.7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FinalizerRig rig;
        const auto frame = [&c] (int i)
        {
            return std::pair (step_measure::pad (0, i, c.peak), step_measure::pad (1, i, c.peak, FinalizerRig::rate, c.rightPhase));
        };

        // A second and a half, once the envelopes have settled.
        std::vector<float> channelIn[2], channelOut[2];
        for (int block = 0; block < 188; ++block)
        {
            const auto processed = rig.run (512, frame, block * 512);
            // Blocks before 47, the first 24064 samples, are discarded; the remaining 141 blocks
            // give 72192 samples per channel.
            for (int i = 0; block >= 47 && i < 512; ++i)
            {
                // The input is regenerated from the same frame function at the same absolute
                // index, so it lines up sample for sample with the processed block.
                const auto [l, r] = frame (block * 512 + i);
                channelIn[0].push_back (l);
                channelIn[1].push_back (r);
                channelOut[0].push_back (processed.getSample (0, i));
                channelOut[1].push_back (processed.getSample (1, i));
            }
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch == 0 ? "left" : "right");
            // The 1e-3 threshold is the -60 dBFS floor named above. The input must have no steps,
            // and the output may not have more than the input.
            const int stepsIn = step_measure::stepsAbove (channelIn[ch], 1.0e-3f);
            const int stepsOut = step_measure::stepsAbove (channelOut[ch], 1.0e-3f);
            EXPECT_EQ (stepsIn, 0);
            EXPECT_EQ (stepsOut, stepsIn) << "largest step " << step_measure::largestStep (channelOut[ch]) << " against "
                                          << step_measure::largestStep (channelIn[ch]) << ", above 2 kHz "
                                          << step_measure::levelAboveDb (channelOut[ch], 2000.0) << " dB";
        }
    }
}

}  // namespace finalizer_chain_test
