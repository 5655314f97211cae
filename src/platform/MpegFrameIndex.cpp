#include "platform/MpegFrameIndex.h"

#include <algorithm>
#include <cstring>

namespace platform
{
    namespace
    {
        using std::int64_t;
        using std::uint8_t;
        using std::uint32_t;

        /** How far the decoder looks for its first header before it gives up on the stream. */
        constexpr int64_t decoderScanLimit = 32768;

        /** The decoder's own test of a word that might start a frame. */
        bool decoderTakesForHeader (uint32_t word, int previousLayer)
        {
            const int layer = 4 - (int) ((word >> 17) & 3);
            return (word & 0xffe00000u) == 0xffe00000u && layer != 4
                && (previousLayer <= 0 || layer == previousLayer)
                && ((word >> 12) & 15) != 15 && ((word >> 10) & 3) != 3 && (word & 3) != 2;
        }
    }

    MpegFrameIndexer::MpegFrameIndexer (ByteSource& file) : source (file), fileSize (file.size())
    {
        // The decoder skips one ID3v2 tag by its size alone (no footer, no second tag).
        uint8_t tag[10];

        if (fetch (0, tag, 10) && std::memcmp (tag, "ID3", 3) == 0 && tag[4] != 0xff
            && ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) == 0)
        {
            expected = 10 + ((int64_t) tag[6] << 21 | (int64_t) tag[7] << 14 | (int64_t) tag[8] << 7 | tag[9]);
        }
    }

    void MpegFrameIndexer::refuse (const char* why)
    {
        if (reason == nullptr)
            reason = why;

        index = {};
    }

    bool MpegFrameIndexer::fetch (int64_t offset, void* dest, int n)
    {
        return offset >= 0 && n >= 0 && offset <= fileSize - n && source.read (offset, dest, n) == n;
    }

    bool MpegFrameIndexer::wordLikeAHeaderBetween (int64_t from, int64_t to)
    {
        std::vector<uint8_t> bytes ((size_t) std::min<int64_t> (to + 3, fileSize) - (size_t) from);

        if (! fetch (from, bytes.data(), (int) bytes.size()))
            return true;

        for (size_t i = 0; i + 4 <= bytes.size() && (int64_t) i < to - from; ++i)
        {
            const auto word = (uint32_t) bytes[i] << 24 | (uint32_t) bytes[i + 1] << 16 | (uint32_t) bytes[i + 2] << 8 | bytes[i + 3];

            if (decoderTakesForHeader (word, decoderLayer))
                return true;
        }

        return false;
    }

    /** Where the decoder looks for an encoder's tag frame, as it reads one: "Xing" or "Info" right
        after the side information of a Layer III header, counted without a checksum. Gives how far
        it then skips (the frame without its padding byte), 0 when it finds none. */
    int64_t MpegFrameIndexer::decoderTagFrameAt (int64_t pos)
    {
        uint8_t d[40];

        if (! fetch (pos, d, 40) || ((d[1] >> 1) & 3) != 1)
            return 0;

        static constexpr int kbps[2][16] = { { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1 },
                                             { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1 } };
        static constexpr int rates[3][4] = { { 22050, 24000, 16000, -1 }, { 44100, 48000, 32000, -1 }, { 11025, 12000, 8000, -1 } };

        const int type = (d[1] >> 3) & 1, mode = d[3] >> 6, rateIndex = (d[2] >> 2) & 3;
        const int rate = (d[1] >> 4) == 0xe ? rates[2][rateIndex] : rates[type][rateIndex];
        const int at = type != 0 ? (mode != 3 ? 36 : 21) : (mode != 3 ? 21 : 13);

        if (std::memcmp (d + at, "Xing", 4) != 0 && std::memcmp (d + at, "Info", 4) != 0)
            return 0;

        const int64_t size = rate == 0 ? 0 : ((int64_t) (type + 1) * 72000 * kbps[type][d[2] >> 4]) / rate;
        return std::max<int64_t> (size, 1);
    }

    bool MpegFrameIndexer::sameLayout (const uint8_t* h, int samples, int sideInfo)
    {
        // Layer, version and checksum; rate; one channel or two.
        const uint8_t mine[4] = { (uint8_t) (h[1] & 0x1f), (uint8_t) (h[2] & 0x0c), (uint8_t) ((h[3] >> 6) == 3), 1 };

        if (layout[3] == 0)
        {
            std::memcpy (layout, mine, 4);
            index.samplesPerFrame = samples;
            index.sideBytes = sideInfo;
            return true;
        }

        return std::memcmp (layout, mine, 4) == 0 && samples == index.samplesPerFrame && sideInfo == index.sideBytes;
    }

    void MpegFrameIndexer::frame (int64_t pos, const uint8_t* h, int64_t length, int samples, int sideInfo)
    {
        if (refused())
            return;

        const auto gap = pos - expected;

        if (gap < 0 || gap > decoderScanLimit - 1024)
            return refuse ("the decoder would not start on the first frame");

        if (gap > 0 && wordLikeAHeaderBetween (expected, pos))
            return refuse ("bytes before the first frame that the decoder could take for a frame");

        if (lastFrameSize < 0 || needSync)
        {
            needSync = false;

            if (const auto skipped = decoderTagFrameAt (expected); skipped > 0)
            {
                if (gap > 0)
                    return refuse ("the decoder would skip bytes as a tag frame that are no frame");

                expected += skipped;
                return;
            }
        }

        if (gap > 0)
        {
            needSync = true;
            lastFrameSize += gap;
        }

        if (! sameLayout (h, samples, sideInfo))
            return refuse ("frames of more than one layout");

        const int layer = 4 - ((h[1] >> 1) & 3);
        int64_t borrows = 0;

        if (layer == 3)
        {
            uint8_t side[2];

            if (! fetch (pos + 4 + ((h[1] & 1) == 0 ? 2 : 0), side, 2))
                return refuse ("a frame cut short");

            borrows = ((h[1] >> 3) & 3) == 3 ? (side[0] << 1 | side[1] >> 7) : side[0];
        }

        // A decoder that has kept no frame yet gives nothing for one that borrows. Otherwise it takes
        // the borrowed bytes from the end of what it kept of the frame before: that frame's bytes after
        // its side information, and in front of them the bytes that frame borrowed itself.
        const bool gives = ! (layer == 3 && lastFrameSize < 0 && borrows > 0);
        const bool bytesTrue = borrows == 0
                            || (havePrevious && (borrows <= previousMain
                                                 || (previousBytesTrue && borrows <= previousBorrowed + previousMain)));

        if (gives && ! bytesTrue)
            return refuse ("a frame borrows bytes a decode from the start does not hold");

        // A cut-off last frame is read past the file's end: what the decoder makes of it is not
        // the file's.
        if (gives && pos + length <= fileSize)
        {
            index.offsets.push_back (pos);
            index.borrowed.push_back ((std::uint16_t) borrows);
        }

        index.layer = layer;
        decoderLayer = layer;
        havePrevious = true;
        previousBytesTrue = gives && bytesTrue;
        previousMain = length - 4 - sideInfo;
        previousBorrowed = borrows;
        lastFrameSize = length - 4;
        expected = pos + length;
    }

    MpegFrameIndex MpegFrameIndexer::take()
    {
        if (refused() || index.empty())
            return {};

        return std::move (index);
    }
}
