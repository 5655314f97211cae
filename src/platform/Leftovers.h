#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <string>

// Files a write leaves behind when the program ends in the middle of it (a quit while a share
// held the write): the hidden partial file, and the empty file a bounce holds its name with.
// Each carries, in its name or in its writer's record, who made it, so that a clean-up can tell
// the leftover of a copy that has ended from a file another copy, still running, is writing.
namespace platform
{
    /** This process as the maker of partial files: "<boot>-<pid>-<start>", the computer's boot
        (8 hex digits of its boot id), the process id and its start time since that boot, in clock
        ticks: together never the same for two processes. */
    const std::string& ownerTag();

    enum class OwnerState { running, ended, unknown };

    /** Whether the process a tag names still runs: `unknown` for another computer's (or this
        one's before its last start) and for what is no tag. */
    OwnerState ownerState (const std::string& tag);

    /** Notes, in this process's record of writes (in the scratch folder), a folder where it
        makes partial files, or a file it made empty to hold a name for a write. The next start
        cleans up after a run that ended before its writes did. Not on the window's thread. */
    void recordPartialsFolder (const juce::File& folder);
    void recordFileInMaking (const juce::File& file);

    /** The clean-up after earlier runs, on a thread it lets go of (a folder may be on a share
        that is still stalled): for each record of a run that has ended, its folders' leftovers
        (removeStaleTemporaries) and its files made for a write that are still empty go, then the
        record. Returns at once. */
    void cleanUpAfterEarlierRuns();

    /** The same, on this thread; how many files went (tests). */
    int cleanUpAfterEarlierRunsHere();

    /** The end of the process: waits until no write of this run is in play (WriteInPlay.h: a
        write let go of at quit removes its partial file once its share answers), at most until
        `deadline`, then removes this run's record of writes, which names nothing left behind any
        more. False when a write still held on at the deadline: the record stays for the next
        start's clean-up. */
    bool finishWritesBy (std::chrono::steady_clock::time_point deadline);

    /** Where the records are kept (tests). */
    juce::File writeRecordsFolder();
}
