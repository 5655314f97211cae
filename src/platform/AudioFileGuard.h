#pragma once

#include "platform/FileReading.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace platform
{
    /** Random access to the bytes of a file under inspection. */
    class ByteSource
    {
    public:
        virtual ~ByteSource() = default;
        virtual std::int64_t size() const = 0;
        /** Copies up to n bytes from offset; returns how many were copied. */
        virtual int read (std::int64_t offset, void* dest, int n) = 0;
    };

    /** A stream read through one cached window (64 KB unless told), so walking small headers
        costs few calls into the file. Counts the bytes it asked of the stream. */
    class StreamByteSource final : public ByteSource, public ReadsFile
    {
    public:
        explicit StreamByteSource (juce::InputStream& in, int windowBytes = 1 << 16);
        explicit StreamByteSource (std::unique_ptr<juce::InputStream> in, int windowBytes = 1 << 16);

        std::int64_t size() const override { return length; }
        int read (std::int64_t offset, void* dest, int n) override;

        std::int64_t bytesRead() const noexcept { return fetched; }

        const ReadableFile* fileRead() const noexcept override { return fileReadThrough (&stream); }

    private:
        std::unique_ptr<juce::InputStream> owned;
        juce::InputStream& stream;
        std::int64_t length;
        const int cacheSize;
        std::vector<std::uint8_t> cache = std::vector<std::uint8_t> ((std::size_t) cacheSize);
        std::int64_t cacheStart = 0, fetched = 0;
        int cacheFill = 0;
    };

    /** The containers the registered readers understand. */
    enum class Container { wav, aiff, flac, ogg, mp3, unknown };

    /** Why a file was refused, in the kinds a user can act on. */
    enum class RefusalCause
    {
        none,
        cannotOpen,       // the system would not open it for reading (permissions)
        empty,            // not a single byte
        notAudio,         // no format read here takes it: another kind of file, or a name no format claims
        headerTooLarge,   // its header describes more than the file's size can hold
        damaged,          // the header's own fields do not hold together, or the reader gave up on them
        unsupported,      // an audio file whose encoding or sample size is not played
        changedWhileRead  // it was shortened after it was opened: whatever the check then met says nothing of the file
    };

    struct Refusal
    {
        RefusalCause cause = RefusalCause::none;
        std::int64_t at = -1;          // the byte offset where the fault was found, when known
        std::int64_t fileBytes = -1;   // the file's size, when known
    };

    struct HeaderVerdict
    {
        bool accepted = false;
        std::int64_t frameBound = 0;   // the most frames the file's own bytes can hold
        const char* reason = "";       // why it was refused (empty when accepted)
        std::int64_t dataOffset = -1;  // WAV: where the sound data starts in the file
        /** Where the sound data's chunk starts when the file ends before all the data that
            chunk promises (an interrupted copy or download); -1 when it holds all of it. */
        std::int64_t soundCutAt = -1;
        /** Where the names of the file's descriptive chunks (markers, comments, tags) start: the
            framework parses them with readers that trust counts and read text one byte past a bare
            byte-order mark, and nothing here needs what they say, so the reader never sees them. */
        std::vector<std::int64_t> descriptiveChunks;
        Refusal refusal;               // why, in the kinds above (cause none when accepted)
    };

    /** Where a WAV file's sound data lies in its opened file: `frames` frames of `channels`
        interleaved little-endian samples of `bitsPerSample` bits (integer, or float when
        `isFloat`), from byte `dataOffset`. */
    struct SampleLayout
    {
        const ReadableFile* file = nullptr;
        std::int64_t dataOffset = 0;
        std::int64_t frames = 0;
        int channels = 0, bitsPerSample = 0;
        bool isFloat = false;

        int frameBytes() const noexcept { return channels * (bitsPerSample / 8); }
        explicit operator bool() const noexcept { return file != nullptr; }
    };

    /** Checks an audio file's header against the file's real size before any framework reader
        sees it. The readers trust lengths and sizes in headers: they allocate for a 4 GB chunk,
        zero-fill hundreds of millions of frames a header merely claims, divide by a zero sample
        size, or find "MPEG frames" in random bytes. Nothing here allocates more than a small,
        fixed window, and the work is linear in the file's size. */
    class AudioFileGuard
    {
    public:
        static constexpr int maxChannels = 64;
        static constexpr double minSampleRate = 1000.0;
        static constexpr double maxSampleRate = 768000.0;

        /** A file whose sound data ends before its header says, holding less than this, is
            what is left of a file cut off just after its header (an interrupted copy or
            download), not a sound of its own: it is refused as cut short. A file that holds all
            its header promises loads however short. */
        static constexpr double shortestCutSeconds = 0.005;

        /** The container a registered format reads, by its name. */
        static Container containerOf (const juce::AudioFormat& format);

        static HeaderVerdict inspect (ByteSource& bytes, Container container);
        static HeaderVerdict inspect (const void* data, std::size_t size, Container container);

        /** The one way to open a reader for a file: picks the format by extension, refuses a file
            whose header does not hold up, checks what the reader made of it, and cuts the reader's
            length to the frames the file can hold. Null when refused, or when `shouldStop`
            answered true during a long MP3's frame walks (asked every few hundred frames; empty:
            never). A refusal says why in `why` when given. */
        static std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats,
                                                                    const juce::File& file,
                                                                    const std::function<bool()>& shouldStop = {},
                                                                    Refusal* why = nullptr);

        /** inspect, with the walks of an MP3 ended when `shouldStop` answers true. */
        static HeaderVerdict inspect (ByteSource& bytes, Container container, const std::function<bool()>& shouldStop);

        /** For a file that `openReader` opened as WAV: where the frames `reader` reports lie in
            the file it reads, so a loader can convert them from plain reads of the file rather
            than through the reader's stream. Empty for other containers, for sample sizes other
            than 16, 24 and 32 bits, and whenever the file's own layout does not hold all of
            those frames. Only the first `maxFrames` frames are counted. Nothing is read but the
            header. */
        static SampleLayout locateSamples (const juce::AudioFormatReader& reader,
                                           std::int64_t maxFrames = std::numeric_limits<std::int64_t>::max());
    };
}
