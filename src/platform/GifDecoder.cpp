/*
 * Decodes the first picture of a GIF file into an ARGB image, checking each offset, code and index
 * against what exists. locateFirstFrame walks the screen descriptor, global colour table and
 * extension blocks to the first image descriptor, keeping the transparency of any control block
 * before it. decodeFrame then reads any local table, joins the picture's sub-blocks into one
 * stream, expands its LZW codes into palette indices and writes them row by row, interlaced or
 * not. decodeFrame needs a Frame from locateFirstFrame on the same bytes, whose palette points
 * into those bytes.
 */
#include "platform/GifDecoder.h"

#include <array>
#include <vector>

namespace platform::gif
{
    namespace
    {
        // 12-bit codes at most, so every table has 4096 entries.
        constexpr int maxCodes = 4096;
        constexpr std::size_t stopCheckInterval = 1 << 18;   // indices between questions to `stop`

        struct Reader
        {
            const std::uint8_t* data;
            std::size_t size;

            // Written as n <= size - pos so that pos + n cannot overflow.
            bool has (std::size_t pos, std::size_t n) const noexcept { return pos <= size && n <= size - pos; }
            // The caller must have checked has (p, 2).
            int le16 (std::size_t p) const noexcept { return data[p] | data[p + 1] << 8; }

            /** Steps over a chain of sub-blocks; false when it runs off the end. */
            bool skipSubBlocks (std::size_t& pos) const noexcept
            {
                for (;;)
                {
                    if (! has (pos, 1))
                        return false;
                    // Each sub-block starts with its length byte; a zero length ends the chain.
                    const std::size_t n = data[pos++];
                    if (n == 0)
                        return true;
                    if (! has (pos, n))
                        return false;
                    pos += n;
                }
            }

            /** The sub-blocks' payload joined; a cut-off chain gives what is there. */
            std::vector<std::uint8_t> joinSubBlocks (std::size_t pos) const
            {
                std::vector<std::uint8_t> out;
                while (has (pos, 1))
                {
                    const std::size_t n = data[pos++];
                    if (n == 0)
                        break;
                    // A block claiming more than remains contributes only the bytes that are
                    // there.
                    const std::size_t take = juce::jmin (n, size - pos);
                    out.insert (out.end(), data + pos, data + pos + take);
                    pos += take;
                }
                return out;
            }
        };

        // The low three bits N give 2^(N+1) entries: 0 gives 2, 7 gives 256.
        int tableEntries (std::uint8_t packed) noexcept { return 2 << (packed & 7); }

        /** Rows in the order an interlaced picture stores them. */
        struct RowOrder
        {
            int height;
            bool interlaced;
            int pass = 0, row = 0;

            // Interlaced passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2. For height 5 this
            // returns 0, 4, 2, 1, 3, then 5 forever once the last pass is spent, which decodeFrame
            // treats as the end.
            int next() noexcept
            {
                if (! interlaced)
                    return row++;
                static constexpr int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
                const int current = row;
                row += steps[pass];
                while (row >= height && pass < 3)
                    row = starts[++pass];
                return current;
            }
        };

        /** LZW codes read least significant bit first from the joined stream. */
        struct CodeReader
        {
            const std::vector<std::uint8_t>& bytes;
            std::size_t bitPos = 0;

            // Returns -1 when fewer than `width` bits remain. Width 3 at bitPos 6 takes bits 6 and
            // 7 of byte 0, then bit 0 of byte 1.
            int read (int width) noexcept
            {
                if (bitPos + (std::size_t) width > bytes.size() * 8)
                    return -1;
                int code = 0;
                for (int i = 0; i < width; ++i, ++bitPos)
                    code |= ((bytes[bitPos >> 3] >> (bitPos & 7)) & 1) << i;
                return code;
            }
        };

        /** Expands the stream into palette indices, at most `count` of them. Every code is
            checked against the entries made so far, so no index leaves the tables. */
        std::vector<std::uint8_t> expand (const std::vector<std::uint8_t>& stream, int minCodeSize, std::size_t count,
                                          const DecodeStop& stop)
        {
            std::vector<std::uint8_t> indices;
            indices.reserve (count);

            // An entry is its prefix code's string plus one suffix byte. The stack holds up to
            // maxCodes bytes from the walk plus the final root, hence maxCodes + 1.
            std::array<std::uint16_t, maxCodes> prefix {};
            std::array<std::uint8_t, maxCodes> suffix {};
            std::array<std::uint8_t, maxCodes + 1> stack {};

            // Codes below `clear` are literal indices; the first free entry is clear + 2.
            const int clear = 1 << minCodeSize, end = clear + 1;
            for (int i = 0; i < clear; ++i)
                suffix[(std::size_t) i] = (std::uint8_t) i;

            CodeReader codes { stream };
            // previous is -1 right after a start or reset, when no entry can be added yet.
            int width = minCodeSize + 1, next = clear + 2, previous = -1;
            std::uint8_t first = 0;

            std::size_t nextCheck = stopCheckInterval;
            while (indices.size() < count)
            {
                // Asking `stop` only every 262144 indices keeps the callback off the per-code
                // path.
                if (indices.size() >= nextCheck)
                {
                    if (stop && stop())
                        return {};
                    nextCheck = indices.size() + stopCheckInterval;
                }

                const int code = codes.read (width);
                // Running out of bits or the end code stops early; fewer indices than pixels
                // leaves the rest transparent.
                if (code < 0 || code == end)
                    break;
                if (code == clear)
                {
                    width = minCodeSize + 1;
                    next = clear + 2;
                    previous = -1;
                    continue;
                }

                if (previous < 0)
                {
                    if (code > clear)
                        break;   // the first code after a reset must be a plain index
                    first = suffix[(std::size_t) code];
                    indices.push_back (first);
                    previous = code;
                    continue;
                }
                // code == next is the case of a string that names itself, allowed only while the
                // table can still grow.
                if (code > next || (code == next && next >= maxCodes))
                    break;   // a code that names no entry yet

                std::size_t depth = 0;
                int walk = code;
                // That entry is previous's string plus its own first byte, so that byte is pushed
                // first and the walk starts at previous.
                if (code == next)
                {
                    stack[depth++] = first;
                    walk = previous;
                }
                // Follows prefixes back to a root, pushing suffixes, so the stack holds the string
                // reversed.
                while (walk > clear && depth < maxCodes)
                {
                    stack[depth++] = suffix[(std::size_t) walk];
                    walk = prefix[(std::size_t) walk];
                }
                // A chain still above the roots after maxCodes steps ends the expansion.
                if (walk > clear)
                    break;
                first = suffix[(std::size_t) walk];
                stack[depth++] = first;

                // Once 4096 entries exist no more are added and the width stays 12 until a clear
                // code.
                if (next < maxCodes)
                {
                    prefix[(std::size_t) next] = (std::uint16_t) previous;
                    suffix[(std::size_t) next] = first;
                    ++next;
                    // With minCodeSize 2 the width starts at 3 and becomes 4 when next reaches 8.
                    if (next == 1 << width && width < 12)
                        ++width;
                }
                previous = code;

                // Popping emits the string in order, cut off at `count`.
                while (depth > 0 && indices.size() < count)
                    indices.push_back (stack[--depth]);
            }
            return indices;
        }
    }

    Frame locateFirstFrame (const std::uint8_t* data, std::size_t size, juce::String& refusal)
    {
        // Null data is read as zero bytes.
        const Reader r { data, data != nullptr ? size : 0 };
        Frame frame;
        // Bytes 6 and 8 hold the screen's width and height; a zero side is refused.
        if (! r.has (0, 13) || r.le16 (6) <= 0 || r.le16 (8) <= 0)
        {
            refusal = "no screen descriptor";
            return frame;
        }

        std::size_t pos = 13;
        // Bit 0x80 of byte 10 flags a global table right after the 13-byte header.
        if ((r.data[10] & 0x80) != 0)
        {
            const auto entries = tableEntries (r.data[10]);
            if (! r.has (pos, (std::size_t) entries * 3))
            {
                refusal = "colour table cut off";
                return frame;
            }
            frame.palette = r.data + pos;
            frame.paletteSize = entries;
            pos += (std::size_t) entries * 3;
        }

        while (r.has (pos, 1))
        {
            const auto tag = r.data[pos++];
            if (tag == ';')
                break;
            if (tag == '!')
            {
                if (! r.has (pos, 1))
                    break;
                // A control block (label 0xf9) has a 4-byte body: flags at pos + 2, whose bit 0
                // turns transparency on, and the index at pos + 5. A later one replaces an earlier
                // one.
                const auto label = r.data[pos];
                // The control block's transparency applies to the picture that follows it.
                if (label == 0xf9 && r.has (pos + 1, 6) && r.data[pos + 1] == 4)
                    frame.transparentIndex = (r.data[pos + 2] & 1) != 0 ? r.data[pos + 5] : -1;
                // Steps over the label, then the extension's sub-blocks.
                ++pos;
                if (! r.skipSubBlocks (pos))
                    break;
                continue;
            }
            if (tag != ',')
                break;   // nothing else may stand between blocks
            if (! r.has (pos, 9))
                break;

            // The descriptor holds left and top (unused), width, height and a flags byte: 9 bytes.
            // Its offset is always past the 13-byte header, so found() holds.
            frame.width = r.le16 (pos + 4);
            frame.height = r.le16 (pos + 6);
            frame.descriptor = pos;
            return frame;
        }

        // Reached at the trailer, a broken chain or an unknown tag before any descriptor.
        refusal = "no image descriptor";
        return frame;
    }

    juce::Image decodeFrame (const std::uint8_t* data, std::size_t size, const Frame& frame, const DecodeStop& stop)
    {
        const Reader r { data, data != nullptr ? size : 0 };
        // Rechecks the frame against these bytes, so one from other bytes gives a null image.
        if (! frame.found() || frame.width <= 0 || frame.height <= 0 || ! r.has (frame.descriptor, 9))
            return {};

        std::size_t pos = frame.descriptor + 9;
        const auto packed = r.data[frame.descriptor + 8];
        const std::uint8_t* palette = frame.palette;
        int paletteSize = frame.paletteSize;
        // A local table replaces the global one for this picture.
        if ((packed & 0x80) != 0)
        {
            paletteSize = tableEntries (packed);
            if (! r.has (pos, (std::size_t) paletteSize * 3))
                return {};
            palette = r.data + pos;
            pos += (std::size_t) paletteSize * 3;
        }
        if (palette == nullptr || ! r.has (pos, 1))
            return {};

        const int minCodeSize = r.data[pos++];
        // Keeps `clear` at most 256, so the literal roots fit the suffix table.
        if (minCodeSize < 1 || minCodeSize > 8)
            return {};

        const auto pixels = (std::size_t) frame.width * (std::size_t) frame.height;
        const auto indices = expand (r.joinSubBlocks (pos), minCodeSize, pixels, stop);
        // Asked again so that a stopped expansion gives a null image rather than an empty picture.
        if (stop && stop())
            return {};

        // The image starts cleared, so unwritten pixels stay transparent.
        juce::Image image (juce::Image::ARGB, frame.width, frame.height, true);
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        RowOrder rows { frame.height, (packed & 0x40) != 0 };
        std::size_t i = 0;
        for (int n = 0; n < frame.height && i < indices.size(); ++n)
        {
            const int y = rows.next();
            // Catches the interlaced order running past its last pass.
            if (y >= frame.height)
                break;
            for (int x = 0; x < frame.width && i < indices.size(); ++x, ++i)
            {
                const int index = indices[i];
                // The transparent index and indices past the palette leave the pixel untouched.
                if (index == frame.transparentIndex || index >= paletteSize)
                    continue;
                const auto* rgb = palette + index * 3;
                out.setPixelColour (x, y, juce::Colour (rgb[0], rgb[1], rgb[2]));
            }
        }
        return image;
    }
}
