/*
 * Reports whether a watched file exists, answered by a background thread that checks it once each
 * period; watch swaps the file under the shared lock and bumps a serial, so a check begun for the
 * old file is dropped.
 */
#include "platform/FilePresence.h"

#include <chrono>

namespace platform
{
    FilePresence::FilePresence (int periodMs)
        : shared (std::make_shared<Shared>())
    {
        thread = std::make_unique<JobThread> ([s = shared, periodMs] (const StopCheck& shouldStop)
        {
            while (! shouldStop())
            {
                juce::File file;
                std::uint32_t serial = 0;
                {
                    std::unique_lock<std::mutex> hold (s->lock);
                    // Sleeps one period, woken early only when the destructor notifies after
                    // requesting a stop.
                    s->wake.wait_for (hold, std::chrono::milliseconds (periodMs), [&] { return shouldStop(); });
                    file = s->file;
                    serial = s->serial;
                }

                if (shouldStop())
                    return;

                const bool present = file != juce::File() && file.existsAsFile();

                // An answer about a file that is no longer watched is not an answer.
                const std::lock_guard<std::mutex> hold (s->lock);

                // A watch call in between changed the serial, so this stale answer is discarded.
                if (serial == s->serial)
                    s->present.store (present, std::memory_order_relaxed);
            }
        });
    }

    FilePresence::~FilePresence()
    {
        thread->requestStop();
        {
            const std::lock_guard<std::mutex> hold (shared->lock);
            shared->wake.notify_all();
        }
        thread.reset();   // never waited for: it shares only `shared` (a stat may hang on a share)
    }

    void FilePresence::watch (const juce::File& file)
    {
        const std::lock_guard<std::mutex> hold (shared->lock);
        shared->file = file;
        ++shared->serial;
        // Until the next check answers, any non-empty file is taken as present.
        shared->present.store (file != juce::File(), std::memory_order_relaxed);
    }
}
