#pragma once

#include "platform/AudioFileGuard.h"
#include "platform/JobThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <vector>

struct mpg123_handle_struct;

namespace platform
{
    /** What one walk over an MPEG audio file's frames found: enough to open a decoder anywhere in
        it without walking it again. */
    struct MpegScan
    {
        std::vector<std::int64_t> offsets;   // byte offset of every `step`-th frame
        std::int64_t step = 1;
        std::int64_t length = 0;             // samples a decode from the start gives
        double sampleRate = 0.0;
        int channels = 0;
        /** The encoder's delay and padding that its tag frame declares are left out. False for a
            file whose tag counts fewer frames than the file holds (two encodes one after the
            other): a decoder started past the first could not place its samples, so such a file
            plays untrimmed, as one without a tag does. */
        bool trimmed = false;
    };

    /** MP3 (and Layers I and II) through the system's MPEG audio decoder, libmpg123: the delay and
        padding an encoder's tag frame declares are removed at the start and at the end, junk
        before the first chain of frames is skipped, and one walk over the frames at open indexes
        them, so a jump costs a few frames wherever it lands.

        Every read goes through the reader's own file source, whose bytes it counts; the decoder
        never opens the file itself. Each jump starts a decoder of its own at the indexed frame,
        12 frames before the one asked for (a Layer III frame may borrow up to 511 bytes of the
        frames before it, and overlaps its neighbours): its samples then equal those of a decode
        from the start to within 2^-23, the rounding of the synthesis filter, whose ring a decoder
        started elsewhere meets at another phase (in practice most MPEG-1 files come out bit for
        bit). A read that continues the last one, or steps a few frames ahead, decodes through. */
    class MpegReader final : public juce::AudioFormatReader, public ReadsFile
    {
    public:
        /** Walks the source's frames (asking `shouldStop` every 64 KB read: true ends the walk);
            null when no chain of frames is found, the stream's format is unusable, or stopped. */
        static std::shared_ptr<const MpegScan> scan (ByteSource& source, const StopCheck& shouldStop = {});

        /** A reader over the source, walking it first unless `known` is its scan. */
        static std::unique_ptr<MpegReader> open (std::unique_ptr<ByteSource> source,
                                                 std::shared_ptr<const MpegScan> known = {},
                                                 const StopCheck& shouldStop = {});

        /** The file's reader. A file walked lately (by the load that is showing it, say) is not
            walked again: its scan is kept with the file's identity (device, inode, size, change
            times), so the views' and the tempo detection's readers of the same load share it. */
        static std::unique_ptr<MpegReader> open (const juce::File& file, const StopCheck& shouldStop = {});

        /** The same, for a file opened already. */
        static std::unique_ptr<MpegReader> open (std::shared_ptr<ReadableFile> file, const StopCheck& shouldStop = {});

        const ReadableFile* fileRead() const noexcept override;

        ~MpegReader() override;

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override;

        /** Bytes read from the file through this reader so far, the walk at open included. */
        std::int64_t getBytesRead() const noexcept;

        /** Decoders started so far (one at open, one a jump). */
        int getDecoderStarts() const noexcept { return starts; }

        const MpegScan& getScan() const noexcept { return *facts; }

        /** A read at most this many frames ahead of the last one decodes through rather than jumps. */
        static constexpr int maxStepFrames = 16;

        /** Frames a jump decodes and drops before the one asked for. */
        static constexpr int leadFrames = 12;

        /** The decoder's view of the reader's file (its read and seek callbacks). */
        class Input;

    private:
        MpegReader (std::unique_ptr<ByteSource> source, std::shared_ptr<const MpegScan> scan);

        bool restartAt (std::int64_t sample);
        int decode (float* const* out, int channelsOut, int frames);
        void closeDecoder();

        std::unique_ptr<Input> input;
        std::shared_ptr<const MpegScan> facts;
        mpg123_handle_struct* decoder = nullptr;
        std::int64_t nextSample = 0;
        std::vector<float> interleaved;
        int starts = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MpegReader)
    };

    /** The MPEG audio format as the registered formats know it: ".mp3", read by MpegReader. */
    class MpegAudioFormat final : public juce::AudioFormat
    {
    public:
        MpegAudioFormat();

        juce::Array<int> getPossibleSampleRates() override { return {}; }
        juce::Array<int> getPossibleBitDepths() override { return {}; }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }
        bool isCompressed() override { return true; }

        juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override;

        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                  const juce::StringPairArray&, int) override
        {
            return nullptr;
        }

        using juce::AudioFormat::createWriterFor;
    };
}
