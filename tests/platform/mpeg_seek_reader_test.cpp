#include <gtest/gtest.h>

#include "platform/AudioFileGuard.h"
#include "platform/MpegSeekReader.h"
#include "support/AudioFixtures.h"
#include "support/Mp3Fixture.h"

#include <atomic>
#include <fstream>
#include <string>

namespace
{
    constexpr double fileSeconds = 180.0;

    /** Bytes this thread has read through system calls so far: the work a jump does, whoever's
        reader does it. */
    std::int64_t bytesReadByThisThread()
    {
        std::ifstream io ("/proc/thread-self/io");
        std::string key;
        std::int64_t value = 0;

        while (io >> key >> value)
            if (key == "rchar:")
                return value;

        return -1;
    }

    struct LongMp3
    {
        LongMp3() { made = mp3fixture::writeRepeated (file, fileSeconds); }

        audiofixtures::ScratchFolder scratch;
        juce::File file = scratch.file ("long.mp3");
        mp3fixture::Repeated made;
    };

    const LongMp3& longMp3()
    {
        static const LongMp3 mp3;
        return mp3;
    }

    /** The first three passes over the fixture as a decode from the file's start gives them. From
        the second pass on every pass decodes alike (its first frame borrows nothing and follows the
        same frame), so any position maps into the second or third pass. */
    struct Reference
    {
        Reference()
        {
            auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), longMp3().file);
            period = longMp3().made.samplesPerRepeat();
            samples.setSize (2, (int) (3 * period));

            if (reader != nullptr)
                ok = reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        }

        /** Where a file position decodes like in the reference. */
        std::int64_t at (std::int64_t position) const
        {
            return position < 2 * period ? position : period + (position - period) % period;
        }

        juce::AudioBuffer<float> samples;
        std::int64_t period = 0;
        bool ok = false;
    };

    const Reference& reference()
    {
        static const Reference decoded;
        return decoded;
    }
}

TEST (MpegSeekReader, AJumpAnywhereDecodesWhatADecodeFromTheStartGivesThereForAFewFramesOfWork)
{
    ASSERT_TRUE (longMp3().made);
    ASSERT_TRUE (reference().ok);

    auto opened = platform::AudioFileGuard::openReader (audiofixtures::formats(), longMp3().file);
    ASSERT_NE (opened, nullptr);
    auto* reader = dynamic_cast<platform::MpegSeekReader*> (opened.get());
    ASSERT_NE (reader, nullptr) << "the file's frames were not indexed";

    constexpr int spf = mp3fixture::Repeated::samplesPerFrame;
    const auto length = opened->lengthInSamples;
    EXPECT_EQ (length, (juce::int64) longMp3().made.repeats * longMp3().made.samplesPerRepeat());

    // In the order given: each row reads from where the one before left off or jumps.
    const struct { const char* what; juce::int64 position; } reads[] =
    {
        { "far ahead",                      (juce::int64) (150.0 * 44100.0) },
        { "continuing",                     (juce::int64) (150.0 * 44100.0) + 4096 },
        { "back",                           (juce::int64) (40.0 * 44100.0) + 777 },
        { "onto a frame's first sample",    2000 * spf },
        { "into the first frames",          1500 },
        { "the very start",                 0 },
        { "a short step ahead",             4096 + 5 * spf },
        { "near the end",                   length - 5000 },
        { "back after the end",             (juce::int64) (100.0 * 44100.0) },
    };

    juce::AudioBuffer<float> block (2, 4096);

    for (const auto& r : reads)
    {
        const auto count = (int) juce::jmin ((juce::int64) block.getNumSamples(), length - r.position);
        const auto bytesBefore = bytesReadByThisThread();
        ASSERT_TRUE (opened->read (&block, 0, count, r.position, true, true)) << r.what;
        const auto bytes = bytesReadByThisThread() - bytesBefore;

        // A walk over the frames before a jump would read megabytes; a jump reads a few frames
        // (418 bytes each) besides the samples asked for.
        EXPECT_LT (bytes, 64 * 1024) << r.what;
        EXPECT_LE (reader->getLastPrimeFrames(), platform::MpegSeekReader::maxPrimeFrames) << r.what;
        EXPECT_GT (block.getMagnitude (0, 0, count), 0.4f) << r.what;

        int different = 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                if (std::abs (block.getSample (c, i) - reference().samples.getSample (c, (int) reference().at (r.position + i))) > 1.0e-6f)
                    ++different;

        EXPECT_EQ (different, 0) << r.what << " at " << r.position;
    }
}

TEST (MpegSeekReader, FramesAreIndexedOnlyWhereTheDecoderCountsThemAlike)
{
    audiofixtures::ScratchFolder scratch;
    juce::MemoryBlock fixture;
    ASSERT_TRUE (mp3fixture::halfSecondSine().loadFileAsData (fixture));

    // The committed file as it is (its tag frame first) is indexed, and its length agrees.
    auto whole = platform::AudioFileGuard::openReader (audiofixtures::formats(), mp3fixture::halfSecondSine());
    ASSERT_NE (whole, nullptr);
    EXPECT_NE (dynamic_cast<platform::MpegSeekReader*> (whole.get()), nullptr);
    EXPECT_EQ (whole->lengthInSamples, 21 * 1152);

    // Junk in the middle loses sync: the framework's own reader, which finds its way itself.
    juce::MemoryBlock broken (fixture);
    broken.insert ("junk junk junk", 14, 417 * 5);
    const auto file = scratch.file ("broken.mp3");
    ASSERT_TRUE (file.replaceWithData (broken.getData(), broken.getSize()));
    auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (dynamic_cast<platform::MpegSeekReader*> (reader.get()), nullptr);
}

TEST (MpegSeekReader, AnOpenToldToStopGivesUpTheWalkOfALongFile)
{
    // 180 s is some 6,900 frames: many stretches of the walk between two asks. An open whose
    // stop check answers true never gets its reader; one left alone does.
    ASSERT_TRUE (longMp3().made);

    for (const bool stop : { false, true })
    {
        SCOPED_TRACE (stop ? "told to stop" : "left alone");
        int asks = 0;
        const auto opened = platform::AudioFileGuard::openReader (audiofixtures::formats(), longMp3().file,
                                                                  [&] { ++asks; return stop; });
        EXPECT_EQ (opened != nullptr, ! stop);
        EXPECT_EQ (asks > 0, true);
    }
}
