#include <gtest/gtest.h>

#include "controls/StepTimer.h"
#include "support/MessagePump.h"

#include <functional>
#include <memory>
#include <string>

namespace step_timer_test
{
// Each tick writes the timer's letter into a shared log, then runs what the test gave it.
struct Ticker : controls::StepTimer
{
    Ticker (std::string& logToWrite, char letterToWrite) : log (logToWrite), letter (letterToWrite) {}
    ~Ticker() override { stopTimer(); }

    void timerCallback() override
    {
        log += letter;
        ++ticks;

        if (onTick)
            onTick();
    }

    std::string& log;
    const char letter;
    int ticks = 0;
    std::function<void()> onTick;
};

// The log holds whole rounds of the given members in their order, at least `least` of them. How
// many rounds there are beyond that says nothing of the timer: a machine that holds the message
// loop up runs a few at once.
::testing::AssertionResult wholeRounds (const std::string& log, const std::string& round, size_t least)
{
    const auto rounds = log.size() / round.size();
    bool inOrder = log.size() % round.size() == 0;

    for (size_t i = 0; inOrder && i < log.size(); ++i)
        inOrder = log[i] == round[i % round.size()];

    if (! inOrder)
        return ::testing::AssertionFailure() << '"' << log << "\" is not whole rounds of \"" << round << '"';

    if (rounds < least)
        return ::testing::AssertionFailure() << '"' << log << "\" holds " << rounds << " rounds, not " << least;

    return ::testing::AssertionSuccess();
}

TEST (StepTimer, TimersOfOnePeriodTickTogetherInTheOrderTheyJoined)
{
    std::string log;
    Ticker a (log, 'a'), b (log, 'b'), c (log, 'c');

    a.startTimer (10);
    b.startTimer (10);
    c.startTimer (10);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return c.ticks >= 3; }));

    EXPECT_TRUE (wholeRounds (log, "abc", 3));
    EXPECT_TRUE (a.isTimerRunning());
    EXPECT_EQ (a.getTimerInterval(), 10);

    // Starting a running timer at its own period does not make it a second member.
    b.startTimer (10);
    log.clear();
    const auto until = c.ticks + 2;
    ASSERT_TRUE (test_support::pumpUntil ([&] { return c.ticks >= until; }));
    EXPECT_TRUE (wholeRounds (log, "abc", 2));
}

TEST (StepTimer, MembersStoppedOrDeletedDuringARoundAreNotCalledAndNewOnesWaitForTheNext)
{
    std::string log;
    Ticker a (log, 'a'), c (log, 'c'), d (log, 'd');
    auto b = std::make_unique<Ticker> (log, 'b');

    // In the first round a deletes b and stops c, both still ahead of it, and starts d.
    a.onTick = [&]
    {
        if (a.ticks == 1)
        {
            b.reset();
            c.stopTimer();
            d.startTimer (10);
        }
    };

    a.startTimer (10);
    b->startTimer (10);
    c.startTimer (10);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return d.ticks >= 2; }));

    EXPECT_EQ (log.substr (0, 5), "aadad");
    EXPECT_FALSE (c.isTimerRunning());
    EXPECT_EQ (c.ticks, 0);
}

TEST (StepTimer, ATimerMovedToAnotherPeriodLeavesItsRoundAndAStoppedRoundStartsAgain)
{
    std::string log;
    Ticker fast (log, 'f'), slow (log, 's');

    fast.startTimer (5);
    slow.startTimer (5);
    slow.startTimer (60000);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return fast.ticks >= 5; }));
    EXPECT_EQ (slow.getTimerInterval(), 60000);
    EXPECT_EQ (slow.ticks, 0);

    // Every member gone: the round stops, and the next member starts it again.
    fast.stopTimer();
    slow.stopTimer();
    const auto before = fast.ticks;
    test_support::pumpFor (30);
    EXPECT_EQ (fast.ticks, before);
    EXPECT_FALSE (fast.isTimerRunning());

    fast.startTimerHz (100);
    EXPECT_EQ (fast.getTimerInterval(), 10);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return fast.ticks > before; }));

    fast.startTimerHz (0);
    EXPECT_FALSE (fast.isTimerRunning());
}
}

namespace step_timer_test
{
// With a carrier the rounds tick at the window's frames, whatever the display's rate, as often as
// their periods say on average: an 8 ms round twice in some frames, a 33 ms one every few. The
// carrier's window is never shown, so the test's own clock gives the frames.
TEST (StepTimer, ACarriedRoundKeepsItsPaceAtEveryFrameRateAndDropsWhatAStallMissed)
{
    for (const auto frameMs : { 10.0, 16.6667, 6.9444 })
    {
        SCOPED_TRACE (frameMs);
        std::string log;
        Ticker fast (log, 'f'), slow (log, 's');
        juce::Component window;
        controls::FrameCarrier carrier (window);

        fast.startTimer (8);
        slow.startTimer (33);

        // The rounds came due by the machine's clock when they started. A first frame well after
        // that, a stall's, drops what they missed and puts them on the test's clock, however late
        // a busy machine ran the test's next line.
        const auto start = juce::Time::getMillisecondCounterHiRes() + 1000.0;
        controls::framePassed (start);
        const auto fastFirst = fast.ticks, slowFirst = slow.ticks;
        auto now = start;

        for (int frame = 1; now < start + 990.0; ++frame)
        {
            now = start + frame * frameMs;
            controls::framePassed (now);
        }

        // A second's frames: 125 ticks of 8 ms and 30 of 33 ms, give or take the ends.
        EXPECT_NEAR (fast.ticks - fastFirst, 124, 2);
        EXPECT_NEAR (slow.ticks - slowFirst, 30, 1);

        // Half a second without a frame: the next one ticks a few times, not sixty, and the one
        // after it no more than a frame's worth.
        const auto before = fast.ticks;
        controls::framePassed (now + 500.0);
        EXPECT_LE (fast.ticks - before, 4);
        const auto afterStall = fast.ticks;
        controls::framePassed (now + 500.0 + frameMs);
        EXPECT_LE (fast.ticks - afterStall, 3);
    }
}

TEST (StepTimer, ARoundGoesBackToItsOwnTimerWhenTheLastCarrierGoes)
{
    std::string log;
    Ticker t (log, 't');
    t.startTimer (10);

    {
        juce::Component window;
        controls::FrameCarrier carrier (window);
        test_support::pumpFor (60);
        EXPECT_EQ (t.ticks, 0);   // carried, and this window has no frames
    }

    ASSERT_TRUE (test_support::pumpUntil ([&] { return t.ticks >= 2; }));
}
}
