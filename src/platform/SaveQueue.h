#pragma once

#include "platform/JobThread.h"
#include "platform/OwnerLink.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform
{
    /** The user's small files (presets, MIDI mappings, automation) written on a thread of their
        own, one after another in the order they were asked for, so that the newest state of a
        file is the one that stays: a disk that stalls holds that thread, never the window.

        Each file is made whole under a hidden name beside it and renamed over it
        (replaceFileContents), so a failed write leaves the old file as it was. Each result
        reaches its `done` on the message thread, only while the queue exists.

        Threads: everything but the writer on the message thread. */
    /** How a save ended: saved, or not and the system's error that stopped it (0 when none was
        noted), which platform::failureReason words for the user. */
    struct SaveOutcome
    {
        bool saved = false;
        int error = 0;

        /** For those that only ask whether it was saved. */
        operator bool() const noexcept { return saved; }
    };

    class SaveQueue
    {
    public:
        /** Puts the bytes in place of the file; runs on the queue's thread. A writer that fails
            notes why on that thread (platform::noteFileError), as replaceFileContents does. */
        using Writer = std::function<bool (const juce::File&, const juce::MemoryBlock&)>;
        using Done = std::function<void (const SaveOutcome&)>;

        /** exitWaitMs: how long the destructor waits for the saves already asked for. */
        explicit SaveQueue (int exitWaitMs = 500);

        /** Waits at most exitWaitMs for the saves already asked for (a quit right after a change
            still writes it), then lets go of the rest, which go on being written. */
        ~SaveQueue();

        /** Queues the bytes for `target`; with makeFolder its folder is made first, on the
            queue's thread too. */
        void save (const juce::File& target, juce::MemoryBlock bytes, bool makeFolder, Done done = {});

        /** The text as UTF-8. */
        void saveText (const juce::File& target, const juce::String& text, bool makeFolder, Done done = {})
        {
            save (target, { text.toRawUTF8(), text.getNumBytesAsUTF8() }, makeFolder, std::move (done));
        }

        /** Another writer from the next save on (tests: one that blocks or fails). */
        void setWriter (Writer writer);

        /** Saves asked for whose result has not arrived yet. */
        bool isBusy() const noexcept { return ! waiting.empty(); }

        /** The files of those saves, in the order they were asked for (a quit names them). */
        juce::Array<juce::File> pendingTargets() const;

        /** The usual writer: removeStaleTemporaries in the target's folder, then
            replaceFileContents. */
        static bool writeFile (const juce::File& target, const juce::MemoryBlock& bytes);

    private:
        struct Item
        {
            std::uint64_t id = 0;
            juce::File target;
            juce::MemoryBlock bytes;
            bool makeFolder = false;
        };

        struct Shared : OwnerLink             // its lock guards everything below but `owner`
        {
            std::condition_variable drained;
            std::deque<Item> items;
            Writer writer;
            bool running = false;             // a thread is writing the queue
            SaveQueue* owner = nullptr;       // read on the message thread only, while alive
        };

        static void writeAll (const std::shared_ptr<Shared>& shared);
        void delivered (std::uint64_t id, const SaveOutcome& outcome);

        const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
        const int exitWait;
        std::uint64_t nextId = 0;
        struct Waiting
        {
            juce::File target;
            Done done;
        };

        std::map<std::uint64_t, Waiting> waiting;
        std::unique_ptr<JobThread> thread;

        SaveQueue (const SaveQueue&) = delete;
        SaveQueue& operator= (const SaveQueue&) = delete;
    };
}
