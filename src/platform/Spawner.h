#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

/** A small process, forked once while this one holds none of the user's files, that starts
    every child program on this process's behalf.

    A child made from this process would get a copy of each of its descriptors, and the kernel
    closes those again at the child's exec even when they are close-on-exec: on a share, each of
    those closes is a request to the server, and a share that stopped answering holds the child
    there, before its program runs, for as long as the stall lasts. The spawner's own table holds
    nothing but its end of a socket, so the children it starts never hold a file of ours at all.

    Each child is made as this process's own child (CLONE_PARENT): it is waited for, signalled
    and reaped here, as one this process started itself. */
namespace platform
{
    /** Forks the spawner, once; later calls return what the first did. Call it early (after the
        display is open, before any file of the user's is), from the main thread, which outlives
        it: it ends when this process does, or when the thread that started it does. False when
        it could not be made: children are then started from this process. */
    bool startSpawner();

    /** The spawner's process id while it runs, else 0 (tests). */
    pid_t spawnerProcess();

    namespace detail
    {
        /** What spawnProcess asks of the spawner: -1 when there is no spawner (or it has gone),
            so the caller starts the child itself; otherwise the child's id, or 0 when its program
            could not be run. */
        pid_t spawnThroughSpawner (const std::string& program, const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment, int input, int output,
                                   bool ownProcessGroup);
    }
}
