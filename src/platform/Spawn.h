#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

/** Starting a child program without fork(). A fork leaves every writable page of this process
    copy-on-write until the child has replaced itself, so each thread's next write to each of
    its pages takes a fault: on the audio thread that is a stall per page. Children come from the
    spawner (platform/Spawner.h), forked once at start, so no child holds a file of this
    process's; without it, posix_spawn, which on Linux shares the parent's memory with the child
    until its exec, so nothing is copied or marked. */
namespace platform
{
    struct SpawnRequest
    {
        std::string program;                    // a path; the search of PATH is the caller's
        std::vector<std::string> arguments;     // argv[1...]; argv[0] is the program
        int input = -1;                         // the child's stdin; /dev/null when negative
        int output = -1;                        // the child's stdout; /dev/null when negative
        std::vector<std::string> environment;   // NAME=value entries set over this process's own
        bool ownProcessGroup = false;           // the child leads a new group: see endProcessGroup
    };

    /** The child's process id, or 0 when it could not be started. Its signal dispositions and
        mask are the defaults (this process ignores SIGPIPE, which a child should die of), its
        stderr goes to /dev/null, and it inherits no descriptor but its stdin, stdout and
        stderr. */
    pid_t spawnProcess (const SpawnRequest& request);

    /** Kills the child and reaps it; returns once it is gone. */
    void endProcess (pid_t pid);

    /** For a child started with ownProcessGroup: kills every process of its group (whatever it
        started and has not moved to another group), then reaps the child; returns once the
        child is gone. Call it before the child is reaped, so its id cannot have been reused. */
    void endProcessGroup (pid_t leader);

    /** A descriptor closed when it goes. */
    struct OwnedFd
    {
        int fd = -1;
        explicit OwnedFd (int d = -1) noexcept : fd (d) {}
        ~OwnedFd() { reset(); }
        OwnedFd (const OwnedFd&) = delete;
        OwnedFd& operator= (const OwnedFd&) = delete;
        void reset() noexcept;
    };

    /** What a child wrote on its standard output, and how the reading ended. */
    struct ChildOutput
    {
        enum class Ending
        {
            notStarted,
            outputEnded,  // its output closed (exit not awaited)
            exited,       // its output closed and it ended by itself: `status` is its wait status
            tooMuch,      // it wrote more than the cap: `text` holds the cap's worth
            timedOut,
            stopped,
            lost          // reaped by someone else: nothing left to end
        };

        Ending ending = Ending::notStarted;
        int status = 0;
        std::string text;
    };

    /** Starts `request` (its output replaced by a pipe, in a group of its own) and reads what
        it writes, at most `maxBytes`, waiting no longer than a poll interval (20 ms) between
        looks at `stop` and the deadline. With `awaitExit`, once its output closes it is waited
        for too and its status taken; whatever it started is killed before it is reaped, so
        nothing outlives it. Every ending but notStarted leaves the child reaped and its group
        killed (lost: there is none left to end). The caller's own input descriptor stays the
        caller's to close. */
    ChildOutput readChildOutput (SpawnRequest request, std::size_t maxBytes, const std::function<bool()>& stop,
                                 std::chrono::steady_clock::time_point deadline, bool awaitExit);

    /** The executable called `name` in the first directory of the colon-separated `searchPath`
        that holds one; empty when none does. Asks the file system only. */
    std::string findExecutable (const std::string& name, const std::string& searchPath);

    bool isExecutableFile (const std::string& path);
}
