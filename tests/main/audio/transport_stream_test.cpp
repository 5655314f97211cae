#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "platform/AudioFileGuard.h"
#include "platform/JobThread.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/StandInReader.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace transport_stream_test
{

// A long file's stream reads the frames past its memory copy from the file. When the file stops
// answering (a hung share), its reader sits in read(): replacing the file, and closing the window,
// must still come back.

namespace
{
    /** Opens the gate after a long while, so that code which waits for the held reader fails
        the test instead of hanging it. */
    class Watchdog
    {
    public:
        explicit Watchdog (std::shared_ptr<standin::Gate> g) : gate (std::move (g))
        {
            thread = std::thread ([this]
            {
                std::unique_lock<std::mutex> hold (lock);
                if (! cv.wait_for (hold, std::chrono::seconds (20), [this] { return done; }))
                {
                    fired = true;
                    gate->open();
                }
            });
        }

        ~Watchdog() { disarm(); }

        /** True when it had to open the gate. */
        bool disarm()
        {
            {
                const std::lock_guard<std::mutex> hold (lock);
                done = true;
                cv.notify_all();
            }

            if (thread.joinable())
                thread.join();

            return fired;
        }

    private:
        std::shared_ptr<standin::Gate> gate;
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
        std::atomic<bool> fired { false };
        std::thread thread;
    };
}

TEST (TransportStream, AReaderHeldByAStalledFileNeverHoldsTheReplacementOrTheEngineGoing)
{
    for (const bool replaced : { true, false })
    {
        SCOPED_TRACE (replaced ? "replaced by another file" : "engine destroyed");
        auto gate = std::make_shared<standin::Gate>();
        const int runningBefore = platform::JobThread::getRunning();
        auto engine = std::make_unique<TransportEngine>();
        engine->prepareToPlay (512, 44100.0);

        auto audio = audiofixtures::decoded (2, 1000, 44100.0, audiofixtures::ramp());
        audio->fileFrames = 1000000;
        engine->setSource (std::move (audio), std::make_unique<standin::Reader> (1000000, 0.25f, 0, gate));
        ASSERT_TRUE (engine->isStreaming());

        // The stream starts reading past the copy at once, and its reader is now held.
        ASSERT_TRUE (gate->waitForReader (10000));
        {
            Watchdog watchdog (gate);

            if (replaced)
            {
                engine->setSource (audiofixtures::decoded (2, 1000, 44100.0, audiofixtures::ramp()));
                engine->releaseOldSources();
                EXPECT_TRUE (engine->hasSource());
            }
            else
            {
                engine.reset();
            }

            EXPECT_FALSE (watchdog.disarm());
        }

        // The held reader's thread ends once its read returns (an earlier test's stream, let go
        // of without a wait, may end meanwhile too).
        gate->open();
        EXPECT_TRUE (test_support::pumpUntil ([&] { return platform::JobThread::getRunning() <= runningBefore; }));
    }
}

namespace
{
    int openFileDescriptors()
    {
        int count = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*",
                                                                juce::File::findFilesAndDirectories))
        {
            juce::ignoreUnused (entry);
            ++count;
        }
        return count;
    }

    /** A real file's reader (an open descriptor) whose reads wait at the gate first. */
    class HeldFileReader final : public juce::AudioFormatReader
    {
    public:
        HeldFileReader (std::unique_ptr<juce::AudioFormatReader> fileReader, std::shared_ptr<standin::Gate> g)
            : juce::AudioFormatReader (nullptr, "Held"), inner (std::move (fileReader)), gate (std::move (g))
        {
            sampleRate = inner->sampleRate;
            lengthInSamples = inner->lengthInSamples;
            numChannels = inner->numChannels;
            bitsPerSample = inner->bitsPerSample;
            usesFloatingPointData = inner->usesFloatingPointData;
        }

        bool readSamples (int* const* dest, int channels, int offset, juce::int64 start, int count) override
        {
            gate->pass();
            return inner->readSamples (dest, channels, offset, start, count);
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> inner;
        std::shared_ptr<standin::Gate> gate;
    };
}

TEST (TransportStream, AStreamLetGoOfWhileHeldGivesBackItsFileWhenItsReadReturns)
{
    // Once, such a stream was kept with its open file and its 4 MiB ring until another long file
    // was let go of, maybe never.
    audiofixtures::ScratchFolder scratch;
    const auto file = scratch.file ("long.wav");
    ASSERT_TRUE (audiofixtures::writeWav (file, 44100.0, 2, 44100 * 4, audiofixtures::sine (440.0, 44100.0)));

    const int before = openFileDescriptors();
    auto gate = std::make_shared<standin::Gate>();
    {
        auto engine = std::make_unique<TransportEngine>();
        engine->prepareToPlay (512, 44100.0);
        auto audio = audiofixtures::decoded (2, 1000, 44100.0, audiofixtures::ramp());
        audio->fileFrames = 44100 * 4;
        auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
        ASSERT_NE (reader, nullptr);
        engine->setSource (std::move (audio), std::make_unique<HeldFileReader> (std::move (reader), gate));
        ASSERT_TRUE (gate->waitForReader (10000));
        EXPECT_EQ (openFileDescriptors(), before + 1);

        Watchdog watchdog (gate);
        engine.reset();
        EXPECT_FALSE (watchdog.disarm());
    }

    // Still held: the file is still open.
    EXPECT_EQ (openFileDescriptors(), before + 1);
    gate->open();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return openFileDescriptors() == before; }, 5000));
}
}  // namespace transport_stream_test
