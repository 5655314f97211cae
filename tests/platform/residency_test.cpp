#include <gtest/gtest.h>

#include "platform/Residency.h"

#include "../../bench/ProcessMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace residency_test
{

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

TEST (Residency, TheAllocatorKeepsAFramesBlocksUntilTheyAreHandedBack)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
   #else
    // The window's policy, on the window's own (main) thread: a paint that makes and frees a
    // few megabytes each frame faults its pages in once, not at every frame; handing freed
    // memory back (as the window does once a load has settled) gives them to the system.
    platform::setAllocatorPolicy();
    constexpr std::size_t bytes = 6u << 20;

    const auto frame = []
    {
        const auto before = platform::threadFaults();
        auto* block = static_cast<volatile char*> (std::malloc (bytes));
        for (std::size_t i = 0; i < bytes; i += 4096)
            block[i] = (char) i;
        std::free (const_cast<char*> (block));
        return platform::threadFaults().faults() - before.faults();
    };

    frame();
    long later = 0;
    for (int i = 0; i < 4; ++i)
        later += frame();
    // Huge pages (where the kernel uses them for the heap) fault a few times a frame, not
    // 1536 times: the bound holds either way.
    EXPECT_LE (later, 4) << "pages given back at a free and faulted in again at the next frame";

    platform::returnFreedMemory();
    EXPECT_GT (frame(), 0) << "handed back, the next frame maps them afresh";
   #endif
}

#if ! (defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__))
namespace
{
    // A load's worker: many blocks under the mapping threshold, written, freed, and the thread gone.
    void allocateOnAWorkerAndEnd()
    {
        std::thread ([] {
            std::vector<char*> blocks;
            for (int i = 0; i < 48; ++i)
            {
                blocks.push_back (static_cast<char*> (std::malloc (1u << 20)));
                std::memset (blocks.back(), i + 1, 1u << 20);
            }
            for (auto* block : blocks)
                std::free (block);
        }).join();
    }
}
#endif

TEST (Residency, WhatAWorkerThreadFreedIsHandedBack)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
   #else
    // In a fresh process, as the app sets its policy before its threads allocate: a process that
    // already made heaps for other threads hands them out again.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT ({
        platform::setAllocatorPolicy();
        const auto before = bench::statusMib ("VmRSS");
        allocateOnAWorkerAndEnd();
        platform::returnFreedMemory();
        const auto kept = bench::statusMib ("VmRSS") - before;
        std::fprintf (stderr, "kept %.1f MiB\n", kept);
        std::_Exit (kept < 8.0 ? 0 : 1);
    }, testing::ExitedWithCode (0), "kept");
   #endif
}
}  // namespace residency_test
