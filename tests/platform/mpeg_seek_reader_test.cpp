#include <gtest/gtest.h>

#include "platform/AudioFileGuard.h"
#include "platform/CrtRand.h"
#include "platform/MpegSeekReader.h"
#include "support/AudioFixtures.h"
#include "support/IoCounters.h"
#include "support/Mp3Fixture.h"

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    constexpr double fileSeconds = 180.0;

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
        const auto bytesBefore = test_support::bytesReadByThisThread();
        ASSERT_TRUE (opened->read (&block, 0, count, r.position, true, true)) << r.what;
        const auto bytes = test_support::bytesReadByThisThread() - bytesBefore;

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

TEST (MpegSeekReader, OpeningReadsTheFileOnce)
{
    // The header check and the frame index are one walk: a second one would read every byte again.
    ASSERT_TRUE (longMp3().made);
    const auto size = longMp3().file.getSize();
    const auto before = test_support::bytesReadByThisThread();
    auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), longMp3().file);
    const auto bytes = test_support::bytesReadByThisThread() - before;

    ASSERT_NE (dynamic_cast<platform::MpegSeekReader*> (reader.get()), nullptr);
    EXPECT_GE (bytes, size);
    EXPECT_LT (bytes, size + size / 8);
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

namespace
{
    /** Encodes made by tools/make_mp3_fixtures.sh. */
    juce::File encode (const char* name)
    {
        return juce::File (juce::String (TAVRO_TEST_DATA_DIR) + "/mp3/" + name);
    }

    /** What the framework's decoder gives reading the file from its start to its end, in one pass:
        the reference every jump is held to. Its length is every whole frame it gives. */
    juce::AudioBuffer<float> decodeFromStart (const juce::File& file, int samplesPerFrame)
    {
        juce::MP3AudioFormat mp3;
        std::unique_ptr<juce::AudioFormatReader> reader (mp3.createReaderFor (new juce::FileInputStream (file), true));
        juce::AudioBuffer<float> all (2, 0);

        if (reader == nullptr)
            return all;

        juce::AudioBuffer<float> frame (2, samplesPerFrame);
        std::vector<float> left, right;

        for (juce::int64 at = 0;; at += samplesPerFrame)
        {
            int* const channels[] = { reinterpret_cast<int*> (frame.getWritePointer (0)), reinterpret_cast<int*> (frame.getWritePointer (1)) };

            if (! reader->readSamples (channels, 2, 0, at, samplesPerFrame))
                break;

            left.insert (left.end(), frame.getReadPointer (0), frame.getReadPointer (0) + samplesPerFrame);
            const auto* r = frame.getReadPointer (reader->numChannels > 1 ? 1 : 0);
            right.insert (right.end(), r, r + samplesPerFrame);
        }

        all.setSize (2, (int) left.size());
        all.copyFrom (0, 0, left.data(), (int) left.size());
        all.copyFrom (1, 0, right.data(), (int) right.size());
        return all;
    }
}

namespace
{
    /** Jumps all over the file through openReader's reader, each compared sample for sample with
        the decode from the start. */
    void expectJumpsGiveTheDecodeFromTheStart (const juce::File& file, int spf)
    {
        auto opened = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
        ASSERT_NE (opened, nullptr);
        auto* reader = dynamic_cast<platform::MpegSeekReader*> (opened.get());
        ASSERT_NE (reader, nullptr) << "the file's frames were not indexed";

        const auto reference = decodeFromStart (file, spf);
        const auto length = opened->lengthInSamples;

        // The index counts the frames the decoder gives, no more, no fewer. (Where the last frame
        // ends the file, the framework's reader gives a block of silence after it: not the file's.)
        const auto after = (juce::int64) reference.getNumSamples() - length;
        ASSERT_TRUE (after == 0 || (after == 1152 && reference.getMagnitude (length, 1152) == 0.0f)) << after;
        ASSERT_GT (length, 40 * spf);

        // Jumps onto every frame of the first ones (where the lead-in cannot come from the file),
        // a sweep over the whole file at a step that meets every phase of the decoder's
        // synthesis ring, and random positions; each jump read on past it, as playing does.
        std::vector<juce::int64> positions;

        for (int f = 0; f < 24; ++f)
            positions.push_back ((juce::int64) f * spf + (f * 131) % spf);

        for (juce::int64 at = 3 * spf / 2; at < length; at += 7 * spf + 389)
            positions.push_back (at);

        platform::crtSrand (12345);

        for (int i = 0; i < 50; ++i)
            positions.push_back ((juce::int64) ((double) platform::crtRand() / platform::crtRandMax * (double) (length - 1)));

        positions.push_back (length - spf / 3);
        positions.push_back (0);

        juce::AudioBuffer<float> block (2, 3 * 1152);
        int wrongJumps = 0;
        float worst = 0.0f;

        for (const auto position : positions)
        {
            int different = 0;

            // The jump, then a read that continues it.
            for (auto at = position; at < juce::jmin (length, position + 2 * block.getNumSamples()); at += block.getNumSamples())
            {
                const auto count = (int) juce::jmin ((juce::int64) block.getNumSamples(), length - at);
                ASSERT_TRUE (opened->read (&block, 0, count, at, true, true)) << "at " << at;

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < count; ++i)
                    {
                        const auto error = std::abs (block.getSample (c, i) - reference.getSample (c, (int) at + i));
                        worst = juce::jmax (worst, error);
                        different += block.getSample (c, i) != reference.getSample (c, (int) at + i) ? 1 : 0;
                    }
            }

            EXPECT_LE (reader->getLastPrimeFrames(), platform::MpegSeekReader::maxPrimeFrames) << "at " << position;

            if (different > 0 && ++wrongJumps <= 3)
                ADD_FAILURE() << different << " samples differ after a jump to " << position;
        }

        EXPECT_EQ (wrongJumps, 0) << "of " << positions.size() << " jumps; largest difference " << worst;
    }
}

TEST (MpegSeekReader, JumpsInEveryKindOfEncodeGiveExactlyWhatADecodeFromTheStartGives)
{
    // Each kind once: the reservoir borrowed across several frames (low-rate VBR, 8 kHz), one
    // granule a frame (MPEG-2 and 2.5), checksums, a tag frame inside the stream, zero bytes
    // after an ID3v2 tag that its size leaves out, another muxer's tags, Layer II.
    const struct { const char* name; int samplesPerFrame; } encodes[] = {
        { "cbr128.mp3", 1152 }, { "vbr_v2.mp3", 1152 }, { "vbr_v6.mp3", 1152 },
        { "mpeg2_22k_cbr.mp3", 576 }, { "mpeg2_22k_vbr.mp3", 576 }, { "mpeg25_8k_mono.mp3", 576 },
        { "crc.mp3", 1152 }, { "concatenated.mp3", 1152 }, { "id3_zero_padding.mp3", 1152 },
        { "ffmpeg_48k.mp3", 1152 }, { "layer2.mp3", 1152 },
    };

    for (const auto& e : encodes)
    {
        SCOPED_TRACE (e.name);
        expectJumpsGiveTheDecodeFromTheStart (encode (e.name), e.samplesPerFrame);
    }
}

namespace
{
    /** An ID3v2.3 tag holding one text frame. */
    juce::MemoryBlock id3Tag (const juce::MemoryBlock& text)
    {
        const auto frameSize = (int) text.getSize() + 1;
        const auto tagSize = 10 + frameSize;
        juce::MemoryOutputStream out;
        out.write ("ID3\x03\x00\x00", 6);
        for (const int shift : { 21, 14, 7, 0 })
            out.writeByte ((char) ((tagSize >> shift) & 0x7f));
        out.write ("TIT2", 4);
        out.writeIntBigEndian (frameSize);
        out.writeShort (0);
        out.writeByte (0);
        out.write (text.getData(), text.getSize());
        return out.getMemoryBlock();
    }

    /** Byte ranges of the frames of an MPEG-1 Layer III stereo encode without checksums. */
    std::vector<std::pair<int, int>> framesOf (const juce::MemoryBlock& data)
    {
        std::vector<std::pair<int, int>> frames;
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());

        for (int at = 0, length; at + 6 <= (int) data.getSize() && (length = mp3fixture::frameLength (bytes + at)) > 0; at += length)
            frames.emplace_back (at, length);

        return frames;
    }

    int borrowedBytes (const juce::MemoryBlock& data, std::pair<int, int> frame)
    {
        const auto* side = static_cast<const juce::uint8*> (data.getData()) + frame.first + 4;
        return side[0] << 1 | side[1] >> 7;
    }
}

TEST (MpegSeekReader, FilesADecoderStartsOtherwiseAreIndexedAsItReadsThemOrKeepTheFrameworksReader)
{
    juce::MemoryBlock cbr, vbr;
    ASSERT_TRUE (encode ("cbr128.mp3").loadFileAsData (cbr));
    ASSERT_TRUE (encode ("vbr_v6.mp3").loadFileAsData (vbr));

    // Streams cut out of a longer one: a first frame that borrows gives nothing, and the one after
    // it decodes right only where its borrowed bytes all lie in the first.
    const auto frames = framesOf (vbr);
    int bothBorrow = 0, onlyFirstBorrows = 0;

    for (int k = 2; k + 1 < (int) frames.size(); ++k)
    {
        const auto first = borrowedBytes (vbr, frames[(size_t) k]), second = borrowedBytes (vbr, frames[(size_t) k + 1]);

        if (first > 0 && second > frames[(size_t) k].second - 36 && bothBorrow == 0)
            bothBorrow = k;
        else if (first > 0 && second > 0 && second <= frames[(size_t) k].second - 36 && onlyFirstBorrows == 0)
            onlyFirstBorrows = k;
    }

    ASSERT_GT (bothBorrow, 0);
    ASSERT_GT (onlyFirstBorrows, 0);

    const auto cutAt = [&] (int k)
    {
        return juce::MemoryBlock (static_cast<const char*> (vbr.getData()) + frames[(size_t) k].first,
                                  vbr.getSize() - (size_t) frames[(size_t) k].first);
    };

    const auto tagged = [&] (std::initializer_list<juce::MemoryBlock> tags)
    {
        juce::MemoryBlock file;

        for (const auto& tag : tags)
            file.append (tag.getData(), tag.getSize());

        file.append (cbr.getData(), cbr.getSize());
        return file;
    };

    const juce::MemoryBlock title ("title", 5), sync ("\xff\xfb\x90\x64 title", 10);

    // The decoder skips the first of two ID3v2 tags only, then looks for a frame through the second.
    const struct { const char* name; juce::MemoryBlock bytes; bool indexed; } cases[] = {
        { "two ID3v2 tags",                                  tagged ({ id3Tag (title), id3Tag (title) }), true },
        { "a second ID3v2 tag holding a frame's sync word",  tagged ({ id3Tag (title), id3Tag (sync) }),  false },
        { "a cut stream whose first frame borrows",           cutAt (onlyFirstBorrows),                    true },
        { "a cut stream whose first two frames borrow",       cutAt (bothBorrow),                          false },
    };

    audiofixtures::ScratchFolder scratch;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file ("case.mp3");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const bool indexed = dynamic_cast<platform::MpegSeekReader*> (platform::AudioFileGuard::openReader (audiofixtures::formats(), file).get()) != nullptr;
        EXPECT_EQ (indexed, c.indexed);

        if (indexed)
            expectJumpsGiveTheDecodeFromTheStart (file, 1152);
    }
}
