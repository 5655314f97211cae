#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/StandInReader.h"

#include <condition_variable>
#include <mutex>
#include <thread>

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

        // The held stream is kept, unread, until its reader returns, and goes after that.
        EXPECT_EQ (TransportStream::reapKeptStreams(), 1);
        gate->open();
        EXPECT_TRUE (test_support::pumpUntil ([] { return TransportStream::reapKeptStreams() == 0; }));
    }
}
