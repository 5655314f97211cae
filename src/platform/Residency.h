#pragma once

#include <cstddef>

// The audio thread must never take a page fault: a first touch of fresh memory costs the kernel's
// page allocation (and under a hypervisor, an exit), and one such touch in a callback can miss the
// deadline on its own. Buffers the audio thread may reach are made resident where they are made,
// on the thread that makes them, before anything publishes them.
namespace platform
{
    /** Maps every page of a writable buffer now, keeping its contents. Call it off the audio
        thread, before the buffer is handed to the audio thread. Only for writable memory. */
    void makeResident (void* data, std::size_t bytes) noexcept;

    /** The calling thread's page faults and context switches since it started. */
    struct ThreadFaults
    {
        long minorFaults = 0;
        long majorFaults = 0;
        long voluntarySwitches = 0;    // the thread waited (a lock, a blocking call, a sleep)
        long involuntarySwitches = 0;  // the scheduler took the core away

        long faults() const noexcept { return minorFaults + majorFaults; }
    };

    ThreadFaults threadFaults() noexcept;
}
