#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "main/road/MainComponentRoadAccess.h"
#include "support/MessagePump.h"
#include "platform/LoadedCode.h"
#include "platform/Residency.h"
#include "support/AudioFixtures.h"
#include "support/IoCounters.h"

#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

namespace long_file_test
{

// An hour-long file: its memory copy stops at maxMemoryFrames and the transport plays the rest
// from the file through the stream. An hour at 8 kHz mono keeps the file at 58 MB while
// holding twice the frames the memory copy may keep.
namespace
{
    constexpr double fileRate = 8000.0;
    constexpr int hourFrames = 3600 * 8000;

    // Exactly representable in 16 bits, and different at every frame of a long stretch.
    float pattern (int, int i) { return (float) ((i % 32749) - 16374) / 32768.0f; }

    struct HourFile
    {
        HourFile()
        {
            ok = audiofixtures::writeWav (file, fileRate, 1, hourFrames, pattern);
        }

        audiofixtures::ScratchFolder scratch;
        juce::File file = scratch.file ("hour.wav");
        bool ok = false;
    };

    const HourFile& hourFile()
    {
        static const HourFile hour;
        return hour;
    }

    struct Streaming
    {
        explicit Streaming (int block, std::int64_t memoryCap = DecodedAudio::maxMemoryFrames) : buffer (2, block)
        {
            auto decoded = audiofile::decode (audiofixtures::formats(), hourFile().file, memoryCap);
            audio = std::move (decoded.audio);
            engine.prepareToPlay (block, fileRate);

            if (audio != nullptr)
                engine.setSource (audio, std::move (decoded.reader));
        }

        /** Renders one block; the frames it advanced (0 while it waited for the stream). */
        std::int64_t render()
        {
            // The block's start applies the commands on their way, seeks included.
            engine.hasSourceForAudio();
            const auto before = std::llround (engine.getCurrentPosition() * fileRate);
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));
            engine.handleLoopAndEnd();
            return std::llround (engine.getCurrentPosition() * fileRate) - before;
        }

        /** Renders until a block advances; the first frame it played. */
        std::int64_t renderUntilPlaying (int maxBlocks = 2000)
        {
            for (int i = 0; i < maxBlocks; ++i)
            {
                // Where the transport stands, seeks on their way to the renderer included.
                const auto before = std::llround (engine.getCurrentPosition() * fileRate);

                if (render() > 0)
                    return before;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            return -1;
        }

        SharedDecodedAudio audio;
        TransportEngine engine;
        juce::AudioBuffer<float> buffer;
    };
}

TEST (LongFile, AnHourPlaysToItsEndThroughTheTransportWithItsCopiesCapped)
{
    ASSERT_TRUE (hourFile().ok);
    Streaming s (8192);
    ASSERT_NE (s.audio, nullptr);

    // Memory holds the cap; the file's length, the transport and the stream hold the hour.
    EXPECT_EQ (s.audio->getLength(), DecodedAudio::maxMemoryFrames);
    EXPECT_EQ (s.audio->getSizeInBytes(), (size_t) DecodedAudio::maxMemoryFrames * sizeof (float));
    EXPECT_EQ (s.audio->getFileFrames(), hourFrames);
    EXPECT_DOUBLE_EQ (s.audio->getLengthSeconds(), 3600.0);
    EXPECT_TRUE (s.engine.isStreaming());
    EXPECT_DOUBLE_EQ (s.engine.getLengthInSeconds(), 3600.0);
    EXPECT_EQ (s.engine.getForwardLength(), DecodedAudio::maxMemoryFrames);

    // Every frame of the hour comes out once, in order, at the file's rate; a block that waits
    // for the stream is silent and plays nothing.
    s.engine.start();
    std::int64_t expected = 0;
    int waits = 0, mismatches = 0;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;

    while (s.engine.isPlaying() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto advanced = s.render();

        if (advanced == 0)
        {
            ++waits;
            EXPECT_EQ (s.buffer.getMagnitude (0, 0, s.buffer.getNumSamples()), 0.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            continue;
        }

        const auto count = juce::jmin (advanced, (std::int64_t) hourFrames - expected);
        const float* out = s.buffer.getReadPointer (1);

        // (past the few milliseconds PLAY fades in over)
        for (int i = 0; i < (int) count; ++i)
            if (expected + i >= 64 && out[i] != pattern (0, (int) (expected + i)) && ++mismatches < 5)
                ADD_FAILURE() << "frame " << expected + i << ": " << out[i];

        expected += advanced;
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_GE (expected, hourFrames);
    EXPECT_FALSE (s.engine.isPlaying());
    EXPECT_TRUE (s.engine.hasStreamFinished());
    RecordProperty ("stream_waits", waits);
}

TEST (LongFile, SeeksPastTheCopyAndBackPlayTheRightFrames)
{
    ASSERT_TRUE (hourFile().ok);
    Streaming s (512);
    ASSERT_NE (s.audio, nullptr);
    s.engine.start();
    s.render();

    struct Case { double seconds; bool atOnce; };
    const Case cases[] = {
        { 3000.0, false },     // far past the copy: waits for the stream, then plays from there
        { 10.0, true },        // back into memory: at once
        { 1799.99, false },    // just before the copy's end, so the block crosses into the stream
        { 1800.5, false },
        { 3599.99, false },    // the last frames: the transport then stops at the end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        s.engine.seek (c.seconds);
        s.engine.start();
        const auto frame = (std::int64_t) (c.seconds * fileRate);

        if (c.atOnce)
        {
            ASSERT_GT (s.render(), 0);
        }
        else
        {
            ASSERT_EQ (s.renderUntilPlaying(), frame);
        }

        // (past the few milliseconds a jump cross-fades over)
        EXPECT_EQ (s.buffer.getSample (0, 64), pattern (0, (int) frame + 64));
        const int last = (int) juce::jmin ((std::int64_t) 511, hourFrames - 1 - frame);
        EXPECT_EQ (s.buffer.getSample (0, last), pattern (0, (int) (frame + last)));
    }

    EXPECT_FALSE (s.engine.isPlaying());
}

TEST (LongFile, ASwappedInSourceTakesNoPageFaultOnTheReadingThread)
{
    ASSERT_TRUE (hourFile().ok);

    // The copy holds the first 1800 s. Each case starts where it says, plays two seconds of the
    // file (most of them from the stream's ring, or into it) and ends where the last column says.
    struct Case
    {
        const char* name;
        bool reverse;
        double from;      // the click's second; below 0, REV from the end of the file
        double endsNear;  // the play head's second after two seconds of playback
    };

    const Case cases[] = {
        { "forwards across the copy's end into the stream", false, 1799.0, 1801.0 },
        { "REV from a click past the copy", true, 2400.0, 2398.0 },
        { "REV from the end of the file", true, -1.0, 3598.0 },
        { "REV back across the copy's end into the copy", true, 1801.0, 1799.0 },
    };

    // As the window does when a device opens: the code the audio thread may run is mapped, so
    // a mode's first block maps none of it.
    platform::mapLoadedCode();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Streaming s (512);
        ASSERT_NE (s.audio, nullptr);
        s.engine.setReverseMode (c.reverse);

        if (c.from >= 0.0)
            s.engine.seek (c.from);

        s.engine.start();

        // The reading thread, as the audio thread: its own buffers and stack touched by a first
        // block that plays (a jump into the stream waits for it first), then the source's pages
        // (the copy, the stream's ring, read forwards or backwards) read block by block.
        long faults = -1;
        double played = 0.0;

        std::thread reader ([&]
        {
            const auto playOne = [&]
            {
                const auto before = s.engine.getDisplayPosition();
                s.render();
                return std::abs (s.engine.getDisplayPosition() - before);
            };

            for (int block = 0; block < 4000 && playOne() == 0.0; ++block)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            const auto before = platform::threadFaults().faults();

            for (int block = 0; block < 4000 && played < 2.0; ++block)
            {
                const auto advanced = playOne();
                played += advanced;

                if (advanced == 0.0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            faults = platform::threadFaults().faults() - before;
        });

        reader.join();
        EXPECT_GE (played, 2.0);
        EXPECT_EQ (s.engine.getReverseMode(), c.reverse);
        // (plus the first block, and the last one's reach past two seconds: 64 ms each)
        EXPECT_NEAR (s.engine.getDisplayPosition(), c.endsNear, 0.2);
        EXPECT_EQ (faults, 0);
    }
}

TEST (LongFile, TheWindowLoadsAnHourWithCappedCopiesAndDrawsItToTheEnd)
{
    ASSERT_TRUE (hourFile().ok);
    auto mc = std::make_unique<MainComponent>();
    mc->shutdownAudio();
    mc->setSize (1200, 800);
    MainComponentRoadAccess a (*mc);

    const auto readBefore = test_support::bytesReadByProcess();
    a.chooserResult (hourFile().file);
    ASSERT_TRUE (a.playButton().isEnabled());
    EXPECT_DOUBLE_EQ (a.transport().getLengthInSeconds(), 3600.0);
    EXPECT_TRUE (a.transport().isStreaming());
    ASSERT_NE (a.transport().getSource(), nullptr);
    EXPECT_EQ (a.transport().getSource()->getLength(), DecodedAudio::maxMemoryFrames);

    // The views' overviews and spectrograms are built off this thread, past the copy from the file.
    const auto views = a.waveformViews();
    ASSERT_TRUE (test_support::pumpUntil ([&]
    {
        for (auto* view : views)
            if (! view->isOverviewComplete() || ! view->isSpectrogramReady())
                return false;
        return true;
    }, 60000));

    // One read of the file for the load: the copy's frames for the copy, the rest once for both
    // views' overview and spectrogram (the stream's ring, filled ahead of play, reads a few MiB
    // more). Each view reading the rest for itself read it three times.
    const auto fileBytes = hourFile().file.getSize();
    const auto readForLoad = test_support::bytesReadByProcess() - readBefore;
    EXPECT_LT (readForLoad, fileBytes + (16 << 20)) << readForLoad << " bytes read of the file's " << fileBytes;

    for (auto* view : views)
    {
        const auto* overview = view->getOverview();
        ASSERT_NE (overview, nullptr);
        EXPECT_DOUBLE_EQ (overview->getLengthSeconds(), 3600.0);
        EXPECT_EQ (overview, views[0]->getOverview()) << "one overview for every view of the copy";
        const auto range = overview->getRange (0, (std::int64_t) (3500 * fileRate), (std::int64_t) (3599 * fileRate));
        EXPECT_GT (range.getEnd(), 0.4f);
        EXPECT_LT (range.getStart(), -0.4f);
    }

    // Settled, the window hands back to the system what the load and the views' builds freed.
    EXPECT_TRUE (test_support::pumpUntil ([&] { return a.memoryReturned(); }, 5000));

    mc.reset();
}

// REV, PlayRev and every speed play the whole file: past the memory copy they read the file
// through the stream, forwards and backwards, and show where they are on the file's time axis.
// REV from silence starts at the file's end, past the memory copy: the blocks wait while the
// stream reads it, and the first that plays starts with the file's last frame as it is, not
// faded in (it is the file's first sound in that direction).
TEST (LongFile, RevFromTheEndPastTheCopyPlaysTheLastFrameWholeOnceRead)
{
    ASSERT_TRUE (hourFile().ok);
    constexpr int block = 512;
    Streaming s (block, 60 * 8000);
    ASSERT_NE (s.audio, nullptr);
    s.engine.setReverseMode (true);
    ASSERT_TRUE (s.engine.togglePlayPause());

    for (int i = 0; i < 5000 && s.engine.getReversePosition() == 0.0; ++i)
    {
        s.render();

        if (s.engine.getReversePosition() == 0.0)
        {
            EXPECT_EQ (s.buffer.getMagnitude (0, block), 0.0f) << "a block that waits is silent";
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    ASSERT_GT (s.engine.getReversePosition(), 0.0);
    EXPECT_EQ (s.buffer.getSample (0, 0), pattern (0, hourFrames - 1));
    EXPECT_EQ (s.buffer.getSample (0, block - 1), pattern (0, hourFrames - block));
}

TEST (LongFile, EveryModePlaysPastTheCopyToTheFilesEndsAndFromAClickPastIt)
{
    ASSERT_TRUE (hourFile().ok);
    constexpr int block = 8000;                     // one second at the file's rate
    constexpr double copySeconds = 60.0;
    constexpr auto copyFrames = (int) (copySeconds * fileRate);
    Streaming s (block, copyFrames);
    ASSERT_NE (s.audio, nullptr);
    ASSERT_DOUBLE_EQ (s.engine.getLengthInSeconds(), 3600.0);
    ASSERT_DOUBLE_EQ (s.engine.getMemorySeconds(), copySeconds);

    const auto positions = [&]
    {
        return std::make_tuple (s.engine.getForwardPosition(), s.engine.getReversePosition(), s.engine.isInSecondHalf());
    };

    // Renders until a block plays (it waits while the stream reads what it needs).
    const auto playBlock = [&]
    {
        for (int i = 0; i < 5000; ++i)
        {
            const auto before = positions();
            s.render();

            if (positions() != before || ! s.engine.isPlaying())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    };

    const auto sample = [&] (int i) { return s.buffer.getSample (0, i); };

    // Twice the speed: from a click past the copy, and to the end of the file.
    s.engine.setPitchPlaybackRate (2.0f);
    s.engine.start();
    ASSERT_TRUE (playBlock());
    ASSERT_TRUE (playBlock());
    EXPECT_NEAR (s.engine.getDisplayPosition(), 4.0, 1.0e-9);

    s.engine.seek (1800.0);
    ASSERT_TRUE (playBlock());
    EXPECT_TRUE (s.engine.isPlaying());
    EXPECT_EQ (sample (64), pattern (0, 1800 * 8000 + 128));   // past the jump's cross-fade
    EXPECT_EQ (sample (block - 1), pattern (0, 1800 * 8000 + 2 * (block - 1)));
    EXPECT_NEAR (s.engine.getDisplayPosition(), 1802.0, 1.0e-9);

    s.engine.seek (3599.0);
    ASSERT_TRUE (playBlock());
    EXPECT_EQ (sample (3999), pattern (0, hourFrames - 2));
    EXPECT_EQ (s.buffer.getMagnitude (0, 4000, block - 4000), 0.0f);
    EXPECT_FALSE (s.engine.isPlaying());
    EXPECT_EQ (s.engine.takeEndNotice(), TransportEngine::EndNotice::memoryPlayback);

    // A semitone down, across the copy's end: the frames interpolated as anywhere else.
    const auto down = std::pow (2.0, -1.0 / 12.0);
    s.engine.setPitchPlaybackRate ((float) down);
    s.engine.seek (copySeconds - 0.5);
    ASSERT_TRUE (s.engine.togglePlayPause());
    ASSERT_TRUE (playBlock());
    const double from = s.engine.getForwardPosition();
    ASSERT_TRUE (playBlock());
    const double step = (double) (float) down;

    for (int i = 0; i < block; ++i)
    {
        const auto p = from + step * i;
        const auto j = (int) p;
        const auto expected = pattern (0, j) + (float) (p - j) * (pattern (0, j + 1) - pattern (0, j));
        ASSERT_NEAR (sample (i), expected, 1.0e-5f) << "frame " << p;
    }

    EXPECT_GT (s.engine.getDisplayPosition(), copySeconds);

    // REV from the end of the file, from a click past the copy, across the copy's end, and with
    // LOOP over the file's start to its end.
    s.engine.setPitchPlaybackRate (1.0f);
    s.engine.setReverseMode (true);
    ASSERT_TRUE (playBlock());
    EXPECT_EQ (sample (block - 1), pattern (0, hourFrames - block));
    EXPECT_NEAR (s.engine.getDisplayPosition(), 3599.0, 1.0e-9);

    s.engine.seek (2400.0);
    ASSERT_TRUE (playBlock());
    EXPECT_EQ (sample (64), pattern (0, 2400 * 8000 - 1 - 64));
    EXPECT_NEAR (s.engine.getDisplayPosition(), 2399.0, 1.0e-9);

    s.engine.seek (copySeconds + 0.5);
    ASSERT_TRUE (playBlock());

    for (int i = 64; i < block; ++i)
        ASSERT_EQ (sample (i), pattern (0, copyFrames + 3999 - i)) << i;

    s.engine.setLoopEnabled (true);
    s.engine.seek (0.5);
    ASSERT_TRUE (playBlock());
    EXPECT_EQ (sample (3999), pattern (0, 0));
    EXPECT_EQ (sample (4000), pattern (0, hourFrames - 1));
    EXPECT_EQ (sample (block - 1), pattern (0, hourFrames - 4000));
    s.engine.setLoopEnabled (false);

    // PlayRev from a click just before the end: it turns there, as in a short file.
    s.engine.setReverseMode (false);
    s.engine.setPlayRevMode (true);
    s.engine.seek (3599.5);
    ASSERT_TRUE (playBlock());
    EXPECT_EQ (sample (3998), pattern (0, hourFrames - 2));
    EXPECT_EQ (sample (3999), pattern (0, hourFrames - 1));
    EXPECT_EQ (sample (4000), pattern (0, hourFrames - 2));
    EXPECT_TRUE (s.engine.isInSecondHalf());
    EXPECT_NEAR (s.engine.getDisplayPosition(), 3599.5, 2.0 / fileRate);
    EXPECT_NEAR (s.engine.getPlaybackPosition(), 3600.0 + 0.5, 2.0 / fileRate);
}
}  // namespace long_file_test
