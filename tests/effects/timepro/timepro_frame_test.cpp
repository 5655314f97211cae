/*
 * Tests the frame that HeightAndWeightProcessor puts around its modes: which blocks pass
 * untouched, when it counts as active, the tanh output stage, tempo-to-samples conversion, the
 * four-second input history, splitting long blocks, and when trigger presses are applied. Some
 * tests drive the processor directly through its parameters and process; the rest use the
 * fixture's Rig, which sets knobs by P identifiers and runs a buffer, with an optional second
 * argument giving the block size to run it in. Many expected numbers are derived from the sample
 * rate, tempo and block sizes chosen here, so changing one means recomputing the others.
 */
#include <gtest/gtest.h>

#include "TimeProFixture.h"
#include "support/EffectTestKit.h"

#include <cmath>
#include <limits>

namespace timepro_frame_test
{

using namespace timepro_test;

TEST (TimeProFrame, BlocksThatMustPassLeaveTheBufferBitIdentical)
{
    // Each case is a state in which process must not touch the buffer: no mode (-1), bypassed, or
    // never prepared.
    struct Case { const char* what; bool prepared; int mode; bool bypassed; };
    const Case cases[] = {
        { "no mode chosen yet", true, -1, false },
        { "bypassed", true, 0, true },
        { "before the first prepare, a mode chosen", false, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HeightAndWeightProcessor processor;
        if (c.prepared)
            processor.prepare (48000.0, 512);
        processor.parameters.mode = c.mode;
        processor.parameters.bypassed = c.bypassed;
        // Every mix is at full so that any processing at all would show up in the comparison.
        processor.parameters.mix = 100.0f;
        processor.parameters.setKnob (P::microMix, 100.0f);
        processor.parameters.setKnob (P::grainMix, 100.0f);

        auto buffer = stereoSignal (2048);
        buffer.setSample (0, 7, 3.5f);   // tanh would change it
        // The copy is taken after the spike, and ASSERT_EQ compares floats exactly, so the test
        // demands bit-identical output rather than closeness.
        const auto original = buffer;
        processor.process (buffer, 0, buffer.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i)) << ch << " " << i;
    }
}

TEST (TimeProFrame, ActiveOnlyWithTheGlobalMixAboveAHundredthAndNotBypassed)
{
    HeightAndWeightProcessor processor;
    // Section mixes do not count, whatever they say.
    processor.parameters.setKnob (P::microMix, 100.0f);
    processor.parameters.setKnob (P::grainMix, 100.0f);
    EXPECT_FALSE (processor.isActive());

    // The limit is strict: 0.01 stays inactive and 0.02 is the first value tested that is active.
    processor.parameters.mix = 0.01f;
    EXPECT_FALSE (processor.isActive());
    processor.parameters.mix = 0.02f;
    EXPECT_TRUE (processor.isActive());
    // Bypass wins over a global mix that would otherwise make it active.
    processor.parameters.bypassed = true;
    EXPECT_FALSE (processor.isActive());
}

TEST (TimeProFrame, GlobalStageIsTanhOfTheBlendAndSaturatesBelowOne)
{
    // A mode whose kernel is not built here hands the block on, so only the global stage acts.
    struct Case { const char* what; float out, mix, input, expected; };
    // OUT +12 dB is a gain of 10^(12/20) = 10^0.6, about 3.98, so full scale becomes tanh(3.98);
    // 1.5 would be about 5.97, which the case expects held at 4 before tanh. With OUT 0 the gain
    // is one, and since the mode passes the block on, any MIX blend of it with the dry signal is
    // still the input.
    const Case cases[] = {
        { "OUT 0, MIX 100: tanh of the input", 0.0f, 100.0f, 0.6f, std::tanh (0.6f) },
        { "OUT 0, MIX 50: still tanh of the input", 0.0f, 50.0f, -0.8f, std::tanh (-0.8f) },
        { "OUT +12, MIX 100, full scale: just under tanh (4)", 12.0f, 100.0f, 1.0f, std::tanh (std::pow (10.0f, 0.6f)) },
        { "OUT +12, MIX 100, negative full scale", 12.0f, 100.0f, -1.0f, -std::tanh (std::pow (10.0f, 0.6f)) },
        { "OUT +12, MIX 100, beyond full scale: held at 4, then tanh", 12.0f, 100.0f, 1.5f, std::tanh (4.0f) },
        { "OUT -24, MIX 100", -24.0f, 100.0f, 1.0f, std::tanh (std::pow (10.0f, -24.0f / 20.0f)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (44100.0, 2);
        rig.set (P::outputLevel, c.out);
        rig.set (P::globalMix, c.mix);
        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), c.input, 64);
        rig.run (buffer);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (buffer.getSample (ch, 63), c.expected, 1.0e-6f);
    }

    // Both the +12 dB full-scale value and the hold at 4 come to about 0.9993, which is how the
    // stage stays below one.
    EXPECT_NEAR (std::tanh (std::pow (10.0f, 0.6f)), 0.9993f, 1.0e-4f);
    EXPECT_NEAR (std::tanh (4.0f), 0.9993f, 1.0e-4f);
}

TEST (TimeProFrame, SamplesPerDivisionAndTheTempoTheModesUse)
{
    struct Division { float division; int samples; };
    // One whole note is 44100 * 60 / 120 * 4 = 88200 samples; division 4 gives 22050, and division
    // 16 gives 5512.5, truncated to 5512.
    for (auto [division, samples] : { Division { 4.0f, 22050 }, Division { 16.0f, 5512 }, Division { 1.0f, 88200 } })
        EXPECT_EQ (HeightAndWeightProcessor::samplesPerDivision (44100.0, 120.0, division), samples) << division;

    // No usable tempo, rate or division: the short fallback rather than a division by zero.
    for (double bad : { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN() })
    {
        // The fallback is the same 4410 whichever argument is zero, negative or NaN.
        EXPECT_EQ (HeightAndWeightProcessor::samplesPerDivision (44100.0, bad, 4.0), 4410) << bad;
        EXPECT_EQ (HeightAndWeightProcessor::samplesPerDivision (bad, 120.0, 4.0), 4410) << bad;
        EXPECT_EQ (HeightAndWeightProcessor::samplesPerDivision (44100.0, 120.0, bad), 4410) << bad;
    }

    // The modes with a SYNC choice: 120 BPM unless SYNC is on and the tempo is positive.
    HeightAndWeightProcessor processor;
    processor.prepare (44100.0, 512);
    struct Tempo { bool sync; float bpm; int samples; };
    // Sync off, or sync on with zero or negative tempo, falls back to 120 BPM (22050); with sync
    // on, 90 BPM gives 44100 * 60 / 90 = 29400 and 240 BPM gives 11025.
    const Tempo tempi[] = { { false, 90.0f, 22050 }, { true, 0.0f, 22050 }, { true, -3.0f, 22050 },
                            { true, 90.0f, 29400 }, { true, 240.0f, 11025 } };
    for (const auto& t : tempi)
    {
        processor.parameters.tempoSyncEnabled = t.sync;
        processor.parameters.bpm = t.bpm;
        EXPECT_EQ (processor.loopDivisionSamples (4.0f), t.samples) << t.sync << " " << t.bpm;
    }
    processor.parameters.bpm = 90.0f;
    // SYNC is still on from the last case, so 90 BPM here gives 29400.
    EXPECT_EQ (processor.samplesPerDivision (4.0f), 29400);
}

TEST (TimeProFrame, HistoryHoldsFourSecondsOfEveryProcessedBlockWithNonFiniteInputAsSilence)
{
    Rig rig (48000.0, 4);   // a mode that reads nothing of it: the history is written anyway
    rig.set (P::globalMix, 100.0f);
    // Four seconds at 48000 Hz is 192000 frames.
    EXPECT_EQ (rig.processor.getHistoryFrames(), 192000);

    juce::AudioBuffer<float> buffer (2, 100);
    for (int i = 0; i < 100; ++i)
    {
        buffer.setSample (0, i, (float) i / 1000.0f);
        buffer.setSample (1, i, -(float) i / 1000.0f);
    }
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 11, std::numeric_limits<float>::infinity());
    buffer.setSample (0, 12, -std::numeric_limits<float>::infinity());
    // In blocks of 32 the 100 frames arrive as 32, 32, 32 and 4, so the history must join blocks
    // seamlessly.
    rig.run (buffer, 32);

    EXPECT_EQ (rig.processor.getHistoryWriteIndex(), 100);
    // Each finite sample is stored exactly as given, so the float comparison can be exact.
    EXPECT_EQ (rig.processor.getHistorySample (5, 0), 0.005f);
    EXPECT_EQ (rig.processor.getHistorySample (5, 1), -0.005f);
    // The NaN and both infinities are stored as 0, and the output at those frames must come out
    // finite.
    EXPECT_EQ (rig.processor.getHistorySample (10, 0), 0.0f);
    EXPECT_EQ (rig.processor.getHistorySample (11, 1), 0.0f);
    EXPECT_EQ (rig.processor.getHistorySample (12, 0), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 10; i <= 12; ++i)
            EXPECT_TRUE (std::isfinite (buffer.getSample (ch, i)));

    // Past four seconds the ring wraps onto its start.
    juce::AudioBuffer<float> rest (2, 192000 - 100 + 5);
    rest.clear();
    rig.run (rest);
    EXPECT_EQ (rig.processor.getHistoryWriteIndex(), 5);
    EXPECT_EQ (rig.processor.getHistorySample (3, 0), 0.0f);
    EXPECT_EQ (rig.processor.getHistorySample (50, 0), 0.05f);
}

TEST (TimeProFrame, ABlockLongerThanTheScratchSpaceSoundsAsInPieces)
{
    // Micro-Pitch and Granular keep state across samples; the knobs stand still, so one block
    // of 20000 must equal the same audio in blocks of 500.
    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        juce::AudioBuffer<float> whole = stereoSignal (20000), pieces = stereoSignal (20000);
        for (auto* buffer : { &whole, &pieces })
        {
            // A fresh Rig for each buffer keeps any state from carrying over from one run into the
            // other.
            Rig rig (48000.0, mode);
            rig.set (P::globalMix, 80.0f);
            rig.set (P::microMix, 70.0f);
            rig.set (P::grainMix, 70.0f);
            // Reseeding before each run lets both runs start from the same random state.
            platform::crtSrand (9);
            // One run takes all 20000 frames in a single call, the other takes them 500 at a time.
            rig.run (*buffer, buffer == &whole ? 20000 : 500);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 20000; ++i)
                ASSERT_EQ (whole.getSample (ch, i), pieces.getSample (ch, i)) << ch << " " << i;
    }
}

TEST (TimeProFrame, TriggerRestartsTheLoopAtTheFrameTheNextBlockWrites)
{
    Rig rig (48000.0, 3);
    auto& p = rig.processor.parameters;
    juce::AudioBuffer<float> block (2, 300);
    block.clear();
    // After this first 300-frame block the history write index stands at 300.
    rig.run (block);

    // The first press after construction turns it on; the restart waits for the next block.
    EXPECT_TRUE (p.toggleTrigger());
    EXPECT_TRUE (p.triggered.load());
    // The press is only recorded; nothing is applied until a block runs.
    EXPECT_EQ (rig.processor.getAppliedTriggerRequests(), 0u);
    rig.run (block);
    EXPECT_EQ (rig.processor.getLoopStart(), 300);
    EXPECT_EQ (rig.processor.getRepeatCount(), 0);
    EXPECT_EQ (rig.processor.getLoopPosition(), 300.0);   // restarted at 0, then Repeat played the block
    EXPECT_EQ (rig.processor.getAppliedTriggerRequests(), 1u);

    // Off changes nothing; on again restarts where the history now stands.
    rig.run (block);
    EXPECT_FALSE (p.toggleTrigger());
    // Three blocks have now run since the restart at 300, and with the trigger off the loop start
    // stays put.
    rig.run (block);
    EXPECT_EQ (rig.processor.getLoopStart(), 300);
    EXPECT_TRUE (p.toggleTrigger());
    rig.run (block);
    // Five blocks of 300 have been written, so the restart lands at 1200.
    EXPECT_EQ (rig.processor.getLoopStart(), 1200);
    EXPECT_EQ (rig.processor.getAppliedTriggerRequests(), 2u);

    // A press while bypassed is taken at once, not lost.
    EXPECT_FALSE (p.toggleTrigger());
    p.bypassed = true;
    EXPECT_TRUE (p.toggleTrigger());
    rig.run (block);
    EXPECT_EQ (rig.processor.getAppliedTriggerRequests(), 3u);
    // Even in a bypassed block the request is applied at its start, frame 1500, after five earlier
    // blocks of 300.
    EXPECT_EQ (rig.processor.getLoopStart(), 1500);
}
}  // namespace timepro_frame_test
