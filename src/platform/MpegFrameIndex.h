#pragma once

#include "platform/AudioFileGuard.h"

#include <cstdint>
#include <vector>

namespace platform
{
    /** Every frame an MPEG audio file gives in a decode from its start by the framework's decoder,
        in order, with what a decoder started at one of them needs to give the same: where it
        starts and how many bytes of the frames before it it borrows (Layer III's main_data_begin).
        All frames share one layout (layer, version, rate, channels, checksum). */
    struct MpegFrameIndex
    {
        std::vector<std::int64_t> offsets;
        std::vector<std::uint16_t> borrowed;
        int samplesPerFrame = 0;
        int layer = 0;
        int sideBytes = 0;      // Layer III: the checksum and side information after each header

        bool empty() const noexcept { return offsets.empty() || samplesPerFrame <= 0; }
        std::int64_t size() const noexcept { return (std::int64_t) offsets.size(); }

        /** The bytes of frame n after its header and side information. */
        std::int64_t mainBytes (std::int64_t n) const noexcept
        {
            return offsets[(size_t) n + 1] - offsets[(size_t) n] - 4 - sideBytes;
        }
    };

    /** Builds the frame index from the header check's walk, one frame at a time, as the framework's
        decoder meets the frames from the file's start: it skips the one ID3v2 tag it knows, takes the
        first word after it that looks like a header, skips an encoder's tag frame only where it looks
        for one, gives nothing for a first frame that borrows, and reads a frame's borrowed bytes from
        what it kept of the frames before. The index is refused (empty, with a reason) where a decoder
        started inside the file could not give what that decode gives:
        - the walk lost sync (bytes between frames), or frames change layout;
        - bytes between the decoder's start and the first frame hold a word it could take for a
          header (a second ID3v2 tag, a tag's footer, junk), or an encoder's tag frame is found
          where the walk's frames do not continue it;
        - a frame borrows bytes the decode from the start does not hold (a stream cut from a longer
          one, a broken reservoir chain). */
    class MpegFrameIndexer
    {
    public:
        explicit MpegFrameIndexer (ByteSource& file);

        /** The walk's next frame: its header h at pos, `length` bytes long, with `samples` samples and
            `sideInfo` bytes of checksum and side information. */
        void frame (std::int64_t pos, const std::uint8_t* h, std::int64_t length, int samples, int sideInfo);

        /** The walk found bytes that are no frame between two frames. */
        void lostSync() { refuse ("lost sync between frames"); }

        bool refused() const noexcept { return reason != nullptr; }
        const char* refusal() const noexcept { return reason != nullptr ? reason : ""; }

        /** The index, empty when refused. */
        MpegFrameIndex take();

    private:
        void refuse (const char* why);
        bool fetch (std::int64_t offset, void* dest, int n);
        bool wordLikeAHeaderBetween (std::int64_t from, std::int64_t to);
        std::int64_t decoderTagFrameAt (std::int64_t pos);
        bool sameLayout (const std::uint8_t* h, int samples, int sideInfo);

        ByteSource& source;
        const std::int64_t fileSize;
        MpegFrameIndex index;
        const char* reason = nullptr;

        // The framework decoder's own state as it reaches each frame.
        std::int64_t expected = 0;       // where its stream is
        std::int64_t lastFrameSize = -1; // negative before its first frame
        bool needSync = true;            // it looks for an encoder's tag frame at `expected`
        int decoderLayer = 0;

        // What the frame before left in the decoder's buffer.
        bool havePrevious = false, previousBytesTrue = false;
        std::int64_t previousMain = 0, previousBorrowed = 0;

        std::uint8_t layout[4] = {};
    };
}
