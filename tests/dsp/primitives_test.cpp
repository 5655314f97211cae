#include <gtest/gtest.h>

#include "dsp/EventHandoff.h"
#include "dsp/FixedRing.h"
#include "dsp/LaneChoice.h"
#include "dsp/MersenneDraws.h"
#include "dsp/PodSnapshot.h"

#include <random>

namespace primitives_test
{


TEST (FixedRing, KeepsTheNewestInOrderAndDropsTheOldest)
{
    FixedRing<int, 3> ring;
    EXPECT_EQ (ring.size(), 0);

    struct Step { int push; std::vector<int> expected; };
    for (const auto& step : { Step { 1, { 1 } }, Step { 2, { 1, 2 } }, Step { 3, { 1, 2, 3 } },
                              Step { 4, { 2, 3, 4 } }, Step { 5, { 3, 4, 5 } }, Step { 6, { 4, 5, 6 } },
                              Step { 7, { 5, 6, 7 } } })
    {
        ring.push (step.push);
        std::vector<int> got;
        for (int i = 0; i < ring.size(); ++i)
            got.push_back (ring[i]);
        EXPECT_EQ (got, step.expected);
        EXPECT_EQ (ring.newest(), step.push);
    }

    ring.clear();
    EXPECT_EQ (ring.size(), 0);
    ring.push (9);
    EXPECT_EQ (ring[0], 9);
}

TEST (PodSnapshot, ReaderTakesTheNewestWholeValueOncePerLook)
{
    struct Pair { int a = 0, b = 0; };
    PodSnapshot<Pair> snap ({ 1, 1 });
    EXPECT_EQ (snap.acquire().a, 1);

    snap.publish ({ 2, 2 });
    EXPECT_EQ (snap.current().a, 1);      // not looked for yet
    EXPECT_EQ (snap.acquire().b, 2);

    // Several publishes between two reads: the reader gets the newest, whole.
    for (int i = 3; i <= 9; ++i)
        snap.publish ({ i, 10 * i });
    const auto& v = snap.acquire();
    EXPECT_EQ (v.a, 9);
    EXPECT_EQ (v.b, 90);
    EXPECT_EQ (&snap.acquire(), &v);      // nothing new: the same copy
}

TEST (PodSnapshot, PrepareStepTakesTheNewestValueBeforeAnyBlock)
{
    struct Pair { int a = 0, b = 0; };
    PodSnapshot<Pair> snap;
    snap.publish ({ 4, 40 });
    snap.takeLatest();
    EXPECT_EQ (snap.current().a, 4);      // the first block's copy, even if its try-lock fails
    EXPECT_EQ (snap.current().b, 40);
    EXPECT_EQ (&snap.acquire(), &snap.current());
    EXPECT_EQ (snap.acquire().b, 40);
}

TEST (EventHandoff, ClearEmptiesBothBanksAndCountersButKeepsSeedAndGeneration)
{
    EventHandoff h;
    h.incoming[3].active = true;
    h.incoming[3].depth = 0.9f;
    h.outgoing[15].parameters[2] = { 7, 0.5f };
    h.written = 5;
    h.read = 4;
    h.dropped = 1;
    h.seed = 1234;
    h.generation = 6;

    h.clear();

    for (const auto* bank : { &h.incoming, &h.outgoing })
        for (const auto& e : *bank)
        {
            EXPECT_FALSE (e.active);
            EXPECT_EQ (e.attackSamples, 4410);
            EXPECT_EQ (e.releaseSamples, 2205);
            EXPECT_EQ (e.depth, 0.5f);
            EXPECT_EQ (e.weight, 1.0f);
            EXPECT_EQ (e.parameters[2].target, -1);
        }

    EXPECT_EQ (h.written.load() + h.read.load() + h.dropped.load(), 0u);
    EXPECT_EQ (h.seed, 1234u);
    EXPECT_EQ (h.generation, 6u);
}

// The draws must be std::mt19937's, in its order, however they are taken: one at a time, or
// reserved, looked at and consumed in part, across many refills of the state (reserving near
// the end of a batch carries the rest over).
TEST (MersenneDraws, GivesTheLibraryEnginesNumbersInItsOrder)
{
    for (const std::uint32_t seed : { 0u, 1u, 5489u, 42u, 0xffffffffu, 2654435761u })
    {
        std::mt19937 library (seed);
        std::vector<std::uint32_t> expected (12000);
        for (auto& x : expected)
            x = (std::uint32_t) library();

        dsp::MersenneDraws draws (seed);
        size_t at = 0;
        for (int step = 0; at + 2 * dsp::MersenneDraws::maxReserve < expected.size(); ++step)
        {
            const int reserved = 1 + (step * 7) % dsp::MersenneDraws::maxReserve;
            draws.reserve (reserved);
            for (int j = 0; j < reserved; ++j)
                ASSERT_EQ (draws.peek (j), expected[at + (size_t) j]) << "seed " << seed << " step " << step;

            const int used = (step * 5) % (reserved + 1);
            draws.skip (used);
            at += (size_t) used;

            for (int j = 0; j < step % 3; ++j)
                ASSERT_EQ (draws(), expected[at++]) << "seed " << seed << " step " << step;
        }
    }
}

namespace
{
    int eightWide() noexcept { return 8; }
    int fourWide() noexcept { return 4; }
    int plain() noexcept { return 1; }
    const bool eightMayRun = false, fourMayRun = true;
}

TEST (LaneChoice, StartsPlainThenTakesTheWidestThatMayRunAndRefusesTheRest)
{
    // Until chosen (another unit's static initialisation may call in before the checks have
    // run) the plain form answers; then the widest allowed, and no width that may not run.
    dsp::LaneChoice<int (*)() noexcept> choice { { 8, eightWide, &eightMayRun }, { 4, fourWide, &fourMayRun }, { 1, plain } };
    EXPECT_EQ (choice.lanes(), 1);
    EXPECT_EQ (choice.form()(), 1);

    EXPECT_EQ (choice.chooseWidest(), 4);
    EXPECT_EQ (choice.form()(), 4);

    for (const int refused : { 8, 6, 0 })
    {
        EXPECT_FALSE (choice.use (refused)) << refused;
        EXPECT_EQ (choice.lanes(), 4) << refused;
    }
    EXPECT_TRUE (choice.use (1));
    EXPECT_EQ (choice.form()(), 1);
}
}  // namespace primitives_test
