#include "platform/JobThread.h"

namespace platform
{
    namespace
    {
        // Trivially destructible: a thread that ends after the process's exit began may still
        // count itself out.
        std::atomic<int> jobsRunning { 0 };
    }

    JobThread::JobThread (Job job)
        : state (std::make_shared<State>())
    {
        jobsRunning.fetch_add (1, std::memory_order_relaxed);

        thread = std::thread ([s = state, work = std::move (job)]() mutable
        {
            {
                const StopCheck shouldStop = [s] { return s->stop.load (std::memory_order_relaxed); };
                work (shouldStop);
            }

            // What the job holds (a file, a ring, a decoded copy) goes back here and now, not
            // when its owner next looks.
            work = nullptr;
            jobsRunning.fetch_sub (1, std::memory_order_relaxed);

            const std::lock_guard<std::mutex> hold (s->lock);
            s->done = true;
            s->ended.notify_all();
        });
    }

    JobThread::~JobThread()
    {
        requestStop();

        if (isDone())
            thread.join();      // it only has its last few instructions left
        else
            thread.detach();
    }

    bool JobThread::isDone() const
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        return state->done;
    }

    bool JobThread::waitUntil (Clock::time_point deadline) const
    {
        std::unique_lock<std::mutex> hold (state->lock);
        return state->ended.wait_until (hold, deadline, [this] { return state->done; });
    }

    bool JobThread::stopAll (const std::vector<JobThread*>& threads, int waitMs)
    {
        for (auto* t : threads)
            t->requestStop();

        const auto deadline = Clock::now() + std::chrono::milliseconds (waitMs);
        bool allEnded = true;

        for (auto* t : threads)
            allEnded = t->waitUntil (deadline) && allEnded;

        return allEnded;
    }

    int JobThread::getRunning() noexcept
    {
        return jobsRunning.load (std::memory_order_relaxed);
    }
}
