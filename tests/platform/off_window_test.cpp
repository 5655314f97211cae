#include <gtest/gtest.h>

#include "platform/OffWindow.h"
#include "support/MessagePump.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace off_window_test
{

// Work held as a read on a share that stopped answering is held: the window's loop goes on, and
// what the work returns lands on the message thread once it returns, not before.
TEST (OffWindow, HeldWorkHoldsNotTheWindowAndItsResultLandsOnTheWindowsThread)
{
    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> workOnWindowThread { false };
    };
    auto gate = std::make_shared<Gate>();

    bool landed = false, landedOnWindowThread = false;
    int got = 0;
    const auto pendingBefore = platform::offWindowPending();
    const auto started = juce::Time::getMillisecondCounterHiRes();

    platform::thenOnWindow<int> ([gate]
    {
        gate->workOnWindowThread = juce::MessageManager::existsAndIsCurrentThread();
        std::unique_lock<std::mutex> held (gate->lock);
        gate->opened.wait_for (held, std::chrono::seconds (5), [&] { return gate->open; });
        return 42;
    },
    [&] (int value)
    {
        got = value;
        landed = true;
        landedOnWindowThread = juce::MessageManager::existsAndIsCurrentThread();
    });

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 100.0) << "the caller waited for the work";
    EXPECT_EQ (platform::offWindowPending(), pendingBefore + 1);

    const auto held = juce::Time::getMillisecondCounterHiRes();
    test_support::pumpFor (200);
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - held, 1000.0) << "the loop waited for the work";
    EXPECT_FALSE (landed);

    {
        const std::lock_guard<std::mutex> open (gate->lock);
        gate->open = true;
        gate->opened.notify_all();
    }

    ASSERT_TRUE (test_support::pumpUntil ([&] { return landed; }));
    EXPECT_EQ (got, 42);
    EXPECT_TRUE (landedOnWindowThread);
    EXPECT_FALSE (gate->workOnWindowThread.load());
    EXPECT_EQ (platform::offWindowPending(), pendingBefore);
}
}  // namespace off_window_test
