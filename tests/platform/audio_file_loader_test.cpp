#include <gtest/gtest.h>

#include "platform/AudioFileLoader.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/StandInReader.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <future>
#include <map>
#include <vector>

namespace audio_file_loader_test
{

// The loader decodes on threads of its own: the window never waits for a reader, only the
// newest choice arrives, a path that is not a regular file is refused without being opened, and
// a decode that a stalled disk holds is let go of rather than waited for.

namespace
{
    struct Deliveries
    {
        std::vector<audiofile::Loader::Outcome> outcomes;

        audiofile::Loader::Delivery sink()
        {
            return [this] (audiofile::Loader::Outcome o) { outcomes.push_back (std::move (o)); };
        }
    };

    /** An opener whose readers are stand-ins: the file's name picks its level, and files named
        "held*" pass the gate on every read. */
    audiofile::Loader::Opener standInOpener (std::shared_ptr<standin::Gate> gate)
    {
        return [gate] (const juce::File& file, const platform::StopCheck&)
        {
            audiofile::OpenedFile opened;
            opened.file = file;
            const bool held = file.getFileName().startsWith ("held");
            const float level = file.getFileName().contains ("second") ? 0.5f : 0.25f;
            opened.reader = std::make_unique<standin::Reader> (200000, level, held ? 0 : 1, held ? gate : nullptr);
            return opened;
        };
    }
}

TEST (AudioFileLoader, LoadReturnsWhileTheReaderIsHeldAndOnlyTheNewestChoiceArrives)
{
    audiofixtures::ScratchFolder scratch;
    const auto first = scratch.file ("held-first.raw"), second = scratch.file ("held-second.raw");
    first.replaceWithText ("x");
    second.replaceWithText ("x");

    auto gate = std::make_shared<standin::Gate>();
    Deliveries got;
    audiofile::Loader loader (got.sink());
    loader.setOpener (standInOpener (gate));

    // Both calls return with their readers held at the gate: nothing of the decode runs here.
    loader.load (first, 1 << 20);
    ASSERT_TRUE (gate->waitForReader (10000));
    loader.load (second, 1 << 20);
    EXPECT_TRUE (loader.isLoading());
    EXPECT_EQ (loader.getLoadingFile(), second);

    test_support::pumpFor (50);
    EXPECT_TRUE (got.outcomes.empty());

    gate->open();
    ASSERT_TRUE (loader.waitUntilDelivered (20000));
    test_support::pumpFor (100);   // the older decode's result, were it posted, would be here by now

    ASSERT_EQ (got.outcomes.size(), 1u);
    EXPECT_EQ (got.outcomes[0].file, second);
    ASSERT_NE (got.outcomes[0].result.audio, nullptr);
    EXPECT_EQ (got.outcomes[0].result.audio->samples.getSample (1, 199999), 0.5f);
}

TEST (AudioFileLoader, ANewerChoiceStopsTheOlderDecodeBetweenChunks)
{
    audiofixtures::ScratchFolder scratch;
    const auto slow = scratch.file ("slow.raw"), quick = scratch.file ("quick-second.raw");
    slow.replaceWithText ("x");
    quick.replaceWithText ("x");

    std::atomic<int> slowReads { 0 };
    Deliveries got;
    audiofile::Loader loader (got.sink());
    loader.setOpener ([&] (const juce::File& file, const platform::StopCheck&)
    {
        audiofile::OpenedFile opened;
        opened.file = file;
        // The slow file would take 100 reads of 20 ms, were it not stopped.
        const bool isSlow = file == slow;
        struct Counting : standin::Reader
        {
            Counting (std::atomic<int>& n, bool slowOne)
                : standin::Reader (slowOne ? 100 * 32768 : 1000, 0.5f, slowOne ? 20 : 0), reads (n) {}
            bool readSamples (int* const* d, int n, int o, juce::int64 s, int count) override
            {
                ++reads;
                return standin::Reader::readSamples (d, n, o, s, count);
            }
            std::atomic<int>& reads;
        };
        opened.reader = std::make_unique<Counting> (slowReads, isSlow);
        return opened;
    });

    loader.load (slow, 100 * 32768);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return slowReads.load() > 3; }));
    loader.load (quick, 1 << 20);
    ASSERT_TRUE (loader.waitUntilDelivered (20000));
    ASSERT_EQ (got.outcomes.size(), 1u);
    EXPECT_EQ (got.outcomes[0].file, quick);

    // The slow decode stops at its next chunk instead of reading on.
    const int readsAtChoice = slowReads.load();
    test_support::pumpFor (300);
    EXPECT_LT (slowReads.load() - readsAtChoice, 5);
}

TEST (AudioFileLoader, PathsThatAreNotRegularFilesAreRefusedWithoutBeingOpened)
{
    audiofixtures::ScratchFolder scratch;
    const auto fifo = scratch.file ("pipe.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case { juce::File file; audiofile::LoadFailure failure; };
    const Case cases[] = {
        { fifo,                           audiofile::LoadFailure::notRegular },   // opening it would wait for a writer
        { juce::File ("/dev/zero"),       audiofile::LoadFailure::notRegular },
        { scratch.folder,                 audiofile::LoadFailure::notAFile },
        { scratch.file ("missing.wav"),   audiofile::LoadFailure::notAFile },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        EXPECT_EQ (audiofile::classifyPath (c.file), c.failure);

        Deliveries got;
        audiofile::Loader loader (got.sink());
        loader.load (c.file, 1 << 20);
        ASSERT_TRUE (loader.waitUntilDelivered (10000));
        ASSERT_EQ (got.outcomes.size(), 1u);
        EXPECT_EQ (got.outcomes[0].result.failure, c.failure);
        EXPECT_EQ (got.outcomes[0].result.audio, nullptr);
    }
}

TEST (AudioFileLoader, ALoaderWithHeldDecodesGoesAtOnceAndTheDecodesEndWhenTheDiskAnswers)
{
    // Each newer choice leaves the older decode held in its read; waiting for each in turn
    // would add up (once 200 ms a decode). Nothing a decode touches goes with the loader, so
    // the loader waits for none of them.
    std::map<int, double> destroyMs;
    for (const int held : { 1, 4, 16 })
    {
        SCOPED_TRACE (juce::String (held) + " held decodes");
        audiofixtures::ScratchFolder scratch;
        auto gate = std::make_shared<standin::Gate>();
        const int runningBefore = platform::JobThread::getRunning();

        Deliveries got;
        auto loader = std::make_unique<audiofile::Loader> (got.sink());

        // Held in the open itself, where a stop cannot reach (a stat or a read of a hung share).
        loader->setOpener ([gate] (const juce::File& file, const platform::StopCheck&)
        {
            gate->pass();
            audiofile::OpenedFile opened;
            opened.file = file;
            return opened;
        });

        for (int i = 0; i < held; ++i)
        {
            const auto file = scratch.file ("held" + juce::String (i) + ".raw");
            file.replaceWithText ("x");
            loader->load (file, 1 << 20);
        }

        ASSERT_TRUE (test_support::pumpUntil ([&] { return platform::JobThread::getRunning() - runningBefore == held; }));
        ASSERT_TRUE (gate->waitForReader (10000));
        test_support::pumpFor (20);

        // Destroyed on another thread only so that a loader that waited for ever fails the test
        // instead of hanging it.
        const auto started = std::chrono::steady_clock::now();
        auto gone = std::async (std::launch::async, [&] { loader.reset(); });
        const bool returned = gone.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
        const auto tookMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
        gate->open();
        gone.wait();
        ASSERT_TRUE (returned);   // its decodes are still held: it waited for none to the end
        destroyMs[held] = tookMs;
        RecordProperty ("destroy_ms_" + std::to_string (held), juce::String (tookMs, 2).toStdString());

        // The let-go decodes end on their own once the disk answers, and deliver nothing.
        EXPECT_TRUE (test_support::pumpUntil ([&] { return platform::JobThread::getRunning() == runningBefore; }));
        test_support::pumpFor (50);
        EXPECT_TRUE (got.outcomes.empty());
    }

    // A wait for each held decode, however short, adds up with sixteen of them (once 3.2 s);
    // the second beyond the one decode's time is what a busy machine's scheduling may add.
    EXPECT_LT (destroyMs[16], destroyMs[1] + 1000.0);
}
}  // namespace audio_file_loader_test
