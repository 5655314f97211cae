#include "platform/LoadedCode.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#ifndef MADV_POPULATE_READ
 #define MADV_POPULATE_READ 22
#endif

#ifndef MADV_POPULATE_WRITE
 #define MADV_POPULATE_WRITE 23
#endif

namespace
{
    struct Walk
    {
        std::uintptr_t page = 4096;
        std::size_t bytes = 0;
    };

    // The reads below go over whole pages of the program's data, the sanitizers' guard zones
    // between its globals included: they read nothing the program uses.
    __attribute__ ((no_sanitize ("address", "thread")))
    void mapRange (std::uintptr_t begin, std::uintptr_t end, bool writable, std::uintptr_t page) noexcept
    {
        begin &= ~(page - 1);
        end = (end + page - 1) & ~(page - 1);

        if (end <= begin)
            return;

        // Writable segments are written into once (a private copy a page, as the first write
        // would make); the rest is only mapped.
        const auto length = end - begin;

        if (madvise (reinterpret_cast<void*> (begin), length, writable ? MADV_POPULATE_WRITE : MADV_POPULATE_READ) == 0)
            return;

        // Kernels before 5.14 lack the bulk calls: there a read of each page maps it.
        if (errno == EINVAL)
        {
            for (auto p = begin; p < end; p += page)
                (void) *reinterpret_cast<const volatile unsigned char*> (p);
            return;
        }

        // A writable segment starts with the part the loader makes read-only once it has
        // relocated it: page by page, what cannot be written is mapped for reading.
        if (writable)
            for (auto p = begin; p < end; p += page)
                if (madvise (reinterpret_cast<void*> (p), page, MADV_POPULATE_WRITE) != 0)
                    madvise (reinterpret_cast<void*> (p), page, MADV_POPULATE_READ);
    }

    int visit (dl_phdr_info* info, size_t, void* data)
    {
        auto& walk = *static_cast<Walk*> (data);

        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& segment = info->dlpi_phdr[i];

            if (segment.p_type != PT_LOAD || segment.p_memsz == 0)
                continue;

            const auto begin = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
            const bool writable = (segment.p_flags & PF_W) != 0;
            mapRange (begin, begin + segment.p_memsz, writable, walk.page);
            walk.bytes += segment.p_memsz;
        }

        return 0;
    }
}

namespace platform
{
    std::size_t mapLoadedCode() noexcept
    {
        Walk walk;
        walk.page = (std::uintptr_t) sysconf (_SC_PAGESIZE);
        dl_iterate_phdr (visit, &walk);
        return walk.bytes;
    }
}
