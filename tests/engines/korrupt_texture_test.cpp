/*
 * Tests the Korrupt engine's slow texture machinery on seeded engines from preparedKorrupt: zone
 * draws and crossfades, the behaviour states, nudges on the target-intensity goals, slot
 * weighting, the damped random walks and their random events. Each test sets engine fields
 * directly, calls one update method and compares the result with hand-traced numbers or with an
 * independent reference built from the formulas. The walk tests replay the engine's 64-bit
 * generator (multiply by 6364136223846793005, add 1) themselves, so they pass only while the
 * engine takes its draws in exactly the order the reference does. Every test builds a fresh engine
 * and shares no state with the others.
 */
#include <gtest/gtest.h>

#include "engines/KorruptEngine.h"
#include "engines/KorruptTestEngine.h"
#include "support/RealtimeTrap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace korrupt_texture_test
{

namespace
{
    // The shared seed that most tests use, so their expected numbers can be reproduced.
    constexpr std::uint64_t textureSeed = 777;

    // A 32-bit linear congruential step. Unsigned overflow wraps modulo 2^32.
    std::uint32_t lcg (std::uint32_t x) { return x * 1103515245u + 12345u; }

    /** A generator state whose second draw gives r(y) mod 100 == c. */
    std::uint32_t seedForZoneChoice (int c)
    {
        // This searches upward from 1. Only c in 0..99 can match, because the draw is taken mod
        // 100.
        for (std::uint32_t s = 1;; ++s)
            if ((int) ((lcg (lcg (s)) >> 16) % 100u) == c)
                return s;
    }
}

//==============================================================================
TEST (KorruptZones, ForcedDrawFollowsTheTableAndNeverChoosesItself)
{
    struct Case { int from, c, to; };
    // Pairs such as {2, 29} and {2, 30} sit on either side of a boundary in one zone's table. An
    // off-by-one in the cumulative thresholds changes the target there.
    const Case cases[] = { { 2, 29, 3 }, { 2, 30, 0 }, { 0, 39, 1 }, { 0, 40, 5 }, { 0, 79, 4 }, { 0, 80, 2 },
                           { 5, 0, 4 }, { 4, 99, 2 }, { 1, 55, 3 }, { 3, 45, 2 } };
    for (const auto& k : cases)
    {
        auto engine = preparedKorrupt (textureSeed);
        engine->zone = k.from;
        // The test starts in mid-crossfade so that the check below shows a forced draw resets the
        // blend.
        engine->zoneBlend = 0.5f;
        // The test assumes the forced draw is the second LCG step from lcgState, with bits 16 and
        // up taken mod 100.
        engine->lcgState = seedForZoneChoice (k.c);
        engine->updateZone (true);
        EXPECT_EQ (engine->targetZone, k.to) << k.from << " c " << k.c;
        EXPECT_FLOAT_EQ (engine->zoneBlend, 0.02f);   // a new draw restarts the crossfade
    }

    auto engine = preparedKorrupt (textureSeed);
    // All 6 zones are tried against all 100 draws. One engine can be reused because each pass sets
    // zone and lcgState again.
    for (int from = 0; from < 6; ++from)
        for (int c = 0; c < 100; ++c)
        {
            engine->zone = from;
            engine->lcgState = seedForZoneChoice (c);
            engine->updateZone (true);
            ASSERT_NE (engine->targetZone, from);
        }
}

TEST (KorruptZones, ACrossfadeTakesFiftyUpdates)
{
    auto engine = preparedKorrupt (textureSeed);
    engine->zone = 2;
    engine->targetZone = 4;
    engine->zoneBlend = 0.0f;
    for (int update = 1; update <= 50; ++update)
    {
        // The 0.02 step seen above takes 50 updates to reach 1. The zone stays 2 through update 49
        // and becomes 4 only on the 50th, and then the blend returns to 0.
        engine->advanceZoneBlend();
        ASSERT_EQ (engine->zone, update < 50 ? 2 : 4) << update;
    }
    EXPECT_EQ (engine->zoneBlend, 0.0f);
}

TEST (KorruptBehaviour, NeverEntersStatesTwoOrFourAndStateZeroIsShortAtFullAmount)
{
    auto engine = preparedKorrupt (textureSeed);
    std::set<int> seen;
    for (int block = 0; block < 100000; ++block)
    {
        // The amount alternates every 20000 blocks: blocks 0 to 19999 run at 1.0, blocks 20000 to
        // 39999 at 0.3, and so on.
        engine->amount = (block / 20000) % 2 == 0 ? 1.0f : 0.3f;
        engine->glitchActive = false;
        engine->stepBehaviour (64);
        seen.insert (engine->behaviourState);
        ASSERT_NE (engine->behaviourState, 2);
        ASSERT_NE (engine->behaviourState, 4);
        if (engine->behaviourState == 0 && engine->amount.load() == 1.0f)
        {
            // At full amount, state 0 may last 1/5.5 s plus one 64-sample block at 48 kHz, which
            // is about 0.1818 + 0.0013 s.
            ASSERT_LE (engine->behaviourTime, 1.0f / 5.5f + 64.0f / 48000.0f);
        }
        ASSERT_TRUE (engine->behaviourGain >= 0.2f && engine->behaviourGain <= 1.0f);
    }
    // All six allowed states must be visited, so a machine stuck in a few of them fails.
    EXPECT_EQ (seen, (std::set<int> { 0, 1, 3, 5, 6, 7 }));
}

TEST (KorruptNudges, TheListStaysSmall)
{
    auto engine = preparedKorrupt (textureSeed);
    engine->nudgeChance = 2.3f;
    size_t most = 0;
    for (int block = 0; block < 20000; ++block)
    {
        // stepNudges compares due times against engineTime, so the clock is advanced by hand. It
        // is not advanced elsewhere here.
        engine->engineTime += 0.002f;
        engine->stepNudges (0.002f);
        most = std::max (most, (size_t) engine->nudgeCount);
        // The list never holds more than 8 nudges, even at a chance of 2.3.
        ASSERT_LE (engine->nudgeCount, 8);
        for (int c = 0; c < 10; ++c)
            ASSERT_TRUE (std::abs (engine->getCharacter()[(size_t) c]) <= 1.0f);
    }
    // At least 2 nudges must be pending at some point, so the cap is actually tested.
    EXPECT_GE (most, 2u);
}

TEST (KorruptNudges, AGoalNudgeRaisesTheGoalWhenItFiresAndTheNextTickSetsItAgain)
{
    // Amount 0: no nudge of the engine's own, and the tick's goal for every target is 0.
    struct Case { int index; float amount; float earlierGoal; };
    // Indices 10 to 14 map onto targetIntensityGoal[0..4]. For example, {11, 0.3, 0.25} should end
    // at 0.25 + 0.3 × 0.3 = 0.34.
    const Case cases[] = { { 10, 0.5f, 0.0f }, { 12, 0.5f, 0.0f }, { 14, 1.0f, 0.0f }, { 11, 0.3f, 0.25f }, { 13, 1.0f, -0.1f } };
    for (const auto& c : cases)
    {
        auto engine = preparedKorrupt (textureSeed);
        engine->amount = 0.0f;
        const auto k = (size_t) (c.index - 10);
        engine->targetIntensityGoal[k] = c.earlierGoal;
        // A nudge holds a due time, a target index and an amount. Time 0 is already due because
        // engineTime is 1.
        engine->nudges[0] = { 0.0f, c.index, c.amount };
        engine->nudges[1] = { 5.0f, c.index, c.amount };   // not due yet
        engine->nudgeCount = 2;
        engine->engineTime = 1.0f;

        engine->stepNudges (0.01f);
        EXPECT_EQ (engine->nudgeCount, 1) << c.index;
        EXPECT_FLOAT_EQ (engine->targetIntensityGoal[k].load(), c.earlierGoal + 0.3f * c.amount) << c.index;
        for (size_t other = 0; other < 5; ++other)
        {
            if (other != k)
            {
                EXPECT_EQ (engine->targetIntensityGoal[other].load(), 0.0f) << c.index << " " << other;
            }
        }

        // The tick overwrites the raised goal and smooths towards its own.
        engine->updateTargetIntensities();
        EXPECT_EQ (engine->targetIntensityGoal[k].load(), 0.0f) << c.index;
        // Smoothing from 0 towards a goal of 0 leaves the intensity at exactly 0.
        EXPECT_EQ (engine->targetIntensity[k], 0.0f) << c.index;
    }
}

//==============================================================================
TEST (KorruptWalks, SlotWeighting)
{
    auto engine = preparedKorrupt (textureSeed);
    // The walks, reverters and biases are zeroed so that a slot's result depends only on the
    // biases, the focus and effectSlots.
    for (auto& w : engine->walks) w.value = 0.0f;
    for (auto& m : engine->meanReverters) m.value = 0.0f;
    engine->biases.fill (0.0f);
    for (int i = 14; i <= 18; ++i)
        engine->biases[(size_t) i] = 0.5f;   // factor 0.5 * 0.6 + 0.7 = 1
    engine->focusIndex = 15;
    engine->focusBoost = 0.0f;

    // Slot 16 gets a bias factor of exactly 1, so its input passes through unchanged.
    EXPECT_EQ (engine->slot (16, 0.37f), 0.37f);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ (engine->slot (n, 0.0f), 0.0f) << n;

    struct Case { int n; bool enabled; float gain; float weight; };
    // A disabled slot 2 weighs 0.7 whatever its gain of 1.8. An enabled slot 3 with gain 0.3
    // weighs 0.5, and an enabled slot 11 weighs its own gain of 1.25.
    for (const auto& c : { Case { 2, false, 1.8f, 0.7f }, Case { 3, true, 0.3f, 0.5f }, Case { 11, true, 1.25f, 1.25f } })
    {
        engine->effectSlots[(size_t) c.n] = { c.gain, c.enabled };
        EXPECT_FLOAT_EQ (engine->slot (c.n, 1.0f), c.weight) << c.n;
    }

    engine->biases[3] = 0.2f;   // a bias alone lifts a silent slot below 10
    EXPECT_FLOAT_EQ (engine->slot (3, 0.0f), 0.2f);
    engine->biases[3] = -0.2f;
    // A negative bias cannot push a silent slot below zero.
    EXPECT_EQ (engine->slot (3, 0.0f), 0.0f);
}

TEST (KorruptWalks, OvershootIsPulledBackAndTheWalksStayBounded)
{
    auto engine = preparedKorrupt (textureSeed);
    auto& w = engine->walks[0];
    // The fields are value 0.99, velocity 5, damping 1 and noise 0, so the random draw has no
    // effect. With dt 0.01, v = 1.04 and the velocity becomes 5 - 0.04 × 0.5 = 4.98.
    w = { 0.99f, 5.0f, 1.0f, 0.0f };
    const float dt = 0.01f;
    engine->updateWalks (dt);
    const float v = 0.99f + 5.0f * dt;
    EXPECT_FLOAT_EQ (engine->walks[0].velocity, 5.0f - (v - 1.0f) * 0.5f);
    EXPECT_FLOAT_EQ (engine->walks[0].value, v);

    // Damping above 1 on every walk: bounded and finite for 100k blocks at 32 and 512 samples.
    for (const int n : { 32, 512 })
    {
        auto e = preparedKorrupt (textureSeed);
        for (auto& walk : e->walks)
            walk.damping = 1.05f;
        for (int block = 0; block < 100000; ++block)
            e->updateWalks ((float) n / 48000.0f);
        for (const auto& walk : e->walks)
        {
            ASSERT_TRUE (std::isfinite (walk.value) && std::isfinite (walk.velocity));
            ASSERT_LE (std::abs (walk.value), 1.5f);
            ASSERT_LE (std::abs (walk.velocity), 10.0f);
        }
    }
}

// The boost and cut events multiply a slot's gain; the slot each picks is the generator's low
// bits, which the event's kind ties down, so a boost always lands on an even slot and a cut on an
// odd one. Unbounded, the even slots' gains reached millions within two minutes at 64-sample
// blocks and every level of the chain followed. They stay within the range a mutation keeps.
TEST (KorruptWalks, SlotGainsStayInTheMutationRangeWhateverTheBlockSize)
{
    for (const int n : { 32, 64, 512 })
        for (const std::uint64_t seed : { textureSeed, (std::uint64_t) 4242, (std::uint64_t) 1 })
        {
            auto engine = preparedKorrupt (seed);
            const float dt = (float) n / 48000.0f;
            // The extremes start inverted so that the first slot read replaces both of them.
            float low = 2.0f, high = 0.2f;
            // Each run covers 600 s of blocks, for example 450000 blocks at n = 64.
            for (int block = 0; block < 600 * 48000 / n; ++block)
            {
                engine->engineTime += dt;
                engine->updateWalks (dt);
                for (const auto& slot : engine->effectSlots)
                {
                    low = std::min (low, slot.gain);
                    high = std::max (high, slot.gain);
                }
            }
            EXPECT_GE (low, 0.2f) << n << " seed " << seed;
            EXPECT_LE (high, 2.0f) << n << " seed " << seed;
            EXPECT_GT (high, 1.0f) << n << " seed " << seed;   // the boosts still reach above the start range
        }
}

TEST (KorruptWalks, OrdinaryDampingIsTheUnclampedFormulaBitForBit)
{
    auto engine = preparedKorrupt (textureSeed);
    for (size_t i = 0; i < engine->walks.size(); ++i)
        engine->walks[i].damping = 0.95f + 0.04f * (float) i / 15.0f;
    auto reference = engine->walks;
    const float dt = 512.0f / 48000.0f;

    for (int block = 0; block < 10000; ++block)
    {
        // The reference re-reads the engine's generator on each block. Draws taken by events after
        // the walks therefore do not knock it out of step.
        std::uint64_t s = engine->pcgState;
        for (auto& walk : reference)
        {
            s = s * 6364136223846793005ull + 1ull;
            // u is the top 32 bits scaled to [0, 1).
            const float u = (float) ((double) (s >> 32) / 4294967296.0);
            walk.velocity = (2.0f * u - 1.0f) * walk.noise * dt * 10.0f + walk.damping * walk.velocity;
            const float v = walk.value + walk.velocity * dt;
            if (v > 1.0f) walk.velocity -= (v - 1.0f) * 0.5f;
            if (v < -1.0f) walk.velocity -= (v + 1.0f) * 0.5f;
            // The overshoot is pulled back using the unclamped v, and only then is the value
            // clamped to ±1.5.
            walk.value = std::clamp (v, -1.5f, 1.5f);
        }
        engine->updateWalks (dt);
        for (size_t i = 0; i < reference.size(); ++i)
        {
            // Exact equality is required: the engine must match these float operations in this
            // order.
            ASSERT_EQ (engine->walks[i].value, reference[i].value) << block;
            ASSERT_EQ (engine->walks[i].velocity, reference[i].velocity) << block;
        }
    }
}

TEST (KorruptWalks, AnEventFiresWhenTheDrawReachesOneOverE)
{
    // Rate 0.5 and a 2 s clock: the event test passes exactly when u >= e^-1.
    int fired = 0, quiet = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed)
    {
        auto engine = preparedKorrupt (seed);
        engine->walkEventRate = 0.5f;
        const float dt = 0.25f;
        // After the update adds dt, the clock is exactly 2. The test -ln(u)/0.5 <= 2 then holds
        // just when u >= e^-1.
        engine->walkEventClock = 2.0f - dt;
        // -1 is a sentinel. Any event overwrites it with the time.
        engine->lastWalkEventTime = -1.0f;

        std::uint64_t s = engine->pcgState;
        // There are 16 walk steps and 8 reverter steps, and the 25th step is the event draw.
        for (int i = 0; i < 16 + 8 + 1; ++i)
            s = s * 6364136223846793005ull + 1ull;
        const float u = (float) ((double) (s >> 32) / 4294967296.0);

        engine->updateWalks (dt);
        const bool expected = std::max (u, 0.0001f) >= std::exp (-1.0f);
        EXPECT_EQ (engine->lastWalkEventTime != -1.0f, expected) << "u " << u;
        (expected ? fired : quiet)++;
    }
    // Over 60 seeds, each outcome must occur at least 6 times, so both branches are exercised.
    EXPECT_GT (fired, 5);
    EXPECT_GT (quiet, 5);
}

//==============================================================================
namespace
{
    /** The walk update's random events written out from their formulas, for the generator
        steps and the events only: one step per walk and per reverter, the event test with its
        kind and action, focus, bias drift, mutation and the cellular automaton. */
    struct WalkEventReference
    {
        std::uint64_t pcg = 0, word = 0xACE1ACE1ACE1ACE1ull;
        float eventClock = 0.0f, rate = 0.5f, boostClock = 0.0f, biasClock = 0.0f, mutationClock = 0.0f;
        // Starting at -1 means the first mutation can never count as a repeat of the previous
        // index.
        int mutationIndex = -1;
        std::array<float, 16> gains {};
        std::array<bool, 16> enabled {};

        // This returns the new state, which the callers use as their draw.
        std::uint64_t step() { return pcg = pcg * 6364136223846793005ull + 1ull; }
        static float u (std::uint64_t s) { return (float) ((double) (s >> 32) / 4294967296.0); }

        // An elementary cellular automaton, rule 30, on a 64-bit ring. Each new bit is the bit of
        // 30 indexed by its left, centre and right neighbours.
        void automaton()
        {
            std::uint64_t next = 0;
            for (int i = 0; i < 64; ++i)
            {
                // (k + 64) % 64 wraps the ends of the ring, so neighbour -1 of bit 0 is bit 63.
                const auto b = [this] (int k) { return (unsigned) ((word >> ((k + 64) % 64)) & 1u); };
                next |= (std::uint64_t) ((30u >> (4 * b (i + 1) + 2 * b (i) + b (i - 1))) & 1u) << i;
            }
            // XOR-ing the new word into pcg reseeds the generator, and every later draw follows
            // from it.
            pcg ^= next;
            word = next;
        }

        /** A boost or cut event, held to the mutation's range. */
        void boost (std::uint64_t s, float factor)
        {
            // The slot is the state's low 4 bits, and the gain is held within 0.2 to 2.
            auto& gain = gains[(size_t) (s % 16u)];
            gain = std::clamp (gain * factor, 0.2f, 2.0f);
        }

        void mutation()
        {
            const auto a = pcg;
            // This is computed in unsigned 64-bit arithmetic, where 1 - 3a wraps. When the result
            // equals the last index it moves to the next slot, and 15 wraps to 0.
            int c = (int) ((1ull - 3ull * a) % 16u);
            if (c == mutationIndex)
                c = (c + 1) % 16;
            mutationIndex = c;
            step();
            // Two steps are always consumed, whichever action follows.
            step();
            if (a % 4 == 1)
                enabled[(size_t) c] = ! enabled[(size_t) c];
            else if (a % 4 == 2)
                gains[(size_t) c] = std::clamp (gains[(size_t) c] + (u (step()) - 0.5f) * 0.4f, 0.2f, 2.0f);
            else
                step();
        }

        /** One block; returns the event kind, or -1 when none fired. */
        int update (float dt, float engineTime)
        {
            // One noise step for each of the 16 walks and 8 reverters.
            for (int i = 0; i < 16 + 8; ++i)
                step();

            int kind = -1;
            eventClock += dt;
            // This is an exponential waiting time. Flooring u at 0.0001 keeps the log finite and
            // caps the wait at about 9.21 / rate.
            if (eventClock >= -std::log (std::max (u (step()), 0.0001f)) / rate)
            {
                eventClock = 0.0f;
                kind = (int) (step() % 20u);
                // The kind runs from 0 to 19 and acts by kind % 10, so kinds 5 and 15 both boost.
                // Kinds 0, 4, 10 and 14 only reset the clock.
                switch (kind % 10)
                {
                    case 1: mutation(); break;
                    case 3: for (int i = 0; i < 8; ++i) step(); break;
                    case 5: boost (step(), 1.5f); break;
                    case 6: boost (step(), 0.7f); break;
                    // The new rate falls in [0.2, 1.7).
                    case 7: rate = u (step()) * 1.5f + 0.2f; break;
                    case 8: automaton(); break;
                    case 9:
                    {
                        const auto c1 = step(), c2 = step(), c3 = step();
                        const float f = u (c3);
                        // The gain of slot c2 moves toward the gain of slot c1 by the fraction f.
                        gains[(size_t) (c2 % 16u)] = f * gains[(size_t) (c1 % 16u)] + (1.0f - f) * gains[(size_t) (c2 % 16u)];
                        break;
                    }
                    case 2: step(); break;
                    default: break;
                }
            }

            boostClock += dt;
            // The threshold ranges from 0.05 to 0.149 s. The block only consumes a step.
            if (boostClock > (float) (pcg % 100u) / 1000.0f + 0.05f)
            {
                boostClock = 0.0f;
                step();
            }
            biasClock += dt;
            // The bias drift fires every 10 to 29.98 s and takes 11 steps.
            if (biasClock > (float) (pcg % 1000u) / 50.0f + 10.0f)
            {
                biasClock = 0.0f;
                for (int i = 0; i < 11; ++i)
                    step();
            }
            mutationClock += dt;
            // A timed mutation comes every 5 to 9.99 s, in addition to the event-kind mutations.
            if (mutationClock > (float) (pcg % 500u) / 100.0f + 5.0f)
            {
                mutationClock = 0.0f;
                mutation();
            }
            // The automaton runs during alternate half-seconds. For example, engineTime 0.3 gives
            // 0 and runs, while 0.7 gives 1 and is skipped.
            if (((int) (2.0f * engineTime)) % 2 == 0)
                automaton();
            return kind;
        }
    };
}

TEST (KorruptWalks, EventsFollowTheReferenceSequence)
{
    auto engine = preparedKorrupt (4242);
    engine->pcgState = 0x0123456789abcdefull;
    WalkEventReference reference;
    // The reference starts from the engine's own generator, automaton word, rate and slots, so the
    // two sequences stay comparable.
    reference.pcg = engine->pcgState;
    reference.word = engine->automatonWord;
    reference.rate = engine->walkEventRate;
    for (size_t i = 0; i < 16; ++i)
    {
        reference.gains[i] = engine->effectSlots[i].gain;
        reference.enabled[i] = engine->effectSlots[i].enabled;
    }

    const float dt = 512.0f / 48000.0f;
    std::vector<std::pair<int, int>> events;   // block, kind
    // 6000 blocks of 512 samples cover about 64 s at 48 kHz.
    for (int block = 0; block < 6000; ++block)
    {
        engine->engineTime += dt;
        const float before = engine->lastWalkEventTime;
        // The sentinel is reset on each block, so any change shows that this block fired.
        engine->lastWalkEventTime = -1.0f;
        engine->updateWalks (dt);
        const int kind = reference.update (dt, engine->engineTime);
        ASSERT_EQ (engine->lastWalkEventTime != -1.0f, kind >= 0) << block;
        if (kind >= 0)
        {
            ASSERT_EQ (engine->lastWalkEventKind, kind) << block;
            events.emplace_back (block, kind);
        }
        else
        {
            // The earlier time is restored when no event fires, which leaves the engine's field as
            // the update would have left it.
            engine->lastWalkEventTime = before;
        }
        // The generator must agree on every block. A single extra or missing draw changes
        // everything after it.
        ASSERT_EQ (engine->pcgState, reference.pcg) << block;
        ASSERT_EQ (engine->walkEventRate, reference.rate) << block;
    }

    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (engine->effectSlots[i].gain, reference.gains[i]) << i;
        EXPECT_EQ (engine->effectSlots[i].enabled, reference.enabled[i]) << i;
    }

    // The first events of this seed, from the reference.
    const std::vector<std::pair<int, int>> expectedStart = { { 45, 9 }, { 58, 15 }, { 69, 2 }, { 84, 12 },
                                                             { 99, 19 }, { 121, 5 }, { 131, 17 }, { 142, 12 } };
    ASSERT_GE (events.size(), expectedStart.size());
    const std::vector<std::pair<int, int>> start (events.begin(), events.begin() + (long) expectedStart.size());
    EXPECT_EQ (start, expectedStart);
    // More than 20 events must occur, so the comparison covers many kinds.
    EXPECT_GT (events.size(), 20u);
}
}  // namespace korrupt_texture_test
