#include <gtest/gtest.h>

#include "main/audio/TransportStream.h"
#include "platform/AudioFileDecode.h"
#include "support/AudioFixtures.h"
#include "support/StressDeadline.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace file_shrink_stress
{
namespace
{
    float pattern (int channel, int frame) { return (float) (((frame * 5 + channel * 77) % 30011) - 15005) / 32768.0f; }

    /** Cuts the file to a length that moves with `round`, or puts its bytes back whole, as a
        program rewriting it in place would. */
    void reshape (const juce::File& file, const juce::MemoryBlock& whole, int round)
    {
        const auto path = file.getFullPathName().toRawUTF8();
        const auto size = (std::int64_t) whole.getSize();

        if (round % 5 == 4)
        {
            const int fd = ::open (path, O_WRONLY | O_CLOEXEC);
            ASSERT_GE (fd, 0);
            ASSERT_EQ (::pwrite (fd, whole.getData(), whole.getSize(), 0), (ssize_t) whole.getSize());
            ::close (fd);
            return;
        }

        ASSERT_EQ (::truncate (path, (off_t) (size - (size * (round % 7 + 1)) / 8)), 0);
    }
}

// Loads of a file that another thread cuts and restores at every moment of them: each load
// ends with a copy of at most the file's frames, every sample finite, or a refusal; never a
// crash, whatever the reads of header and frames met.
TEST (FileShrinkStress, LoadsWhileTheFileIsCutAndRestoredUnderThem)
{
    audiofixtures::ScratchFolder scratch;
    constexpr int frames = 120000;

    for (const char* name : { "moving.wav", "moving.aiff" })
    {
        const auto file = scratch.file (name);
        juce::AiffAudioFormat aiff;
        juce::WavAudioFormat wav;
        auto& format = file.hasFileExtension ("aiff") ? static_cast<juce::AudioFormat&> (aiff) : wav;
        ASSERT_TRUE (audiofixtures::writeFile (format, file, 44100.0, 2, frames, 16, pattern));
        juce::MemoryBlock whole;
        ASSERT_TRUE (file.loadFileAsData (whole));

        std::atomic<bool> done { false };
        std::atomic<int> loads { 0 };
        const stress::Deadline deadline;

        std::thread cutter ([&]
        {
            for (int round = 0; ! done.load(); ++round)
            {
                reshape (file, whole, round);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });

        for (int i = 0; i < 60 && ! deadline.passed(); ++i)
        {
            const auto result = audiofile::decode (audiofixtures::formats(), file);

            if (result.audio != nullptr)
            {
                EXPECT_LE (result.audio->getLength(), frames);
                EXPECT_TRUE (audiofixtures::allFinite (result.audio->samples));
            }

            loads.fetch_add (1);
        }

        done.store (true);
        cutter.join();
        EXPECT_EQ (loads.load(), 60);
    }
}

// A stream read on its own thread and by an "audio thread" here while a third cuts the file:
// the end it reports only ever comes nearer, and every frame the audio side may read is finite.
TEST (FileShrinkStress, AStreamWhoseFileIsCutWhileItPlays)
{
    audiofixtures::ScratchFolder scratch;
    const auto file = scratch.file ("streamed.wav");
    constexpr int frames = 400000, copied = 4000;
    ASSERT_TRUE (audiofixtures::writeWav (file, 44100.0, 2, frames, pattern));

    auto decoded = audiofile::decode (audiofixtures::formats(), file, copied);
    ASSERT_NE (decoded.reader, nullptr);
    TransportStream stream (std::move (decoded.reader), 2, copied);

    std::atomic<bool> done { false };
    const stress::Deadline deadline;

    std::thread cutter ([&]
    {
        const auto size = file.getSize();

        for (int step = 1; step < 40 && ! done.load(); ++step)
        {
            ::truncate (file.getFullPathName().toRawUTF8(), (off_t) (size - size * step / 50));
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::int64_t lastEnd = stream.getEndFrame(), position = copied;

    for (int block = 0; block < 6000 && ! deadline.passed(); ++block)
    {
        const auto end = stream.getEndFrame();
        EXPECT_LE (end, lastEnd);
        lastEnd = end;

        if (position + 512 > end)
            position = copied;

        if (stream.acquire (position, position + 511))
        {
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (stream.frame (0, position + i)) && std::isfinite (stream.frame (1, position + i)));

            position += 512;
        }
        else
        {
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    }

    done.store (true);
    cutter.join();
    EXPECT_GE (stream.getEndFrame(), copied);
}
}
