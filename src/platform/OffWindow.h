#pragma once

#include "platform/JobThread.h"

#include <juce_events/juce_events.h>

#include <functional>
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
        detail::countOffWindow (1);

        const JobThread job ([work = std::move (work), then = std::move (then)] (const StopCheck&) mutable
        {
            auto result = std::make_shared<Result> (work());

            const bool posted = juce::MessageManager::callAsync ([result, then]
            {
                detail::countOffWindow (-1);
                then (std::move (*result));
            });

            if (! posted)
                detail::countOffWindow (-1);
        });
    }
}
