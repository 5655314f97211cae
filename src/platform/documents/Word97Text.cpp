#include "platform/documents/Word97Text.h"

#include "platform/documents/CompoundFile.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

namespace platform::word97
{
namespace
{

    /** The single-byte pieces are Windows-1252; only 0x80-0x9F differ from Latin-1. */
    char32_t fromWindows1252 (std::uint8_t b) noexcept
    {
        static const char16_t high[32] = {
            0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
            0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178
        };
        return b >= 0x80 && b < 0xa0 ? (char32_t) high[b - 0x80] : (char32_t) b;
    }

    /** Turns the document's characters into text: the marks that end paragraphs, lines, cells
        and pages become spaces, other control marks vanish, and of each field only its shown
        result is kept (not the instruction between its start and its separator). */
    class TextBuilder
    {
    public:
        std::string out;

        void add (char32_t c)
        {
            switch (c)
            {
                case 0x13:   // field start: its instruction follows
                    fields.push_back (true);
                    ++instructions;
                    return;
                case 0x14:   // separator: the shown result follows
                    if (! fields.empty() && fields.back())
                    {
                        fields.back() = false;
                        --instructions;
                    }
                    return;
                case 0x15:
                    if (! fields.empty())
                    {
                        instructions -= fields.back() ? 1 : 0;
                        fields.pop_back();
                    }
                    return;
                default:
                    break;
            }
            if (instructions > 0)
                return;

            if (c == 0x0d || c == 0x0b || c == 0x0c || c == 0x09 || c == 0x07 || c == 0x0a || c == 0xa0)
                out.push_back (' ');
            else if (c == 0x1e)
                out.push_back ('-');   // non-breaking hyphen
            else if (c >= 0x20 && ! (c >= 0xd800 && c < 0xe000))
                platform::appendUtf8 (out, c);
        }

    private:
        std::vector<bool> fields;   // per open field: still in its instruction
        std::size_t instructions = 0;
    };

    struct Fib
    {
        bool encrypted = false, tableOne = false;
        std::uint64_t characters = 0;   // all stories together
        std::uint32_t clxOffset = 0, clxLength = 0;
    };

    std::optional<Fib> readFib (const cfb::Bytes& w)
    {
        // The fixed part, then three arrays each preceded by its count: 16-bit values, 32-bit
        // values (the stories' lengths) and offset/length pairs (the piece table's place).
        if (w.size() < 34 || cfb::littleU16 (w.data()) != 0xa5ec || cfb::littleU16 (w.data() + 2) < 0xc1)
            return std::nullopt;

        Fib fib;
        const auto flags = cfb::littleU16 (w.data() + 0x0a);
        fib.encrypted = (flags & 0x0100) != 0;
        fib.tableOne = (flags & 0x0200) != 0;

        std::size_t pos = 34 + (std::size_t) cfb::littleU16 (w.data() + 32) * 2;
        if (pos + 2 > w.size())
            return std::nullopt;
        const std::size_t longs = cfb::littleU16 (w.data() + pos);
        const std::size_t longsAt = pos + 2;
        pos = longsAt + longs * 4;
        if (longs < 11 || pos + 2 > w.size())
            return std::nullopt;

        // Body, footnotes, headers, (reserved), comments, endnotes, text boxes, header text boxes.
        for (const int story : { 3, 4, 5, 7, 8, 9, 10 })
        {
            const auto length = (std::int32_t) cfb::littleU32 (w.data() + longsAt + 4 * (std::size_t) story);
            fib.characters += length > 0 ? (std::uint64_t) length : 0;
        }

        const std::size_t pairs = cfb::littleU16 (w.data() + pos);
        const std::size_t clxAt = pos + 2 + 33 * 8;
        if (pairs < 34 || clxAt + 8 > w.size())
            return std::nullopt;
        fib.clxOffset = cfb::littleU32 (w.data() + clxAt);
        fib.clxLength = cfb::littleU32 (w.data() + clxAt + 4);
        return fib;
    }

    /** Walks the piece table (after any formatting records before it) and appends each piece's
        characters that lie before `characters`. False when the table or a piece does not fit. */
    bool readPieces (const cfb::Bytes& w, const cfb::Bytes& table, const Fib& fib, TextBuilder& text)
    {
        std::size_t pos = fib.clxOffset;
        const std::size_t end = (std::size_t) fib.clxOffset + fib.clxLength;
        if (end > table.size())
            return false;

        while (pos < end && table[pos] == 0x01)
        {
            if (pos + 3 > end)
                return false;
            pos += 3 + cfb::littleU16 (table.data() + pos + 1);
        }
        if (pos + 5 > end || table[pos] != 0x02)
            return false;

        const std::size_t length = cfb::littleU32 (table.data() + pos + 1);
        pos += 5;
        if (length < 16 || (length - 4) % 12 != 0 || length > end - pos)
            return false;

        const std::size_t pieces = (length - 4) / 12;
        const auto* cps = table.data() + pos;
        const auto* descriptors = cps + (pieces + 1) * 4;
        std::uint64_t taken = 0;

        for (std::size_t i = 0; i < pieces; ++i)
        {
            const std::uint64_t first = cfb::littleU32 (cps + 4 * i), last = std::min<std::uint64_t> (cfb::littleU32 (cps + 4 * i + 4), fib.characters);
            if (last <= first)
                continue;

            // A piece never holds more characters than the stream has bytes, so overlapping
            // pieces cannot multiply the text.
            const std::uint64_t count = last - first;
            taken += count;
            if (taken > w.size())
                return false;

            const auto fc = cfb::littleU32 (descriptors + 8 * i + 2);
            const bool singleBytes = (fc & 0x40000000u) != 0;
            const std::uint64_t offset = singleBytes ? (fc & 0x3fffffffu) / 2 : (fc & 0x3fffffffu);
            const std::uint64_t bytes = singleBytes ? count : count * 2;
            if (offset + bytes > w.size())
                return false;

            const auto* p = w.data() + offset;
            for (std::uint64_t k = 0; k < count; ++k)
            {
                if (singleBytes)
                {
                    text.add (fromWindows1252 (p[k]));
                    continue;
                }
                char32_t c = cfb::littleU16 (p + 2 * k);
                if (c >= 0xd800 && c < 0xdc00 && k + 1 < count)
                {
                    const char32_t low = cfb::littleU16 (p + 2 * k + 2);
                    if (low >= 0xdc00 && low < 0xe000)
                    {
                        c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                        ++k;
                    }
                }
                text.add (c);
            }
        }
        return true;
    }
}

Text readText (const std::uint8_t* data, std::size_t size, std::size_t maxBytes)
{
    Text result;
    try
    {
        const auto file = cfb::CompoundFile::open (data, size);
        if (! file)
            return result;
        const auto w = file->readStream ("WordDocument", maxBytes);
        if (! w)
            return result;
        const auto fib = readFib (*w);
        if (! fib)
            return result;
        if (fib->encrypted)
        {
            result.outcome = Outcome::encrypted;
            return result;
        }

        const auto table = file->readStream (fib->tableOne ? "1Table" : "0Table", maxBytes);
        if (! table)
            return result;

        TextBuilder text;
        if (! readPieces (*w, *table, *fib, text))
            return result;

        result.outcome = Outcome::read;
        result.utf8 = std::move (text.out);
    }
    catch (const std::bad_alloc&)
    {
        result = Text();
    }
    return result;
}
}
