/*
 * Checks audiofile::decode against files written into a scratch folder. It decodes every
 * registered format back to its rate, length and channels, and reads an MP3 fixture. It also
 * checks that only two channels are kept and that bad input is refused with a LoadFailure. The
 * last checks cover truncated PCM data, the memory-frame cap seen through a reversed copy, and a
 * sample-exact match with the framework's reader. Every decode goes through formats(). Each result
 * is read through `failure` and `audio`, and `audio` is null whenever `failure` is not none.
 */
#include <gtest/gtest.h>

#include "support/TestData.h"
#include "main/audio/MemoryPlayers.h"
#include "platform/AudioFileGuard.h"
#include "support/AudioFixtures.h"
#include "support/MalformedAudio.h"

#include <limits>

namespace decoded_audio_test
{

using audiofile::LoadFailure;
using audiofixtures::formats;

namespace
{
    // Largest difference between the decoded samples and the generator, over the frames both have.
    float worstError (const DecodedAudio& audio, const audiofixtures::SampleFunction& expected, int channels, int skip = 0)
    {
        // Starting at zero means a perfect decode returns exactly 0, which the 32-bit case needs
        // because its tolerance is 0.0f.
        float worst = 0.0f;

        // The generator is called as expected (channel, frame), so it must give the same values
        // the file was written from. Frames before `skip` are left out of the maximum.
        for (int c = 0; c < channels; ++c)
            for (int i = skip; i < audio.getLength(); ++i)
                worst = juce::jmax (worst, std::abs (audio.samples.getSample (c, i) - expected (c, i)));

        return worst;
    }
}

TEST (DecodedAudio, EveryRegisteredFormatDecodesWithItsRateLengthAndChannels)
{
    audiofixtures::ScratchFolder scratch;
    const auto tone = audiofixtures::sine (440.0, 48000.0);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case { juce::AudioFormat* format; const char* name; int bits; int channels; float tolerance; int quality; };
    // Tolerances follow the format. A 16-bit step is 1/32768 ≈ 3.1e-5, under 1e-4, and a 24-bit
    // step is about 1.2e-7, under 1e-6. The 32-bit WAV must be exact, and lossy Ogg gets 0.05.
    // `quality` is only set for Ogg.
    const Case cases[] = {
        { &wav,  "tone16.wav",  16, 2, 1.0e-4f, 0 },
        { &wav,  "tone24.wav",  24, 1, 1.0e-6f, 0 },
        { &wav,  "tone32.wav",  32, 2, 0.0f,    0 },
        { &aiff, "tone.aiff",   16, 2, 1.0e-4f, 0 },
        { &flac, "tone.flac",   24, 2, 1.0e-6f, 0 },
        { &ogg,  "tone.ogg",    16, 2, 0.05f,   8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (c.name);
        // 24000 frames at 48000 Hz is the 0.5 s that getLengthSeconds is checked against below.
        ASSERT_TRUE (audiofixtures::writeFile (*c.format, file, 48000.0, c.channels, 24000, c.bits, tone, c.quality));

        const auto result = audiofile::decode (formats(), file);
        ASSERT_EQ (result.failure, LoadFailure::none);
        ASSERT_NE (result.audio, nullptr);
        EXPECT_EQ (result.audio->sampleRate, 48000.0);
        EXPECT_EQ (result.audio->getNumChannels(), c.channels);
        EXPECT_EQ (result.audio->getLength(), 24000);
        EXPECT_DOUBLE_EQ (result.audio->getLengthSeconds(), 0.5);
        // Ogg's first frames carry the codec's start-up, so compare it after them.
        EXPECT_LE (worstError (*result.audio, tone, c.channels, c.format == &ogg ? 2048 : 0), c.tolerance);
    }
}

TEST (DecodedAudio, Mp3FixtureDecodesThroughTheFrameworkReader)
{
    const juce::File mp3 (juce::String (TAVRO_TEST_DATA_DIR) + "/sine440_half_second.mp3");
    ASSERT_TRUE (mp3.existsAsFile());

    const auto result = audiofile::decode (formats(), mp3);
    ASSERT_EQ (result.failure, LoadFailure::none);
    EXPECT_EQ (result.audio->sampleRate, 44100.0);
    EXPECT_EQ (result.audio->getNumChannels(), 2);
    // The encoder pads to whole frames and adds its own delay.
    EXPECT_NEAR (result.audio->getLength(), 22050, 2 * 1152);

    const auto* left = result.audio->samples.getReadPointer (0);
    // The measurement window starts at frame 4096 and ends at 12288, inside the decoded length,
    // well past the encoder's start delay.
    const auto frequency = audiofixtures::measureFrequency (left + 4096, 8192, 44100.0);
    EXPECT_NEAR (frequency, 440.0, 2.0);
}

TEST (DecodedAudio, MoreThanTwoChannelsKeepsTheFirstTwo)
{
    audiofixtures::ScratchFolder scratch;
    const auto file = scratch.file ("six.wav");
    ASSERT_TRUE (audiofixtures::writeWav (file, 44100.0, 6, 1000, audiofixtures::ramp (1.0e-4f, 0.1f), 32));

    const auto result = audiofile::decode (formats(), file);
    ASSERT_NE (result.audio, nullptr);
    // fileChannels still reports the file's six channels, while the decoded buffer holds only two.
    EXPECT_EQ (result.audio->fileChannels, 6);
    EXPECT_EQ (result.audio->getNumChannels(), 2);
    EXPECT_FLOAT_EQ (result.audio->samples.getSample (1, 10), 10 * 1.0e-4f + 0.1f);
}

TEST (DecodedAudio, BadInputIsRefusedWithTheReason)
{
    audiofixtures::ScratchFolder scratch;

    const auto good = scratch.file ("good.wav");
    ASSERT_TRUE (audiofixtures::writeWav (good, 44100.0, 2, 4410, audiofixtures::sine (100.0, 44100.0)));

    const auto empty = scratch.file ("empty.wav");
    empty.create();

    const auto headerCut = scratch.file ("header-cut.wav");
    {
        juce::MemoryBlock bytes;
        good.loadFileAsData (bytes);
        // Only the first 20 bytes of a valid file are kept, which is too little of the header for
        // any reader to accept.
        headerCut.replaceWithData (bytes.getData(), 20);
    }

    const auto text = scratch.file ("notes.wav");
    text.replaceWithText ("not audio at all, just words in a file with an audio name");

    // A real FLAC stream behind a WAV name: the manager picks the reader by extension.
    const auto renamed = scratch.file ("renamed.wav");
    {
        juce::FlacAudioFormat flac;
        ASSERT_TRUE (audiofixtures::writeFile (flac, scratch.file ("real.flac"), 44100.0, 2, 4410, 16,
                                               audiofixtures::sine (100.0, 44100.0)));
        scratch.file ("real.flac").moveFileTo (renamed);
    }

    const auto noFrames = scratch.file ("no-frames.wav");
    // A well-formed header with zero frames is noAudio. An empty file has no header at all and is
    // noReader.
    ASSERT_TRUE (audiofixtures::writeWav (noFrames, 44100.0, 2, 0, audiofixtures::sine (100.0, 44100.0)));

    // One whole frame is a file; a header cut off before its first frame, or within its first
    // 5 ms, is what is left of a cut.
    const auto oneFrame = scratch.file ("1-frame.wav");
    ASSERT_TRUE (audiofixtures::writeWav (oneFrame, 44100.0, 2, 1, [] (int, int) { return 0.5f; }));

    // Builds a header that promises one second of 16-bit stereo (44100 × 4 bytes), then appends
    // only `bytesOfSound` zero bytes, so the data stops short of what the header declares.
    const auto cutAfter = [&scratch] (const char* name, int bytesOfSound)
    {
        const auto file = scratch.file (name);
        auto bytes = malformed::wavHeader (2, 16, 44100, 44100 * 4);
        malformed::appendZeros (bytes, (size_t) bytesOfSound);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };
    // Three bytes is less than one 4-byte frame.
    const auto cutBeforeAFrame = cutAfter ("cut-before-a-frame.wav", 3);
    // 5 ms at 44100 Hz is 220.5 frames, so 220 frames is still a cut (noReader) and 221 frames is
    // accepted as a file (none).
    const auto cutAfter220Frames = cutAfter ("cut-after-220-frames.wav", 220 * 4);
    const auto cutAfter221Frames = cutAfter ("cut-after-221-frames.wav", 221 * 4);

    struct Case { juce::File file; LoadFailure expected; };
    const Case cases[] = {
        { juce::File(),                         LoadFailure::notAFile },
        { scratch.file ("missing.wav"),         LoadFailure::notAFile },
        { scratch.folder,                       LoadFailure::notAFile },
        { empty,                                LoadFailure::noReader },
        { headerCut,                            LoadFailure::noReader },
        { text,                                 LoadFailure::noReader },
        { renamed,                              LoadFailure::noReader },
        { noFrames,                             LoadFailure::noAudio },
        { cutBeforeAFrame,                      LoadFailure::noReader },
        { cutAfter220Frames,                    LoadFailure::noReader },
        { cutAfter221Frames,                    LoadFailure::none },
        { oneFrame,                             LoadFailure::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        const auto result = audiofile::decode (formats(), c.file);
        EXPECT_EQ (result.failure, c.expected);
        // Checks both halves of the contract: `audio` is null exactly when a failure is reported.
        EXPECT_EQ (result.audio == nullptr, c.expected != LoadFailure::none);
    }
}

TEST (DecodedAudio, TruncatedPcmDataKeepsOnlyTheFramesPresent)
{
    audiofixtures::ScratchFolder scratch;
    const auto full = scratch.file ("full.wav");
    const auto tone = audiofixtures::sine (200.0, 44100.0);
    ASSERT_TRUE (audiofixtures::writeWav (full, 44100.0, 2, 44100, tone));

    // Cut the data chunk in half, leaving the header's promise of a full second.
    juce::MemoryBlock bytes;
    full.loadFileAsData (bytes);
    const auto cutFile = scratch.file ("cut.wav");
    // At 4 bytes per 16-bit stereo frame, removing 22050 × 4 bytes from the end drops the last
    // 22050 frames.
    cutFile.replaceWithData (bytes.getData(), bytes.getSize() - 22050 * 4);

    // Only the header's own bytes may still be counted as frames (they read as silence).
    const auto result = audiofile::decode (formats(), cutFile);
    ASSERT_NE (result.audio, nullptr);
    EXPECT_GE (result.audio->getLength(), 22050);
    // The 32 spare frames allow up to 128 bytes, 4 bytes per frame, to be counted as silent
    // frames.
    EXPECT_LE (result.audio->getLength(), 22050 + 32);

    // The frames that are there are the file's own.
    for (int i = 0; i < 22050; i += 997)
        EXPECT_NEAR (result.audio->samples.getSample (1, i), tone (1, i), 1.0e-4f);
}

TEST (DecodedAudio, ReversedCopyStartsAtTheLastMemoryFrame)
{
    // 20,000,000 frames: the memory copies stop at 14,400,000, the decoded file does not.
    audiofixtures::ScratchFolder scratch;
    const auto file = scratch.file ("long.wav");
    constexpr int frames = 20000000;
    // i % 32749 runs from 0 to 32748, so values span -16374/32768 to 16374/32768. They are exact
    // in 16 bits and repeat only every 32749 frames.
    const auto pattern = [] (int, int i) { return (float) ((i % 32749) - 16374) / 32768.0f; };
    ASSERT_TRUE (audiofixtures::writeWav (file, 48000.0, 1, frames, pattern));

    const auto result = audiofile::decode (formats(), file);
    ASSERT_NE (result.audio, nullptr);
    // The decoded length is the whole file even though the memory frames stop at the cap.
    ASSERT_EQ (result.audio->getLength(), frames);
    EXPECT_EQ (result.audio->getMemoryFrames(), DecodedAudio::maxMemoryFrames);

    // Reversed playback reads the decoded frames backwards, over the memory frames only.
    const memoryplayer::Copy reversed { &result.audio->samples, result.audio->getMemoryFrames(), true };
    ASSERT_TRUE (reversed.isUsable());
    ASSERT_EQ (reversed.length, 14400000);

    struct Case { int reversedIndex; int forwardFrame; };
    // Reversed index r reads forward frame 14399999 - r. For example, 7000000 maps to 7399999, and
    // 14399999 maps to frame 0.
    const Case cases[] = { { 0, 14399999 }, { 1, 14399998 }, { 14399999, 0 }, { 7000000, 7399999 } };

    for (const auto& c : cases)
        EXPECT_EQ (reversed.frame (0, c.reversedIndex), pattern (0, c.forwardFrame)) << c.reversedIndex;

    // The decoded buffer itself still holds the file's last frame, 19,999,999, beyond the memory
    // frames.
    EXPECT_EQ (result.audio->samples.getSample (0, frames - 1), pattern (0, frames - 1));
}

TEST (DecodedAudio, WavSamplesReadStraightFromTheFileMatchTheFrameworkReader)
{
    // Full-scale noise with the extremes and a few non-finite float samples: the decoded copy
    // must hold exactly what the framework's reader gives (non-finite samples as 0), whether the
    // samples are converted from plain reads of the file or read through the reader.
    audiofixtures::ScratchFolder scratch;
    // Values depend only on (channel, frame), so the file, the reader and decode all see the same
    // sample at each position.
    const auto noise = [] (int channel, int frame)
    {
        if (frame == 7)   return channel == 0 ? 1.0f : -1.0f;
        if (frame == 300) return std::numeric_limits<float>::quiet_NaN();
        if (frame == 301) return -std::numeric_limits<float>::infinity();
        // Seeding with frame * 8 + channel + 1 gives every position among up to eight channels its
        // own seed.
        juce::Random random ((juce::int64) (frame * 8 + channel + 1));
        return random.nextFloat() * 2.0f - 1.0f;
    };

    struct Case { const char* name; int bits; int channels; bool mapped; };
    // `mapped` expects locateSamples to find the sample data for the 16-, 24- and 32-bit files but
    // not for the 8-bit one.
    const Case cases[] = {
        { "pcm16.wav",    16, 2, true },
        { "pcm24.wav",    24, 1, true },
        { "pcm24s.wav",   24, 2, true },
        { "float32.wav",  32, 6, true },
        { "float32s.wav", 32, 2, true },
        { "pcm8.wav",      8, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (audiofixtures::writeWav (file, 44100.0, c.channels, 5000, noise, c.bits));

        auto reader = platform::AudioFileGuard::openReader (formats(), file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((bool) platform::AudioFileGuard::locateSamples (*reader), c.mapped);

        // decode keeps at most two channels, so the reference is read for the same count.
        const int channels = juce::jmin (2, c.channels);
        juce::AudioBuffer<float> expected (channels, 5000);
        // Reads 5000 frames from reader frame 0 into buffer frame 0, taking the left channel
        // always and the right one only when there are two.
        reader->read (&expected, 0, 5000, 0, true, channels > 1);

        const auto result = audiofile::decode (formats(), file);
        ASSERT_NE (result.audio, nullptr);
        ASSERT_EQ (result.audio->getNumChannels(), channels);
        ASSERT_EQ (result.audio->getLength(), 5000);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 5000; ++i)
            {
                const float want = expected.getSample (ch, i);
                // Comparison is exact. Wherever the reader gave NaN or infinity, the decoded copy
                // must hold 0.
                ASSERT_EQ (result.audio->samples.getSample (ch, i), std::isfinite (want) ? want : 0.0f)
                    << "channel " << ch << " frame " << i;
            }
    }
}
}  // namespace decoded_audio_test
