#include "platform/MpegSeekReader.h"

namespace platform
{
    /** The file from one frame on, for one framework decoder; every read goes through the one
        file stream the reader owns (its position is set at each read, so decoders that follow
        each other share it), and counts its bytes. */
    class MpegSeekReader::Window final : public juce::InputStream
    {
    public:
        Window (juce::InputStream& source, std::int64_t start, std::int64_t& counter)
            : file (source), base (start), bytes (counter) {}

        juce::int64 getTotalLength() override { return juce::jmax ((juce::int64) 0, file.getTotalLength() - base); }
        bool isExhausted() override { return position >= getTotalLength(); }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
            return true;
        }

        int read (void* dest, int n) override
        {
            if (n <= 0 || ! file.setPosition (base + position))
                return 0;

            const int got = juce::jmax (0, file.read (dest, n));
            position += got;
            bytes += got;
            return got;
        }

    private:
        juce::InputStream& file;
        const std::int64_t base;
        std::int64_t& bytes;
        juce::int64 position = 0;
    };

    //==============================================================================
    std::unique_ptr<MpegSeekReader> MpegSeekReader::open (std::unique_ptr<juce::InputStream> file, MpegFrameIndex index)
    {
        if (file == nullptr || index.empty())
            return nullptr;

        std::unique_ptr<MpegSeekReader> reader (new MpegSeekReader (std::move (file), std::move (index)));

        if (reader->decoder == nullptr)
            return nullptr;

        return reader;
    }

    MpegSeekReader::MpegSeekReader (std::unique_ptr<juce::InputStream> source, MpegFrameIndex frames)
        : juce::AudioFormatReader (nullptr, "MP3 file"),
          file (std::move (source)),
          index (std::move (frames)),
          dropped (2, 4096)
    {
        if (startDecoder (0))
        {
            sampleRate = decoder->sampleRate;
            numChannels = decoder->numChannels;
            bitsPerSample = decoder->bitsPerSample;
            usesFloatingPointData = decoder->usesFloatingPointData;
            lengthInSamples = (juce::int64) index.offsets.size() * index.samplesPerFrame;
        }
    }

    MpegSeekReader::~MpegSeekReader()
    {
        // The decoder reads through the file stream: it goes first.
        decoder.reset();
    }

    //==============================================================================
    bool MpegSeekReader::startDecoder (std::int64_t byteOffset)
    {
        decoder.reset();
        juce::MP3AudioFormat format;
        decoder.reset (format.createReaderFor (new Window (*file, byteOffset, bytesRead), true));
        decoderSample = 0;
        return decoder != nullptr;
    }

    bool MpegSeekReader::readHeader (std::int64_t frame, juce::uint8 (&bytes)[8])
    {
        return file->setPosition (index.offsets[(size_t) frame]) && file->read (bytes, 8) == 8;
    }

    int MpegSeekReader::reservoirBytes (std::int64_t frame)
    {
        juce::uint8 h[8];

        if (! readHeader (frame, h))
            return -1;

        const bool layer3 = ((h[1] >> 1) & 3) == 1;
        const bool mpeg1 = ((h[1] >> 3) & 3) == 3;
        const auto* side = h + ((h[1] & 1) == 0 ? 6 : 4);

        if (! layer3)
            return 0;

        return mpeg1 ? (side[0] << 1 | side[1] >> 7) : side[0];
    }

    /** The bytes of a frame after its header and side information: what the next frame can borrow
        from it alone. */
    int MpegSeekReader::payloadBytes (std::int64_t frame)
    {
        juce::uint8 h[8];

        if ((size_t) frame + 1 >= index.offsets.size() || ! readHeader (frame, h))
            return 0;

        const bool layer3 = ((h[1] >> 1) & 3) == 1;
        const bool mpeg1 = ((h[1] >> 3) & 3) == 3;
        const bool mono = (h[3] >> 6) == 3;
        const int side = ! layer3 ? 0 : (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17)) + ((h[1] & 1) == 0 ? 2 : 0);
        return (int) (index.offsets[(size_t) frame + 1] - index.offsets[(size_t) frame]) - 4 - side;
    }

    /** The frame to start decoding at for `frame` to come out as from the start: two frames
        before it at least (the first one decoded fills the overlap, the second the filter bank),
        where the frame after the start takes its borrowed bytes from the start frame alone. */
    int MpegSeekReader::firstFrameFor (std::int64_t frame)
    {
        const auto earliest = juce::jmax ((std::int64_t) 0, frame - maxPrimeFrames);

        for (auto start = frame - 2; start > earliest; --start)
        {
            const auto borrowed = reservoirBytes (start + 1);

            if (borrowed >= 0 && borrowed <= payloadBytes (start))
                return (int) (frame - start);
        }

        return (int) (frame - earliest);
    }

    bool MpegSeekReader::restartAt (std::int64_t sample)
    {
        const auto spf = (std::int64_t) index.samplesPerFrame;
        const auto frames = (std::int64_t) index.offsets.size();
        const auto frame = juce::jlimit ((std::int64_t) 0, frames - 1, sample / spf);
        const auto start = frame - firstFrameFor (frame);
        lastPrimeFrames = (int) (frame - start);

        if (! startDecoder (start > 0 ? index.offsets[(size_t) start] : 0))
            return false;

        // A decoder that starts on a frame which borrows bytes it never saw gives nothing for that
        // frame; from the file's start nothing is borrowed.
        const auto firstOut = (start > 0 && reservoirBytes (start) > 0) ? start + 1 : start;
        nextSample = firstOut * spf;
        lost = false;
        return skip (sample - nextSample);
    }

    bool MpegSeekReader::skip (std::int64_t samples)
    {
        while (samples > 0)
        {
            const int n = (int) juce::jmin (samples, (std::int64_t) dropped.getNumSamples());
            auto* const* channels = reinterpret_cast<int* const*> (dropped.getArrayOfWritePointers());

            if (! decoder->readSamples (channels, juce::jmin (2, (int) numChannels), 0, decoderSample, n))
                return false;

            decoderSample += n;
            nextSample += n;
            samples -= n;
        }

        return true;
    }

    bool MpegSeekReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
    {
        const auto ahead = startSampleInFile - nextSample;
        bool ready = decoder != nullptr;

        if (lost || ahead < 0 || ahead > (std::int64_t) maxPrimeFrames * index.samplesPerFrame)
            ready = restartAt (startSampleInFile);
        else if (ahead > 0 && ready)
            ready = skip (ahead);

        if (! ready)
        {
            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    juce::zeromem (destChannels[c] + startOffsetInDestBuffer, (size_t) numSamples * sizeof (int));

            lost = true;
            return false;
        }

        // Past the end the framework's decoder fills silence without counting it: the next read
        // starts over rather than let it walk the file again.
        lost = ! decoder->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, decoderSample, numSamples);
        decoderSample += numSamples;
        nextSample += numSamples;
        return ! lost;
    }
}
