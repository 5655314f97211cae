/*
 * Installs a SaveQueue writer that blocks every write until release() is called, then writes
 * through SaveQueue::writeFile. The writer captures this object, so it must outlive every write
 * the queue runs. Once opened, the gate never closes again.
 */
#pragma once

#include "platform/SaveQueue.h"

#include <condition_variable>
#include <mutex>

namespace test_support
{
    /** A writer that waits at a gate before it writes, as a share that stalls does. */
    struct HeldWriter
    {
        HeldWriter() = default;
        explicit HeldWriter (platform::SaveQueue& queue) { install (queue); }

        void install (platform::SaveQueue& queue)
        {
            queue.setWriter ([this] (const juce::File& target, const juce::MemoryBlock& bytes)
            {
                {
                    std::unique_lock<std::mutex> hold (lock);
                    /* Never decremented, so held() counts every write that has reached the writer,
                       including those after release(). */
                    ++waiting;
                    /* The predicate lets a write that arrives after release() pass at once. */
                    opened.wait (hold, [this] { return open; });
                }
                /* The file is written outside the lock, so held() and release() never wait on it. */
                return platform::SaveQueue::writeFile (target, bytes);
            });
        }

        void release()
        {
            const std::lock_guard<std::mutex> hold (lock);
            open = true;
            opened.notify_all();
        }

        int held()
        {
            const std::lock_guard<std::mutex> hold (lock);
            return waiting;
        }

        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        int waiting = 0;
    };
}
