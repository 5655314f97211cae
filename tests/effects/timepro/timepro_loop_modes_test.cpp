/*
 * Checks the triggered loop modes on the Repeat knobs (Repeat, Slicer and Stutter Ramp) through
 * the processor rig and, where a kernel can run alone, against a hand-written form. Each test
 * builds a fresh `Rig`, sets knobs and tempo, toggles the trigger and then runs audio, because the
 * trigger only takes effect inside processing. The tests check loop and slice lengths, fade
 * limits, the decay per pass, the slice shuffle order and the history read pattern. Where two
 * paths should agree, they are compared with `memcmp`, so every float bit must match.
 */
#include <gtest/gtest.h>

#include "TimeProFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace timepro_loop_modes_test
{

// Repeat, Slicer and Stutter Ramp: the triggered loops on the Repeat section's knobs.

namespace
{
    using namespace timepro_test;

    // Every worked length below assumes this rate; at 120 BPM one beat is 22050 samples.
    constexpr double rate = 44100.0;

    // Puts both the global and the Repeat mix at 100, so the output carries only the loop. It also
    // fixes the tempo at 120 BPM, so lengths are predictable unless a test overrides it
    // afterwards.
    void loopSetup (Rig& rig, float length, float rateKnob = 8.0f)
    {
        rig.set (P::globalMix, 100.0f);
        rig.set (P::repeatMix, 100.0f);
        rig.set (P::repeatLength, length);
        rig.set (P::repeatRate, rateKnob);
        rig.processor.parameters.bpm = 120.0f;
    }

    void runSilence (Rig& rig, int frames, int blockSize = 512)
    {
        // Silence advances the loop counters and slice state without any signal to compare; the
        // cleared buffer makes the run input-independent.
        juce::AudioBuffer<float> b (2, frames);
        b.clear();
        rig.run (b, blockSize);
    }

    /** The Repeat kernel as written: the pass level's power at every sample. */
    void literalRepeat (float* L, float* R, int n, const TimeProBlock& b, double& position, int& passes)
    {
        // The Repeat MIX knob as a fraction: 100 gives all loop and no dry signal.
        const float a = b.knob (P::repeatMix) / 100.0f;
        const int length = b.syncedLength (b.knob (P::repeatLength));
        // The fade is clamped by the same function the mode uses; see the fade test for the clamp
        // rules.
        const int h = RepeatMode::fadeLength (length, b.knob (P::repeatFade));
        for (int i = 0; i < n; ++i)
        {
            const int p = (int) position;
            const float oL = b.historyAt (b.loopStart + p, 0), oR = b.historyAt (b.loopStart + p, 1);
            // The position resets to 0 on reaching `length`, so `r` equals `p` here; the modulo
            // keeps the fade shape correct even if it did not.
            const int r = p % length;
            // Linear fade-in over the first `h` samples and fade-out over the last `h`, otherwise
            // unity. With length 5512 and FADE 30, `h` is clamped to 1378, so at `r` 689 the gain
            // is 0.5.
            const float g = r < h ? (float) r / (float) h : (r > length - h ? (float) (length - r) / (float) h : 1.0f);
            // The pass level is recomputed with `pow` on every sample, so a mode that caches it
            // per pass must produce the identical float.
            const float u = std::pow (1.0f - b.knob (P::repeatDecay) / 100.0f, (float) passes);
            L[i] = u * g * oL * a + (1.0f - a) * L[i];
            R[i] = u * g * oR * a + (1.0f - a) * R[i];
            position += 1.0;
            // The wrap happens after the sample is written, so pass `n` covers exactly `length`
            // samples before `passes` becomes `n`+1.
            if ((int) position >= length) { ++passes; position = 0.0; }
        }
    }
}

TEST (TimeProRepeat, LoopLengthFollowsLengthAndTempoAsSyncSays)
{
    // `expected` is the loop length in samples, measured by when the repeat count first reaches 1.
    struct Case { float length; bool sync; float bpm; int expected; };
    // The cases show that with sync off the tempo is ignored and lengths come out as at 120 BPM (4
    // gives 22050, 1 gives 88200, 16 gives 5512). With sync on, 4 at 60 BPM gives one second and a
    // zero tempo falls back to the 120 result. LENGTH 1 at 30 BPM still expects 88200.
    for (const auto& c : { Case { 4.0f, false, 200.0f, 22050 }, Case { 1.0f, false, 90.0f, 88200 },
                           Case { 16.0f, false, 60.0f, 5512 }, Case { 16.0f, true, 120.0f, 5512 },
                           Case { 4.0f, true, 60.0f, 44100 }, Case { 4.0f, true, 0.0f, 22050 },
                           Case { 1.0f, true, 30.0f, 88200 } })
    {
        Rig rig (rate, 3);
        loopSetup (rig, c.length);
        rig.processor.parameters.tempoSyncEnabled = c.sync;
        rig.processor.parameters.bpm = c.bpm;
        rig.processor.parameters.toggleTrigger();

        // One sample short of the loop must leave the count at 0, and the single next sample must
        // raise it to 1. This pins the length to the exact sample whatever the block size.
        runSilence (rig, c.expected - 1, 1000);
        EXPECT_EQ (rig.processor.getRepeatCount(), 0) << "LENGTH " << c.length << " bpm " << c.bpm;
        runSilence (rig, 1);
        EXPECT_EQ (rig.processor.getRepeatCount(), 1) << "LENGTH " << c.length << " bpm " << c.bpm;
    }
}

TEST (TimeProRepeat, FadesAreAtLeast32SamplesAndAtMostAQuarterLoop)
{
    struct Case { int length; float fade; int expected; };
    // Fade is LENGTH times FADE percent, then clamped to at least 32 and at most a quarter loop.
    // 5512 at 10% gives 551; at 100% it is cut to 1378; at 0% it is raised to 32. For a 100-sample
    // loop the quarter, 25, wins over the 32 floor.
    for (const auto& c : { Case { 5512, 100.0f, 1378 }, Case { 5512, 0.0f, 32 }, Case { 5512, 10.0f, 551 },
                           Case { 100, 100.0f, 25 }, Case { 22050, 20.0f, 4410 } })
        EXPECT_EQ (RepeatMode::fadeLength (c.length, c.fade), c.expected) << c.length << " at " << c.fade;
}

TEST (TimeProRepeat, DecayHalvesEachPassAndTheCachedLevelMatchesThePowerBitForBit)
{
    Rig rig (rate, 3);
    loopSetup (rig, 16.0f);   // 5512-sample loops
    rig.set (P::repeatDecay, 50.0f);
    // FADE 0 still leaves the 32-sample floor, so the levels are read mid-loop at sample 2756, far
    // from either fade.
    rig.set (P::repeatFade, 0.0f);
    rig.processor.parameters.toggleTrigger();

    juce::AudioBuffer<float> dc (2, 5512 * 3);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 0.4f, dc.getNumSamples());
    rig.run (dc, 512);

    // `untanh` undoes the output stage's tanh, so DC 0.4 should read 0.4, 0.2 and 0.1 on passes 0,
    // 1 and 2.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_NEAR (untanh (dc.getSample (0, pass * 5512 + 2756)), 0.4f * std::pow (0.5f, (float) pass), 1.0e-6f)
            << "pass " << pass;

    // The kernel alone against its literal form, DECAY moving between blocks.
    std::vector<float> history (2 * 30000);
    // History is interleaved, frame `i` channel `ch` at `2*i+ch`. Only the first 15000 of the
    // 30000 frames are filled, which covers `loopStart` 100 plus a 5512-sample loop.
    auto noise = stereoSignal (15000, rate);
    for (int i = 0; i < 15000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            history[(size_t) (2 * i + ch)] = noise.getSample (ch, i);

    TimeProBlock block;
    block.sampleRate = rate;
    block.triggered = true;
    block.history = history.data();
    block.historySize = history.size();
    block.historyFrames = 30000;
    block.loopStart = 100;
    block.knobs[P::repeatMix] = 70.0f;
    block.knobs[P::repeatLength] = 16.0f;
    block.knobs[P::repeatFade] = 30.0f;

    RepeatMode mode;
    // Each path keeps its own position and pass count, so neither can disturb the other's state.
    double positionA = 0.0, positionB = 0.0;
    int passesA = 0, passesB = 0;
    auto a = stereoSignal (40000, rate, 99), b = a;
    for (int start = 0, k = 0; start < 40000; start += 1000, ++k)
    {
        // DECAY switches between 12.5 and 37 on some blocks. The cached level must follow the knob
        // between blocks rather than stay fixed from the first pass.
        block.knobs[P::repeatDecay] = k % 7 == 3 ? 12.5f : 37.0f;
        // The mode reads and advances its position and pass count through these pointers in the
        // block.
        block.loopPosition = &positionA; block.repeatCount = &passesA;
        mode.process (a.getWritePointer (0, start), a.getWritePointer (1, start), 1000, block);
        literalRepeat (b.getWritePointer (0, start), b.getWritePointer (1, start), 1000, block, positionB, passesB);
    }
    // 40000 samples over 5512-sample loops wrap 7 times; at least 6 ensures several pass levels,
    // and the DECAY changes, were compared.
    EXPECT_GE (passesA, 6);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 40000));
}

TEST (TimeProSlicer, SliceCountAndLengthFollowLengthRateAndTempo)
{
    // `sliceLength` is also the block size below, so one block ends exactly at the first slice
    // boundary.
    struct Case { float length, rateKnob, bpm; int slices, sliceLength; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Slice length is one beat divided by RATE: 120 BPM and RATE 4 give 5512, RATE 1 gives 22050,
    // and 60 BPM with RATE 8 gives 5512. The count is LENGTH truncated (7.9 gives 7), never below
    // 2 (1 gives 2) and never above 16 (40 gives 16). Zero, negative and NaN tempos all give the
    // 120 BPM slice.
    for (const auto& c : { Case { 1.0f, 4.0f, 120.0f, 2, 5512 }, Case { 7.9f, 4.0f, 120.0f, 7, 5512 },
                           Case { 16.0f, 8.0f, 60.0f, 16, 5512 }, Case { 16.0f, 1.0f, 120.0f, 16, 22050 }, Case { 40.0f, 4.0f, 120.0f, 16, 5512 },
                           Case { 4.0f, 4.0f, 0.0f, 4, 5512 }, Case { 4.0f, 4.0f, -5.0f, 4, 5512 },
                           Case { 4.0f, 4.0f, nan, 4, 5512 } })
    {
        Rig rig (rate, 9);
        loopSetup (rig, c.length, c.rateKnob);
        rig.processor.parameters.bpm = c.bpm;
        rig.processor.parameters.toggleTrigger();
        auto in = stereoSignal (c.sliceLength + 1, rate);
        rig.run (in, c.sliceLength);   // one slice exactly, then one sample more
        const auto& slicer = rig.processor.getSlicer();
        EXPECT_EQ (slicer.getSliceCount(), c.slices) << "LENGTH " << c.length;
        // The extra sample after the first full slice must move the counter to exactly 1.
        EXPECT_EQ (slicer.getSliceCounter(), 1) << "LENGTH " << c.length << " bpm " << c.bpm;
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (in.getSample (0, i)));
    }
}

TEST (TimeProSlicer, EachTriggerShufflesTheOrderFisherYatesAndReleaseRestoresIt)
{
    Rig rig (rate, 9);
    loopSetup (rig, 12.0f);
    // The shuffle draws from the C runtime generator, so seeding it here makes the trigger's order
    // reproducible.
    platform::crtSrand (77);
    rig.processor.parameters.toggleTrigger();
    // The trigger is acted on during processing, so a short run is needed before the order can be
    // read.
    runSilence (rig, 64);

    std::array<int, SliceShuffler::maxSlices> expected {};
    for (int i = 0; i < SliceShuffler::maxSlices; ++i)
        expected[(size_t) i] = i;
    platform::crtSrand (77);
    // The expected order repeats a Fisher-Yates pass over the 12 slices from LENGTH 12 with the
    // same seed. It swaps index `i` with `rand() % (i+1)` for `i` from 11 down to 1, and leaves
    // the slots past 11 in place.
    for (int i = 11; i >= 1; --i)
        std::swap (expected[(size_t) i], expected[(size_t) (platform::crtRand() % (i + 1))]);
    EXPECT_EQ (rig.processor.getSlicer().getOrder(), expected);

    // The second toggle releases the trigger; after the run the slicer must be inactive and its
    // order back to the identity.
    rig.processor.parameters.toggleTrigger();
    runSilence (rig, 64);
    const auto& slicer = rig.processor.getSlicer();
    EXPECT_FALSE (slicer.isActive());
    for (int i = 0; i < SliceShuffler::maxSlices; ++i)
        EXPECT_EQ (slicer.getOrder()[(size_t) i], i);
}

TEST (TimeProSlicer, ResetReadsLikeAClearedRingAndPlaysLikeAFreshSlicer)
{
    TimeProBlock block;
    block.sampleRate = rate;
    block.bpm = 120.0f;
    block.knobs[P::repeatMix] = 100.0f;
    block.knobs[P::repeatLength] = 6.0f;
    block.knobs[P::repeatRate] = 16.0f;

    SliceShuffler used, fresh;
    used.prepare (rate);
    fresh.prepare (rate);

    // Five seconds of noise, enough to leave content throughout the ring before `reset`.
    auto noise = stereoSignal ((int) rate * 5, rate);
    block.triggered = true;
    used.processBlock (noise.getWritePointer (0), noise.getWritePointer (1), noise.getNumSamples(), block);
    block.triggered = false;
    used.reset();

    // These indices cover both ends of the ring and points between, so any frame left behind by
    // the noise would show.
    for (int k : { 0, 1, 1000, 100000, used.getRingFrames() - 1 })
        EXPECT_EQ (used.frame (k, 0), 0.0f) << "frame " << k;

    block.triggered = true;
    auto a = stereoSignal ((int) rate * 2, rate, 123), b = a;
    // Same seed for both, so any difference in the outputs can only come from state that `reset`
    // left behind.
    platform::crtSrand (5);
    used.processBlock (a.getWritePointer (0), a.getWritePointer (1), a.getNumSamples(), block);
    platform::crtSrand (5);
    fresh.processBlock (b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples(), block);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()));
}

TEST (TimeProStutterRamp, LoopLengthIsOneBeatOfTheDivisionAndNeverBelow64)
{
    struct Case { float bpm, division; int expected; };
    // Loop length is one beat over DIVISION: 22050/32 is 689 and 22050/4 is 5512. At 1000 BPM one
    // beat is 2646 samples, and 2646/32 truncates to 82. At 2000 BPM the 41 that would result is
    // raised to the 64 floor.
    for (const auto& c : { Case { 120.0f, 32.0f, 689 }, Case { 120.0f, 4.0f, 5512 }, Case { 120.0f, 1.0f, 22050 },
                           Case { 1000.0f, 32.0f, 82 }, Case { 2000.0f, 32.0f, 64 } })
        EXPECT_EQ (StutterRampMode::loopLength (c.bpm, c.division, rate), c.expected) << c.bpm << " / " << c.division;

    // DECAY 0: the end of the ramp from the first sample; a tempo that is no number is 120 BPM.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // DECAY 0 means the loop starts at the end of the ramp, so the first sample already reports
    // the final loop length of 689 for 120 BPM at DIVISION 32. Zero, negative and NaN tempos must
    // give the same length.
    for (float bpm : { 120.0f, 0.0f, -5.0f, nan })
    {
        Rig rig (rate, 10);
        loopSetup (rig, 4.0f, 32.0f);
        rig.set (P::repeatDecay, 0.0f);
        rig.processor.parameters.bpm = bpm;
        rig.processor.parameters.toggleTrigger();
        auto in = stereoSignal (1, rate);
        rig.run (in);
        EXPECT_EQ (rig.processor.getStutterRamp().getLastLoopLength(), 689) << "bpm " << bpm;
        auto more = stereoSignal (20000, rate);
        rig.run (more);
        for (int i = 0; i < more.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (more.getSample (0, i)) && std::isfinite (more.getSample (1, i)));
    }
}

TEST (TimeProStutterRamp, HistoryHoldsEachFrameOnceWhileTheReadAdvancesTwoFramesASample)
{
    Rig rig (rate, 10);
    loopSetup (rig, 4.0f, 16.0f);
    rig.set (P::repeatDecay, 50.0f);
    rig.processor.parameters.toggleTrigger();

    auto in = stereoSignal ((int) rate * 2, rate);
    auto out = in;
    rig.run (out, 512);
    const int frames = rig.processor.getHistoryFrames();
    // The write index moves one frame per input sample and wraps at the history size, so after the
    // run it equals the input length modulo the frame count.
    EXPECT_EQ (rig.processor.getHistoryWriteIndex(), in.getNumSamples() % frames);
    // Channel 1 of history must match the dry input at sampled frames, which shows the effect does
    // not write its own output back.
    for (int i = 0; i < in.getNumSamples(); i += 997)
        ASSERT_EQ (rig.processor.getHistorySample (i, 1), in.getSample (1, i)) << "frame " << i;

    // Sample by sample inside a loop: two frames further each time.
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    rig.processor.process (one, 0, 1);
    // One sample is processed first so that there is a read frame to measure the next step from.
    int previous = rig.processor.getStutterRamp().getLastReadFrame();
    const int loop = rig.processor.getStutterRamp().getLastLoopLength();
    int steps = 0;
    for (int i = 0; i < 200; ++i)
    {
        rig.processor.process (one, 0, 1);
        const int now = rig.processor.getStutterRamp().getLastReadFrame();
        // Adding `frames` before the modulo keeps the difference non-negative across the history's
        // wrap.
        const int delta = (now - previous + frames) % frames;
        // At the loop's restart the read jumps back by the loop length while still taking its
        // 2-frame step, so it moves by `2 - loop` frames, taken modulo `frames`.
        if (delta != (2 + frames - loop) % frames)   // the loop's restart
        {
            EXPECT_EQ (delta, 2) << "sample " << i;
            ++steps;
        }
        previous = now;
    }
    // Most of the 200 samples must be plain 2-frame steps; the restarts are the only steps allowed
    // to differ.
    EXPECT_GT (steps, 150);

    // Repeat afterwards loops the recording as it came in, each frame once.
    rig.processor.parameters.mode = 3;
    // The first toggle releases the running trigger and the second starts a new Repeat, so the
    // loop begins at the current history position.
    rig.processor.parameters.toggleTrigger();
    rig.processor.parameters.toggleTrigger();
    auto later = stereoSignal (2000, rate, 5);
    auto played = later;
    // LENGTH 4 gives a 22050-sample loop, far longer than this run, so all 2000 samples fall in
    // the first pass.
    rig.set (P::repeatLength, 4.0f);
    rig.set (P::repeatFade, 0.0f);
    rig.run (played, 100);
    for (int i = 40; i < 2000; ++i)   // the first pass past its fade-in plays the live input
        ASSERT_NEAR (untanh (played.getSample (0, i)), later.getSample (0, i), 1.0e-5f) << "sample " << i;
}
}  // namespace timepro_loop_modes_test
