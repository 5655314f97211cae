#include <gtest/gtest.h>

#include "platform/OffWindow.h"
#include "platform/PostingJob.h"
#include "support/MessagePump.h"
#include "support/StandInReader.h"

#include <atomic>
#include <chrono>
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
        std::atomic<bool> workEnded { false };
    };
    auto gate = std::make_shared<Gate>();

    bool landed = false, landedOnWindowThread = false;
    int got = 0;
    const auto pendingBefore = platform::offWindowPending();

    platform::thenOnWindow<int> ([gate]
    {
        gate->workOnWindowThread = juce::MessageManager::existsAndIsCurrentThread();
        std::unique_lock<std::mutex> held (gate->lock);
        gate->opened.wait_for (held, std::chrono::seconds (5), [&] { return gate->open; });
        gate->workEnded = true;
        return 42;
    },
    [&] (int value)
    {
        got = value;
        landed = true;
        landedOnWindowThread = juce::MessageManager::existsAndIsCurrentThread();
    });

    // The work ends only once the gate opens (or after seconds): ended here, someone waited for it.
    EXPECT_FALSE (gate->workEnded.load()) << "the caller waited for the work";
    EXPECT_EQ (platform::offWindowPending(), pendingBefore + 1);

    test_support::pumpFor (200);
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_FALSE (gate->workEnded.load()) << "the loop waited for the work";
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

// The road both of the above take: a result reaches its owner on the message thread only while
// the owner is there, and one that nobody will take goes back on the job's own thread.
TEST (PostingJob, HandsOnAResultOnlyWhileItsOwnerIsThere)
{
    enum class Cut { never, beforeThePost, afterThePost };
    struct Case { const char* name; Cut cut; bool empty; bool arrives; };

    const Case cases[] = {
        { "the owner stays", Cut::never, false, true },
        { "the owner went before the job posted", Cut::beforeThePost, false, false },
        { "the owner went while the post waited", Cut::afterThePost, false, false },
        { "the job had nothing to hand on", Cut::never, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto link = std::make_shared<platform::OwnerLink>();
        auto gate = std::make_shared<standin::Gate>();
        std::weak_ptr<int> made;   // written on the job's thread before it is done
        int arrivals = 0;
        bool onMessageThread = false;

        const auto job = platform::runThenPost (link,
            [gate, &made, empty = c.empty] (const platform::StopCheck&) -> std::shared_ptr<int>
            {
                gate->pass();

                if (empty)
                    return nullptr;

                auto result = std::make_shared<int> (7);
                made = result;
                return result;
            },
            [&arrivals, &onMessageThread] (platform::OwnerLink&, std::shared_ptr<int> result)
            {
                arrivals += *result == 7 ? 1 : 100;
                onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            });

        ASSERT_TRUE (gate->waitForReader (10000));

        if (c.cut == Cut::beforeThePost)
            link->cut();

        gate->open();
        ASSERT_TRUE (job->waitUntil (platform::JobThread::Clock::now() + std::chrono::seconds (10)));

        if (c.cut == Cut::beforeThePost)
        {
            EXPECT_TRUE (made.expired()) << "a result nobody takes outlived its job";
        }

        if (c.cut == Cut::afterThePost)
            link->cut();

        ASSERT_TRUE (test_support::runPendingMessages());
        EXPECT_EQ (arrivals, c.arrives ? 1 : 0);

        if (c.arrives)
        {
            EXPECT_TRUE (onMessageThread);
        }
    }
}
}  // namespace off_window_test
