#include <gtest/gtest.h>

#include "main/tempo/BpmDetectionWorker.h"
#include "TempoFixtures.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"

#include <memory>

namespace bpm_detection_stress
{

// Requests replace each other while the worker decodes and analyses, and its owner goes away in
// the middle of a run: the sanitizer builds watch the hand-over of the file, the stop and the
// posted results. Only the last request's result may arrive, and none after the owner is gone.
TEST (BpmDetectionStress, RequestsReplaceRunsAndTheOwnerCanGoAtAnyTime)
{
    audiofixtures::ScratchFolder scratch;
    const auto file = scratch.file ("swell.wav");
    ASSERT_TRUE (audiofixtures::writeWav (file, 44100.0, 1, 44100 * 12,
                                          [] (int, int i) { return tempofixtures::swellSample (i, 44100.0, 120.0); }));

    auto owner = std::make_unique<juce::Component>();
    auto worker = std::make_unique<tempo::BpmDetectionWorker> (*owner);
    std::vector<int> methods;
    worker->setResultHandler ([&] (const tempo::BpmDetectionWorker::Result& r) { methods.push_back (r.method); });

    for (int round = 0; round < 2; ++round)
    {
        for (int method = tempo::energyDifference; method <= tempo::drumAnalysis; ++method)
            worker->request (file, method);

        ASSERT_TRUE (test_support::pumpUntil ([&] { return ! methods.empty(); }, 120000));
        ASSERT_TRUE (test_support::runPendingMessages (3));
        ASSERT_EQ (methods.size(), 1u);
        EXPECT_EQ (methods.front(), tempo::drumAnalysis);
        methods.clear();
    }

    // Gone in the middle of a run, after the decode.
    worker->request (file, tempo::consensus);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return worker->stepsDone() >= 1; }, 120000));
    worker.reset();
    owner.reset();
    EXPECT_TRUE (test_support::runPendingMessages (3));
    EXPECT_TRUE (methods.empty());
}
}  // namespace bpm_detection_stress
