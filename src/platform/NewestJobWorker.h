#pragma once

#include "platform/PostingJob.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform
{
    /** Long work away from the message thread where only the newest request counts: a file
        the user chose, a picture, a text to split, a tempo to find. Each job runs on a
        JobThread of its own. A newer job (a higher generation) asks the older ones to stop at
        their next check, and whatever they still produce is dropped on their own thread, memory
        and all. A finished job's result is posted with MessageManager::callAsync and handed to
        `deliver` on the message thread, only while this worker exists and only if no newer job
        or cancel came since.

        `work` runs on the job's thread and must share nothing with the owner but what it
        captures by value or shared pointer: a job let go of may outlive the owner. The
        destructor asks every job to stop and waits for them against one deadline of stopWaitMs
        (0 where nothing a job touches dies with its owner), then lets go of the rest.

        Threads: everything but `work` on the message thread. */
    template <typename Job, typename Result>
    class NewestJobWorker
    {
    public:
        using Work = std::function<Result (Job&, const StopCheck& superseded)>;
        using Delivery = std::function<void (std::shared_ptr<Result>, std::uint64_t generation)>;

        static constexpr int defaultStopWaitMs = 200;

        NewestJobWorker (Work workOnJobThread, Delivery deliverOnMessageThread, int stopWaitMs = defaultStopWaitMs)
            : work (std::move (workOnJobThread)), link (std::make_shared<Link>()), waitMs (stopWaitMs)
        {
            link->deliver = std::move (deliverOnMessageThread);
        }

        ~NewestJobWorker()
        {
            link->cut();

            std::vector<JobThread*> all;
            for (auto& t : threads)
                all.push_back (t.get());

            JobThread::stopAll (all, waitMs);
        }

        /** Starts `job`; `generation` must grow from call to call. Older jobs are stopped. */
        void submit (Job job, std::uint64_t generation)
        {
            cancelUpTo (generation);
            reap();

            auto shared = link;
            auto run = work;
            auto owned = std::make_shared<Job> (std::move (job));

            threads.push_back (runThenPost (link,
                [shared, run, owned, generation] (const StopCheck& stopped) -> std::shared_ptr<Result>
                {
                    const StopCheck superseded = [&stopped, &shared, generation]
                    {
                        return stopped() || shared->newest.load (std::memory_order_acquire) != generation;
                    };

                    auto result = std::make_shared<Result> (run (*owned, superseded));
                    *owned = Job();   // the job's own memory (a whole text) goes before the result is handed on

                    if (superseded())
                        return nullptr;   // dropped here, on this thread

                    return result;
                },
                [generation] (Link& owner, std::shared_ptr<Result> result)
                {
                    if (owner.newest.load (std::memory_order_acquire) == generation && owner.deliver != nullptr)
                        owner.deliver (std::move (result), generation);
                }));
        }

        /** Stops the running jobs older than `generation` and drops their results. */
        void cancelUpTo (std::uint64_t generation)
        {
            // Every job asks this between its steps: an older one sees it and gives up.
            if (generation > link->newest.load (std::memory_order_relaxed))
                link->newest.store (generation, std::memory_order_release);
        }

        /** Lets go of `garbage` on a thread of its own: returning hundreds of megabytes to the
            system takes the caller's thread tens of milliseconds. */
        template <typename Garbage>
        void dispose (Garbage&& garbage)
        {
            reap();
            auto held = std::make_shared<std::decay_t<Garbage>> (std::forward<Garbage> (garbage));
            threads.push_back (std::make_unique<JobThread> ([held] (const StopCheck&) mutable { held.reset(); }));
        }

        /** A job (or a disposal) has not returned yet. */
        bool isBusy() const
        {
            return std::any_of (threads.begin(), threads.end(), [] (const auto& t) { return ! t->isDone(); });
        }

    private:
        struct Link : OwnerLink
        {
            Delivery deliver;
            std::atomic<std::uint64_t> newest { 0 };
        };

        void reap()
        {
            threads.erase (std::remove_if (threads.begin(), threads.end(), [] (const auto& t) { return t->isDone(); }),
                           threads.end());
        }

        const Work work;
        std::shared_ptr<Link> link;
        const int waitMs;
        std::vector<std::unique_ptr<JobThread>> threads;

        NewestJobWorker (const NewestJobWorker&) = delete;
        NewestJobWorker& operator= (const NewestJobWorker&) = delete;
    };
}
