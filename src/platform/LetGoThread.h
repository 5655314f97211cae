#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform
{
    /** A thread for work that reads a user's file, which a stalled disk can hold in read() for
        as long as the stall lasts. Its owner never waits for it without a bound: stopping asks
        the work to end, waits up to a given time, and then joins a thread that ended or lets go
        of one that did not (it ends with the process, or later on its own). The work must hold
        whatever it reads through shared ownership, so nothing it touches dies under it. */
    class LetGoThread
    {
    public:
        /** Starts `work` at once; it is handed the flag it should poll between reads. */
        explicit LetGoThread (std::function<void (const std::atomic<bool>& shouldStop)> work);

        /** stop (defaultWaitMs). */
        ~LetGoThread();

        static constexpr int defaultWaitMs = 200;

        /** Asks the work to end and returns at once. */
        void requestStop() noexcept { state->shouldStop.store (true, std::memory_order_relaxed); }

        /** Asks the work to end and waits up to waitMs; true when it ended (and was joined),
            false when it was let go. Later calls return at once. */
        bool stop (int waitMs = defaultWaitMs);

        /** The work has returned. */
        bool isDone() const;

        /** Threads let go of since the process started that have not ended yet (tests). */
        static int getLetGoRunning() noexcept;

    private:
        struct State
        {
            std::atomic<bool> shouldStop { false };
            mutable std::mutex lock;
            std::condition_variable ended;
            bool done = false, letGo = false;
        };

        std::shared_ptr<State> state;
        std::thread thread;

        LetGoThread (const LetGoThread&) = delete;
        LetGoThread& operator= (const LetGoThread&) = delete;
    };
}
