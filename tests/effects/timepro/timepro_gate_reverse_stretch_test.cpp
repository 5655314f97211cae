/*
 * Drives the Gate, Reverse and Stretch modes through the processor's Rig fixture and checks their
 * output sample by sample. Each test sets the mode's knobs, may warm the rings and toggle the
 * trigger, then runs the buffer in blocks. Because every mix is at 100, the expected value is tanh
 * of the mode's own signal, and untanh recovers it for comparison.
 */
#include <gtest/gtest.h>

#include "TimeProFixture.h"
#include "effects/timepro/StretchMode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace timepro_gate_reverse_stretch_test
{

// Gate, Reverse and Stretch through the processor, the global MIX at 100 and OUT at 0 dB.

namespace
{
    using namespace timepro_test;

    constexpr double rate = 44100.0;

    // Puts the global MIX and the given mode's MIX at 100 and the tempo at 120 BPM, so nothing dry
    // reaches the output.
    void modeSetup (Rig& rig, P::Knob mix)
    {
        rig.set (P::globalMix, 100.0f);
        rig.set (mix, 100.0f);
        rig.processor.parameters.bpm = 120.0f;
    }

    juce::AudioBuffer<float> constant (int frames, float value)
    {
        juce::AudioBuffer<float> b (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, frames);
        return b;
    }

    // Every sample of both channels must equal tanh of the matching input sample within 2e-6. The
    // message names the case and the sample index.
    void expectPassesInput (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, const char* what)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (ch, i), std::tanh (in.getSample (ch, i)), 2.0e-6f) << what << " sample " << i;
    }
}

TEST (TimeProGate, PatternZeroLeavesTheInputWhateverRateAttackAndRelease)
{
    struct Case { float rateKnob, attack, release; bool sync; };
    // The three cases mix sync on and off with zero and nonzero envelopes, so a closed pattern
    // must pass the input whatever the timing.
    for (const auto& c : { Case { 1.0f, 0.0f, 0.0f, false }, Case { 32.0f, 50.0f, 100.0f, true }, Case { 7.5f, 2.0f, 10.0f, false } })
    {
        Rig rig (rate, 4);
        modeSetup (rig, P::gateMix);
        rig.set (P::gatePattern, 0.0f);
        rig.set (P::gateRate, c.rateKnob);
        rig.set (P::gateAttack, c.attack);
        rig.set (P::gateRelease, c.release);
        rig.processor.parameters.tempoSyncEnabled = c.sync;
        auto in = stereoSignal (30000, rate);
        auto out = in;
        rig.run (out, 512);
        expectPassesInput (in, out, "PTRN 0");
    }
}

TEST (TimeProGate, OnlyTheLastFourStepsFollowThePattern)
{
    // PTRN reaches only 15, so bits 3 to 0 open steps 12 to 15 and the rest stay closed.
    struct Case { float pattern; std::vector<int> open; };
    for (const auto& c : { Case { 15.0f, { 12, 13, 14, 15 } }, Case { 1.0f, { 15 } }, Case { 8.0f, { 12 } },
                           Case { 10.0f, { 12, 14 } } })
    {
        Rig rig (rate, 4);
        modeSetup (rig, P::gateMix);
        rig.set (P::gatePattern, c.pattern);
        rig.set (P::gateRate, 4.0f);
        rig.set (P::gateAttack, 0.0f);
        rig.set (P::gateRelease, 0.0f);
        rig.processor.parameters.bpm = 90.0f;   // SYNC off: 120 BPM whatever the tempo

        auto out = constant (22050 * 3, 0.5f);
        rig.run (out, 512);

        // At 120 BPM and 44.1 kHz a beat lasts 22050 frames, so each of the 16 steps spans 1378
        // frames. For example, PTRN 10 is binary 1010, so it opens steps 12 and 14.
        const int stepLength = 22050 / 16;
        for (int beat = 0; beat < 3; ++beat)
            for (int step = 0; step < 16; ++step)
            {
                const bool open = std::find (c.open.begin(), c.open.end(), step) != c.open.end();
                // Skips 20 frames at each step edge and samples every 11th frame, so only the
                // settled middle of each step is tested.
                for (int j = 20; j < stepLength - 20; j += 11)
                {
                    const int i = beat * 22050 + step * stepLength + j;
                    ASSERT_NEAR (out.getSample (1, i), open ? std::tanh (0.5f) : 0.0f, 1.0e-6f)
                        << "PTRN " << c.pattern << " beat " << beat << " step " << step;
                }
            }
    }
}

TEST (TimeProReverse, PlaysTheSegmentBeforeTheTriggerBackwardForRptPasses)
{
    Rig rig (rate, 5);
    modeSetup (rig, P::reverseMix);
    rig.set (P::reverseLength, 16.0f);   // 5512 frames at 120 BPM
    rig.set (P::reverseFade, 0.0f);      // 32-sample fades
    rig.set (P::reverseSpeed, 100.0f);
    rig.set (P::reverseRepeats, 2.9f);

    // Channel 0 is a ramp of i * 2e-5. Played backward from the trigger, position p of a pass
    // should read input frame 9999 - p.
    juce::AudioBuffer<float> before (2, 10000);
    for (int i = 0; i < 10000; ++i)
    {
        before.setSample (0, i, (float) i * 2.0e-5f);
        before.setSample (1, i, 0.1f);
    }
    rig.run (before, 500);
    rig.processor.parameters.toggleTrigger();

    auto live = constant (5512 * 3, 0.05f);
    auto out = live;
    rig.run (out, 512);

    // A REPEATS knob of 2.9 counts as two passes.
    EXPECT_EQ (rig.processor.getRepeatCount(), 2);
    // Leaves out 40 frames at each end of a pass, clear of the 32-sample fades.
    for (int pass = 0; pass < 2; ++pass)
        for (int p = 40; p < 5512 - 40; p += 7)
            ASSERT_NEAR (untanh (out.getSample (0, pass * 5512 + p)), (float) (9999 - p) * 2.0e-5f, 2.0e-6f)
                << "pass " << pass << " position " << p;
    for (int i = 5512 * 2; i < out.getNumSamples(); ++i)   // done: the input passes
        ASSERT_NEAR (out.getSample (0, i), std::tanh (0.05f), 2.0e-6f) << "sample " << i;
}

TEST (TimeProReverse, TriggeredAtTheVeryStartPlaysSilence)
{
    Rig rig (rate, 5);
    modeSetup (rig, P::reverseMix);
    rig.processor.parameters.toggleTrigger();
    auto out = stereoSignal (22050, rate);
    rig.run (out, 512);
    // Triggered before any input is recorded, the segment is empty. With no dry share, the output
    // must be exactly zero even though the live input is not.
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
}

TEST (TimeProStretch, FactorOneWithoutWindowGivesTheInput)
{
    Rig rig (rate, 6);
    modeSetup (rig, P::stretchMix);
    rig.set (P::stretchFactor, 1.0f);
    rig.set (P::stretchSmooth, 0.0f);
    auto warm = stereoSignal (7000, rate);
    rig.run (warm);
    rig.processor.parameters.toggleTrigger();

    auto in = stereoSignal (30000, rate, 7000);
    auto out = in;
    rig.run (out, 333);
    expectPassesInput (in, out, "FACTOR 1");
}

TEST (TimeProStretch, FactorTwoPlaysEachFrameTwiceUnderTheWindow)
{
    Rig rig (rate, 6);
    modeSetup (rig, P::stretchMix);
    rig.set (P::stretchFactor, 2.0f);
    rig.set (P::stretchSmooth, 100.0f);
    rig.set (P::stretchGrain, 40.0f);
    rig.processor.parameters.toggleTrigger();

    juce::AudioBuffer<float> in (2, 20000);
    for (int i = 0; i < 20000; ++i)
    {
        in.setSample (0, i, 0.3f);
        in.setSample (1, i, (float) i * 1.0e-5f);
    }
    auto out = in;
    rig.run (out, 512);

    const int period = StretchMode::windowPeriod (40.0f, rate);
    for (int i = 0; i < 20000; i += 13)
    {
        // The window gain repeats every period frames, starting again at frame 0. At 40 ms and
        // 44.1 kHz the period is 1764 frames.
        const float g = StretchMode::window (i % period, period, 1.0f);
        ASSERT_NEAR (untanh (out.getSample (0, i)), 0.3f * g, 2.0e-6f) << "sample " << i;
        // At factor 2, output frame i reads input frame i / 2 in integer division, so each ramp
        // value is played twice.
        ASSERT_NEAR (untanh (out.getSample (1, i)), (float) (i / 2) * 1.0e-5f * g, 2.0e-6f) << "sample " << i;
    }
}

TEST (TimeProStretch, WindowPeriodIsHeldBetween256And4096Samples)
{
    struct Case { float grainMs; double sampleRate; int expected; };
    // 5 ms at 44.1 kHz gives 220.5 frames, raised to 256. 40 ms at 48 kHz gives 1920 frames and 10
    // ms at 44.1 kHz gives 441, both left as they are. 100 ms at 96 kHz gives 9600 frames, capped
    // at 4096.
    for (const auto& c : { Case { 5.0f, 44100.0, 256 }, Case { 40.0f, 48000.0, 1920 }, Case { 100.0f, 96000.0, 4096 },
                           Case { 10.0f, 44100.0, 441 } })
        EXPECT_EQ (StretchMode::windowPeriod (c.grainMs, c.sampleRate), c.expected) << c.grainMs << " ms";
}
}  // namespace timepro_gate_reverse_stretch_test
