/*
 * Tests the guard that stands between audio files and the framework's readers. Hand-made malformed
 * files are written to a scratch folder and decoded, and each one must be refused or must yield no
 * more frames and memory than its bytes can hold. Descriptive chunks must never reach the reader.
 * `AudioFileGuard::inspect` is also called directly on bytes in memory: it must accept real files
 * with a frame bound no lower than their true length, and refuse header fields outside sane
 * ranges.
 */
#include <gtest/gtest.h>

#include "controls/WaveformSpectrogram.h"
#include "effects/finalizer/FinalizerFixture.h"
#include "platform/AudioFileGuard.h"
#include "support/AudioFixtures.h"
#include "support/MalformedAudio.h"

namespace audio_file_guard_test
{

using platform::AudioFileGuard;
using platform::Container;
using audiofixtures::formats;

namespace
{
    // Writes the bytes to a file of that name in the scratch folder and returns the file. A second
    // call with the same name overwrites it, which the truncation test relies on when it reuses
    // one name for every cut.
    juce::File place (const audiofixtures::ScratchFolder& scratch, const juce::String& name, const malformed::Bytes& bytes)
    {
        const auto file = scratch.file (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    // An upper limit on a decoded buffer's size in bytes. A loader that believed the
    // 400-million-frame FLAC header would need far more than this, so the check catches allocation
    // sized by the header rather than by the data.
    constexpr std::size_t memoryCeiling = 300 * 1024 * 1024;
}

// Each of these once crashed the loader, froze it for seconds or made it allocate gigabytes.
TEST (AudioFileGuard, LyingHeadersAreRefusedOrDecodeOnlyWhatTheFileHolds)
{
    audiofixtures::ScratchFolder scratch;
    juce::AiffAudioFormat aiff;
    juce::OggVorbisAudioFormat ogg;
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;

    // `loads` says whether decode must produce audio; `maxFrames` caps its length when it does.
    // For example, three MPEG frames claiming 0x7fffffff may yield at most 2 × 1152, because the
    // last frame has no following header to confirm it.
    struct Case { const char* name; malformed::Bytes bytes; bool loads; int maxFrames; };
    const Case cases[] = {
        { "zero-sample-size.aiff", malformed::aiffWithZeroSampleSize(),         false, 0 },
        { "claims-400M.flac",      malformed::flacClaiming (400000000),         true,  4096 },
        { "claims-2G.mp3",         malformed::mpegFrames (3, 0x7fffffff),       true,  2 * 1152 },
        { "72-bit.wav",            malformed::wavWithHugeSamples(),             false, 0 },
        { "4GB-bext.wav",          malformed::wavWithHugeChunk ("bext"),        false, 0 },
        { "4GB-list.wav",          malformed::wavWithHugeChunk ("LIST"),        false, 0 },
        { "noise.mp3",             malformed::noise (100000),                   false, 0 },
        { "aiff.mp3",              malformed::encoded (aiff, 4000),             false, 0 },
        { "ogg.mp3",               malformed::encoded (ogg, 4000),              false, 0 },
        { "wav.mp3",               malformed::encoded (wav, 4000),              false, 0 },
        { "flac.mp3",              malformed::encoded (flac, 4000),             false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_GT (c.bytes.getSize(), 0u);
        const auto file = place (scratch, c.name, c.bytes);
        const auto result = audiofile::decode (formats(), file);

        EXPECT_EQ (result.audio != nullptr, c.loads);

        if (result.audio != nullptr)
        {
            EXPECT_LE (result.audio->getLength(), c.maxFrames);
            EXPECT_LT (result.audio->getSizeInBytes(), memoryCeiling);
        }
        else
        {
            // A refusal must be reported as no reader, not as some other failure, so callers can
            // tell a rejected file from one that failed while decoding.
            EXPECT_EQ (result.failure, audiofile::LoadFailure::noReader);
        }

        EXPECT_EQ (file.getSize(), (juce::int64) c.bytes.getSize()) << "a refused file is left alone";
    }
}

// The spectrogram and the finalizer's player open their own readers; the crashing file must
// not reach the framework's reader through them either.
TEST (AudioFileGuard, EveryRoadThatOpensAReaderRefusesTheCrashingAiff)
{
    audiofixtures::ScratchFolder scratch;
    const auto file = place (scratch, "zero.aiff", malformed::aiffWithZeroSampleSize());

    // Checks each road separately: the guard itself, the spectrogram builder and the finalizer's
    // wave player. Any one of them opening a framework reader on this file would be enough to
    // crash.
    EXPECT_EQ (AudioFileGuard::openReader (formats(), file), nullptr);
    EXPECT_TRUE (spectrogram::buildFromFile (file, [] { return false; }).image.isNull());

    FinalizerRig rig;
    rig.fin.loadWavePlayerFile (file);
    EXPECT_FALSE (rig.fin.wavePlayerHasSamples());
}

namespace
{
    // The file with one more chunk at its end and its container's size grown to match.
    malformed::Bytes withChunk (malformed::Bytes file, const char* id, const malformed::Bytes& body, bool bigEndian)
    {
        // The length field counts only the body. The pad byte added below is left out of it, as
        // RIFF and IFF chunks require.
        const auto length = (juce::uint32) body.getSize();
        malformed::appendTag (file, id);

        for (int i = 0; i < 4; ++i)
        {
            const auto byte = (char) (bigEndian ? (length >> (24 - 8 * i)) : (length >> (8 * i)));
            file.append (&byte, 1);
        }

        file.append (body.getData(), body.getSize());

        // Chunks start on even offsets, so an odd body gets one zero byte after it.
        if ((length & 1) != 0)
            malformed::appendZeros (file, 1);

        // The container's size field counts everything after its first 8 bytes (tag and size). It
        // is rewritten at offset 4 in the same byte order, so a file of 2054 bytes gets 2046.
        const auto containerSize = (juce::uint32) file.getSize() - 8;
        auto* size = static_cast<juce::uint8*> (file.getData()) + 4;

        for (int i = 0; i < 4; ++i)
            size[i] = (juce::uint8) (bigEndian ? (containerSize >> (24 - 8 * i)) : (containerSize >> (8 * i)));

        return file;
    }

    // A MARK body: the claimed count (big-endian, so 65535 becomes 0xff 0xff), then one marker
    // with id 1 at position 0, then a length byte and the label. Only one marker is ever present,
    // whatever the count claims. The fixed part is 9 bytes, so an even label is padded to keep the
    // body even.
    malformed::Bytes markers (int claimed, std::initializer_list<int> label)
    {
        malformed::Bytes body;
        malformed::append (body, { (claimed >> 8) & 0xff, claimed & 0xff, 0, 1, 0, 0, 0, 0, (int) label.size() });
        malformed::append (body, label);

        if ((label.size() & 1) == 0)
            malformed::appendZeros (body, 1);

        return body;
    }
}

// The framework's parsers of markers, labels and comments trust their counts (an 8 KB file
// claiming 65535 markers took seconds) and read a byte past a label that is a bare byte-order
// mark. The sound needs none of it: those chunks never reach the reader, and the frames are the
// same as without them.
TEST (AudioFileGuard, DescriptiveChunksNeverReachTheReader)
{
    audiofixtures::ScratchFolder scratch;
    juce::AiffAudioFormat aiff;
    juce::WavAudioFormat wav;
    const auto plainAiff = malformed::encoded (aiff, 2000);
    const auto plainWav = malformed::encoded (wav, 2000);
    const std::initializer_list<int> bareMark { 0xef, 0xbb, 0xbf };

    // An "adtl" list holding one "labl" subchunk, 8 bytes long in little-endian order: cue id 1,
    // then a label of just the byte-order mark and its terminating zero.
    malformed::Bytes labelList;
    malformed::appendTag (labelList, "adtl");
    malformed::appendTag (labelList, "labl");
    malformed::append (labelList, { 8, 0, 0, 0, 1, 0, 0, 0, 0xef, 0xbb, 0xbf, 0 });

    // `plain` refers to the unmodified file built above; it outlives the array, so the reference
    // stays valid.
    struct Case { const char* name; malformed::Bytes bytes; const malformed::Bytes& plain; };
    const Case cases[] = {
        { "one marker.aiff",         withChunk (plainAiff, "MARK", markers (1, { 'i', 'n', 't', 'r', 'o' }), true), plainAiff },
        { "65535 markers.aiff",      withChunk (plainAiff, "MARK", markers (65535, { 'x' }), true),                plainAiff },
        { "bare-mark label.aiff",    withChunk (plainAiff, "MARK", markers (1, bareMark), true),                   plainAiff },
        { "bare-mark label.wav",     withChunk (plainWav, "LIST", labelList, false),                               plainWav },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The reference decode of the file without the extra chunk. It uses its own name so it
        // does not overwrite the case's file.
        const auto expected = audiofile::decode (formats(), place (scratch, juce::String ("plain-") + c.name, c.plain));
        ASSERT_NE (expected.audio, nullptr);
        const auto file = place (scratch, c.name, c.bytes);
        const auto reader = AudioFileGuard::openReader (formats(), file);
        ASSERT_NE (reader, nullptr);
        // An empty metadata map shows that the descriptive chunk was withheld from the framework
        // reader.
        EXPECT_EQ (reader->metadataValues.size(), 0);

        const auto result = audiofile::decode (formats(), file);
        ASSERT_NE (result.audio, nullptr);
        ASSERT_EQ (result.audio->getLength(), expected.audio->getLength());

        // The samples of channel 0 must match one for one. The streamed index names the first
        // frame that differs.
        for (int i = 0; i < result.audio->getLength(); ++i)
            ASSERT_EQ (result.audio->samples.getSample (0, i), expected.audio->samples.getSample (0, i)) << i;
    }

    // The first fixture really does carry a marker the framework reads.
    std::unique_ptr<juce::AudioFormatReader> direct (
        aiff.createReaderFor (new juce::MemoryInputStream (cases[0].bytes, false), true));
    ASSERT_NE (direct, nullptr);
    // The framework reads the first marker's label under this key. This proves `withChunk` built a
    // chunk the framework parses, so the empty metadata above comes from the guard and not from a
    // malformed fixture.
    EXPECT_EQ (direct->metadataValues["CueLabel0Text"], "intro");
}

// A cut-short file decodes at most the frames its remaining bytes can hold, whatever its header
// promised, or is refused.
TEST (AudioFileGuard, TruncatedFilesDecodeInProportionToWhatIsLeft)
{
    audiofixtures::ScratchFolder scratch;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    // `frames` is each source's true length. The MPEG source is 20 frames of 1152 samples each.
    struct Source { const char* ext; malformed::Bytes bytes; int frames; };
    const Source sources[] = {
        { ".wav",  malformed::encoded (wav, 24000, 2),  24000 },
        { ".aiff", malformed::encoded (aiff, 24000, 2), 24000 },
        { ".flac", malformed::encoded (flac, 24000, 2), 24000 },
        { ".ogg",  malformed::encoded (ogg, 24000, 2),  24000 },
        { ".mp3",  malformed::mpegFrames (20),          20 * 1152 },
    };

    // A compressed stream ends on a block or page boundary, so allow one long block beyond.
    constexpr double slack = 8192;

    for (const auto& s : sources)
    {
        const auto size = s.bytes.getSize();

        // The small cuts end inside the header, the fractions inside the data, and size − 1 drops
        // only the last byte.
        for (const auto cut : { (size_t) 3, (size_t) 11, (size_t) 40, size / 4, size / 2, size - 1 })
        {
            SCOPED_TRACE (juce::String (s.ext) + " cut to " + juce::String ((int) cut));
            const auto file = place (scratch, juce::String ("cut") + s.ext, malformed::prefix (s.bytes, cut));
            const auto result = audiofile::decode (formats(), file);

            if (result.audio != nullptr)
            {
                // A decode may yield the cut's share of the frames plus the slack. For example, a
                // WAV cut to half its size allows at most 12000 + 8192 frames. A refusal passes
                // without further checks.
                EXPECT_LE (result.audio->getLength(), (double) s.frames * (double) cut / (double) size + slack);
            }
        }
    }
}

// The bounds are never below what a sound file really holds.
TEST (AudioFileGuard, SoundFilesKeepEveryFrame)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    // A 10-byte ID3v2 header: the tag's fourth byte becomes version 4, followed by revision 0 and
    // flags 0. The size bytes 0, 0, 1, 0 are synchsafe (7 bits a byte), so they give 128.
    malformed::Bytes id3;
    malformed::appendTag (id3, "ID3 ");
    id3[3] = 4;
    malformed::append (id3, { 0, 0, 0, 0, 1, 0 });        // a 128-byte tag
    malformed::appendZeros (id3, 128);

    auto tagged = id3;
    // These bytes lie outside the size the tag declares, so the first frame does not start where
    // the tag says it ends, and the guard must search for it.
    malformed::appendZeros (tagged, 37);                   // padding the tag leaves out
    // Each frame is 417 bytes, so this copies exactly five whole frames.
    tagged.append (malformed::mpegFrames (5).getData(), 5 * 417);

    // Bytes that are no frames before a chain of them: the decoder finds the chain.
    auto withJunkFirst = malformed::noise (3);
    withJunkFirst.append (malformed::mpegFrames (4).getData(), 4 * 417);

    auto taggedFlac = id3;
    const auto flacStream = malformed::encoded (flac, 30000, 2);
    taggedFlac.append (flacStream.getData(), flacStream.getSize());

    struct Case { const char* name; Container container; malformed::Bytes bytes; juce::int64 frames; };
    const Case cases[] = {
        { "wav",         Container::wav,  malformed::encoded (wav, 3000, 2, 24),        3000 },
        { "aiff",        Container::aiff, malformed::encoded (aiff, 3000, 2),           3000 },
        { "flac",        Container::flac, malformed::encoded (flac, 30000, 2),          30000 },
        { "tagged flac", Container::flac, taggedFlac,                                   30000 },
        { "ogg",         Container::ogg,  malformed::encoded (ogg, 30000, 2),           30000 },
        { "mp3",         Container::mp3,  malformed::mpegFrames (7),                    7 * 1152 },
        { "tagged mp3",  Container::mp3,  tagged,                                       5 * 1152 },
        { "two frames",  Container::mp3,  malformed::mpegFrames (2),                    2 * 1152 },
        { "junk first",  Container::mp3,  withJunkFirst,                                4 * 1152 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The container is passed in rather than taken from a file name, so only the bytes decide
        // the verdict.
        const auto verdict = AudioFileGuard::inspect (c.bytes.getData(), c.bytes.getSize(), c.container);
        EXPECT_TRUE (verdict.accepted) << verdict.reason;
        // The bound is an upper limit: it may exceed the real frame count but must never cut real
        // frames.
        EXPECT_GE (verdict.frameBound, c.frames);
    }
}

TEST (AudioFileGuard, HeaderFieldsOutsideSaneRangesAreRefused)
{
    // The header promises 4 data bytes and supplies them. A LIST chunk follows that claims 1000
    // bytes while none of them are present.
    auto chunkPastEnd = malformed::wavHeader (1, 16, 44100, 4);
    malformed::appendZeros (chunkPastEnd, 4);
    malformed::appendTag (chunkPastEnd, "LIST");
    malformed::appendLe32 (chunkPastEnd, 1000);

    struct Case { const char* name; Container container; malformed::Bytes bytes; };
    const Case cases[] = {
        { "no channels",           Container::wav, malformed::wavHeader (0, 16, 44100, 0) },
        { "65 channels",           Container::wav, malformed::wavHeader (65, 16, 44100, 0) },
        { "zero rate",             Container::wav, malformed::wavHeader (2, 16, 0, 0) },
        { "10 MHz",                Container::wav, malformed::wavHeader (2, 16, 10000000, 0) },
        { "12-bit",                Container::wav, malformed::wavHeader (2, 12, 44100, 0) },
        { "zero-bit",              Container::wav, malformed::wavHeader (2, 0, 44100, 0) },
        { "chunk after the data",  Container::wav, chunkPastEnd },
        { "aiff without data",     Container::aiff, malformed::aiffWithZeroSampleSize() },
        { "empty",                 Container::mp3, {} },
        // The decoder takes a frame once the next header confirms it; its own player plays
        // nothing of a lone frame either.
        { "one lone frame",        Container::mp3, malformed::mpegFrames (1) },
        { "flac cut in metadata",  Container::flac, malformed::prefix (malformed::flacClaiming (10), 30) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (AudioFileGuard::inspect (c.bytes.getData(), c.bytes.getSize(), c.container).accepted);
    }
}

TEST (AudioFileGuard, PcmBoundIsExactForTruncatedSoundData)
{
    // Four frames present of the million the header promises.
    auto bytes = malformed::wavHeader (2, 16, 44100, 4000000);
    // Sixteen bytes make 4 stereo 16-bit frames; the one extra byte cannot complete a fifth frame.
    malformed::appendZeros (bytes, 4 * 4 + 1);
    const auto verdict = AudioFileGuard::inspect (bytes.getData(), bytes.getSize(), Container::wav);
    ASSERT_TRUE (verdict.accepted);
    // The bound comes from the bytes actually present, not from the 4000000 the header claims, and
    // a partial frame is not counted.
    EXPECT_EQ (verdict.frameBound, 4);
}
}  // namespace audio_file_guard_test
