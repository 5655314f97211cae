#pragma once

#include "platform/MpegFrameIndex.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{
    /** The framework's MP3 reader, made to jump anywhere at the cost of a few frames, giving at every
        position exactly the samples a decode from the file's start by the same decoder gives there.

        The framework's reader finds a frame by walking every frame header from the last one it has
        seen: a jump forty minutes into a file reads and parses some forty megabytes first. This reader
        keeps the index of frames that the file's inspection walked and, when a read does not continue
        the last one, starts a fresh framework decoder just before the frame asked for. What makes that
        decoder's output the same as the decode from the start's:
        - a Layer III frame borrows the ends of the frames before it (the bit reservoir, as many bytes
          as its main_data_begin says). The fresh decoder is first fed lead-in frames of silence made
          here, the last of which ends with exactly the bytes the first real frame borrows, gathered
          from the frames before it: every frame it decodes has its true bytes, and each lead-in
          frame gives one frame of samples, counted and dropped;
        - a frame's output depends on the frame before through the filter banks' overlap and on the
          one before that through the synthesis window's history: the decoder starts one frame (one
          of two granules, MPEG-1) or two (MPEG-2 and 2.5) before the frame asked for;
        - the synthesis filter keeps its history in a ring whose position a decoder's frame count sets,
          and the sums round differently at another position: the lead-in's length puts the ring where
          the decode from the start has it at that frame (it returns every 4 frames, MPEG-2 every 8).
        Layers I and II borrow nothing: the decoder starts at a frame whose count from the start is a
        multiple of 4, at least one frame before. Jumps into the first frames decode from the start.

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

        /** Frames decoded and dropped to start the decoder at the last jump (lead-in frames included). */
        int getLastPrimeFrames() const noexcept { return lastPrimeFrames; }

        /** At most how many frames a jump decodes and drops (a jump into the first frames decodes from
            the start: at most this many too). */
        static constexpr int maxPrimeFrames = 10;

        /** A read at most this many frames ahead of the last one decodes through rather than jumps. */
        static constexpr int maxStepFrames = 16;

    private:
        class Window;

        MpegSeekReader (std::unique_ptr<juce::InputStream> file, MpegFrameIndex index);

        bool restartAt (std::int64_t sample);
        bool startDecoder (std::int64_t byteOffset);
        std::int64_t firstLendingFrame (std::int64_t frame) const;
        bool makeLeadIn (std::int64_t frame, int frames);
        bool skip (std::int64_t samples);

        std::unique_ptr<juce::InputStream> file;
        const MpegFrameIndex index;
        std::unique_ptr<juce::AudioFormatReader> decoder;

        std::int64_t nextSample = 0;    // the file sample the decoder gives next
        std::int64_t decoderSample = 0; // the same, in the decoder's own count
        std::int64_t bytesRead = 0;
        int lastPrimeFrames = 0;
        bool lost = false;              // the decoder's count no longer follows ours
        juce::AudioBuffer<float> dropped;
        std::vector<juce::uint8> leadIn;    // what the next decoder reads before the file

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MpegSeekReader)
    };
}
