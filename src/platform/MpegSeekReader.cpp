#include "platform/MpegSeekReader.h"

#include <cstring>
#include <numeric>

namespace platform
{
    /** What one framework decoder reads: the lead-in made for it, then the file from one frame on.
        Every read of the file goes through the one file stream the reader owns (its position is set
        at each read, so decoders that follow each other share it), and counts its bytes. */
    class MpegSeekReader::Window final : public juce::InputStream
    {
    public:
        Window (juce::InputStream& source, std::int64_t start, std::int64_t& counter, std::vector<juce::uint8> before)
            : file (source), base (start), bytes (counter), lead (std::move (before)) {}

        juce::int64 getTotalLength() override
        {
            return (juce::int64) lead.size() + juce::jmax ((juce::int64) 0, file.getTotalLength() - base);
        }

        bool isExhausted() override { return position >= getTotalLength(); }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
            return true;
        }

        int read (void* dest, int n) override
        {
            auto* out = static_cast<char*> (dest);
            int done = 0;

            if (n > 0 && position < (juce::int64) lead.size())
            {
                done = (int) juce::jmin ((juce::int64) n, (juce::int64) lead.size() - position);
                std::memcpy (out, lead.data() + position, (size_t) done);
                position += done;
            }

            if (done >= n || ! file.setPosition (base + position - (juce::int64) lead.size()))
                return done;

            const int got = juce::jmax (0, file.read (out + done, n - done));
            position += got;
            bytes += got;
            return done + got;
        }

    private:
        juce::InputStream& file;
        const std::int64_t base;
        std::int64_t& bytes;
        const std::vector<juce::uint8> lead;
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
        decoder.reset (format.createReaderFor (new Window (*file, byteOffset, bytesRead, std::move (leadIn)), true));
        leadIn.clear();
        decoderSample = 0;
        return decoder != nullptr;
    }

    /** The first of the frames before `frame` whose main bytes hold what it borrows; -1 when the
        index does not reach back that far (the first frames, which borrow from frames that give
        nothing in a decode from the start). */
    std::int64_t MpegSeekReader::firstLendingFrame (std::int64_t frame) const
    {
        const int need = index.borrowed[(size_t) frame];
        auto first = frame;

        for (std::int64_t have = 0; have < need; have += index.mainBytes (first))
            if (--first < 0)
                return -1;

        return first;
    }

    /** Lead-in frames for a decoder that starts at `frame`: `frames` frames of the file's layout at
        the highest bit rate, with no checksum and side information of zeros (no borrowed bytes,
        silence), the last one ending with the bytes `frame` borrows, taken from the ends of the frames
        before it. False when those cannot be read. */
    bool MpegSeekReader::makeLeadIn (std::int64_t frame, int frames)
    {
        const int need = index.borrowed[(size_t) frame];
        const auto first = firstLendingFrame (frame);

        if (first < 0)
            return false;

        // The frames that hold the borrowed bytes, and the header of the one that borrows them.
        const auto from = index.offsets[(size_t) first];
        std::vector<juce::uint8> span ((size_t) (index.offsets[(size_t) frame] + 4 - from));

        if (! file->setPosition (from) || file->read (span.data(), (int) span.size()) != (int) span.size())
            return false;

        bytesRead += (std::int64_t) span.size();
        const auto* h = span.data() + span.size() - 4;
        const int version = (h[1] >> 3) & 3;
        const bool mpeg1 = version == 3, mono = (h[3] >> 6) == 3;
        static constexpr int rates[] = { 44100, 48000, 32000, 0 };
        const int rate = rates[(h[2] >> 2) & 3] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
        const int length = rate <= 0 ? 0 : (mpeg1 ? 144 * 320000 : 72 * 160000) / rate;
        const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);

        if (length - 4 - side < need)
            return false;

        leadIn.assign ((size_t) (frames * length), 0);

        for (int i = 0; i < frames; ++i)
        {
            auto* header = leadIn.data() + (size_t) (i * length);
            header[0] = 0xff;
            header[1] = (juce::uint8) (h[1] | 1);
            header[2] = (juce::uint8) (14 << 4 | (h[2] & 0x0c));
            header[3] = (juce::uint8) (h[3] & 0xc0);
        }

        auto* end = leadIn.data() + leadIn.size();

        for (auto n = frame - 1, copied = (std::int64_t) 0; copied < need; --n)
        {
            const auto count = juce::jmin ((std::int64_t) need - copied, index.mainBytes (n));
            const auto* frameEnd = span.data() + (index.offsets[(size_t) n + 1] - from);
            std::memcpy (end - copied - count, frameEnd - count, (size_t) count);
            copied += count;
        }

        return true;
    }

    bool MpegSeekReader::restartAt (std::int64_t sample)
    {
        const auto spf = (std::int64_t) index.samplesPerFrame;
        const auto frame = juce::jlimit ((std::int64_t) 0, index.size() - 1, sample / spf);

        // The synthesis ring comes back to one position after this many frames.
        const int ringPeriod = 16 / std::gcd (index.samplesPerFrame / 32, 16);
        const bool layer3 = index.layer == 3;
        auto start = frame - (layer3 && spf == 576 ? 2 : 1);
        int lead = 0;

        if (! layer3)
            start = start < 0 ? -1 : start / ringPeriod * ringPeriod;
        else if (start >= 0)
            lead = (int) ((start + ringPeriod - 1) % ringPeriod) + 1;

        bool started = false;

        if (start >= 0 && lead > 0)
        {
            if (firstLendingFrame (start) < 0)
                start = -1;
            else if (! makeLeadIn (start, lead))
                return false;
        }

        if (start < 0)
        {
            lead = 0;
            leadIn.clear();
            started = startDecoder (0);
            nextSample = 0;
        }
        else
        {
            started = startDecoder (index.offsets[(size_t) start]);
            nextSample = (start - lead) * spf;
        }

        lastPrimeFrames = (int) ((sample - nextSample) / spf);
        lost = false;
        return started && skip (sample - nextSample);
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

        if (lost || ahead < 0 || ahead > (std::int64_t) maxStepFrames * index.samplesPerFrame)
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
