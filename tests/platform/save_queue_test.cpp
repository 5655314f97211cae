#include <gtest/gtest.h>

#include "platform/SaveQueue.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace save_queue_test
{

// The queue the window's small files are written through: in order, behind the window, and
// kept going (within a bound) when the queue goes.

TEST (SaveQueue, SavesLandInTheOrderAskedAndEachReportsOnTheMessageThread)
{
    audiofixtures::ScratchFolder scratch;
    const auto target = scratch.file ("maps.json");
    platform::SaveQueue queue;

    // The first write is the slow one: a later state must still be the one that stays.
    std::atomic<int> writes { 0 };
    queue.setWriter ([&] (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        if (writes++ == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        return platform::SaveQueue::writeFile (file, bytes);
    });

    std::vector<std::pair<int, bool>> reports;
    const auto messageThread = std::this_thread::get_id();
    for (int i = 1; i <= 3; ++i)
        queue.saveText (target, "state " + juce::String (i), false, [&, i] (bool saved)
        {
            EXPECT_EQ (std::this_thread::get_id(), messageThread);
            reports.push_back ({ i, saved });
        });

    EXPECT_TRUE (queue.isBusy());
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! queue.isBusy(); }));
    EXPECT_EQ (reports, (std::vector<std::pair<int, bool>> { { 1, true }, { 2, true }, { 3, true } }));
    EXPECT_EQ (target.loadFileAsString(), "state 3");

    // A folder that cannot be made, and a writer that fails: both report false and leave no file.
    ASSERT_TRUE (scratch.file ("plain").replaceWithText ("x"));
    bool madeFolder = true;
    queue.saveText (scratch.file ("plain").getChildFile ("sub/maps.json"), "y", true, [&] (bool saved) { madeFolder = saved; });
    queue.setWriter ([] (const juce::File&, const juce::MemoryBlock&) { return false; });
    bool wrote = true;
    queue.saveText (target, "state 4", false, [&] (bool saved) { wrote = saved; });
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! queue.isBusy(); }));
    EXPECT_FALSE (madeFolder);
    EXPECT_FALSE (wrote);
    EXPECT_EQ (target.loadFileAsString(), "state 3");
}

TEST (SaveQueue, AGoingQueueWaitsBrieflyForItsSavesThenLetsAHeldOneGoOn)
{
    audiofixtures::ScratchFolder scratch;
    const auto target = scratch.file ("preset.tavro");

    // Saves asked for just before the queue goes are still written (a bound no disk here nears).
    {
        platform::SaveQueue queue (5000);
        for (int i = 1; i <= 3; ++i)
            queue.saveText (target, "saved " + juce::String (i), false);
    }
    EXPECT_EQ (target.loadFileAsString(), "saved 3");

    // A held one: the queue goes within its bound, reports nothing, and the write finishes on
    // its own thread once the disk answers.
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    bool reported = false;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    {
        platform::SaveQueue queue (200);
        queue.setWriter ([opened] (const juce::File& file, const juce::MemoryBlock& bytes)
        {
            opened.wait();
            return platform::SaveQueue::writeFile (file, bytes);
        });
        queue.saveText (target, "held", false, [&] (bool) { reported = true; });
    }
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    EXPECT_EQ (target.loadFileAsString(), "saved 3");

    gate.set_value();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return target.loadFileAsString() == "held"; }));
    test_support::runPendingMessages();
    EXPECT_FALSE (reported);
}
}  // namespace save_queue_test
