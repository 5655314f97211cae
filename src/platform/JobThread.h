#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform
{
    /** Asked between the steps of a long job (a chunk of a decode, a stretch of a walk); true
        asks it to end. Empty means never. */
    using StopCheck = std::function<bool()>;

    /** One job on a thread of its own, for work that may read a user's file: a stalled disk can
        hold it in read() for as long as the stall lasts, so its owner never waits for it without
        a bound.

        The job is given its stop check and shares nothing with its owner but what it captured:
        whatever it holds goes back on its own thread the moment it returns, whether or not the
        owner still exists. Destroying a JobThread asks the job to stop and lets go of it at once;
        an owner that must see it end (because the job touches something the owner is about to
        destroy) waits first, against one deadline for all its threads (stopAll).

        The thread itself touches nothing static that has a destructor, so a job the process's
        exit finds still held can wake after the exit began without touching freed memory;
        the job's own code must keep to the same rule (no juce::Thread statics: it asks the
        check it is given, never juce::Thread::currentThreadShouldExit()). What several jobs
        share (a lock, a result they wait for) lives in an object each of them holds a
        reference to, never in a static. */
    class JobThread
    {
    public:
        using Clock = std::chrono::steady_clock;
        using Job = std::function<void (const StopCheck& shouldStop)>;

        explicit JobThread (Job job);

        /** Asks the job to stop and lets go of it without waiting. */
        ~JobThread();

        /** Asks the job to stop and returns at once; any thread. */
        void requestStop() noexcept { state->stop.store (true, std::memory_order_relaxed); }

        bool stopRequested() const noexcept { return state->stop.load (std::memory_order_relaxed); }

        /** The job has returned and let go of what it held. */
        bool isDone() const;

        /** Waits until the job has returned or the deadline has passed; true when it returned. */
        bool waitUntil (Clock::time_point deadline) const;

        /** Asks every thread to stop first, then waits for all of them against one deadline
            waitMs from now (never waitMs per thread); true when all of them returned. */
        static bool stopAll (const std::vector<JobThread*>& threads, int waitMs);

        /** Jobs started and not yet returned, in the whole process (tests). */
        static int getRunning() noexcept;

    private:
        struct State
        {
            std::atomic<bool> stop { false };
            mutable std::mutex lock;
            mutable std::condition_variable ended;
            bool done = false;
        };

        std::shared_ptr<State> state;
        std::thread thread;

        JobThread (const JobThread&) = delete;
        JobThread& operator= (const JobThread&) = delete;
    };
}
