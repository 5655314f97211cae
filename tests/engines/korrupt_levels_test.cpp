/*
 * Tests KorruptEngine's level computation and its delay-line effects by driving the engine's
 * fields and methods directly and checking the results against expressions written out in each
 * test. A helper builds a seeded, prepared, active engine at a knob level. The level tests set
 * drives, biases or chaos state, call computeLevels, and compare each level with its literal
 * formula, some with exact equality. The delay-line tests call single effects to check
 * pass-through on empty lines, silence after a reset, delay bounds and tap routing. A long process
 * run checks the output bound and, where the trap is available, that no block after the first
 * allocates.
 */
#include <gtest/gtest.h>

#include "engines/KorruptEngine.h"
#include "support/RealtimeTrap.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace korrupt_levels_test
{

namespace
{
    // The clock is seeded with a fixed value before prepare, so every test built on this helper
    // starts from the same state. The texture test below repeats these steps by hand so it can
    // change safeMode and governorOn afterwards.
    std::unique_ptr<KorruptEngine> preparedEngine (double sampleRate = 48000.0, int level = 10)
    {
        auto engine = std::make_unique<KorruptEngine>();
        engine->setClockSeed (31337ull);
        engine->prepare (sampleRate, 512);
        engine->active = true;
        engine->setLevelFromKnob (level);
        engine->serviceRequests();
        return engine;
    }
}

//==============================================================================
TEST (KorruptLevels, WithNoShapedAmountEachLevelIsItsFloor)
{
    // bias10 goes into biases[10]. dk is the factor expected on crusher and warble, and d the
    // factor on comb and voicePanner. The two cases pin the bias at its ends, 0 and 1.
    struct Case { float bias10, dk, d; };
    for (const auto& c : { Case { 0.0f, 0.75f, 0.7f }, Case { 1.0f, 0.525f, 1.0f } })
    {
        auto engine = preparedEngine (48000.0, 1);   // amount 0.1: o = 0.16, t = 0.215
        engine->biases[10] = c.bias10;
        // With the three drives zeroed and computeLevels given 0, the expected values below are
        // built from the amount alone.
        engine->delayDrive = engine->stereoDrive = engine->distortionDrive = 0.0f;
        engine->computeLevels (0.0f);

        const float o = 0.1f * 0.1f + 0.15f, t = 0.1f * 0.15f + 0.2f;
        const auto& v = engine->levels;
        // 0.32 is 2 * o with o = 0.16, so this bound and the next equality describe the same
        // floor.
        EXPECT_GE (v.varispeedEcho, 0.32f - 1.0e-6f);
        EXPECT_FLOAT_EQ (v.varispeedEcho, 2.0f * o);
        EXPECT_FLOAT_EQ (v.crusher, o * c.dk) << c.bias10;
        EXPECT_FLOAT_EQ (v.warble, 1.5f * o * c.dk);
        EXPECT_FLOAT_EQ (v.polarity, 0.5f * o);
        // With t = 0.215, the comb's slot is given 1.5 * t = 0.3225 before the d and 1.125
        // factors.
        EXPECT_FLOAT_EQ (v.comb, engine->slot (1, 1.5f * t) * c.d * 1.125f) << c.bias10;
        EXPECT_FLOAT_EQ (v.flanger, engine->slot (3, 2.0f * t));
        EXPECT_FLOAT_EQ (v.voicePanner, engine->slot (7, 0.3f * t) * c.d * 1.125f);
    }
}

// After 200 full-gain blocks, only effects 0, 1, 10 and 11 may appear in the history, so novelty
// for 2 to 9 stays 1.3. The second half fills the history with -1 and writes effect 0 at slots 0,
// 3, 6 and so on. Novelty(0) must read 1.3 at 0 to 3 entries and 0.8 once four entries hold 0.
TEST (KorruptLevels, HistoryTakesOnlyFourEffectsAndNoveltyFallsAfterFourPushes)
{
    auto engine = preparedEngine();
    engine->safeMode = false;
    for (int block = 0; block < 200; ++block)
    {
        // Set again before every call, so each block sees gain 1 whatever the previous call left
        // in the field.
        engine->behaviourGain = 1.0f;
        engine->computeLevels (1.0f);
        for (auto entry : engine->effectHistory)
            ASSERT_TRUE (entry == -1 || entry == 0 || entry == 1 || entry == 10 || entry == 11) << entry;
        for (int k = 2; k <= 9; ++k)
            ASSERT_EQ (engine->novelty (k), 1.3f);
    }

    engine->effectHistory.fill (-1);
    for (int pushes = 0; pushes < 6; ++pushes)
    {
        EXPECT_EQ (engine->novelty (0), pushes < 4 ? 1.3f : 0.8f) << pushes;
        engine->effectHistory[(size_t) (pushes * 3)] = 0;
    }
}

TEST (KorruptLevels, GrooveLevelsAreTheBlockConstantsOfThePerSampleForm)
{
    auto engine = preparedEngine();
    for (int round = 0; round < 20; ++round)
    {
        const float e = 0.05f * (float) round;
        // driftA runs from -1 to 0.9 and lorenzX from -10 to 9, and e from 0 to 0.95, so the
        // exponents and weights change every round.
        engine->driftA = 0.1f * (float) round - 1.0f;
        engine->lorenzX = (float) round - 10.0f;
        engine->computeLevels (e);

        // The per-sample expressions, evaluated here from the same state.
        const float a = engine->amount.load();
        const float P = std::pow (e, engine->shapeExponent + 0.5f), bg = engine->behaviourGain;
        const auto z = engine->zoneColumns();
        // K is the floor term each groove level carries in its own multiple. For example, at
        // amount 1 it is 0.23.
        const float K = a * 0.15f + 0.08f;
        const float lx = engine->lorenzX / 30.0f * 0.3f, lz = engine->lorenzZ / 50.0f * 0.2f;
        const float ly = engine->lorenzY / 30.0f * 0.2f, lg = engine->logisticX;
        const auto& ch = engine->getCharacter();
        // Every entry is scaled by 0.85. Only entries 0, 1, 2, 4 and 5 then pass through slot.
        const auto g = [] (float x) { return x * 0.85f; };
        const float literal[10] = {
            engine->slot (0, g (std::pow (P, 0.2f * ch[0] + 0.7f) * bg * 0.6f + K)),
            engine->slot (1, g (1.2f * K + std::pow (P, 0.1f * lx + 0.6f) * bg * z.energy * 0.9f)),
            engine->slot (2, g (std::pow (P, 0.15f * engine->driftA + 0.8f) * bg * z.energy * 0.7f + 0.4f * K)),
            g (std::pow (P, 0.15f * lg + 1.0f) * bg * 0.5f + 0.25f * K),
            engine->slot (3, g (std::pow (P, 0.15f * ch[1] + 0.6f) * bg * z.sustain * 0.9f + K)),
            engine->slot (4, g (0.3f * K + std::pow (P, 0.1f * ly + 0.9f) * bg * 0.5f)),
            g (std::pow (P, 0.1f * engine->driftB + 0.5f) * bg * 0.7f + 0.7f * K),
            g (std::pow (P, 0.1f * ch[2] + 0.4f) * bg * z.sustain + 0.8f * K),
            g (0.5f * K + std::pow (P, 0.1f * lz + 0.7f) * bg * z.pulse * 0.6f),
            g (std::pow (P, 0.15f * engine->driftC + 1.1f) * bg * z.energy * 0.35f + 0.15f * K),
        };
        // ASSERT_EQ, not a tolerance: the engine must evaluate these expressions with the same
        // operations in the same order.
        for (size_t k = 0; k < 10; ++k)
            ASSERT_EQ (engine->levels.groove[k], literal[k]) << round << " " << k;
    }
}

//==============================================================================
TEST (KorruptDelayLines, EmptyLinesPassThePair)
{
    // A default-constructed engine has empty lines. Each of the ten effects must leave the pair
    // bit-identical over 100 calls.
    KorruptEngine engine;   // not prepared: every line is empty
    using Effect = void (KorruptEngine::*) (float&, float&, float) noexcept;
    const Effect effects[] = { &KorruptEngine::varispeedEcho, &KorruptEngine::pitchWarble, &KorruptEngine::haasSmear,
                               &KorruptEngine::driftEcho, &KorruptEngine::tripleTap, &KorruptEngine::doppler,
                               &KorruptEngine::multiTapComb, &KorruptEngine::flanger, &KorruptEngine::chorus,
                               &KorruptEngine::grainCloud };
    for (const auto effect : effects)
        for (int i = 0; i < 100; ++i)
        {
            float l = 0.3f, r = -0.6f;
            (engine.*effect) (l, r, 0.9f);
            ASSERT_EQ (l, 0.3f);
            ASSERT_EQ (r, -0.6f);
        }
}

// A reset that starts a new stream leaves nothing of the old one: after a loud run, silence in
// gives silence out from every effect that keeps a line or a recursive memory.
TEST (KorruptDelayLines, ResetsLeaveNoTailOfTheOldSignal)
{
    using Effect = void (KorruptEngine::*) (float&, float&, float) noexcept;
    struct Named { const char* name; Effect run; };
    const Named effects[] = {
        { "varispeed echo", &KorruptEngine::varispeedEcho }, { "pitch warble", &KorruptEngine::pitchWarble },
        { "haas smear", &KorruptEngine::haasSmear }, { "drift echo", &KorruptEngine::driftEcho },
        { "triple tap", &KorruptEngine::tripleTap }, { "doppler", &KorruptEngine::doppler },
        { "comb", &KorruptEngine::multiTapComb }, { "flanger", &KorruptEngine::flanger },
        { "chorus", &KorruptEngine::chorus }, { "grain cloud", &KorruptEngine::grainCloud },
        { "sweep filter", &KorruptEngine::sweepFilter }, { "polarity flip", &KorruptEngine::polarityFlip },
        { "feedback drive", &KorruptEngine::feedbackDrive }, { "biased shaper", &KorruptEngine::biasedShaper },
        { "exciter", &KorruptEngine::exciter }, { "band sweep", &KorruptEngine::bandSweep },
        { "phaser", &KorruptEngine::phaser }, { "resonator bank", &KorruptEngine::resonatorBank },
    };

    struct Reset { const char* name; void (*run) (KorruptEngine&); };
    const Reset resets[] = {
        { "prepare", [] (KorruptEngine& e) { e.prepare (48000.0, 512); } },
        { "full reset", [] (KorruptEngine& e) { e.fullReset(); } },
    };

    // Each reset is paired with each effect on a fresh engine, so no effect inherits another's
    // state.
    for (const auto& reset : resets)
        for (const auto& effect : effects)
        {
            SCOPED_TRACE (std::string (reset.name) + ", " + effect.name);
            auto engine = preparedEngine();
            // Two sines at different rates fill the lines and memories with unlike left and right
            // signal before the reset.
            for (int i = 0; i < 30000; ++i)
            {
                float l = 0.9f * std::sin (0.02f * (float) i), r = -0.8f * std::sin (0.031f * (float) i);
                ((*engine).*effect.run) (l, r, 1.0f);
            }

            reset.run (*engine);
            // Exact zeros are required, so even a denormal-sized tail of the old signal fails the
            // test.
            for (int i = 0; i < 30000; ++i)
            {
                float l = 0.0f, r = 0.0f;
                ((*engine).*effect.run) (l, r, 1.0f);
                ASSERT_EQ (l, 0.0f) << i;
                ASSERT_EQ (r, 0.0f) << i;
            }
        }
}

TEST (KorruptDelayLines, FlangerShortestDelay)
{
    struct Case { double sampleRate; size_t line; int shortest; };
    for (const auto& c : { Case { 44100.0, 441, 22 }, Case { 3000.0, 30, 1 } })
    {
        auto engine = preparedEngine (c.sampleRate);
        // The line holds sampleRate / 100 frames: 441 at 44100 Hz and 30 at 3000 Hz.
        ASSERT_EQ (engine->getLines().flanger.left.size(), c.line);
        engine->delayState.flanger.phase = 0.75f;   // sin = -1: the shortest delay

        std::vector<float> out;
        for (int i = 0; i < 40; ++i)
        {
            float l = i == 0 ? 1.0f : 0.0f, r = l;
            engine->flanger (l, r, 1.0f);
            out.push_back (l);
        }
        // The search starts at sample 1, so sample 0, which carries the impulse itself, is not
        // counted as the echo. At 3000 Hz the echo is expected at sample 1, so the shortest delay
        // is one sample, not zero.
        int firstEcho = -1;
        for (int i = 1; i < 40 && firstEcho < 0; ++i)
            if (out[(size_t) i] != 0.0f)
                firstEcho = i;
        EXPECT_EQ (firstEcho, c.shortest) << c.sampleRate;
    }
}

TEST (KorruptDelayLines, VarispeedEchoReadsBetweenTenFramesAndFourFifthsOfItsLine)
{
    for (const bool hard : { false, true })
    {
        auto engine = preparedEngine (8000.0);
        engine->hardMode = hard;
        // a is half the tape line's size. The read distance below is wrapped by a, not by the full
        // size.
        const int a = (int) engine->getLines().tape.left.size() / 2;
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < 200000; ++i)
        {
            l = r = std::sin (0.01f * (float) i);
            engine->varispeedEcho (l, r, 1.0f);
            const int w = engine->getLines().tape.writeIndex;
            // d is the distance from the read position back to the write index. It must stay
            // between 10 frames and 0.8 * a, with 1.5 frames of slack, in both modes over 200000
            // samples (25 s at 8000 Hz).
            double d = w - engine->delayState.varispeed.position;
            if (d < 0.0)
                d += a;
            ASSERT_GE (d, 10.0 - 1.5) << i;
            ASSERT_LE (d, 0.8 * a + 1.5) << i;
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
        }
    }
}

TEST (KorruptDelayLines, GrainPanAndTheCrossedMiddleTap)
{
    auto engine = preparedEngine();
    // The lines are filled through the const accessor so that any read returns 1, and a grain's
    // output then shows only its pan.
    auto& lines = const_cast<KorruptEngine::Lines&> (engine->getLines());
    std::fill (lines.grain.left.begin(), lines.grain.left.end(), 1.0f);
    std::fill (lines.grain.right.begin(), lines.grain.right.end(), 1.0f);

    for (const float pan : { 0.0f, 1.0f })
    {
        auto& grains = engine->delayState.grains;
        grains = {};
        grains.grains[0] = { 0.0f, 0.1f, 1.0f, pan, 0.7f, true };
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            l = r = 0.0f;
            engine->grainCloud (l, r, 1.0f);
        }
        // A pan of 0 must give left output only, and a pan of 1 right output only.
        EXPECT_EQ (pan == 0.0f ? r : l, 0.0f) << pan;
        EXPECT_GT (pan == 0.0f ? l : r, 0.0f) << pan;
    }

    std::fill (lines.threeTap.left.begin(), lines.threeTap.left.end(), 1.0f);
    std::fill (lines.threeTap.right.begin(), lines.threeTap.right.end(), 0.0f);
    float l = 0.0f, r = 0.0f;
    // Left line all 1 and right line all 0, at amount 0.8. The left output is 0.35 * 0.8 * 0.7 =
    // 0.196. The right output is 0.35 * 0.8 * 0.3 = 0.084 even though its own line is silent, so
    // part of the left line reaches the right output.
    engine->tripleTap (l, r, 0.8f);
    EXPECT_FLOAT_EQ (l, 0.35f * 0.8f * (0.5f + 0.2f));
    EXPECT_FLOAT_EQ (r, 0.35f * 0.8f * 0.3f);
}

//==============================================================================
TEST (KorruptTexture, LongRunsStayWithinTheBoundWithoutAllocating)
{
    for (const std::uint64_t seed : { 1ull, 2ull, 3ull })
    {
        auto engine = std::make_unique<KorruptEngine>();
        engine->setClockSeed (seed);
        engine->prepare (48000.0, 512);
        engine->active = true;
        engine->setLevelFromKnob (10);
        engine->serviceRequests();
        engine->safeMode = false;
        engine->governorOn = false;   // the full amount reaches every level

        std::vector<float> l (512), r (512), dl (512), dr (512);
        std::uint32_t state = (std::uint32_t) seed;
        for (int block = 0; block < 1900; ++block)   // about 20 s
        {
            for (size_t i = 0; i < 512; ++i)
            {
                state = state * 1664525u + 1013904223u;
                // (state >> 8) / 2^23 lies in [0, 2), so the left input is noise in [-0.8, 0.8).
                dl[i] = 0.8f * ((float) (state >> 8) / 8388608.0f - 1.0f);
                dr[i] = 0.5f * std::sin (0.02f * (float) (block * 512 + (int) i));
            }
            // process works in place on l and r, so dl and dr keep the dry input for the bound
            // below.
            l = dl;
            r = dr;
            {
                testing_rt::RealtimeScope scope;
                engine->process (l.data(), r.data(), 512);
                // Block 0 is not checked. Every later block must record nothing in the realtime
                // scope when the trap is available.
                if (block > 0 && testing_rt::trapAvailable())
                {
                    ASSERT_TRUE (scope.counts().clean()) << block;
                }
            }
            for (size_t i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
                // The output may not exceed 0.75 * outputTrim plus a quarter of the dry sample,
                // with 1e-6 of slack.
                ASSERT_LE (std::abs (l[i]), engine->outputTrim * 0.75f + 0.25f * std::abs (dl[i]) + 1.0e-6f);
                ASSERT_LE (std::abs (r[i]), engine->outputTrim * 0.75f + 0.25f * std::abs (dr[i]) + 1.0e-6f);
            }
        }
        // These levels must end above 0.01, so the run actually exercised the flanger and the echo
        // rather than passing the bound with them silent.
        EXPECT_GT (engine->levels.flanger, 0.01f);
        EXPECT_GT (engine->levels.varispeedEcho, 0.01f);
    }
}
}  // namespace korrupt_levels_test
