#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// The process's resident memory as the kernel counts it, for rows that report what a piece of
// work costs in memory beside its time.
namespace bench
{
    /** A figure from /proc/self/status in MiB (VmRSS, VmHWM), 0 when absent. */
    inline double statusMib (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        const std::string key = std::string (field) + ":";

        while (std::getline (status, line))
            if (line.rfind (key, 0) == 0)
                return std::atof (line.c_str() + key.size()) / 1024.0;   // the kernel gives kB

        return 0.0;
    }

    /** Starts the peak (VmHWM) afresh from the current resident size. */
    inline void resetPeak()
    {
        if (auto* f = std::fopen ("/proc/self/clear_refs", "w"))
        {
            std::fputs ("5", f);
            std::fclose (f);
        }
    }
}
