/*
 * These tests check rescuewav::write, which writes a stereo float take to an open file descriptor.
 * For take lengths around rescuewav::chunkFrames, its file must match byte for byte what
 * FloatWavWriter makes of the same take and read back exactly through platform::AudioFileGuard's
 * reader. Under testing_rt::RealtimeScope it must make no allocation. On a full device, with a
 * zero rate, missing samples or a negative descriptor it must return false, setting errno in the
 * first two cases.
 */
#include "recording/FloatWavWriter.h"
#include "recording/RescueWav.h"

#include "platform/AudioFileGuard.h"
#include "support/AudioFixtures.h"
#include "support/RealtimeTrap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace rescue_wav_test
{

// The take written as the program ends: the same file the panel's own float WAV is, read back
// whole by the program's reader, written without an allocation, and a failed write said.

namespace
{
    // A deterministic two-channel take; the right channel adds a tiny per-frame ramp, and the
    // read-back compares samples with exact equality.
    struct Take
    {
        explicit Take (size_t frames) : left (frames), right (frames)
        {
            for (size_t i = 0; i < frames; ++i)
            {
                left[i] = 0.7f * std::sin (0.011f * (float) i);
                right[i] = -0.3f * std::cos (0.023f * (float) i) + 1.0e-7f * (float) i;
            }
        }

        std::vector<float> left, right;
    };

    juce::MemoryBlock contentsOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Creates or truncates the file with mode 0600 and returns false if either the open or the
    // write fails.
    bool writeTo (const juce::File& file, const Take& take, int rate)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool ok = fd >= 0 && rescuewav::write (fd, take.left.data(), take.right.data(), take.left.size(), rate);
        ::close (fd);
        return ok;
    }
}

TEST (RescueWav, TheFileIsThePanelsFloatWavByteForByteAndReadsBackWhole)
{
    // Lengths around the chunk: none, less than one, exactly some, some and a remainder.
    audiofixtures::ScratchFolder scratch;

    // Lengths of none, one, one short of a chunk, exactly three chunks and three chunks plus a
    // remainder of 17.
    for (const size_t frames : { (size_t) 0, (size_t) 1, rescuewav::chunkFrames - 1, rescuewav::chunkFrames * 3,
                                 rescuewav::chunkFrames * 3 + 17 })
    {
        SCOPED_TRACE (frames);
        const Take take (frames);
        const auto ours = scratch.file ("rescued.wav");
        ASSERT_TRUE (writeTo (ours, take, 48000));

        // The panel's own float WAV of the same take.
        const auto panels = scratch.file ("panel.wav");
        // Deleted first because a juce::FileOutputStream on an existing file writes after its old
        // contents.
        panels.deleteFile();
        {
            FloatWavWriter writer (new juce::FileOutputStream (panels), 48000.0, 2);
            const float* channels[] = { take.left.data(), take.right.data(), nullptr };
            // With no frames nothing is written; the inner block still ends the writer before the
            // bytes are compared.
            if (frames > 0)
            {
                ASSERT_TRUE (writer.writeFromFloatArrays (channels, 2, (int) frames));
            }
        }

        EXPECT_EQ (contentsOf (ours), contentsOf (panels));

        auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), ours);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) frames);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 48000.0);

        // For an empty take only the header fields are checked.
        if (frames == 0)
            continue;

        juce::AudioBuffer<float> back (2, (int) frames);
        ASSERT_TRUE (reader->read (&back, 0, (int) frames, 0, true, true));
        int wrong = 0;
        for (size_t i = 0; i < frames; ++i)
            wrong += back.getSample (0, (int) i) != take.left[i] || back.getSample (1, (int) i) != take.right[i];
        EXPECT_EQ (wrong, 0);
    }
}

TEST (RescueWav, WritesWithoutAnAllocation)
{
    // Five chunks plus 3 frames cover repeated full chunks and a short last one; /dev/null
    // discards the bytes.
    const Take take (rescuewav::chunkFrames * 5 + 3);
    const int fd = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE (fd, 0);

    testing_rt::RealtimeScope scope;
    const bool ok = rescuewav::write (fd, take.left.data(), take.right.data(), take.left.size(), 44100);
    const auto counts = scope.counts();
    ::close (fd);

    EXPECT_TRUE (ok);
    // Allocations are counted only where the realtime trap can be installed.
    if (testing_rt::trapAvailable())
    {
        EXPECT_EQ (counts.allocations, 0u);
    }
}

TEST (RescueWav, AFullDiskAndANonsenseTakeAreRefusedWithTheirReason)
{
    const Take take (rescuewav::chunkFrames * 2);
    // Every write to /dev/full fails with ENOSPC, which write must leave in errno.
    const int full = ::open ("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE (full, 0);
    errno = 0;
    EXPECT_FALSE (rescuewav::write (full, take.left.data(), take.right.data(), take.left.size(), 48000));
    EXPECT_EQ (errno, ENOSPC);

    errno = 0;
    // A zero rate gives EINVAL, not ENOSPC, so it is refused before any byte reaches the file.
    EXPECT_FALSE (rescuewav::write (full, take.left.data(), take.right.data(), take.left.size(), 0)) << "no rate";
    EXPECT_EQ (errno, EINVAL);
    EXPECT_FALSE (rescuewav::write (full, nullptr, take.right.data(), 10, 48000)) << "no samples";
    EXPECT_FALSE (rescuewav::write (-1, take.left.data(), take.right.data(), 10, 48000)) << "no file";
    ::close (full);
}
}  // namespace rescue_wav_test
