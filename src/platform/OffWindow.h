#pragma once

#include "platform/PostingJob.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <utility>

namespace platform
{
    /** Reads (or asks the disk) of the window's own roads that are under way, in the whole
        process (tests wait for them to land). */
    int offWindowPending() noexcept;

    namespace detail
    {
        void countOffWindow (int change) noexcept;
    }

    /** Runs `work` on a thread of its own, let go of at once, and hands what it returns to `then`
        on the message thread: a file on a share that stopped answering holds that thread, never
        the window. `then` runs only while the message loop runs, and must check that its owner is
        still there. Both are called once. */
    template <typename Result>
    void thenOnWindow (std::function<Result()> work, std::function<void (Result)> then)
    {
        // Counts the road until its result is handed over, or until the post that carries it
        // is dropped because the message loop has gone.
        struct Pending
        {
            Pending() noexcept                { detail::countOffWindow (1); }
            ~Pending()                        { detail::countOffWindow (-1); }
            Pending (const Pending&) = delete;
            Pending& operator= (const Pending&) = delete;
        };

        // Nothing owns the road but the message loop (`then` checks for its own owner), and its
        // thread is let go of at once.
        runThenPost (std::make_shared<OwnerLink>(),
                     [work = std::move (work)] (const StopCheck&) { return std::make_shared<Result> (work()); },
                     [then = std::move (then), pending = std::make_shared<Pending>()] (OwnerLink&, std::shared_ptr<Result> result) mutable
                     {
                         pending.reset();
                         then (std::move (*result));
                     });
    }
}
