/*
 * Unit tests for MashEngine that drive it either through process() with seeded noise blocks or by
 * calling its inner steps (renderSlot, startEvent, applyStyle, serviceRequests) on hand-set slots
 * and fields. preparedMash builds the usual engine: clock seed set before prepare, then enabled at
 * full amount, and most tests start from it. Noise is a small linear congruential generator, so
 * every run feeds the same stereo input. The tests read the engine's counters (clockFires,
 * eventsStarted), its four slots and its history buffers directly to check timing, slot choice,
 * buffer sizes, determinism by seed and the handover of settings from the message side to the
 * audio side at the next block.
 */
#include <gtest/gtest.h>

#include "engines/MashEngine.h"
#include "support/EffectTestKit.h"
#include "support/RealtimeTrap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mash_engine_test
{

namespace
{
    // Sets the seed before prepare and turns the engine on at full amount after it, so a given
    // seed always yields the same event sequence.
    std::unique_ptr<MashEngine> preparedMash (double sampleRate = 48000.0, int blockSize = 512, std::uint64_t seed = 1)
    {
        auto engine = std::make_unique<MashEngine>();
        engine->setClockSeed (seed);
        engine->prepare (sampleRate, blockSize);
        engine->enabled = true;
        engine->amount = 1.0f;
        return engine;
    }

    struct Noise
    {
        // Carries across fill calls, so successive blocks continue one sequence rather than
        // repeating it.
        std::uint32_t state;
        void fill (std::vector<float>& l, std::vector<float>& r, float level)
        {
            for (size_t i = 0; i < l.size(); ++i)
            {
                state = state * 1664525u + 1013904223u;
                // The top 24 bits of state, 0 to 16777215, divided by 8388608 give 0 up to just
                // under 2; minus 1 maps that to [-1, 1), then it is scaled by level. A value of
                // 8388608 gives 0.
                l[i] = level * ((float) (state >> 8) / 8388608.0f - 1.0f);
                // Each channel takes its own generator step, so left and right differ.
                state = state * 1664525u + 1013904223u;
                r[i] = level * ((float) (state >> 8) / 8388608.0f - 1.0f);
            }
        }
    };
}

TEST (MashEngine, EventClockAtFullAmount)
{
    auto engine = preparedMash();
    // About 0.01067 s; fire times are known only to this resolution, since the counter is read
    // after each block.
    const float blockSeconds = 512.0f / 48000.0f;
    std::vector<float> l (512), r (512);
    Noise noise { 3 };

    std::uint64_t fires = 0;
    double lastFire = -1.0, expectedStarts = 0.0, time = 0.0;
    for (int block = 0; block < 5000; ++block)
    {
        noise.fill (l, r, 0.3f);
        engine->process (l.data(), r.data(), 512);
        time += blockSeconds;
        if (engine->clockFires != fires)
        {
            fires = engine->clockFires;
            if (lastFire >= 0.0)
            {
                // The threshold is 0.2 s moved by up to 0.1 s with the attractor, met on a block edge.
                ASSERT_GE (time - lastFire, 0.1 - 1.0e-6) << block;
                // The upper bound allows one extra block, because a fire is seen only at the end
                // of the block it happened in.
                ASSERT_LE (time - lastFire, 0.3 + blockSeconds + 1.0e-6) << block;
            }
            lastFire = time;
            // Adds the chance that this fire starts an event, read from ly right after the fire:
            // 0.9 × (0.3·ly + 0.7), so ly = 0.5 gives 0.765.
            expectedStarts += 0.9 * (0.3 * engine->ly + 0.7);
        }
    }

    // 5000 blocks is about 53 s; with at most about 0.31 s between fires, that allows far more
    // than 100.
    ASSERT_GT (fires, 100u);
    // Each start is treated as a yes/no trial with variance at most 0.25; for example, 400
    // expected starts give sigma 10 and a tolerance of 41.
    const double sigma = std::sqrt (expectedStarts * 0.25);
    EXPECT_NEAR ((double) engine->eventsStarted, expectedStarts, 4.0 * sigma + 1.0);
}

TEST (MashEngine, TapeStopSlowsToAThousandthInAThirdOfASecondThenRestarts)
{
    auto engine = preparedMash();
    MashEngine::Slot slot;
    slot.active = true;
    slot.type = MashEngine::tape;
    slot.rate = 1.0;
    // Full speed heading for 0, the tape-stop ramp.
    slot.rateTarget = 0.0;
    // The slice is a second long, yet the first pass must end after a third of one.
    slot.length = 48000;
    slot.repeats = 3;
    slot.readStart = 0;

    int samples = 0;
    float l = 0.0f, r = 0.0f;
    // Stops at the first pass's end, when repeatCount leaves 0; the 100000-sample cap ends the
    // loop if the pass never finishes.
    while (slot.repeatCount == 0 && samples < 100000)
    {
        engine->renderSlot (slot, l, r);
        ++samples;
    }
    // A third of a second at 48 kHz is 16000 samples; the 0.001 s tolerance is 48 samples.
    EXPECT_NEAR (samples / 48000.0, 1.0 / 3.0, 0.001);
    EXPECT_TRUE (slot.active);
    EXPECT_EQ (slot.rate, 1.0);         // the next pass stops again from full speed
    EXPECT_EQ (slot.position, 0.0);
}

TEST (MashEngine, NewEventTakesAFreeSlotOrReplacesTheOldest)
{
    struct Case { std::array<bool, 4> active; std::array<float, 4> ages; int expected; };
    // First case: all slots busy, with slots 1 and 3 tied as oldest at 0.9, and the lower index,
    // 1, is taken. Second: slot 2 is free and is taken although slot 1 is older. Third: all busy
    // with equal ages, so slot 0 is taken.
    const Case cases[] = { { { true, true, true, true }, { 0.3f, 0.9f, 0.1f, 0.9f }, 1 },
                           { { true, true, false, true }, { 0.3f, 0.9f, 0.1f, 0.5f }, 2 },
                           { { true, true, true, true }, { 0.0f, 0.0f, 0.0f, 0.0f }, 0 } };
    for (const auto& c : cases)
    {
        auto engine = preparedMash();
        for (size_t s = 0; s < 4; ++s)
        {
            engine->slots[s].active = c.active[s];
            engine->slots[s].age = c.ages[s];
            // A marker: any slot still at position 17 after startEvent was not reused.
            engine->slots[s].position = 17.0;
        }
        engine->startEvent (1.0f);
        for (int s = 0; s < 4; ++s)
        {
            const auto& slot = engine->slots[(size_t) s];
            if (s == c.expected)
            {
                EXPECT_TRUE (slot.active);
                EXPECT_EQ (slot.age, 0.0f);
                EXPECT_EQ (slot.position, 0.0);
                EXPECT_GE (slot.length, 64);
            }
            else
            {
                EXPECT_EQ (slot.position, 17.0) << "slot " << s << " must be left alone";
            }
        }
    }
}

TEST (MashEngine, SilenceInSilenceOut)
{
    auto engine = preparedMash();
    std::vector<float> l (512), r (512);
    for (int block = 0; block < 3000; ++block)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        engine->process (l.data(), r.data(), 512);
        for (size_t i = 0; i < 512; ++i)
            ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << block << ":" << i;
    }
    // Events did start, so the all-zero output comes from playing silent history, not from an idle
    // engine.
    EXPECT_GT (engine->eventsStarted, 0u);   // slices of the silent recording did play
}

TEST (MashEngine, HistoryHoldsSixteenSecondsAtEveryRate)
{
    // Low rates are kept as they are (a 500 Hz device records 8000 frames); the history never
    // drops below 1024 frames, and only a rate no clock can run at falls back to 44.1 kHz.
    struct Case { double rate, keptRate; size_t frames; };
    // Frames are 16 s times the kept rate: 48000 × 16 = 768000, 999 × 16 = 15984, 500 × 16 = 8000.
    // For 64 and 1 Hz, 16 s is 1024 frames or less, and 1024 is expected. Zero, negative and NaN
    // rates become 44100, giving 705600.
    const Case cases[] = {
        { 48000.0, 48000.0, 768000 }, { 8000.0, 8000.0, 128000 }, { 999.0, 999.0, 15984 },
        { 500.0, 500.0, 8000 },       { 64.0, 64.0, 1024 },       { 1.0, 1.0, 1024 },
        { 0.0, 44100.0, 705600 },     { -8000.0, 44100.0, 705600 }, { std::nan (""), 44100.0, 705600 },
    };
    for (const auto& c : cases)
    {
        auto engine = preparedMash (c.rate);
        EXPECT_EQ (engine->getSampleRate(), c.keptRate) << c.rate;
        EXPECT_EQ (engine->historyLeft.size(), c.frames) << c.rate;
        EXPECT_EQ (engine->historyRight.size(), c.frames) << c.rate;

        // The engine plays at that rate with every sample finite.
        std::vector<float> l (256), r (256);
        Noise noise { 9 };
        // 200 blocks of 256 frames are 51200 frames, which at the lowest rates wraps the
        // 1024-frame history many times.
        for (int block = 0; block < 200; ++block)
        {
            noise.fill (l, r, 0.5f);
            engine->process (l.data(), r.data(), 256);
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << c.rate;
        }
    }
}

TEST (MashEngine, SliceLengthsAtExtremeTempos)
{
    // For every division 0 to 16, 5 BPM must give the same slice length as 20 BPM.
    for (int division = 0; division <= 16; ++division)
        EXPECT_EQ (MashEngine::sliceSeconds (division, 5.0f), MashEngine::sliceSeconds (division, 20.0f));
    // At 120 BPM a beat is 0.5 s; division 0 is 2 s, four beats.
    EXPECT_DOUBLE_EQ (MashEngine::sliceSeconds (0, 120.0f), 2.0);
    // Division 13 is three thirty-seconds of a 0.5 s beat: 0.046875 s, 2250 frames at 48 kHz.
    EXPECT_DOUBLE_EQ (MashEngine::sliceSeconds (13, 120.0f), 0.5 * 3.0 / 32.0);

    struct Case { double sampleRate; float bpm; };
    // Very fast tempos at a normal and a low rate, and a very slow tempo, reach both ends of the
    // length range.
    for (const auto& c : { Case { 48000.0, 400.0f }, Case { 8000.0, 400.0f }, Case { 44100.0, 10.0f } })
    {
        auto engine = preparedMash (c.sampleRate);
        engine->tempoBpm = c.bpm;
        const int h = (int) engine->historyLeft.size();
        bool sawDivision16 = false;
        for (int start = 0; start < 400; ++start)
        {
            engine->startEvent (1.0f);
            for (const auto& slot : engine->slots)
                if (slot.active)
                {
                    ASSERT_GE (slot.length, 64);
                    // Lengths stay between 64 frames and half the history, which is 64000 frames
                    // at 8 kHz.
                    ASSERT_LE (slot.length, h / 2);
                    ASSERT_TRUE (slot.readStart >= 0 && slot.readStart < h);
                    if (slot.division == 16 && c.bpm > 100.0f)
                    {
                        sawDivision16 = true;
                        // Above 100 BPM, division 16 must come out at exactly the 64-frame floor.
                        ASSERT_EQ (slot.length, 64);
                    }
                }
        }
        // At 10 BPM, division 16 is not required to appear.
        if (c.bpm > 100.0f)
        {
            EXPECT_TRUE (sawDivision16);
        }
    }
}

TEST (MashEngine, TheClockSeedDecidesTheEvents)
{
    auto render = [] (std::uint64_t seed)
    {
        auto engine = preparedMash (48000.0, 512, seed);
        std::vector<float> l (512), r (512), out;
        Noise noise { 9 };
        for (int block = 0; block < 400; ++block)
        {
            noise.fill (l, r, 0.4f);
            engine->process (l.data(), r.data(), 512);
            out.insert (out.end(), l.begin(), l.end());
        }
        return out;
    };

    // Two renders with seed 42 must match sample for sample, while seed 43 must change the left
    // output somewhere in 400 blocks.
    const auto a = render (42), b = render (42), c = render (43);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
}

TEST (MashEngine, SwitchingOffLeavesNoActiveSlotAtTheNextBlock)
{
    auto engine = preparedMash();
    std::vector<float> l (512), r (512);
    Noise noise { 4 };
    const auto anyActive = [&] { for (const auto& s : engine->slots) if (s.active) return true; return false; };

    // Feeds noise until the clock has put some slot to work, for up to 2000 blocks.
    for (int block = 0; block < 2000 && ! anyActive(); ++block)
    {
        noise.fill (l, r, 0.3f);
        engine->process (l.data(), r.data(), 512);
    }
    ASSERT_TRUE (anyActive());

    engine->toggleEnabled();   // off
    // toggleEnabled leaves the slots as they are; clearing them falls to the next process call.
    EXPECT_TRUE (anyActive()) << "the message thread leaves the slots to the audio thread";
    noise.fill (l, r, 0.3f);
    const auto before = l;
    engine->process (l.data(), r.data(), 512);
    EXPECT_FALSE (anyActive());
    EXPECT_EQ (l, before) << "an engine that is off passes the block";

    // After re-enabling and one block, any active slot must be young, with age below 0.02, so
    // nothing from before the switch-off carries over.
    engine->toggleEnabled();   // on again: nothing old resumes
    engine->process (l.data(), r.data(), 512);
    for (const auto& slot : engine->slots)
        EXPECT_TRUE (! slot.active || slot.age < 0.02f);
}

TEST (MashEngine, StyleWeightsAreNormalised)
{
    MashEngine engine;
    // Includes 9 alongside 0 to 5; each must leave base weights summing to 1 within 1e-6.
    for (const int style : { 0, 1, 2, 3, 4, 5, 9 })
    {
        engine.style = style;
        engine.applyStyle();
        float sum = 0.0f;
        for (auto w : engine.baseWeights)
            sum += w;
        EXPECT_NEAR (sum, 1.0f, 1.0e-6f) << style;
    }
    engine.style = 2;
    engine.applyStyle();
    // Matches a raw weight of 0.3 divided by a raw total of 1.25.
    EXPECT_NEAR (engine.baseWeights[6], 0.3f / 1.25f, 1.0e-6f);
}

TEST (MashEngine, PassesTheEffectKit)
{
    MashEngine engine;
    // The seed is set before the kit prepares the engine through fx.prepare.
    engine.setClockSeed (5ull);

    effect_kit::EffectAdapter fx;
    fx.name = "Mash";
    // Each prepare by the kit also re-enables the engine at full amount, as preparedMash does.
    fx.prepare = [&] (double sr, int block) { engine.prepare (sr, block); engine.enabled = true; engine.amount = 1.0f; };
    fx.process = [&] (juce::AudioBuffer<float>& b) { engine.process (b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples()); };
    fx.parameters.push_back ({ "AMOUNT", 0.0, 1.0, [&] (double v) { engine.amount = (float) v; },
                               [&] { return (double) engine.amount.load(); }, {} });
    fx.parameters.push_back ({ "TEMPO", 20.0, 400.0, [&] (double v) { engine.tempoBpm = (float) v; },
                               [&] { return (double) engine.tempoBpm.load(); }, {} });
    fx.neutral = [&] { engine.amount = 1.0f; };
    // With no slice playing a huge input passes as it came, times the gain gesture (at most
    // +4 dB) and the level match (at most 4).
    fx.outputBound = 1.0e6f * 1.585f * 4.0f;

    auto robust = effect_kit::checkRobustness (fx);
    EXPECT_TRUE (robust.ok()) << robust.summary();
    auto silence = effect_kit::checkSilence (fx);
    EXPECT_TRUE (silence.ok()) << silence.summary();
    auto realtime = effect_kit::checkRealtime (fx);
    EXPECT_TRUE (realtime.ok()) << realtime.summary();
}

TEST (MashEngine, FixedDivisionAndDensityShapeTheEvents)
{
    // (fixed division or -1, density): with a fixed division every event takes it; the density
    // scales the chance that a firing clock starts an event, 0 starting none.
    struct Case { int division; float density; double minShare, maxShare; };
    // With density 1, at least 60% of fires start events; density 0.25 keeps the share between 10%
    // and 30%; density 0 gives exactly none.
    const Case cases[] = { { -1, 1.0f, 0.6, 1.0 }, { 0, 1.0f, 0.6, 1.0 }, { 7, 1.0f, 0.6, 1.0 }, { 13, 1.0f, 0.6, 1.0 },
                           { -1, 0.25f, 0.1, 0.3 }, { -1, 0.0f, 0.0, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.division << " " << c.density);
        auto engine = preparedMash (48000.0, 512, 7);
        engine->useFixedDivision = c.division >= 0;
        // A division of -1 turns the fixed division off, and the clamp then leaves fixedDivision
        // at 0.
        engine->fixedDivision = std::max (c.division, 0);
        engine->eventDensity = c.density;

        std::vector<float> l (512), r (512);
        Noise noise { 5 };
        std::set<int> divisions;
        for (int block = 0; block < 5000; ++block)
        {
            noise.fill (l, r, 0.3f);
            engine->process (l.data(), r.data(), 512);
            for (const auto& slot : engine->slots)
                if (slot.active)
                    divisions.insert (slot.division);
        }

        ASSERT_GT (engine->clockFires, 200u);
        const double share = (double) engine->eventsStarted / (double) engine->clockFires;
        EXPECT_GE (share, c.minShare);
        EXPECT_LE (share, c.maxShare);
        if (c.division >= 0)
        {
            EXPECT_EQ (divisions, std::set<int> { c.division });
        }
        else if (c.density > 0.0f)
        {
            // Free choice must reach more than three distinct divisions over 5000 blocks.
            EXPECT_GT (divisions.size(), 3u);
        }
    }
}

TEST (MashEngine, ModuleSwitchesStopTheirModules)
{
    // A pointer to one of the engine's atomic switches, so one loop can turn off each module in
    // turn.
    struct Case { const char* name; std::atomic<bool> MashEngine::* flag; };
    const Case cases[] = { { "periodicity", &MashEngine::periodicityOn }, { "governor", &MashEngine::governorOn },
                           { "gestures", &MashEngine::gestureGeneratorOn } };

    for (const auto& c : cases)
    {
        auto engine = preparedMash();
        ((*engine).*c.flag) = false;
        std::vector<float> l (512), r (512);
        Noise noise { 6 };
        // Saved before any block, so a change shows that the gesture generator drew numbers.
        const auto gestureState = engine->gestureGenerator.rngState;
        for (int block = 0; block < 50; ++block)
        {
            noise.fill (l, r, 0.3f);
            engine->process (l.data(), r.data(), 512);
        }

        const std::string name = c.name;
        // Each check requires a module's state to be untouched exactly when it is the switched-off
        // one, and changed for the two left on.
        EXPECT_EQ (engine->periodicityAnalyzer.frameCount == 0, name == "periodicity") << name;
        EXPECT_EQ (engine->intensityGovernor.totalTime == 0.0f, name == "governor") << name;
        EXPECT_EQ (engine->gestureGenerator.rngState == gestureState, name == "gestures") << name;
    }
}

TEST (MashEngine, MenuChangesReachTheAudioSideAtTheNextBlock)
{
    // Style 1 gives the pitch, chaos and glitch types no weight. Without any block run the
    // dynamic weights are 0, so the kinds drawn show which base weights the audio side holds.
    auto engine = preparedMash();
    engine->style = 1;
    engine->applyStyle();
    // applyStyle has already written the message-side weights: base weight 0 is now 0.35.
    EXPECT_NEAR (engine->baseWeights[0], 0.35f, 1.0e-6f);

    const auto drawTypes = [&]
    {
        // Frees every slot so that each draw starts from the same empty state.
        for (auto& slot : engine->slots)
            slot.active = false;

        std::set<int> types;
        for (int i = 0; i < 400; ++i)
        {
            engine->startEvent (0.5f);
            for (const auto& slot : engine->slots)
                if (slot.active)
                    types.insert (slot.type);
        }
        return types;
    };

    // Before serviceRequests the audio side still holds the even weights, so the excluded kinds
    // still turn up in 400 draws.
    const auto before = drawTypes();
    EXPECT_TRUE (before.count (MashEngine::pitch) + before.count (MashEngine::chaos) + before.count (MashEngine::glitch) > 0)
        << "the old, even weights until the next block";

    // Hands the pending style over as the next block would; after that, the three kinds have no
    // weight and never appear.
    engine->serviceRequests();
    const auto after = drawTypes();
    EXPECT_EQ (after.count (MashEngine::pitch) + after.count (MashEngine::chaos) + after.count (MashEngine::glitch), 0u);

    // A reset asked for is taken at the next block, whether or not the engine runs.
    engine->enabled = false;
    engine->writePos = 1000;
    engine->eventClock = 0.3f;
    // The reset is only recorded here, and writePos keeps 1000 until a block runs.
    engine->requestReset();
    EXPECT_EQ (engine->writePos, 1000);
    std::vector<float> l (64, 0.1f), r (64, 0.1f);
    // Even with enabled false, this block takes the reset, zeroing writePos and eventClock.
    engine->process (l.data(), r.data(), 64);
    EXPECT_EQ (engine->writePos, 0);
    EXPECT_EQ (engine->eventClock, 0.0f);
}
}  // namespace mash_engine_test
