#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// What the kernel counts of a process's or a thread's reads: `rchar`, the bytes asked of read()
// and its kin, whether the page cache held them or not. The measure of how often a file is read.
namespace test_support
{
    inline std::int64_t bytesRead (const char* ioFile)
    {
        std::ifstream io (ioFile);
        std::string key;
        std::int64_t value = 0;

        while (io >> key >> value)
            if (key == "rchar:")
                return value;

        return -1;
    }

    inline std::int64_t bytesReadByProcess()    { return bytesRead ("/proc/self/io"); }
    inline std::int64_t bytesReadByThisThread() { return bytesRead ("/proc/thread-self/io"); }
}
