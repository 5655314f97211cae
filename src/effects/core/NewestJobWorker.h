#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

/** A panel's long work away from the message thread, newest first: a job handed in while
    another runs replaces it, and the running one is told it has been superseded (its `work`
    polls the predicate it is given and gives up). Each finished job goes to `deliver` on the
    worker thread with the number it was handed in with; the owner posts it to the message
    thread (with a SafePointer) and keeps only the newest. Large things the owner replaces can be
    handed back to be freed here, since returning hundreds of megabytes to the system takes the
    caller's thread tens of milliseconds.

    Threads: submit, cancelUpTo and dispose on the message thread; `work` and `deliver` on the
    worker. The destructor stops the thread and waits for it, so the owner destroys the worker
    before anything `work` or `deliver` uses. */
template <typename Job, typename Result, typename Garbage>
class NewestJobWorker : private juce::Thread
{
public:
    using Superseded = std::function<bool()>;
    using Work = std::function<Result (Job&, const Superseded&)>;
    using Delivery = std::function<void (std::shared_ptr<Result>, std::uint64_t generation)>;

    NewestJobWorker (const juce::String& threadName, Work workOnWorker, Delivery deliverOnWorker)
        : juce::Thread (threadName), work (std::move (workOnWorker)), deliver (std::move (deliverOnWorker))
    {
    }

    ~NewestJobWorker() override
    {
        // Work in progress polls its predicate often; the wait is a bound, not an expected time.
        signalThreadShouldExit();
        notify();
        stopThread (30000);
    }

    /** Runs `job` on the worker; `generation` must grow from call to call. */
    void submit (Job job, std::uint64_t generation)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            pendingJob = std::move (job);
            pendingGeneration = generation;
            hasPending = true;
        }

        newestGeneration.store (generation, std::memory_order_release);
        wake();
    }

    /** Drops the waiting job and stops the running one if they are older than `generation`. */
    void cancelUpTo (std::uint64_t generation)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (hasPending && pendingGeneration < generation)
            {
                hasPending = false;
                pendingJob = Job();
            }
        }

        newestGeneration.store (generation, std::memory_order_release);
    }

    /** Lets go of `garbage` on the worker rather than on the caller's thread. */
    void dispose (Garbage&& garbage)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            toFree.push_back (std::move (garbage));
        }

        wake();
    }

private:
    void wake()
    {
        if (! isThreadRunning())
            startThread();
        notify();
    }

    bool takeJob (Job& job, std::uint64_t& generation, std::vector<Garbage>& garbage)
    {
        const std::lock_guard<std::mutex> guard (lock);
        garbage.swap (toFree);

        if (! hasPending)
            return false;

        job = std::exchange (pendingJob, Job());
        generation = pendingGeneration;
        hasPending = false;
        return true;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            Job job {};
            std::uint64_t generation = 0;
            std::vector<Garbage> garbage;
            const bool hasJob = takeJob (job, generation, garbage);

            garbage.clear();

            if (! hasJob)
            {
                wait (-1);
                continue;
            }

            const Superseded superseded = [this, generation]
            {
                return threadShouldExit() || newestGeneration.load (std::memory_order_acquire) != generation;
            };

            auto result = std::make_shared<Result> (work (job, superseded));
            job = Job();   // the job's own memory (a whole text) goes before the result is handed on

            if (! superseded())
                deliver (std::move (result), generation);
        }
    }

    const Work work;
    const Delivery deliver;

    std::mutex lock;   // guards the four fields below; never held while working
    Job pendingJob {};
    std::uint64_t pendingGeneration = 0;
    bool hasPending = false;
    std::vector<Garbage> toFree;

    std::atomic<std::uint64_t> newestGeneration { 0 };

    JUCE_DECLARE_NON_COPYABLE (NewestJobWorker)
};
