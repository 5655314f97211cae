#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "main/road/MainComponentRoadAccess.h"
#include "support/AudioFixtures.h"

#include <unistd.h>

#include <chrono>
#include <thread>

// A long file that another program shortens while the transport streams it: playback ends where
// the file now ends, the transport stops (PLAY), and the window is told once.
namespace stream_cut_test
{
namespace
{
    constexpr double rate = 8000.0;
    constexpr int fileFrames = 80000;     // ten seconds
    constexpr int memoryFrames = 8000;    // the first second is the memory copy

    float pattern (int, int i) { return (float) ((i % 32749) - 16374) / 32768.0f; }

    /** One block as a device asks for it, then a pause that lets the reading thread keep up. */
    void deviceBlock (TransportEngine& engine, juce::AudioBuffer<float>& buffer)
    {
        engine.hasSourceForAudio();
        engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));
        engine.handleLoopAndEnd();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    /** Loads a ten-second file from `file`, cuts the file at `cutAt` s, and streams the rest of
        it in `engine`. The cut comes after the load (header and memory copy read) and before the
        reading thread starts: cut any later, a busy machine may hold this thread back while the
        reading thread reads the whole file, and nothing is left to cut. */
    void streamAndCut (TransportEngine& engine, const juce::File& file, double cutAt)
    {
        ASSERT_TRUE (audiofixtures::writeWav (file, rate, 1, fileFrames, pattern));

        auto decoded = audiofile::decode (audiofixtures::formats(), file, memoryFrames);
        ASSERT_NE (decoded.audio, nullptr);
        ASSERT_NE (decoded.reader, nullptr);

        // The sound data runs to the file's end: two bytes a frame.
        const auto keptBytes = file.getSize() - (fileFrames - (std::int64_t) (cutAt * rate)) * 2;
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) keptBytes), 0);

        engine.prepareToPlay (256, rate);
        engine.setSource (std::move (decoded.audio), std::move (decoded.reader));
        ASSERT_TRUE (engine.isStreaming());
    }
}

TEST (StreamedFileCutShort, PlaybackEndsWhereTheFileNowEndsAndTheWindowIsToldOnce)
{
    struct Case { const char* name; double cutAt, playFrom, endsAt; };
    const Case cases[] = {
        { "cut ahead of the play head",        5.0, 0.0, 5.0 },
        { "cut behind the play head",          2.0, 7.0, 2.0 },
        { "cut inside the memory copy",        0.5, 0.0, 0.5 },   // the copy's later frames are no longer the file's
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        audiofixtures::ScratchFolder scratch;
        TransportEngine engine;
        juce::AudioBuffer<float> buffer (2, 256);
        ASSERT_NO_FATAL_FAILURE (streamAndCut (engine, scratch.file ("long.wav"), c.cutAt));

        engine.seek (c.playFrom);
        engine.start();

        for (int block = 0; block < 20000 && engine.isPlaying(); ++block)
        {
            deviceBlock (engine, buffer);
            ASSERT_TRUE (audiofixtures::allFinite (buffer));
        }

        EXPECT_FALSE (engine.isPlaying());
        EXPECT_NEAR (engine.getCurrentPosition(), c.endsAt, 1.0 / rate);
        EXPECT_NEAR (engine.getEndSeconds(), c.endsAt, 1.0 / rate);
        EXPECT_TRUE (engine.takeCutNotice());
        EXPECT_FALSE (engine.takeCutNotice());
    }
}

TEST (StreamedFileCutShort, ALoopReachingPastTheNewEndGoesRoundThere)
{
    // The file is cut at 5 s while LOOP plays from 3 s; a loop that reached past 5 s now ends
    // there (and the window is told once), one inside the file that is left plays on untold.
    struct Case { const char* name; double markerIn, markerOut, loopStart, loopEnd; bool told; };
    const Case cases[] = {
        { "the whole file, as loaded", -1.0, -1.0, 0.0, 5.0, true },
        { "Loop Out past the new end",  2.0,  9.0, 2.0, 5.0, true },
        { "both markers inside it",     2.5,  4.0, 2.5, 4.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        audiofixtures::ScratchFolder scratch;
        TransportEngine engine;
        juce::AudioBuffer<float> buffer (2, 256);
        ASSERT_NO_FATAL_FAILURE (streamAndCut (engine, scratch.file ("long.wav"), 5.0));

        if (c.markerIn >= 0.0)
            engine.setLoopMarkers (c.markerIn, c.markerOut);

        engine.setLoopEnabled (true);

        engine.seek (3.0);
        engine.start();

        // Twelve seconds of blocks: the cut is found on the way to 5 s, and the loop goes round
        // more than once after it. A reading thread kept from its turn on a busy machine holds the
        // play place still, so the blocks go on (for 20 s at the most) until it has gone round.
        int wraps = 0;
        double lowest = 1.0e9, highest = 0.0, last = 3.0;
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 20000.0;

        for (int block = 0; block < 12 * (int) rate / buffer.getNumSamples()
                            || (wraps < 2 && juce::Time::getMillisecondCounterHiRes() < giveUpAt); ++block)
        {
            deviceBlock (engine, buffer);
            ASSERT_TRUE (audiofixtures::allFinite (buffer));

            const auto now = engine.getCurrentPosition();
            wraps += now < last ? 1 : 0;
            last = now;

            if (wraps > 0)
            {
                lowest = juce::jmin (lowest, now);
                highest = juce::jmax (highest, now);
            }
        }

        EXPECT_TRUE (engine.isPlaying());
        EXPECT_GE (wraps, 2);
        EXPECT_GE (lowest, c.loopStart - 1.0 / rate);
        EXPECT_LE (highest, c.loopEnd);
        EXPECT_EQ (engine.takeCutNotice(), c.told);
        EXPECT_FALSE (engine.takeCutNotice());
    }
}

TEST (StreamedFileCutShort, ALoopCutBehindThePlayHeadStartsOverAtLoopIn)
{
    // Playing at 7 s between markers at 2 s and 9 s when the file is cut at 5 s: the loop goes
    // round at the new end, and the head goes on at Loop In, not as far past it as it was past
    // the new end.
    audiofixtures::ScratchFolder scratch;
    TransportEngine engine;
    juce::AudioBuffer<float> buffer (2, 256);
    ASSERT_NO_FATAL_FAILURE (streamAndCut (engine, scratch.file ("long.wav"), 5.0));

    engine.setLoopMarkers (2.0, 9.0);
    engine.setLoopEnabled (true);
    engine.seek (7.0);
    engine.start();

    double firstAfterWrap = -1.0, last = 7.0;
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 20000.0;

    while (firstAfterWrap < 0.0 && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
    {
        deviceBlock (engine, buffer);
        const auto now = engine.getCurrentPosition();

        if (now < last)
            firstAfterWrap = now;

        last = now;
    }

    ASSERT_GE (firstAfterWrap, 0.0) << "the loop never went round";
    EXPECT_GE (firstAfterWrap, 2.0);
    EXPECT_LE (firstAfterWrap, 2.0 + 2.0 * buffer.getNumSamples() / rate);
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_TRUE (engine.takeCutNotice());
}

TEST (StreamedFileCutShort, TheWindowShowsPlayAndSaysTheFileChanged)
{
    // A file a little longer than the window's memory copy, cut 40 s past the copy while the
    // transport plays into the streamed part. The cut lies beyond what the stream reads ahead
    // before playback moves, so the stream cannot have read those frames before the cut.
    audiofixtures::ScratchFolder scratch;
    const auto file = scratch.file ("long.wav");
    const auto copyFrames = (std::int64_t) DecodedAudio::maxMemoryFrames;
    constexpr int streamedFrames = 48 * (int) rate, cutSeconds = 40;
    static_assert (cutSeconds * (int) rate > TransportStream::readAheadFrames);
    ASSERT_TRUE (audiofixtures::writeWav (file, rate, 1, (int) copyFrames + streamedFrames, pattern));

    auto mc = std::make_unique<MainComponent>();
    mc->shutdownAudio();
    MainComponentRoadAccess a (*mc);
    a.chooserResult (file);
    auto& engine = a.transport();
    ASSERT_TRUE (engine.isStreaming());

    const auto keptBytes = file.getSize() - (streamedFrames - cutSeconds * (std::int64_t) rate) * 2;
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) keptBytes), 0);

    juce::AudioBuffer<float> buffer (2, 256);
    engine.prepareToPlay (buffer.getNumSamples(), rate);
    engine.seek ((double) copyFrames / rate - 0.5);
    engine.start();
    a.timerTick();
    EXPECT_EQ (a.playButton().getButtonText(), "PAUSE");

    for (int block = 0; block < 20000 && engine.isPlaying(); ++block)
    {
        deviceBlock (engine, buffer);
    }

    a.poll();
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_NEAR (engine.getCurrentPosition(), (double) copyFrames / rate + cutSeconds, 1.0 / rate);
    EXPECT_EQ (a.playButton().getButtonText(), "PLAY");
    EXPECT_EQ (a.fileLabel().getText(), "long.wav changed on disk: playback stopped at its new end");
    EXPECT_NEAR (a.waveformViews()[0]->getTotalLength(), (double) copyFrames / rate + cutSeconds, 1.0 / rate)
        << "the ruler reads the length the file has now";

    // REV from there starts at the new end, and a click plays back from where it landed: the
    // play head shows both where the file now ends, not as far as it reached when loaded.
    const auto newEnd = (double) copyFrames / rate + cutSeconds;
    const auto headAfter = [&] (int blocks)
    {
        for (int block = 0; block < blocks; ++block)
            deviceBlock (engine, buffer);

        a.timerTick();
        return a.waveformViews()[0]->getPlayPosition();
    };

    a.setRev (true);
    engine.start();
    const auto atStart = headAfter (1);
    EXPECT_LE (atStart, newEnd);
    EXPECT_GT (atStart, newEnd - 0.5);

    engine.seek (newEnd - 3.0);
    const auto afterClick = headAfter (1);
    EXPECT_LE (afterClick, newEnd - 3.0);
    EXPECT_GT (afterClick, newEnd - 3.5);
}
}
