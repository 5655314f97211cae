#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

/** Starting a child program without fork(). A fork leaves every writable page of this process
    copy-on-write until the child has replaced itself, so each thread's next write to each of
    its pages takes a fault: on the audio thread that is a stall per page. posix_spawn on Linux
    shares the parent's memory with the child until its exec, so nothing is copied or marked. */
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

    /** The executable called `name` in the first directory of the colon-separated `searchPath`
        that holds one; empty when none does. Asks the file system only. */
    std::string findExecutable (const std::string& name, const std::string& searchPath);

    bool isExecutableFile (const std::string& path);
}
