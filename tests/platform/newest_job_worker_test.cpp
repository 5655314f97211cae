#include <gtest/gtest.h>

#include "platform/NewestJobWorker.h"
#include "support/MessagePump.h"
#include "support/StandInReader.h"

#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <vector>

namespace newest_job_worker_test
{

// The one worker that the loaders, the reader and the tempo detection share: the newest job
// wins, an older one is told to stop and its result never arrives, results arrive on the
// message thread, and the worker's end never waits more than one deadline for all its jobs.

namespace
{
    struct WorkerArrival
    {
        int value = 0;
        std::uint64_t generation = 0;
        bool onMessageThread = false;
    };

    using IntJobWorker = platform::NewestJobWorker<int, int>;
}

TEST (NewestJobWorker, OnlyTheNewestResultArrivesOnTheMessageThread)
{
    auto gate = std::make_shared<standin::Gate>();
    std::atomic<int> stoppedEarly { 0 };
    std::vector<WorkerArrival> arrivals;

    IntJobWorker worker ([gate, &stoppedEarly] (int& job, const platform::StopCheck& superseded)
                   {
                       gate->pass();

                       // An older job sees it has been superseded at its next ask and gives up.
                       if (superseded())
                           ++stoppedEarly;

                       return job * 10;
                   },
                   [&] (std::shared_ptr<int> result, std::uint64_t generation)
                   {
                       arrivals.push_back ({ *result, generation, juce::MessageManager::existsAndIsCurrentThread() });
                   });

    worker.submit (1, 1);
    worker.submit (2, 2);
    worker.submit (3, 3);
    ASSERT_TRUE (gate->waitForReader (10000));
    gate->open();

    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! arrivals.empty() && ! worker.isBusy(); }));
    test_support::pumpFor (50);

    ASSERT_EQ (arrivals.size(), 1u);
    EXPECT_EQ (arrivals[0].value, 30);
    EXPECT_EQ (arrivals[0].generation, 3u);
    EXPECT_TRUE (arrivals[0].onMessageThread);
    EXPECT_EQ (stoppedEarly.load(), 2);

    // A cancel drops a result already on its way.
    worker.submit (4, 4);
    for (int i = 0; i < 10000 && worker.isBusy(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));   // posted, not yet dispatched
    ASSERT_FALSE (worker.isBusy());
    worker.cancelUpTo (5);
    test_support::pumpFor (50);
    EXPECT_EQ (arrivals.size(), 1u);
}

TEST (NewestJobWorker, AWorkerWithHeldJobsGoesWithinOneDeadline)
{
    // Every job is asked to stop first and all are waited for against one deadline: the time
    // does not grow with the number of held jobs (once 200 ms each, one after the other).
    constexpr int waitMs = 200;
    std::map<int, double> destroyMs;

    for (const int held : { 1, 4, 16 })
    {
        SCOPED_TRACE (juce::String (held) + " held jobs");
        auto gate = std::make_shared<standin::Gate>();
        const int runningBefore = platform::JobThread::getRunning();

        auto worker = std::make_unique<IntJobWorker> ([gate] (int& job, const platform::StopCheck&) { gate->pass(); return job; },
                                                [] (std::shared_ptr<int>, std::uint64_t) { ADD_FAILURE() << "a result arrived"; },
                                                waitMs);

        for (int i = 1; i <= held; ++i)
            worker->submit (i, (std::uint64_t) i);

        ASSERT_TRUE (test_support::pumpUntil ([&] { return platform::JobThread::getRunning() - runningBefore == held; }));

        const auto started = std::chrono::steady_clock::now();
        auto gone = std::async (std::launch::async, [&] { worker.reset(); });
        const bool returned = gone.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
        const auto tookMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        gate->open();
        gone.wait();

        ASSERT_TRUE (returned);
        EXPECT_GE (tookMs, waitMs - 5.0);
        destroyMs[held] = tookMs;
        RecordProperty ("destroy_ms_" + std::to_string (held), juce::String (tookMs, 2).toStdString());

        EXPECT_TRUE (test_support::pumpUntil ([&] { return platform::JobThread::getRunning() == runningBefore; }));
        test_support::pumpFor (20);
    }

    // Against the one held job's, in the same run: a wait per job would make four take four
    // times as long and sixteen sixteen times; what a busy machine adds to one deadline does not.
    EXPECT_LT (destroyMs[4], 3.0 * destroyMs[1]);
    EXPECT_LT (destroyMs[16], 3.0 * destroyMs[1]);
}
}  // namespace newest_job_worker_test
