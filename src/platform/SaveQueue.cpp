/*
 * Runs saves one after another on a worker thread and hands each result back on the message
 * thread. save stores the `done` callback in `waiting` under a fresh id, pushes the bytes onto the
 * shared deque under its lock, and starts a JobThread only when no thread is writing. writeAll
 * pops items until the deque is empty, writes each with the current writer, and posts the outcome
 * through OwnerLink to delivered, which calls the matching `done`. The destructor waits a bounded
 * time for the thread to finish.
 */
#include "platform/SaveQueue.h"

#include "platform/FileFailure.h"
#include "platform/Folders.h"
#include "platform/SafeFiles.h"

#include <chrono>
#include <utility>

namespace platform
{
SaveQueue::SaveQueue (int exitWaitMs)
    : exitWait (exitWaitMs)
{
    // Posted results reach this queue through owner; writer starts as writeFile until setWriter
    // replaces it.
    shared->owner = this;
    shared->writer = writeFile;
}

SaveQueue::~SaveQueue()
{
    std::unique_lock<std::mutex> hold (shared->lock);
    shared->alive = false;
    // Returns once writeAll clears running and notifies drained, or after exitWait ms; with the
    // default 500, a stalled disk delays destruction by at most half a second.
    shared->drained.wait_for (hold, std::chrono::milliseconds (exitWait), [this] { return ! shared->running; });
    hold.unlock();

    thread.reset();   // let go of, if a stalled disk still holds it
}

bool SaveQueue::writeFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    // What an earlier run's write left here when a quit ended it mid-way goes first.
    removeStaleTemporaries (target.getParentDirectory());
    return replaceFileContents (target, bytes.getData(), bytes.getSize());
}

void SaveQueue::setWriter (Writer writer)
{
    const std::lock_guard<std::mutex> hold (shared->lock);
    shared->writer = std::move (writer);
}

juce::Array<juce::File> SaveQueue::pendingTargets() const
{
    juce::Array<juce::File> targets;

    for (const auto& [id, item] : waiting)
        targets.addIfNotAlreadyThere (item.target);

    return targets;
}

void SaveQueue::save (const juce::File& target, juce::MemoryBlock bytes, bool makeFolder, Done done)
{
    const auto id = ++nextId;
    waiting[id] = { target, std::move (done) };
    bool start = false;

    {
        const std::lock_guard<std::mutex> hold (shared->lock);
        shared->items.push_back ({ id, target, std::move (bytes), makeFolder });
        // exchange yields the old flag, so start is true only when no thread was running, keeping
        // one writer thread at a time.
        start = ! std::exchange (shared->running, true);
    }

    // The last thread has emptied the queue and has at most its last instructions left.
    if (start)
        thread = std::make_unique<JobThread> ([s = shared] (const StopCheck&) { writeAll (s); });
}

void SaveQueue::writeAll (const std::shared_ptr<Shared>& shared)
{
    // Saves go on after a stop was asked for: each is something the user made.
    for (;;)
    {
        Item item;
        Writer writer;

        {
            const std::lock_guard<std::mutex> hold (shared->lock);

            if (shared->items.empty())
            {
                shared->running = false;
                shared->drained.notify_all();
                return;
            }

            item = std::move (shared->items.front());
            shared->items.pop_front();
            // The writer is copied under the lock, so a setWriter call applies from the next item
            // on.
            writer = shared->writer;
        }

        clearFileError();
        SaveOutcome outcome;
        // A failed folder, a null writer or a failed write each leave saved false; clearFileError
        // beforehand keeps error at 0 unless this item noted one.
        outcome.saved = (! item.makeFolder || ensureFolder (item.target.getParentDirectory()))
                     && writer != nullptr && writer (item.target, item.bytes);
        outcome.error = outcome.saved ? 0 : lastFileError();

        OwnerLink::post (shared, [id = item.id, outcome] (Shared& link) { link.owner->delivered (id, outcome); });
    }
}

void SaveQueue::delivered (std::uint64_t id, const SaveOutcome& outcome)
{
    const auto found = waiting.find (id);

    if (found == waiting.end())
        return;

    // The entry is erased before done runs, so a done that calls save again finds waiting already
    // updated.
    auto done = std::move (found->second.done);
    waiting.erase (found);

    if (done)
        done (outcome);
}
}
