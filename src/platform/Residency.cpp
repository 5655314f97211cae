#include "platform/Residency.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
 #define MADV_POPULATE_WRITE 23
#endif

namespace platform
{
    void makeResident (void* data, std::size_t bytes) noexcept
    {
        if (data == nullptr || bytes == 0)
            return;

        static const auto page = (std::uintptr_t) sysconf (_SC_PAGESIZE);
        const auto begin = reinterpret_cast<std::uintptr_t> (data) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t> (data) + bytes + page - 1) & ~(page - 1);

        // One call maps the whole range in bulk, far cheaper than a fault a page. Under a
        // hypervisor that hands the guest's freed memory back to the host, a mapped page can still
        // be unbacked on the host side, and its first write then stops the thread as long as a
        // fault would, unseen by the fault counters: so every page is written once as well.
        madvise (reinterpret_cast<void*> (begin), end - begin, MADV_POPULATE_WRITE);

        // Writing each byte's own value back keeps the contents.
        auto* bytePointer = static_cast<volatile unsigned char*> (data);
        const auto firstPage = (std::size_t) (begin + page - reinterpret_cast<std::uintptr_t> (data)) % (std::size_t) page;

        bytePointer[0] = bytePointer[0];
        for (std::size_t offset = firstPage; offset < bytes; offset += (std::size_t) page)
            bytePointer[offset] = bytePointer[offset];
    }

    ThreadFaults threadFaults() noexcept
    {
        rusage usage {};
        ThreadFaults counts;

        if (getrusage (RUSAGE_THREAD, &usage) == 0)
        {
            counts.minorFaults = usage.ru_minflt;
            counts.majorFaults = usage.ru_majflt;
            counts.voluntarySwitches = usage.ru_nvcsw;
            counts.involuntarySwitches = usage.ru_nivcsw;
        }

        return counts;
    }

    void setAllocatorPolicy() noexcept
    {
        // Setting either threshold fixes both (glibc stops moving them with the blocks freed),
        // so both are set: the trim threshold would otherwise stay at its 128 KiB default.
        static const bool set = mallopt (M_MMAP_THRESHOLD, mmapThresholdBytes) != 0
                                && mallopt (M_TRIM_THRESHOLD, trimThresholdBytes) != 0
                                && mallopt (M_ARENA_MAX, 1) != 0;
        (void) set;
    }

    void returnFreedMemory() noexcept
    {
        malloc_trim (0);
    }
}
