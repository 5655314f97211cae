#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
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
}

TEST (StreamedFileCutShort, PlaybackEndsWhereTheFileNowEndsAndTheWindowIsToldOnce)
{
    struct Case { const char* name; double cutAt, playFrom, endsAt; };
    const Case cases[] = {
        { "cut ahead of the play head",        5.0, 0.0, 5.0 },
        { "cut behind the play head",          2.0, 7.0, 2.0 },
        { "cut inside the memory copy",        0.5, 0.0, 1.0 },   // the copy still holds its second
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        audiofixtures::ScratchFolder scratch;
        const auto file = scratch.file ("long.wav");
        ASSERT_TRUE (audiofixtures::writeWav (file, rate, 1, fileFrames, pattern));

        auto decoded = audiofile::decode (audiofixtures::formats(), file, memoryFrames);
        ASSERT_NE (decoded.audio, nullptr);
        ASSERT_NE (decoded.reader, nullptr);

        TransportEngine engine;
        juce::AudioBuffer<float> buffer (2, 256);
        engine.prepareToPlay (buffer.getNumSamples(), rate);
        engine.setSource (std::move (decoded.audio), std::move (decoded.reader));
        ASSERT_TRUE (engine.isStreaming());

        // The sound data runs to the file's end: two bytes a frame.
        const auto keptBytes = file.getSize() - (fileFrames - (std::int64_t) (c.cutAt * rate)) * 2;
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) keptBytes), 0);

        engine.seek (c.playFrom);
        engine.start();

        for (int block = 0; block < 20000 && engine.isPlaying(); ++block)
        {
            engine.hasSourceForAudio();
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));
            engine.handleLoopAndEnd();
            ASSERT_TRUE (audiofixtures::allFinite (buffer));
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        EXPECT_FALSE (engine.isPlaying());
        EXPECT_NEAR (engine.getCurrentPosition(), c.endsAt, 1.0 / rate);
        EXPECT_NEAR (engine.getEndSeconds(), c.endsAt, 1.0 / rate);
        EXPECT_TRUE (engine.takeCutNotice());
        EXPECT_FALSE (engine.takeCutNotice());
    }
}
}
