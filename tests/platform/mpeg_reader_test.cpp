#include <gtest/gtest.h>

#include "main/audio/TransportEngine.h"
#include "platform/AudioFileDecode.h"
#include "platform/AudioFileGuard.h"
#include "platform/CrtRand.h"
#include "platform/MpegReader.h"
#include "support/AudioFixtures.h"
#include "support/IoCounters.h"
#include "support/Mp3Fixture.h"

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace mpeg_reader_test
{

namespace
{
    /** What a jump gives differs from a decode from the start by at most this much a sample: a
        decoder started elsewhere meets the synthesis filter's ring at another phase, and its sums
        round differently (one step of a float's last bit at full scale). */
    constexpr float jumpPrecision = 0x1p-23f;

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

TEST (MpegReader, AJumpAnywhereDecodesWhatADecodeFromTheStartGivesThereForAFewFramesOfWork)
{
    ASSERT_TRUE (longMp3().made);
    ASSERT_TRUE (reference().ok);

    auto opened = platform::AudioFileGuard::openReader (audiofixtures::formats(), longMp3().file);
    ASSERT_NE (opened, nullptr);
    auto* reader = dynamic_cast<platform::MpegReader*> (opened.get());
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
        // (418 bytes each) besides the samples asked for, and the file's first ones again.
        EXPECT_LT (bytes, 64 * 1024) << r.what;
        EXPECT_GT (block.getMagnitude (0, 0, count), 0.4f) << r.what;

        int different = 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                if (std::abs (block.getSample (c, i) - reference().samples.getSample (c, (int) reference().at (r.position + i))) > jumpPrecision)
                    ++different;

        EXPECT_EQ (different, 0) << r.what << " at " << r.position;
    }
}

TEST (MpegReader, BytesThatAreNoFramesAreSkippedAsTheDecoderSkipsThem)
{
    audiofixtures::ScratchFolder scratch;
    juce::MemoryBlock fixture;
    ASSERT_TRUE (mp3fixture::halfSecondSine().loadFileAsData (fixture));

    // The committed file as it is: its tag frame's delay and padding are left out.
    auto whole = platform::AudioFileGuard::openReader (audiofixtures::formats(), mp3fixture::halfSecondSine());
    ASSERT_NE (whole, nullptr);
    EXPECT_EQ (whole->lengthInSamples, 22050);

    // Junk in the middle: the decoder finds the next frame and goes on; no frame is counted twice.
    juce::MemoryBlock broken (fixture);
    broken.insert ("junk junk junk", 14, 417 * 5);
    const auto file = scratch.file ("broken.mp3");
    ASSERT_TRUE (file.replaceWithData (broken.getData(), broken.getSize()));
    auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
    ASSERT_NE (reader, nullptr);
    EXPECT_LE (reader->lengthInSamples, 22050);
    EXPECT_GE (reader->lengthInSamples, 22050 - 2 * 1152);
}

TEST (MpegReader, OpeningReadsTheFileOnceAndAnotherReaderOfTheSameLoadNotAgain)
{
    // The decoder's walk checks the frames and indexes them: a second walk would read every byte
    // again. Every later reader of the unchanged file (a view's build, the tempo detection) takes
    // that walk's index; a file written anew is walked anew.
    audiofixtures::ScratchFolder scratch;
    const auto file = scratch.file ("once.mp3");
    ASSERT_TRUE (longMp3().file.copyFileTo (file));
    const auto size = file.getSize();

    const auto opening = [&] (auto& reader)
    {
        const auto before = test_support::bytesReadByThisThread();
        reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
        return test_support::bytesReadByThisThread() - before;
    };

    std::unique_ptr<juce::AudioFormatReader> first, second, rewritten;
    const auto walked = opening (first);
    ASSERT_NE (dynamic_cast<platform::MpegReader*> (first.get()), nullptr);
    EXPECT_GE (walked, size);
    EXPECT_LT (walked, size + size / 8);

    const auto again = opening (second);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->lengthInSamples, first->lengthInSamples);
    EXPECT_LT (again, 256 * 1024);

    // Same size, other frames: the half-second fixture's frames over the first ones.
    juce::MemoryBlock bytes, other;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_TRUE (mp3fixture::halfSecondSine().loadFileAsData (other));
    bytes.copyFrom (other.getData(), 0, other.getSize());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_GE (opening (rewritten), size);
    ASSERT_NE (rewritten, nullptr);
}

TEST (MpegReader, AnOpenToldToStopGivesUpTheWalkOfALongFile)
{
    // 180 s is some 6,900 frames, 2.9 MB: many 64 KB stretches of the walk between two asks. An
    // open whose stop check answers true never gets its reader; one left alone does. Each open is
    // of a file never walked before.
    ASSERT_TRUE (longMp3().made);
    audiofixtures::ScratchFolder scratch;

    for (const bool stop : { false, true })
    {
        SCOPED_TRACE (stop ? "told to stop" : "left alone");
        const auto file = scratch.file (stop ? "stopped.mp3" : "alone.mp3");
        ASSERT_TRUE (longMp3().file.copyFileTo (file));
        int asks = 0;
        const auto before = test_support::bytesReadByThisThread();
        const auto opened = platform::AudioFileGuard::openReader (audiofixtures::formats(), file,
                                                                  [&] { ++asks; return stop; });
        EXPECT_EQ (opened != nullptr, ! stop);
        EXPECT_GT (asks, 0);

        if (stop)
        {
            EXPECT_LT (test_support::bytesReadByThisThread() - before, 1 << 20);
        }
    }
}

namespace
{
    /** Encodes made by tools/make_mp3_fixtures.sh. */
    juce::File encode (const char* name)
    {
        return juce::File (juce::String (TAVRO_TEST_DATA_DIR) + "/mp3/" + name);
    }

    /** What a reader gives reading the file from its start to its end, in one pass, a frame at a
        time: the reference every jump is held to. */
    juce::AudioBuffer<float> decodeFromStart (const juce::File& file, int samplesPerFrame)
    {
        auto reader = platform::AudioFileGuard::openReader (audiofixtures::formats(), file);
        juce::AudioBuffer<float> all (2, 0);

        if (reader == nullptr)
            return all;

        all.setSize (2, (int) reader->lengthInSamples);

        for (juce::int64 at = 0; at < reader->lengthInSamples; at += samplesPerFrame)
            reader->read (&all, (int) at, (int) juce::jmin ((juce::int64) samplesPerFrame, reader->lengthInSamples - at), at, true, true);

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
        auto* reader = dynamic_cast<platform::MpegReader*> (opened.get());
        ASSERT_NE (reader, nullptr) << "the file's frames were not indexed";

        const auto reference = decodeFromStart (file, spf);
        const auto length = opened->lengthInSamples;

        ASSERT_EQ ((juce::int64) reference.getNumSamples(), length);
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
            const auto startsBefore = reader->getDecoderStarts();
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
                        different += error > jumpPrecision ? 1 : 0;
                    }
            }

            // One decoder a jump, and none for the read that continues it.
            EXPECT_LE (reader->getDecoderStarts() - startsBefore, 1) << "at " << position;

            if (different > 0 && ++wrongJumps <= 3)
                ADD_FAILURE() << different << " samples differ after a jump to " << position;
        }

        EXPECT_EQ (wrongJumps, 0) << "of " << positions.size() << " jumps; largest difference " << worst;
        EXPECT_LE (worst, jumpPrecision);
    }
}

TEST (MpegReader, JumpsInEveryKindOfEncodeGiveExactlyWhatADecodeFromTheStartGives)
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

TEST (MpegReader, FilesThatStartOddlyJumpLikeADecodeFromTheStart)
{
    juce::MemoryBlock cbr, vbr;
    ASSERT_TRUE (encode ("cbr128.mp3").loadFileAsData (cbr));
    ASSERT_TRUE (encode ("vbr_v6.mp3").loadFileAsData (vbr));

    // Streams cut out of a longer one: the first frame borrows bytes that are not there, and where
    // both of the first two do, the second frame's too.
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

    const struct { const char* name; juce::MemoryBlock bytes; } cases[] = {
        { "two ID3v2 tags",                                  tagged ({ id3Tag (title), id3Tag (title) }) },
        { "a second ID3v2 tag holding a frame's sync word",  tagged ({ id3Tag (title), id3Tag (sync) }) },
        { "a cut stream whose first frame borrows",           cutAt (onlyFirstBorrows) },
        { "a cut stream whose first two frames borrow",       cutAt (bothBorrow) },
    };

    audiofixtures::ScratchFolder scratch;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (juce::String (&c - cases) + ".mp3");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        expectJumpsGiveTheDecodeFromTheStart (file, 1152);
    }
}

namespace
{
    juce::File gaplessEncode (const juce::String& name)
    {
        return juce::File (juce::String (TAVRO_TEST_DATA_DIR) + "/mp3/gapless/" + name);
    }

    /** The gapless set's reference decodes, by another decoder: its length, and its first 1,152
        and last 576 frames. */
    struct GaplessReference
    {
        juce::String name, decoder;
        juce::int64 length = 0;
        juce::AudioBuffer<float> ends;
    };

    std::vector<GaplessReference> gaplessReferences()
    {
        std::vector<GaplessReference> references;
        juce::StringArray lines;
        gaplessEncode ("lengths.txt").readLines (lines);
        juce::WavAudioFormat wav;

        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", "");

            if (fields.size() != 3)
                continue;

            GaplessReference r { fields[0], fields[2], fields[1].getLargeIntValue(), {} };
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (gaplessEncode (r.name + ".ref.wav")), true));

            if (reader != nullptr)
            {
                r.ends.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
                reader->read (&r.ends, 0, r.ends.getNumSamples(), 0, true, true);
            }

            references.push_back (std::move (r));
        }

        return references;
    }
}

TEST (MpegReader, EncodesDecodeToTheLengthAndFramesOfAGaplessDecodeByAnotherDecoder)
{
    // lame's decoder (mpg123's where lame's cannot read the file: junk first, no tag) leaves out
    // the delay and padding the encoder's tag declares. The first frames are compared at offset 0
    // and the last ones where the file ends: one frame of delay left in or trimmed twice, or a
    // padding kept, moves every sample. The two decoders round alike to within a 16-bit step.
    const auto references = gaplessReferences();
    ASSERT_EQ (references.size(), 11u) << "tools/make_mp3_fixtures.sh writes the gapless set";
    constexpr float tolerance = 3.0f / 32768.0f;

    for (const auto& r : references)
    {
        SCOPED_TRACE (r.name + " against " + r.decoder);
        const auto decoded = audiofile::decode (audiofixtures::formats(), gaplessEncode (r.name + ".mp3"));
        ASSERT_NE (decoded.audio, nullptr);
        const auto& samples = decoded.audio->samples;
        ASSERT_EQ ((juce::int64) samples.getNumSamples(), r.length);
        ASSERT_EQ (samples.getNumChannels(), r.ends.getNumChannels());

        const int head = 1152, tail = r.ends.getNumSamples() - head;
        float worst = 0.0f;

        for (int c = 0; c < samples.getNumChannels(); ++c)
        {
            for (int i = 0; i < head; ++i)
                worst = juce::jmax (worst, std::abs (samples.getSample (c, i) - r.ends.getSample (c, i)));

            for (int i = 0; i < tail; ++i)
                worst = juce::jmax (worst, std::abs (samples.getSample (c, (int) r.length - tail + i) - r.ends.getSample (c, head + i)));
        }

        EXPECT_LE (worst, tolerance);
    }
}

TEST (MpegReader, EncodedLoopsPlaySixWrapsWithNoMissingRepeatedOrSilentFrame)
{
    // 96,000 frames of a 400 Hz sine (whole cycles) at 48 kHz, encoded CBR and VBR. Looped by the
    // transport, every output frame is the copy's frame at that place in the loop, and no stretch
    // of half a cycle is quiet: the encoder's delay or padding left in would dip at every wrap.
    for (const auto* name : { "loop_cbr192.mp3", "loop_vbr_v2.mp3" })
    {
        SCOPED_TRACE (name);
        auto decoded = audiofile::decode (audiofixtures::formats(), gaplessEncode (name));
        ASSERT_NE (decoded.audio, nullptr);
        constexpr int loop = 96000, block = 512, halfCycle = 60;
        ASSERT_EQ (decoded.audio->getLength(), loop);
        const auto copy = SharedDecodedAudio (std::move (decoded.audio));

        TransportEngine engine;
        engine.prepareToPlay (block, 48000.0);
        engine.setSource (copy, nullptr);
        engine.setLoopEnabled (true);
        engine.start();

        juce::AudioBuffer<float> buffer (2, block);
        int wrong = 0, quiet = 0;
        float recent = 1.0f;
        std::int64_t played = 0;

        for (; played < 6 * loop + 2 * block; played += block)
        {
            engine.hasSourceForAudio();
            engine.renderBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
            engine.handleLoopAndEnd();

            for (int i = 0; i < block; ++i)
            {
                // PLAY fades in over its first 5 ms (240 frames): the first block is not compared.
                const auto k = played + i;

                if (k < block)
                    continue;

                const auto expected = copy->samples.getSample (0, (int) (k % loop));
                wrong += buffer.getSample (0, i) != expected ? 1 : 0;
                recent = k % halfCycle == 0 ? std::abs (buffer.getSample (0, i)) : juce::jmax (recent, std::abs (buffer.getSample (0, i)));
                quiet += k % halfCycle == halfCycle - 1 && recent < 0.4f ? 1 : 0;
            }
        }

        EXPECT_EQ (wrong, 0);
        EXPECT_EQ (quiet, 0) << "half cycles quieter than the loop's sine";
    }
}
}  // namespace mpeg_reader_test
