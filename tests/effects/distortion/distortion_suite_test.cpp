/*
 * Tests of DistortionSuite and DistortionSuiteProcessor. They cover the block frame (mix, output
 * cap, non-finite input, extra channels), spot values of each kernel, channel independence,
 * randomiser offsets, and the panel's binding to its processor. The effect_kit property checks for
 * robustness, silence, realtime use and smoothness run through adapters. The panel tests cover
 * layout, painting, read-outs, the hover timer and the buttons. The panel adapter comes from the
 * shared test utilities; a local overload builds the processor adapter from parameterInfo.
 */
#include <gtest/gtest.h>

#include "effects/distortion/DistortionSuite.h"
#include "effects/distortion/DistortionSuiteTestUtil.h"
#include "platform/CrtRand.h"
#include "support/EffectTestKit.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

#include <cmath>
#include <limits>
#include <memory>

namespace distortion_suite_test
{

namespace
{
    using distortion_test::adapterFor;
    using distortion_test::inf;
    using distortion_test::noiseBlock;
    using distortion_test::qnan;
    using distortion_test::set;

    /** The panel with the mouse test replaced, so the hover feed can be driven without a pointer. */
    struct HoverableSuite : public DistortionSuite
    {
        using DistortionSuite::DistortionSuite;

        // Knobs the test declares to be under the mouse; the panel's own order still decides which
        // one wins.
        std::vector<const Knob*> hovered;

        bool isKnobUnderMouse (const Knob& knob) const override
        {
            return std::find (hovered.begin(), hovered.end(), &knob) != hovered.end();
        }
    };

    // The buffer is as long as the left list; the right list must have no more values than that.
    juce::AudioBuffer<float> stereoBlock (std::initializer_list<float> left, std::initializer_list<float> right)
    {
        juce::AudioBuffer<float> block (2, (int) left.size());
        int i = 0;
        for (auto v : left)
            block.setSample (0, i++, v);
        i = 0;
        for (auto v : right)
            block.setSample (1, i++, v);
        return block;
    }

    using Id = DistortionSuiteProcessor::ParameterId;

    /** The processor form: every parameter by name and range, no panel. */
    effect_kit::EffectAdapter adapterFor (DistortionSuiteProcessor& processor)
    {
        // Each parameter becomes a setter and getter bound to its index, with the name and range
        // from parameterInfo.
        auto fx = effect_kit::processorAdapter ("Distortion Suite", processor);
        const auto& info = DistortionSuiteProcessor::parameterInfo();
        for (size_t i = 0; i < info.size(); ++i)
        {
            // The index is cast to the parameter id, so parameterInfo must list parameters in
            // ParameterId order.
            const auto id = (Id) i;
            fx.parameters.push_back ({ info[i].name, info[i].minimum, info[i].maximum,
                                       [&processor, id] (double v) { processor.setParameter (id, (float) v); },
                                       [&processor, id] { return (double) processor.getParameter (id); },
                                       {} });
        }
        // Mode 5 is included as a variant so the shared checks also run on a mode number outside
        // 0–2.
        fx.variants = { { "Distorter", [&processor] { processor.setMode (0); } },
                        { "Bitcrush", [&processor] { processor.setMode (1); } },
                        { "Kompressor", [&processor] { processor.setMode (2); } },
                        { "mode 5", [&processor] { processor.setMode (5); } } };
        // MIX 0 and OUT 0 dB give back the input, within the ±4 clamp.
        fx.neutral = [&processor] { processor.setParameter (Id::mix, 0.0f); processor.setParameter (Id::out, 0.0f); };
        // Matches the ±4 clamp of the block frame.
        fx.outputBound = 4.0f;
        return fx;
    }
}

//==============================================================================
// Block frame: mix, output gain, non-finite input

TEST (DistortionSuiteDsp, MixZeroPassesTheBlockAndOutputGainIsCappedAtTen)
{
    DistortionSuite suite (nullptr);
    suite.prepare (48000.0);

    // Values inside [-4, 4] come back exactly at OUT 0.
    const auto input = stereoBlock ({ 0.0f, 1.0f, -1.0f, 3.999999f, -4.0f, 4.0f, 0.123456f, -2.5f },
                                    { 1.0e-3f, -3.75f, 0.5f, -0.999f, 2.0f, 1.0e-20f, -1.0e-20f, 0.25f });
    // At the panel's initial knobs the block comes back exactly, which the loop below checks
    // sample by sample.
    auto block = input;
    suite.process (block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            EXPECT_EQ (block.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;

    // +24 dB would be x15.85: the gain stops at exactly x10, then the +-4 clamp acts.
    struct Case { double outDb; float in, expected; };
    // 0.1 and -0.37 at +24 dB come back ×10. At +20 dB the pow itself gives 10. 0.5 and -2 would
    // reach ±5 and ±20 and are clamped to ±4.
    for (const auto& c : { Case { 24.0, 0.1f, 0.1f * 10.0f }, Case { 24.0, -0.37f, -0.37f * 10.0f },
                           Case { 20.0, 0.3f, 0.3f * 10.0f }, Case { 24.0, 0.5f, 4.0f }, Case { 24.0, -2.0f, -4.0f } })
    {
        set (suite.outKnob, c.outDb);
        auto one = stereoBlock ({ c.in }, { c.in });
        suite.process (one);
        EXPECT_EQ (one.getSample (0, 0), c.expected) << "OUT " << c.outDb << " in " << c.in;
        EXPECT_EQ (one.getSample (1, 0), c.expected);
    }
}

TEST (DistortionSuiteDsp, NonFiniteInputIsProcessedAsZeroInEveryMode)
{
    for (int mode : { 0, 1, 2, 5 })
    {
        DistortionSuite withBad (nullptr), withZero (nullptr);
        // Two identical panels, one fed non-finite samples and one fed zeros in their place.
        for (auto* suite : { &withBad, &withZero })
        {
            suite->prepare (44100.0);
            suite->setMode (mode);
            set (suite->mixKnob, 100.0);
            set (suite->driveKnob, 8.0);
            set (suite->outKnob, 6.0);
        }

        auto bad = stereoBlock ({ 0.3f, qnan, -0.2f, inf, 0.1f, -inf, 0.7f }, { qnan, 0.5f, inf, -0.4f, -inf, 0.2f, qnan });
        auto zero = stereoBlock ({ 0.3f, 0.0f, -0.2f, 0.0f, 0.1f, 0.0f, 0.7f }, { 0.0f, 0.5f, 0.0f, -0.4f, 0.0f, 0.2f, 0.0f });

        // The same seed for both runs, so the Bitcrush random stages agree.
        platform::crtSrand (7);
        withBad.process (bad);
        platform::crtSrand (7);
        withZero.process (zero);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < bad.getNumSamples(); ++i)
                EXPECT_EQ (bad.getSample (ch, i), zero.getSample (ch, i)) << "mode " << mode << " ch " << ch << " i " << i;
    }
}

// A third channel gets only the OUT gain; the kernels touch channels 0 and 1.
TEST (DistortionSuiteDsp, ChannelsBeyondTheStereoPairGetTheDryPath)
{
    DistortionSuite suite (nullptr);
    suite.prepare (48000.0);
    set (suite.mixKnob, 100.0);
    set (suite.driveKnob, 16.0);
    set (suite.outKnob, 6.0);

    juce::AudioBuffer<float> block (3, 4);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 4; ++i)
            block.setSample (ch, i, 0.1f * (float) (i + 1));

    suite.process (block);
    const auto gain = std::pow (10.0f, 6.0f / 20.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (block.getSample (2, i), 0.1f * (float) (i + 1) * gain);
        EXPECT_GT (block.getSample (0, i), 0.9f);   // driven hard on the pair
    }
}

//==============================================================================
// Kernels

TEST (DistortionSuiteDsp, DistorterAtEffectiveDriveZeroGivesTheConstantEvenHarmonicValue)
{
    // The drive reaches 0 through the knob, or through a Korrupt offset taking it below 0.
    struct Case { double drive; float korruptDrive; };
    // Knob 0; knob 1 with offset -1 gives 0; knob 4 with offset -10 gives -6, clamped to 0.
    for (const auto& c : { Case { 0.0, 0.0f }, Case { 1.0, -1.0f }, Case { 4.0, -10.0f } })
    {
        DistortionSuite suite (nullptr);
        suite.prepare (48000.0);
        set (suite.driveKnob, c.drive);
        set (suite.evenKnob, 1.0);
        set (suite.mixKnob, 100.0);
        suite.korruptOffsets[0] = c.korruptDrive;

        auto block = noiseBlock (256, 11);
        block.setSample (0, 3, 0.0f);
        // Zero and NaN samples must give the same constant as the noise, since drive 0 removes the
        // input from the kernel.
        block.setSample (1, 4, qnan);
        suite.process (block);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_NEAR (block.getSample (ch, i), -0.371408f, 1.0e-6f) << "drive " << c.drive << " ch " << ch << " i " << i;
    }
}

TEST (DistortionSuiteDsp, BitcrushAtOneBitSplitsAtZero)
{
    // At or above 99 % of the sample rate the hold stage leaves the sample alone.
    for (double rate : { 0.99 * 48000.0, 48000.0, 96000.0 })
    {
        DistortionSuite suite (nullptr);
        suite.prepare (48000.0);
        suite.setMode (1);
        set (suite.bitsKnob, 1.0);
        set (suite.mixKnob, 100.0);
        set (suite.rateKnob, rate);

        struct Case { float in, expected; };
        // At one bit, floor(x) + 1 picks cell 0 or 1: negatives give -0.5, zero and -0.0 give
        // +0.5. 1.0 reaches 1.5 and -1.5 reaches -1.5, each clamped to ±1.
        const Case cases[] = { { -1.0f, -0.5f }, { -0.75f, -0.5f }, { -1.0e-9f, -0.5f }, { -1.0e-30f, -0.5f },
                               { -std::numeric_limits<float>::min(), -0.5f }, { 0.0f, 0.5f }, { -0.0f, 0.5f },
                               { 1.0e-30f, 0.5f }, { 0.5f, 0.5f }, { std::nextafter (1.0f, 0.0f), 0.5f },
                               { 1.0f, 1.0f }, { 3.0f, 1.0f }, { -1.5f, -1.0f } };

        juce::AudioBuffer<float> block (2, (int) std::size (cases));
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, cases[i].in);

        suite.process (block);
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (block.getSample (ch, i), cases[i].expected) << "RATE " << rate << " in " << cases[i].in;
    }
}

TEST (DistortionSuiteDsp, KompressorBelowThresholdOrAtRatioOneKeepsUnityGain)
{
    // Quiet input under THRS -12 from construction on: the gain never leaves 1.
    {
        DistortionSuite suite (nullptr);
        suite.prepare (48000.0);
        suite.setMode (2);
        set (suite.mixKnob, 100.0);

        juce::AudioBuffer<float> input (2, 4096);
        effect_kit::fillSine (input, 48000.0, 440.0f, 0.1f);
        auto block = input;
        effect_kit::processInBlocks (adapterFor (suite), block, 512);
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (0, i), input.getSample (0, i)) << i;
    }

    // RAT 1 at full scale, far above THRS -80.
    {
        DistortionSuite suite (nullptr);
        suite.prepare (48000.0);
        suite.setMode (2);
        set (suite.mixKnob, 100.0);
        set (suite.thrsKnob, -80.0);
        set (suite.ratKnob, 1.0);

        auto input = noiseBlock (4096, 5);
        auto block = input;
        suite.process (block);
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_NEAR (block.getSample (1, i), input.getSample (1, i), 1.0e-5f) << i;
    }
}

TEST (DistortionSuiteDsp, KompressorLinkOneGivesTheRightChannelTheLeftEndOfBlockGain)
{
    DistortionSuite suite (nullptr);
    suite.prepare (48000.0);
    suite.setMode (2);
    set (suite.mixKnob, 100.0);
    set (suite.thrsKnob, -40.0);
    set (suite.ratKnob, 10.0);
    set (suite.atkKnob, 1.0);
    set (suite.linkKnob, 1.0);

    juce::AudioBuffer<float> block (2, 512);
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        block.setSample (0, i, 0.9f);     // loud, keeps the left gain falling through the block
        block.setSample (1, i, 0.001f);   // quiet, would need no gain reduction of its own
    }

    suite.process (block);

    // Output over input is taken as the gain applied to the left's last sample.
    const auto leftEndGain = block.getSample (0, 511) / 0.9f;
    ASSERT_LT (leftEndGain, 0.5f);
    ASSERT_LT (block.getSample (0, 511), block.getSample (0, 0));
    for (int i = 0; i < block.getNumSamples(); ++i)
        ASSERT_NEAR (block.getSample (1, i) / 0.001f, leftEndGain, 1.0e-4f) << i;
}

TEST (DistortionSuiteDsp, LeftInputDoesNotReachTheRightChannel)
{
    // Distorter with its high-pass and presence state, Bitcrush with hold and low-pass state
    // (no random stages), Kompressor without link.
    struct Case { int mode; std::function<void (DistortionSuite&)> setUp; };
    const Case cases[] = {
        { 0, [] (DistortionSuite& s) { set (s.hpfKnob, 300.0); set (s.presKnob, 2.0); set (s.driveKnob, 3.0); } },
        { 1, [] (DistortionSuite& s) { set (s.rateKnob, 3000.0); set (s.filtKnob, 2500.0); set (s.resKnob, 4.0); set (s.bitsKnob, 6.0); } },
        { 2, [] (DistortionSuite& s) { set (s.linkKnob, 0.0); set (s.thrsKnob, -30.0); } },
    };

    for (const auto& c : cases)
    {
        // Run 0 feeds a sine on both channels; run 1 replaces the left with noise. The right
        // outputs must be bit-identical.
        juce::AudioBuffer<float> outputs[2];
        for (int run = 0; run < 2; ++run)
        {
            DistortionSuite suite (nullptr);
            suite.prepare (44100.0);
            suite.setMode (c.mode);
            set (suite.mixKnob, 100.0);
            c.setUp (suite);

            juce::AudioBuffer<float> signal (2, 2048);
            effect_kit::fillSine (signal, 44100.0, 330.0f, 0.6f);
            if (run == 1)
                signal.copyFrom (0, 0, noiseBlock (2048, 99), 0, 0, 2048);

            effect_kit::processInBlocks (adapterFor (suite), signal, 256);
            outputs[run] = signal;
        }

        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (outputs[0].getSample (1, i), outputs[1].getSample (1, i)) << "mode " << c.mode << " sample " << i;
    }
}

//==============================================================================
// Offsets

TEST (DistortionSuiteDsp, RandomiserMixFloorIsApproachedOnlyByProcessedBlocks)
{
    DistortionSuite suite (nullptr);
    suite.prepare (48000.0);
    set (suite.driveKnob, 0.0);
    set (suite.evenKnob, 1.0);
    suite.randomiserOffsetTargets[2] = 30.0f;

    juce::AudioBuffer<float> block (2, 64), empty (2, 0);
    block.clear();

    // Blocks that are not processed leave the offset where it is.
    suite.setBypassed (true);
    for (int i = 0; i < 50; ++i)
        suite.process (block);
    suite.setBypassed (false);
    for (int i = 0; i < 50; ++i)
        suite.process (empty);
    EXPECT_EQ (suite.getRandomiserOffset (2), 0.0f);

    // After these 999 blocks the 1000th block smooths once more and then mixes.
    for (int i = 0; i < 999; ++i)
        suite.process (block);

    // The 1000th block mixes with the floor it has just smoothed: 18.969 % of the constant wet value.
    block.clear();
    suite.process (block);
    // 30·(1 - 0.999^1000) ≈ 18.969; with drive 0 and EVEN 1 the wet value is -0.371408, scaled by
    // 0.18969.
    EXPECT_NEAR (suite.getRandomiserOffset (2), 18.969f, 1.0e-3f);
    EXPECT_NEAR (block.getSample (0, 0), 0.18969f * -0.371408f, 1.0e-5f);

    // The chain still counts the panel inactive: only the knob itself counts.
    EXPECT_FALSE (suite.isActive());
    set (suite.mixKnob, 0.02);
    EXPECT_TRUE (suite.isActive());
}

//==============================================================================
// Panel and processor

TEST (DistortionSuiteProcessor, EachKnobFeedsTheParameterOfItsName)
{
    DistortionSuite suite (nullptr);
    auto& processor = suite.getProcessor();
    const auto& info = DistortionSuiteProcessor::parameterInfo();

    for (size_t i = 0; i < info.size(); ++i)
    {
        auto* knob = suite.findKnob (info[i].name);
        ASSERT_NE (knob, nullptr) << info[i].name;
        EXPECT_EQ (knob->getMinimum(), info[i].minimum) << info[i].name;
        EXPECT_EQ (knob->getMaximum(), info[i].maximum) << info[i].name;

        // A value no other parameter holds, so a knob bound to the wrong place shows.
        const auto value = info[i].minimum + (info[i].maximum - info[i].minimum) * 0.37;
        set (*knob, value);
        EXPECT_EQ (processor.getParameter ((DistortionSuiteProcessor::ParameterId) i), (float) value) << info[i].name;
    }

    suite.setMode (2);
    suite.setBypassed (true);
    // Mode, bypass and Korrupt offsets must reach the processor's parameters as well.
    suite.korruptOffsets[1] = 3.0f;
    EXPECT_EQ (processor.getMode(), 2);
    EXPECT_TRUE (processor.parameters.bypassed.load());
    EXPECT_EQ (processor.parameters.korruptOffsets[1].load(), 3.0f);
}

namespace
{
    // Copies parameters by index only; mode and offsets are set separately by the caller.
    void copyKnobValues (const DistortionSuiteProcessor& from, DistortionSuiteProcessor& to)
    {
        for (size_t i = 0; i < DistortionSuiteParameters::count; ++i)
        {
            const auto id = (DistortionSuiteProcessor::ParameterId) i;
            to.setParameter (id, from.getParameter (id));
        }
    }
}

TEST (DistortionSuiteProcessor, StandaloneProcessorSoundsLikeThePanelAndResetStartsAfresh)
{
    for (int mode : { 0, 1, 2 })
    {
        DistortionSuite suite (nullptr);
        DistortionSuiteProcessor alone;
        suite.prepare (48000.0);
        alone.prepare (48000.0, 512);
        suite.setMode (mode);
        alone.setMode (mode);

        effect_kit::applySetting (adapterFor (suite), { "random", effect_kit::SettingKind::random, 7 });
        set (suite.mixKnob, 80.0);
        copyKnobValues (suite.getProcessor(), alone);
        // Chained assignment sets the same Korrupt drive offset on both.
        suite.korruptOffsets[0] = alone.parameters.korruptOffsets[0] = 1.5f;

        // The processor takes any stretch of a buffer; the panel the whole of it.
        const auto input = noiseBlock (200, 40 + (std::uint32_t) mode, 0.7f);
        auto viaPanel = input;
        // Five zero samples on each side check that the processor touches only the stretch it is
        // given.
        juce::AudioBuffer<float> padded (2, 210);
        padded.clear();
        for (int ch = 0; ch < 2; ++ch)
            padded.copyFrom (ch, 5, input, ch, 0, 200);

        platform::crtSrand (9);
        suite.process (viaPanel);
        platform::crtSrand (9);
        alone.process (padded, 5, 200);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (padded.getSample (ch, 4), 0.0f);
            EXPECT_EQ (padded.getSample (ch, 205), 0.0f);
            for (int i = 0; i < 200; ++i)
                ASSERT_EQ (padded.getSample (ch, 5 + i), viaPanel.getSample (ch, i)) << "mode " << mode << " ch " << ch << " i " << i;
        }

        // After reset the filters and envelopes start from rest: a second processor that never
        // ran gives the same block (the randomiser offsets are not sound state and stay at 0 here).
        DistortionSuiteProcessor fresh;
        fresh.prepare (48000.0, 512);
        fresh.setMode (mode);
        copyKnobValues (alone, fresh);
        fresh.parameters.korruptOffsets[0] = 1.5f;

        // reset must return every filter, hold and envelope to that rest state; the same seed 11
        // keeps the random draws aligned.
        alone.reset();
        auto afterReset = input, fromFresh = input;
        platform::crtSrand (11);
        alone.process (afterReset, 0, 200);
        platform::crtSrand (11);
        fresh.process (fromFresh, 0, 200);
        ASSERT_TRUE (distortion_test::sameSamples (afterReset, fromFresh)) << "mode " << mode;
    }
}

//==============================================================================
// The shared effect properties

TEST (DistortionSuiteKit, OutputStaysFiniteAndWithinFourForEveryInputAndSetting)
{
    DistortionSuiteProcessor processor;
    auto report = effect_kit::checkRobustness (adapterFor (processor));
    EXPECT_TRUE (report.ok()) << report.summary();
    EXPECT_GT (report.casesRun, 0);

    // A rate of 0 or below leaves the filters off and the Kompressor's time constants undefined;
    // whatever they give falls back to the dry sample.
    effect_kit::RobustnessOptions noRate;
    // Zero and negative rates, with a short and a long block.
    noRate.sampleRates = { 0.0, -48000.0 };
    noRate.blockSizes = { 64, 4096 };
    report = effect_kit::checkRobustness (adapterFor (processor), noRate);
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (DistortionSuiteKit, SilenceStaysSilentInTheNeutralSettingAndAtFullMix)
{
    DistortionSuiteProcessor processor;
    auto fx = adapterFor (processor);
    auto report = effect_kit::checkSilence (fx);
    EXPECT_TRUE (report.ok()) << report.summary();

    // At the default knobs the Distorter and the Kompressor map 0 to 0, so full mix keeps
    // silence too. (The Bitcrush quantiser is mid-rise: 0 lands half a step up.)
    DistortionSuiteProcessor wet;
    auto wetFx = adapterFor (wet);
    // Keeps only the Distorter and Kompressor variants, since the Bitcrush quantiser lifts 0 by
    // half a step.
    wetFx.variants = { wetFx.variants[0], wetFx.variants[2] };
    // Full mix instead of the neutral MIX 0, so silence must pass through the kernels themselves.
    wetFx.neutral = [&wet] { wet.setParameter (Id::mix, 100.0f); };
    report = effect_kit::checkSilence (wetFx);
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (DistortionSuiteKit, ProcessingAllocatesNothingAndTakesNoLock)
{
    DistortionSuiteProcessor processor;
    processor.setParameter (Id::mix, 100.0f);
    auto report = effect_kit::checkRealtime (adapterFor (processor));
    EXPECT_TRUE (report.ok()) << report.summary();

    // The panel forwards without adding anything of its own.
    DistortionSuite suite (nullptr);
    set (suite.mixKnob, 100.0);
    report = effect_kit::checkRealtime (adapterFor (suite));
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (DistortionSuiteKit, KnobStepsJumpNoFurtherThanTheSteadyOutputsDiffer)
{
    // DRFT's steps are random: the sequence a fresh thread starts from, whatever ran before.
    platform::crtSrand (1);
    DistortionSuiteProcessor processor;
    auto fx = adapterFor (processor);
    // Drops the last variant, mode 5.
    fx.variants.pop_back();

    // A linked right channel follows the left channel's end-of-block gain, one step per block by
    // design (pinned above); everything else is checked unlinked.
    for (const auto& parameter : fx.parameters)
        if (parameter.name != "LINK")
            fx.continuousParameters.push_back (parameter);

    effect_kit::SmoothnessOptions options;
    // IN and OUT are gains applied at once; in front of the Kompressor's slow gain they move the
    // output by the gain ratio before the ballistics catch up.
    // The presence stage remembers its last value only while PRES is above 0, so turning it on
    // takes its first difference against the value from before (here the state prepare left):
    // one sample boosted by up to 2 x PRES x the level.
    options.extraStepAllowance = [] (const effect_kit::Parameter& parameter, double from, double to, float steadyPeak)
    {
        // Turning PRES on from 0 may add 2·PRES·peak on one sample; at PRES 4 that is 8 times the
        // steady peak.
        if (parameter.name == "PRES" && from <= 0.0)
            return 2.0f * (float) to * steadyPeak;
        if (parameter.name != "IN" && parameter.name != "OUT")
            return 0.0f;
        // IN and OUT steps may move the output by the gain ratio: a +6 dB step allows |1.995 -
        // 1|·peak ≈ 0.995·peak.
        return std::abs (std::pow (10.0f, (float) (to - from) / 20.0f) - 1.0f) * steadyPeak;
    };
    // Each check starts from the defaults with full mix and LINK off.
    options.baseSetting = [&processor]
    {
        const auto& info = DistortionSuiteProcessor::parameterInfo();
        for (size_t i = 0; i < info.size(); ++i)
            processor.setParameter ((Id) i, (float) info[i].defaultValue);
        processor.setParameter (Id::mix, 100.0f);
        processor.setParameter (Id::link, 0.0f);
    };

    const auto report = effect_kit::checkSmoothness (fx, options);
    EXPECT_TRUE (report.ok()) << report.summary();
}

//==============================================================================
// Panel: modes, layout, face, read-outs and buttons

namespace
{
    juce::StringArray visibleCaptions (DistortionSuite& suite)
    {
        juce::StringArray names;
        for (auto* knob : suite.getAllKnobs())
            if (knob->isVisible())
                names.add (knob->getName());
        // Both sides of each comparison are sorted the same way, so only the set of captions
        // matters.
        names.sort (false);
        return names;
    }

    juce::StringArray sorted (juce::StringArray names)
    {
        names.sort (false);
        return names;
    }
}

TEST (DistortionSuitePanel, EachModeShowsTheSharedKnobsAndItsOwnGroup)
{
    DistortionSuite suite (nullptr);
    // 31 = 4 shared + 8 + 8 + 11, so every group is visible before a mode is chosen.
    EXPECT_EQ (visibleCaptions (suite).size(), 31);

    const juce::StringArray shared { "IN", "DRIVE", "MIX", "OUT" };
    const juce::StringArray distorter { "SYM", "OFFS", "EDGE", "KNEE", "EVEN", "ODD", "HPF", "PRES" };
    const juce::StringArray bitcrush { "BITS", "RATE", "JITR", "DTHR", "FILT", "RES", "DRFT", "WIDE" };
    const juce::StringArray kompressor { "THRS", "RAT", "ATK", "REL", "MKUP", "SAT", "SCHP", "SCLP", "LINK", "LIM", "SHPE" };

    struct Case { int mode; juce::StringArray group; };
    // Mode 5 shows the Kompressor group, and getMode still reports 5.
    for (const auto& c : { Case { 1, bitcrush }, Case { 0, distorter }, Case { 2, kompressor }, Case { 5, kompressor } })
    {
        suite.setMode (c.mode);
        auto expected = shared;
        expected.addArray (c.group);
        EXPECT_EQ (visibleCaptions (suite), sorted (expected)) << "mode " << c.mode;
        EXPECT_EQ (suite.getMode(), c.mode);
    }
}

TEST (DistortionSuitePanel, LayoutGivesLabelControlBlockAndKnobRows)
{
    DistortionSuite suite (nullptr);
    suite.setMode (0);
    suite.setSize (600, 161);

    using R = juce::Rectangle<int>;
    EXPECT_EQ (suite.hoverLabel.getBounds(), R (4, 2, 592, 16));
    EXPECT_EQ (suite.mixKnob.getBounds(), R (468, 60, 60, 60));
    // HUD over BYPASS, each wide enough for its word.
    EXPECT_EQ (suite.hudButton.getBounds(), R (533, 64, 61, 24));
    EXPECT_EQ (suite.bypassButton.getBounds(), R (533, 92, 61, 24));

    // Six knobs of width 67 in the first row from x 59, five in the second.
    const std::pair<DistortionSuite::Knob*, R> knobs[] = {
        { &suite.inKnob,   R (60, 23, 65, 66) }, { &suite.driveKnob, R (127, 23, 65, 66) },
        { &suite.outKnob,  R (194, 23, 65, 66) }, { &suite.symKnob,  R (261, 23, 65, 66) },
        { &suite.offsKnob, R (328, 23, 65, 66) }, { &suite.edgeKnob, R (395, 23, 65, 66) },
        { &suite.kneeKnob, R (60, 91, 65, 67) }, { &suite.evenKnob, R (127, 91, 65, 67) },
        { &suite.oddKnob,  R (194, 91, 65, 67) }, { &suite.hpfKnob,  R (261, 91, 65, 67) },
        { &suite.presKnob, R (328, 91, 65, 67) } };
    for (const auto& [knob, bounds] : knobs)
        EXPECT_EQ (knob->getBounds(), bounds) << knob->getName();
}

TEST (DistortionSuitePanel, KompressorRowsNarrowerThanSevenKnobsLeaveTheSeventhEmpty)
{
    // Row width 210: the knob width is the minimum 35, so six knobs fill the row.
    DistortionSuite suite (nullptr);
    suite.setMode (2);
    suite.setSize (403, 161);

    using R = juce::Rectangle<int>;
    EXPECT_EQ (suite.inKnob.getBounds(), R (60, 23, 33, 66));
    // Each knob is 33 wide inside a 35-wide slot. REL and SHPE, seventh in their rows, get width 0
    // at x 270.
    EXPECT_EQ (suite.atkKnob.getBounds(), R (235, 23, 33, 66));
    EXPECT_EQ (suite.relKnob.getBounds(), R (270, 23, 0, 66));
    EXPECT_EQ (suite.mkupKnob.getBounds(), R (60, 91, 33, 67));
    EXPECT_EQ (suite.shpeKnob.getBounds(), R (270, 91, 0, 67));
}

TEST (DistortionSuitePanel, TinyPanelAndFirstLayoutPlaceNothingWithNegativeSize)
{
    DistortionSuite suite (nullptr);
    suite.setSize (600, 10);

    // At height 10 the label gets 6 and the knob rows get nothing.
    EXPECT_EQ (suite.hoverLabel.getBounds(), juce::Rectangle<int> (4, 2, 592, 6));
    for (auto* child : suite.getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << child->getName();
    EXPECT_EQ (suite.inKnob.getHeight(), 0);

    // Before any mode is chosen only the Distorter's knobs get places.
    suite.setSize (600, 161);
    // Only the Distorter's knobs have bounds here; the Bitcrush and Kompressor knobs stay empty.
    EXPECT_FALSE (suite.presKnob.getBounds().isEmpty());
    EXPECT_TRUE (suite.bitsKnob.getBounds().isEmpty());
    EXPECT_TRUE (suite.thrsKnob.getBounds().isEmpty());
}

TEST (DistortionSuitePanel, FaceShowsModeNameAndBypassOverlay)
{
    DistortionSuite suite (nullptr);
    suite.setSize (600, 161);

    const auto paintPanel = [&suite] { return pixel_probe::draw (600, 161, [&suite] (juce::Graphics& g) { suite.paint (g); }); };
    // Greenish pixels count as mode-name text and strongly red ones as the bypass overlay.
    const auto coloured = [] (juce::Colour c) { return c.getGreen() - c.getRed() > 25 && c.getGreen() > c.getBlue(); };
    const auto reddish = [] (juce::Colour c) { return c.getRed() - c.getGreen() > 60; };
    const juce::Rectangle<int> nameStrip (0, 20, 70, 141);
    const juce::Rectangle<int> overlayArea (80, 130, 500, 20);

    for (int mode : { 0, 1, 2 })
    {
        suite.setMode (mode);
        const auto image = paintPanel();
        EXPECT_GT (pixel_probe::count (image, nameStrip, coloured), 10) << "mode " << mode;
        EXPECT_EQ (pixel_probe::count (image, overlayArea, reddish), 0);

        // The header strip is the light blue gradient.
        const auto header = image.getPixelAt (300, 9);
        EXPECT_GT (header.getBlue(), header.getRed());
    }

    suite.setMode (7);
    // An unknown mode such as 7 draws no name.
    EXPECT_EQ (pixel_probe::count (paintPanel(), nameStrip, coloured), 0);

    suite.setBypassed (true);
    const auto bypassedImage = paintPanel();
    // Bypass fills the whole overlay area red while the left strip stays free of red.
    EXPECT_EQ (pixel_probe::count (bypassedImage, overlayArea, reddish), overlayArea.getWidth() * overlayArea.getHeight());
    EXPECT_EQ (pixel_probe::count (bypassedImage, { 0, 40, 66, 100 }, reddish), 0);
}

TEST (DistortionSuitePanel, ReadOutsFormatValueAndRange)
{
    DistortionSuite suite (nullptr);
    set (suite.atkKnob, 0.01);

    struct Case { DistortionSuite::Knob* knob; const char* hover; const char* hud; };
    // Hover text is the name, the value to two decimals and the maximum; the HUD shows one
    // decimal, so ATK 0.01 reads "0.0".
    for (const auto& c : { Case { &suite.driveKnob, "DRIVE: 1.00 / 16", "1.0" },
                           Case { &suite.thrsKnob, "THRS: -12.00 / 12", "-12.0" },
                           Case { &suite.rateKnob, "RATE: 44100.00 / 96000", "44100.0" },
                           Case { &suite.limKnob, "LIM: 0.00 / 0", "0.0" },
                           Case { &suite.atkKnob, "ATK: 0.01 / 1000", "0.0" },
                           Case { &suite.resKnob, "RES: 0.70 / 10", "0.7" } })
    {
        EXPECT_EQ (DistortionSuite::hoverText (*c.knob), c.hover);
        EXPECT_EQ (DistortionSuite::hudValueText (*c.knob), c.hud);
    }
}

TEST (DistortionSuitePanel, TimerFeedsDisplayAndLabelWithTheFirstHoveredVisibleKnob)
{
    PurpleHeadsUpDisplay hud;
    HoverableSuite suite (&hud);
    suite.setMode (0);

    const auto texts = [&hud] { return juce::StringArray { hud.title, hud.knobName, hud.valueText, hud.description }; };

    suite.hovered = { &suite.driveKnob };
    suite.timerCallback();
    // The HUD gets the mode title, the knob name, the one-decimal value and the knob's
    // description.
    EXPECT_EQ (texts(), (juce::StringArray { "DISTORTER", "DRIVE", "1.0", "Distortion intensity" }));
    EXPECT_EQ (suite.hoverLabel.getText(), "DRIVE: 1.00 / 16");

    // Nothing under the mouse, or only a hidden knob: the last texts stay.
    for (auto hovered : { std::vector<const DistortionSuite::Knob*> {}, std::vector<const DistortionSuite::Knob*> { &suite.bitsKnob } })
    {
        suite.hovered = hovered;
        suite.timerCallback();
        EXPECT_EQ (texts(), (juce::StringArray { "DISTORTER", "DRIVE", "1.0", "Distortion intensity" }));
        EXPECT_EQ (suite.hoverLabel.getText(), "DRIVE: 1.00 / 16");
    }

    // The list order decides between two: MIX comes before IN.
    suite.hovered = { &suite.inKnob, &suite.mixKnob };
    suite.timerCallback();
    EXPECT_EQ (hud.knobName, "MIX");

    suite.setMode (2);
    suite.hovered = { &suite.thrsKnob };
    suite.timerCallback();
    EXPECT_EQ (texts(), (juce::StringArray { "KOMPRESSOR", "THRS", "-12.0", "Compression threshold" }));
    EXPECT_EQ (suite.hoverLabel.getText(), "THRS: -12.00 / 12");

    suite.setMode (1);
    suite.hovered = { &suite.wideKnob };
    suite.timerCallback();
    EXPECT_EQ (hud.title, "BITCRUSH");

    suite.setMode (5);
    suite.hovered = { &suite.satKnob };
    suite.timerCallback();
    // Mode 5 has no title of its own and gets the suite's name.
    EXPECT_EQ (hud.title, "DISTORTION SUITE");

    // Without a display the label still follows.
    HoverableSuite alone (nullptr);
    alone.hovered = { &alone.outKnob };
    alone.timerCallback();
    EXPECT_EQ (alone.hoverLabel.getText(), "OUT: 0.00 / 24");
}

TEST (DistortionSuitePanel, BypassAndHudButtons)
{
    const auto click = [] (juce::Button& button)
    {
        // triggerClick is delivered through the message loop, so pending messages are run before
        // any check.
        button.triggerClick();
        EXPECT_TRUE (test_support::runPendingMessages());
    };

    PurpleHeadsUpDisplay hud;
    DistortionSuite suite (&hud);
    suite.prepare (48000.0);
    set (suite.mixKnob, 100.0);
    set (suite.driveKnob, 16.0);

    click (suite.bypassButton);
    ASSERT_TRUE (suite.isBypassed());
    auto input = noiseBlock (64, 3);
    auto block = input;
    suite.process (block);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (block.getSample (0, i), input.getSample (0, i));
    // A bypassed panel returns the block untouched and reports itself inactive.
    EXPECT_FALSE (suite.isActive());

    click (suite.bypassButton);
    EXPECT_FALSE (suite.isBypassed());
    EXPECT_TRUE (suite.isActive());

    // HUD shows and hides; after the display's own close it shows it again.
    hud.setVisible (false);
    click (suite.hudButton);
    EXPECT_TRUE (hud.isVisible());
    EXPECT_FALSE (hud.closedByUser);
    // Hiding through the button sets closedByUser, and showing again clears it.
    click (suite.hudButton);
    EXPECT_FALSE (hud.isVisible());
    EXPECT_TRUE (hud.closedByUser);
    click (suite.hudButton);
    EXPECT_TRUE (hud.isVisible());
    EXPECT_FALSE (hud.closedByUser);

    DistortionSuite withoutDisplay (nullptr);
    // With no display the button has nothing to show or hide.
    click (withoutDisplay.hudButton);   // nothing to show; must not fail
}
}  // namespace distortion_suite_test
