#pragma once

#include "platform/JobThread.h"
#include "platform/OwnerLink.h"

#include <memory>
#include <utility>

namespace platform
{
    /** Runs `work` on a JobThread of its own and hands what it returns to `deliver` on the
        message thread, through the link its owner shares with its jobs: the result is posted
        only while the owner is alive, and handed over only if it still is when the post runs
        (OwnerLink::post). What to run, which result counts and what the owner does with it are
        the caller's; this is only the road between the two threads.

        `work (stopCheck)` returns a std::shared_ptr to its result; an empty one hands nothing
        on, so a result nobody wants any more goes back on the job's own thread.
        `deliver (link, result)` runs on the message thread, at most once.

        The caller keeps the returned thread, or lets go of it at once (which asks the job to
        stop at its next check). */
    template <typename Link, typename Work, typename Deliver>
    std::unique_ptr<JobThread> runThenPost (std::shared_ptr<Link> link, Work work, Deliver deliver)
    {
        return std::make_unique<JobThread> (
            [link = std::move (link), work = std::move (work), deliver = std::move (deliver)] (const StopCheck& stopped) mutable
            {
                auto result = work (stopped);

                if (result == nullptr)
                    return;

                OwnerLink::post (link, [result = std::move (result), deliver = std::move (deliver)] (Link& owner) mutable
                {
                    deliver (owner, std::move (result));
                });
            });
    }
}
