#include <gtest/gtest.h>

#include "platform/Residency.h"

#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
    // Writes one float a page and returns the page faults that took.
    long faultsWritingEveryPage (float* data, std::size_t count)
    {
        const auto before = platform::threadFaults();
        for (std::size_t i = 0; i < count; i += 1024)
            data[i] += 1.0f;
        return platform::threadFaults().faults() - before.faults();
    }
}

TEST (Residency, FreshBufferFaultsUntilMadeResidentAndKeepsItsContents)
{
    // A fresh thread, so the counts are this work's alone.
    std::thread ([] {
        constexpr std::size_t count = 16 * 1024 * 1024;   // 64 MiB: the allocator maps it fresh

        std::unique_ptr<float[]> untouched (new float[count]);
        EXPECT_GT (faultsWritingEveryPage (untouched.get(), count), 1000);

        std::unique_ptr<float[]> prepared (new float[count]);
        prepared[0] = 3.0f;
        prepared[count - 1] = 7.0f;
        platform::makeResident (prepared.get(), count * sizeof (float));
        EXPECT_LT (faultsWritingEveryPage (prepared.get(), count), 16);
        EXPECT_EQ (prepared[0], 4.0f);
        EXPECT_EQ (prepared[count - 1], 7.0f);

        platform::makeResident (nullptr, 0);
        platform::makeResident (prepared.get(), 0);
    }).join();
}

TEST (Residency, ThreadFaultsCountsWaits)
{
    std::thread ([] {
        const auto before = platform::threadFaults();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        EXPECT_GE (platform::threadFaults().voluntarySwitches, before.voluntarySwitches + 1);
    }).join();
}
