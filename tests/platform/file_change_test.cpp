#include <gtest/gtest.h>

#include "platform/AudioFileDecode.h"
#include "platform/FileReading.h"
#include "platform/RefusalWords.h"
#include "support/AudioFixtures.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

// Another program shortening, rewriting or replacing a file while it loads: the load keeps the
// frames the file still holds, or refuses it, and never reads a byte through a mapping (a
// mapping of a shortened file kills the process).
namespace file_change_test
{
namespace
{
    // Exactly representable in 16 bits, different on each channel and at every frame nearby.
    float pattern (int channel, int frame)
    {
        return (float) (((frame * 7 + channel * 3001) % 32749) - 16374) / 32768.0f;
    }

    float otherPattern (int channel, int frame)
    {
        return -pattern (channel, frame + 11);
    }

    bool writeAudio (const juce::File& file, int frames, const audiofixtures::SampleFunction& sample = pattern)
    {
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        juce::FlacAudioFormat flac;
        auto& format = file.hasFileExtension ("aiff") ? static_cast<juce::AudioFormat&> (aiff)
                     : file.hasFileExtension ("flac") ? static_cast<juce::AudioFormat&> (flac) : wav;
        return audiofixtures::writeFile (format, file, 44100.0, 2, frames, 16, sample);
    }

    /** Where the sound data starts: past a WAV's "data" or an AIFF's "SSND" header. */
    std::int64_t soundDataStart (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto* data = static_cast<const char*> (bytes.getData());

        for (std::size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        {
            if (std::memcmp (data + i, "data", 4) == 0)
                return (std::int64_t) i + 8;
            if (std::memcmp (data + i, "SSND", 4) == 0)
                return (std::int64_t) i + 16;
        }

        return -1;
    }

    void cutTo (const juce::File& file, std::int64_t bytes)
    {
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytes), 0);
    }

    /** A registered format that runs `beforeReader` just before its reader is made. */
    struct CuttingFormat : juce::AudioFormat
    {
        CuttingFormat (juce::AudioFormat& innerFormat, std::function<void()> cut)
            : juce::AudioFormat (innerFormat.getFormatName(), innerFormat.getFileExtensions()),
              inner (innerFormat), beforeReader (std::move (cut)) {}

        juce::Array<int> getPossibleSampleRates() override { return inner.getPossibleSampleRates(); }
        juce::Array<int> getPossibleBitDepths() override   { return inner.getPossibleBitDepths(); }
        bool canDoStereo() override                        { return inner.canDoStereo(); }
        bool canDoMono() override                          { return inner.canDoMono(); }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
        {
            beforeReader();
            return inner.createReaderFor (stream, deleteStreamIfOpeningFails);
        }

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                  const juce::StringPairArray&, int) override
        {
            return nullptr;
        }

        using juce::AudioFormat::createWriterFor;

        juce::AudioFormat& inner;
        std::function<void()> beforeReader;
    };

    /** The copy holds the pattern's first `frames` frames. */
    void expectPattern (const DecodedAudio& audio, int frames, const audiofixtures::SampleFunction& sample = pattern)
    {
        ASSERT_EQ (audio.getLength(), frames);

        for (int i = 0; i < frames; i += juce::jmax (1, frames / 97))
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (audio.samples.getSample (c, i), sample (c, i)) << "frame " << i;

        EXPECT_EQ (audio.samples.getSample (1, frames - 1), sample (1, frames - 1));
    }
}

TEST (FileChangedWhileLoading, ACutAfterTheHeaderWasReadKeepsWhatIsLeftOrRefuses)
{
    // The file is opened (its header read, the reader made), then cut, then decoded. WAV's
    // frames come from plain reads of the file; AIFF's through the framework's reader, which
    // reads silence where the file ends.
    audiofixtures::ScratchFolder scratch;
    constexpr int frames = 50000;

    struct Case { const char* name; int keep; };   // frames kept; -1: cut to nothing, -2: inside the header
    const Case cases[] = {
        { "empty.wav", -1 },  { "header.wav", -2 },  { "data.wav", 12345 },  { "one.wav", 1 },
        { "empty.aiff", -1 }, { "header.aiff", -2 }, { "data.aiff", 12345 }, { "one.aiff", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (writeAudio (file, frames));
        const auto dataStart = soundDataStart (file);
        ASSERT_GT (dataStart, 20);

        auto opened = audiofile::open (audiofixtures::formats(), file);
        ASSERT_NE (opened.reader, nullptr);

        cutTo (file, c.keep == -1 ? 0 : c.keep == -2 ? 20 : dataStart + c.keep * 4);
        const auto result = audiofile::decode (std::move (opened));

        if (c.keep < 0)
        {
            EXPECT_EQ (result.failure, audiofile::LoadFailure::cutShort);
            EXPECT_EQ (result.audio, nullptr);
            continue;
        }

        ASSERT_EQ (result.failure, audiofile::LoadFailure::none);
        ASSERT_NE (result.audio, nullptr);
        expectPattern (*result.audio, c.keep);
        EXPECT_EQ (result.audio->getFileFrames(), c.keep);
        EXPECT_EQ (result.reader, nullptr) << "nothing is left to stream";
        EXPECT_TRUE (result.audio->overview->isComplete());
    }
}

TEST (FileChangedWhileLoading, AnyFormatCutToNothingWhileItOpensSaysItChangedOnDisk)
{
    // Cut once its header has passed the check, as the format's reader is made, or between the
    // reader's opening and the decode: what the reader then meets is what the cut left, not a
    // damaged file.
    audiofixtures::ScratchFolder scratch;

    for (const auto* name : { "song.wav", "song.aiff", "song.flac" })
        for (const std::int64_t keep : { 0, 30 })
            for (const bool asTheReaderIsMade : { true, false })
            {
                SCOPED_TRACE (juce::String (name) + " cut to " + juce::String (keep)
                              + (asTheReaderIsMade ? " as the reader is made" : " before the decode"));
                const auto file = scratch.file (name);
                ASSERT_TRUE (writeAudio (file, 50000));

                bool cut = false;
                const auto cutOnce = [&]
                {
                    if (! cut)
                        cutTo (file, keep);
                    cut = true;
                };

                juce::AudioFormatManager formats;
                for (int i = 0; i < audiofixtures::formats().getNumKnownFormats(); ++i)
                    formats.registerFormat (new CuttingFormat (*audiofixtures::formats().getKnownFormat (i),
                                                               [&] { if (asTheReaderIsMade) cutOnce(); }), false);

                auto opened = audiofile::open (formats, file);
                cutOnce();
                const auto result = audiofile::decode (std::move (opened));

                // A reader that decoded ahead before the cut (FLAC) keeps what it read of the
                // file, and nothing it did not.
                if (result.audio != nullptr && ! asTheReaderIsMade && file.hasFileExtension ("flac"))
                {
                    EXPECT_LT (result.audio->getLength(), 50000);
                    expectPattern (*result.audio, result.audio->getLength());
                    continue;
                }

                EXPECT_EQ (result.failure, audiofile::LoadFailure::cutShort);
                EXPECT_EQ (result.audio, nullptr);
                EXPECT_EQ (platform::refusedFileText (file.getFullPathName(), result.failure, result.refusal),
                           juce::String (name) + " not loaded: it changed on disk while it was read and no sound is left in it");
            }

    // A file that is damaged, and was not cut, still says so.
    const auto damaged = scratch.file ("damaged.flac");
    ASSERT_TRUE (writeAudio (damaged, 50000));
    {
        auto stream = damaged.createOutputStream();
        ASSERT_NE (stream, nullptr);
        ASSERT_TRUE (stream->setPosition (8));
        stream->writeRepeatedByte (0xff, 40);
    }
    const auto result = audiofile::decode (audiofile::open (audiofixtures::formats(), damaged));
    EXPECT_NE (result.failure, audiofile::LoadFailure::cutShort);
}

TEST (FileChangedWhileLoading, ACutHalfwayThroughTheDecodeKeepsTheFramesReadAndThoseStillThere)
{
    // Cut between two chunks of the decode (the stop check runs between them): longer than one
    // chunk of either road.
    audiofixtures::ScratchFolder scratch;
    constexpr int frames = 300000, keep = 270000;

    for (const char* name : { "long.wav", "long.aiff" })
    {
        SCOPED_TRACE (name);
        const auto file = scratch.file (name);
        ASSERT_TRUE (writeAudio (file, frames));
        const auto dataStart = soundDataStart (file);

        int checks = 0;
        const auto cutOnSecondCheck = [&]
        {
            if (++checks == 2)
                cutTo (file, dataStart + keep * 4);
            return false;
        };

        const auto result = audiofile::decode (audiofile::open (audiofixtures::formats(), file), frames, cutOnSecondCheck);
        ASSERT_EQ (result.failure, audiofile::LoadFailure::none);
        ASSERT_NE (result.audio, nullptr);
        expectPattern (*result.audio, keep);
    }
}

TEST (FileChangedWhileLoading, AFileReplacedUnderItsNameIsReadAsItWasOpened)
{
    // A save by rename (what editors and downloads do): the load goes on with the file it
    // opened, whole, and never mixes in the new one's bytes; the next load takes the new one.
    audiofixtures::ScratchFolder scratch;

    for (const char* name : { "song.wav", "song.aiff" })
    {
        for (const int newFrames : { 2000, 90000 })
        {
            SCOPED_TRACE (juce::String (name) + " replaced by " + juce::String (newFrames) + " frames");
            const auto file = scratch.file (name);
            const auto replacement = scratch.file (juce::String ("new_") + name);
            ASSERT_TRUE (writeAudio (file, 50000));
            ASSERT_TRUE (writeAudio (replacement, newFrames, otherPattern));

            auto opened = audiofile::open (audiofixtures::formats(), file);
            ASSERT_EQ (std::rename (replacement.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

            const auto old = audiofile::decode (std::move (opened));
            ASSERT_NE (old.audio, nullptr);
            expectPattern (*old.audio, 50000);

            const auto fresh = audiofile::decode (audiofixtures::formats(), file);
            ASSERT_NE (fresh.audio, nullptr);
            expectPattern (*fresh.audio, newFrames, otherPattern);
        }
    }
}

TEST (FileChangedWhileLoading, AReaderFindsWhereAShortenedFileNowEnds)
{
    // What the stream and the reader's road rely on: the first frame the file no longer holds,
    // for a cut at a frame's edge and inside one.
    audiofixtures::ScratchFolder scratch;

    for (const char* name : { "a.wav", "a.aiff" })
    {
        for (const int extraBytes : { 0, 3 })
        {
            SCOPED_TRACE (juce::String (name) + " +" + juce::String (extraBytes));
            const auto file = scratch.file (name);
            ASSERT_TRUE (writeAudio (file, 40000));
            auto opened = audiofile::open (audiofixtures::formats(), file);
            ASSERT_NE (opened.reader, nullptr);
            const auto* readable = platform::fileReadBy (*opened.reader);
            ASSERT_NE (readable, nullptr);

            EXPECT_EQ (platform::firstMissingFrame (*opened.reader, 0, 40000), 40000);
            EXPECT_EQ (readable->shortReads(), 0u);

            cutTo (file, soundDataStart (file) + 31000 * 4 + extraBytes);
            EXPECT_EQ (platform::firstMissingFrame (*opened.reader, 0, 40000), 31000);
            EXPECT_EQ (platform::firstMissingFrame (*opened.reader, 0, 20000), 20000);
            EXPECT_GT (readable->shortReads(), 0u);
        }
    }
}
}
