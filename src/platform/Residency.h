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

    /** The process's allocator policy, set by the window (and by the benchmarks that measure
        it). A load makes and frees blocks of megabytes; glibc's mapping threshold rises to the
        largest block freed, after which such blocks are cut from its heaps and their pages stay
        resident once freed (about 48 MiB more after three loads of the same hour). The mapping
        threshold is fixed at 16 MiB instead: a copy and a long file's planes are mappings of
        their own, given back when freed. Fixing it also fixes the trim threshold, at its
        128 KiB default unless it is set too: a paint that makes and frees a few megabytes each
        frame (a renderer's edge table) then gave its pages back at every free and faulted them
        in again at the next frame, ten times the cost of the frame (a threshold of 1 MiB for
        the mappings did the same). So the heap keeps up to 64 MiB of free memory at its top
        between loads, and the window hands what a load freed back once the load has settled
        (returnFreedMemory), which trims whatever the threshold kept.

        Every thread allocates from the one main heap. glibc otherwise gives threads heaps of
        their own, and the free memory at the top of those is kept up to the trim threshold
        and never trimmed by the hand-back: a load's threads left about 80 MiB resident after
        20 loads. Set it before the process starts threads that allocate. */
    inline constexpr int mmapThresholdBytes = 16 << 20;
    inline constexpr int trimThresholdBytes = 64 << 20;

    void setAllocatorPolicy() noexcept;

    /** Hands the pages of freed blocks back to the system, from every heap of the process:
        what a load freed below the threshold. Walking the heaps takes a few milliseconds, so
        the window does it on a thread of its own once a load has settled. */
    void returnFreedMemory() noexcept;
}
