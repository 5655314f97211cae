#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform
{
    /** Worker threads let go of while a stalled read holds them. A thread blocked in a file
        read cannot be made to return; waiting for it would hold its owner (the window, the
        quit) as long as the disk stalls. Such a thread is kept, never destroyed while it runs,
        and deleted once it has returned. Message thread only. */
    class KeptThreads
    {
    public:
        /** Asks the thread to stop and waits up to waitMs: a thread that ends is destroyed now,
            one that does not is kept. True when it ended. */
        bool stopOrKeep (std::unique_ptr<juce::Thread> thread, int waitMs)
        {
            reap();

            if (thread == nullptr)
                return true;

            thread->signalThreadShouldExit();
            thread->notify();

            if (thread->waitForThreadToExit (waitMs))
                return true;

            kept.push_back (std::move (thread));
            return false;
        }

        /** Deletes the kept threads that have returned; how many are still kept. */
        int reap()
        {
            kept.erase (std::remove_if (kept.begin(), kept.end(), [] (const auto& t) { return ! t->isThreadRunning(); }),
                        kept.end());
            return (int) kept.size();
        }

    private:
        std::vector<std::unique_ptr<juce::Thread>> kept;
    };
}
