#include <gtest/gtest.h>

#include "main/device/AlsaDevices.h"
#include "main/device/BoundedCall.h"
#include "main/device/DeviceOwner.h"
#include "main/device/QuitBound.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>

// A quit's waits for the sound servers: the device's close, its owner's end and the wait for what
// was left behind take their time from one bound, on a clock the test moves; and the end of the
// process waits only for what holds something of ours in a server's library, while anything
// still inside one keeps the libraries from being taken apart under it.

namespace quit_bound_test
{
    using Ms = QuitBound::Ms;

    /** A call into a library that stays inside until let go. */
    struct Inside
    {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false, free = false;

        void enterAndWait()
        {
            std::unique_lock<std::mutex> held (lock);
            entered = true;
            changed.notify_all();
            changed.wait (held, [this] { return free; });
        }

        void waitUntilEntered()
        {
            std::unique_lock<std::mutex> held (lock);
            changed.wait (held, [this] { return entered; });
        }

        void letGo()
        {
            const std::lock_guard<std::mutex> held (lock);
            free = true;
            changed.notify_all();
        }
    };

    /** Waits for `call` on a thread of its own; a wait of a minute is taken for a hang, and the
        test cannot end around a thread still inside the call. */
    template <typename Call>
    auto comesBack (Call call)
    {
        auto done = std::async (std::launch::async, call);

        if (done.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
        {
            std::fputs ("A wait at the end of the process did not come back in a minute\n", stderr);
            std::_Exit (1);
        }

        return done.get();
    }

    bool waitUntil (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 30000 && ! condition(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        return condition();
    }
}

TEST (QuitBound, TheDevicesCloseAndTheWaitAtExitShareOneBound)
{
    using quit_bound_test::Ms;
    const auto t0 = QuitBound::Clock::time_point (std::chrono::hours (1000));
    const auto total = QuitBound::total;

    // Before the quit every wait takes what it asks for, one with no end of its own too.
    {
        QuitBound bound;
        EXPECT_FALSE (bound.started());
        EXPECT_EQ (bound.share (Ms (300), t0), Ms (300));
        EXPECT_EQ (bound.share (Ms (-1), t0), Ms (-1));
    }

    // The quit starts at t0. The window's close of the device asks 300 ms and the owner's end
    // 500 ms more (none when the close gave up); what the window's teardown takes besides comes
    // off the bound too; the wait at exit asks for no end of its own.
    struct Case
    {
        const char* what;
        Ms closeTakes, endTakes, teardown;
        Ms close, end, atExit;   // what each wait may take
    };

    const Case cases[] = {
        { "a device that lets go at once", Ms (0), Ms (0), Ms (100),
          Ms (300), Ms (500), total - Ms (100) },
        { "a device that never lets go", Ms (300), Ms (0), Ms (200),
          Ms (300), Ms (500), total - Ms (500) },
        { "a device that lets go slowly", Ms (300), Ms (500), Ms (100),
          Ms (300), Ms (500), total - Ms (900) },
        { "a window slow to go", Ms (300), Ms (0), total,
          Ms (300), Ms (500), Ms (0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QuitBound bound;
        auto now = t0;
        bound.start (now);

        const auto close = bound.share (Ms (300), now);
        EXPECT_EQ (close, c.close);
        now += std::min (close, c.closeTakes);

        const auto end = bound.share (Ms (500), now);
        EXPECT_EQ (end, c.end);
        now += std::min (end, c.endTakes) + c.teardown;

        // A second start (another quit request meanwhile) moves nothing.
        bound.start (now);

        const auto atExit = bound.share (Ms (-1), now);
        EXPECT_EQ (atExit, c.atExit);
        EXPECT_EQ (bound.deadline(), t0 + total);

        // However the time fell, what was waited for ends within the bound, unless the teardown
        // alone outlasted it.
        EXPECT_LE (now + atExit, std::max (t0 + total, now));
    }

    // A close that comes once the bound is spent does not wait at all.
    QuitBound spent;
    spent.start (t0);
    EXPECT_EQ (spent.share (Ms (300), t0 + total + Ms (1)), Ms (0));
    EXPECT_EQ (spent.share (Ms (-1), t0 + total + Ms (1)), Ms (0));
}

TEST (QuitBound, TheEndOfTheProcessWaitsOnlyForCallsThatHoldSomethingOfOurs)
{
    using namespace quit_bound_test;

    struct Case { const char* what; bool holdsOurs; };
    const Case cases[] = {
        { "a look still inside the library's client open", false },
        { "a client of ours being closed", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_FALSE (DeviceOwner::stillLettingGo());

        // Left past its bound at once, as a call into a server that does not answer is.
        auto inside = std::make_shared<Inside>();
        const auto answer = boundedcall::run<int> ([inside, holds = c.holdsOurs]
        {
            std::optional<boundedcall::Holding> holding;
            if (holds)
                holding.emplace();
            inside->enterAndWait();
            return 1;
        }, 0);
        ASSERT_FALSE (answer.has_value());
        inside->waitUntilEntered();

        // Inside a library either way: the process may not take the libraries apart under it.
        EXPECT_GE (alsadevices::stillHanging(), 1);
        EXPECT_EQ (DeviceOwner::stillLettingGo(), c.holdsOurs);

        const auto farAway = std::chrono::steady_clock::now() + std::chrono::minutes (10);

        if (! c.holdsOurs)
        {
            // Not waited for: the wait comes back while the call is still inside, and says the
            // process must end without its libraries' teardown.
            EXPECT_FALSE (comesBack ([farAway] { return DeviceOwner::waitForThreadsLeftBehind (farAway); }));
            inside->letGo();
        }
        else
        {
            // Waited for until it has let go of what it held.
            auto waited = std::async (std::launch::async, [farAway]
            {
                DeviceOwner::waitForThreadsLeftBehind (farAway);
                return boundedcall::holdingOurs().load();
            });
            inside->letGo();
            EXPECT_EQ (comesBack ([&waited] { return waited.get(); }), 0);
        }

        ASSERT_TRUE (waitUntil ([] { return alsadevices::stillHanging() == 0 && ! DeviceOwner::stillLettingGo(); }));
    }
}
