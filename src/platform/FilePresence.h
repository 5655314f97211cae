#pragma once

#include "platform/JobThread.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace platform
{
    /** Whether one file is still there, asked of the file system on a thread of its own every
        periodMs: on a hung network share that question blocks for as long as the share does,
        and the window must not. Until the first answer for a newly watched file it counts as
        present (it was just read). */
    class FilePresence
    {
    public:
        explicit FilePresence (int periodMs = 500);
        ~FilePresence();

        /** Message thread: the file to watch (an empty file: none, which counts as absent). */
        void watch (const juce::File& file);

        /** The latest answer; any thread. */
        bool exists() const noexcept { return shared->present.load (std::memory_order_relaxed); }

    private:
        struct Shared
        {
            std::mutex lock;
            std::condition_variable wake;
            juce::File file;
            std::uint32_t serial = 0;
            std::atomic<bool> present { false };
        };

        std::shared_ptr<Shared> shared;
        std::unique_ptr<JobThread> thread;

        FilePresence (const FilePresence&) = delete;
        FilePresence& operator= (const FilePresence&) = delete;
    };
}
