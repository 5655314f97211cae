#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{
    /** Where every audio frame of an MPEG audio file starts, in the order the decoder meets
        them (an encoder's leading tag frame left out), all of one frame length in samples. */
    struct MpegFrameIndex
    {
        std::vector<std::int64_t> offsets;
        int samplesPerFrame = 0;

        bool empty() const noexcept { return offsets.empty() || samplesPerFrame <= 0; }
    };

    /** The framework's MP3 reader, made to jump anywhere at the cost of a few frames.

        The framework's reader finds a frame by walking every frame header from the last one it
        has seen: a jump forty minutes into a file reads and parses some forty megabytes first.
        This reader keeps the index of frames that the file's inspection already walked and,
        when a read does not continue the last one, starts a fresh framework decoder a few frames
        before the one asked for. Layer III frames borrow the ends of the frames before them (the
        bit reservoir), and a frame's output depends on the one before it through the filter
        banks' overlap, so the decoder starts where the borrowed bytes are all in one frame it
        reads, and the frames before the one asked for are decoded and dropped. What comes out is
        what a decode from the start gives at the same position.

        Reads continue the last one without any jump; a short step forward is decoded through. */
    class MpegSeekReader final : public juce::AudioFormatReader
    {
    public:
        /** Takes the opened file and its index; null when the framework's reader refuses the file. */
        static std::unique_ptr<MpegSeekReader> open (std::unique_ptr<juce::InputStream> file, MpegFrameIndex index);

        ~MpegSeekReader() override;

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override;

        /** Bytes the decoders have read from the file so far (a jump's cost is the difference). */
        std::int64_t getBytesRead() const noexcept { return bytesRead; }

        /** Frames decoded and dropped to start the decoder at the last jump. */
        int getLastPrimeFrames() const noexcept { return lastPrimeFrames; }

        /** At most how many frames before the one asked for a jump starts to decode. */
        static constexpr int maxPrimeFrames = 16;

    private:
        class Window;

        MpegSeekReader (std::unique_ptr<juce::InputStream> file, MpegFrameIndex index);

        bool restartAt (std::int64_t sample);
        bool startDecoder (std::int64_t byteOffset);
        bool skip (std::int64_t samples);
        int firstFrameFor (std::int64_t frame);
        int reservoirBytes (std::int64_t frame);
        int payloadBytes (std::int64_t frame);
        bool readHeader (std::int64_t frame, juce::uint8 (&bytes)[8]);

        std::unique_ptr<juce::InputStream> file;
        const MpegFrameIndex index;
        std::unique_ptr<juce::AudioFormatReader> decoder;

        std::int64_t nextSample = 0;    // the file sample the decoder gives next
        std::int64_t decoderSample = 0; // the same, in the decoder's own count
        std::int64_t bytesRead = 0;
        int lastPrimeFrames = 0;
        bool lost = false;              // the decoder's count no longer follows ours
        juce::AudioBuffer<float> dropped;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MpegSeekReader)
    };
}
