#pragma once

#include <juce_graphics/juce_graphics.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <jpeglib.h>

// Pictures built in code for the image reader's tests and its fuzz seeds: small valid files of
// each format, and the same files with their headers changed to claim other sizes.
namespace image_fixtures
{
    using Bytes = std::vector<std::uint8_t>;

    inline Bytes encode (juce::ImageFileFormat&& format, int w, int h)
    {
        juce::Image image (juce::Image::RGB, w, h, true);
        image.clear ({ 0, 0, w / 2, h }, juce::Colours::orange);
        juce::MemoryOutputStream out;
        format.writeImageToStream (image, out);
        const auto* data = static_cast<const std::uint8_t*> (out.getData());
        return Bytes (data, data + out.getDataSize());
    }

    inline Bytes bytesOf (const char* text, std::size_t size) { return Bytes (text, text + size); }

    // The smallest GIF there is: one pixel, two colours.
    inline const Bytes tinyGif = bytesOf ("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                                   ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35);

    inline void putBe32 (Bytes& b, std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t) i] = (std::uint8_t) (v >> (24 - 8 * i));
    }

    inline void putBe16 (Bytes& b, std::size_t at, int v) { b[at] = (std::uint8_t) (v >> 8); b[at + 1] = (std::uint8_t) v; }
    inline void putLe16 (Bytes& b, std::size_t at, int v) { b[at] = (std::uint8_t) v; b[at + 1] = (std::uint8_t) (v >> 8); }

    inline std::size_t jpegFrameHeader (const Bytes& b)
    {
        for (std::size_t i = 2; i + 1 < b.size(); ++i)
            if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc2))
                return i + 2;   // at the segment length
        return 0;
    }

    //==============================================================================
    // PNGs written chunk by chunk, for what the framework's encoder cannot make: other bit
    // depths, huge pictures from a few kilobytes, and chunks that claim more than the file holds.

    inline void appendBe32 (Bytes& b, std::uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back ((std::uint8_t) (v >> shift));
    }

    /** One chunk; its length field says `claimedLength` whatever the data's size. */
    inline Bytes pngChunk (const char* type, const Bytes& data, std::uint32_t claimedLength)
    {
        Bytes chunk (data.size() + 12);
        putBe32 (chunk, 0, claimedLength);
        std::memcpy (chunk.data() + 4, type, 4);
        std::copy (data.begin(), data.end(), chunk.begin() + 8);
        const auto crc = crc32 (crc32 (0, nullptr, 0), chunk.data() + 4, (uInt) (data.size() + 4));
        putBe32 (chunk, data.size() + 8, (std::uint32_t) crc);
        return chunk;
    }

    inline Bytes pngChunk (const char* type, const Bytes& data) { return pngChunk (type, data, (std::uint32_t) data.size()); }

    inline Bytes pngSignatureAndHeader (int w, int h, int depth, int colourType, bool interlaced = false)
    {
        Bytes header;
        appendBe32 (header, (std::uint32_t) w);
        appendBe32 (header, (std::uint32_t) h);
        header.insert (header.end(), { (std::uint8_t) depth, (std::uint8_t) colourType, 0, 0, (std::uint8_t) (interlaced ? 1 : 0) });
        Bytes b { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        const auto ihdr = pngChunk ("IHDR", header);
        b.insert (b.end(), ihdr.begin(), ihdr.end());
        return b;
    }

    /** A whole PNG from its scanlines: `fill` writes row y's bytes (without the filter byte),
        compressed a row at a time, so a picture of millions of pixels costs its file only. */
    inline Bytes pngOfRows (int w, int h, int depth, int colourType, const std::function<void (int, std::uint8_t*)>& fill)
    {
        const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
        const auto rowBytes = (std::size_t) ((w * channels * depth + 7) / 8);
        Bytes row (rowBytes + 1, 0), compressed, out (1 << 16);

        z_stream z {};
        deflateInit (&z, 6);
        for (int y = 0; y <= h; ++y)
        {
            if (y < h)
            {
                row[0] = 0;
                fill (y, row.data() + 1);
                z.next_in = row.data();
                z.avail_in = (uInt) row.size();
            }
            do
            {
                z.next_out = out.data();
                z.avail_out = (uInt) out.size();
                deflate (&z, y < h ? Z_NO_FLUSH : Z_FINISH);
                compressed.insert (compressed.end(), out.begin(), out.begin() + (std::ptrdiff_t) (out.size() - z.avail_out));
            } while (z.avail_out == 0 || z.avail_in > 0);
        }
        deflateEnd (&z);

        auto b = pngSignatureAndHeader (w, h, depth, colourType);
        for (const auto& chunk : { pngChunk ("IDAT", compressed), pngChunk ("IEND", {}) })
            b.insert (b.end(), chunk.begin(), chunk.end());
        return b;
    }

    /** A whole PNG from its filtered scanline bytes as they are before compression (for an
        interlaced picture, the seven passes' rows one after another). */
    inline Bytes pngOfScanlines (int w, int h, int depth, int colourType, const Bytes& scanlines, bool interlaced = false)
    {
        Bytes compressed (compressBound ((uLong) scanlines.size()));
        auto length = (uLongf) compressed.size();
        compress2 (compressed.data(), &length, scanlines.data(), (uLong) scanlines.size(), 6);
        compressed.resize (length);

        auto b = pngSignatureAndHeader (w, h, depth, colourType, interlaced);
        for (const auto& chunk : { pngChunk ("IDAT", compressed), pngChunk ("IEND", {}) })
            b.insert (b.end(), chunk.begin(), chunk.end());
        return b;
    }

    /** A PNG whose zlib header declares a window of 2^windowBits bytes over a deflate stream
        made with the full 32 KB window, so that its matches may reach further back than the
        header says, as some encoders write them. */
    inline Bytes pngDeclaringWindow (int w, int h, int depth, int colourType, const Bytes& scanlines, int windowBits)
    {
        Bytes raw (compressBound ((uLong) scanlines.size()) + 64);
        z_stream z {};
        deflateInit2 (&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = const_cast<Bytef*> (scanlines.data());
        z.avail_in = (uInt) scanlines.size();
        z.next_out = raw.data();
        z.avail_out = (uInt) raw.size();
        deflate (&z, Z_FINISH);
        raw.resize (raw.size() - z.avail_out);
        deflateEnd (&z);

        const auto cmf = (std::uint8_t) ((windowBits - 8) << 4 | 8);
        Bytes compressed { cmf, (std::uint8_t) ((31 - cmf * 256 % 31) % 31) };
        compressed.insert (compressed.end(), raw.begin(), raw.end());
        appendBe32 (compressed, (std::uint32_t) adler32 (adler32 (0, nullptr, 0), scanlines.data(), (uInt) scanlines.size()));

        auto b = pngSignatureAndHeader (w, h, depth, colourType);
        for (const auto& chunk : { pngChunk ("IDAT", compressed), pngChunk ("IEND", {}) })
            b.insert (b.end(), chunk.begin(), chunk.end());
        return b;
    }

    /** A one-pixel grey PNG with, after its header, a chunk of `type` claiming `claimedLength`
        bytes of which the file holds only a few. */
    inline Bytes pngWithLyingChunk (const char* type, std::uint32_t claimedLength)
    {
        auto b = pngSignatureAndHeader (1, 1, 8, 0);
        auto chunk = pngChunk (type, bytesOf ("key\0value", 9), claimedLength);
        b.insert (b.end(), chunk.begin(), chunk.end());
        return b;
    }

    inline Bytes png (int w, int h, int claimW, int claimH)
    {
        auto b = encode (juce::PNGImageFormat(), w, h);
        putBe32 (b, 16, (std::uint32_t) claimW);
        putBe32 (b, 20, (std::uint32_t) claimH);
        return b;
    }

    inline Bytes jpeg (int claimW, int claimH)
    {
        auto b = encode (juce::JPEGImageFormat(), 64, 48);
        const auto at = jpegFrameHeader (b);
        jassert (at > 0);
        putBe16 (b, at + 3, claimH);
        putBe16 (b, at + 5, claimW);
        return b;
    }

    /** A colour JPEG written by the codec library from rows `fill` makes (R, G, B a pixel):
        its chroma at 4:2:0 or 4:4:4, in one baseline scan or in the library's usual
        progression of ten scans. */
    inline Bytes jpegOfRows (int w, int h, bool subsampled, bool progressive,
                             const std::function<void (int, std::uint8_t*)>& fill)
    {
        jpeg_compress_struct info {};
        jpeg_error_mgr errors {};
        info.err = jpeg_std_error (&errors);
        jpeg_create_compress (&info);

        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        jpeg_mem_dest (&info, &out, &outSize);
        info.image_width = (JDIMENSION) w;
        info.image_height = (JDIMENSION) h;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults (&info);
        jpeg_set_quality (&info, 90, TRUE);
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = subsampled ? 2 : 1;
        if (progressive)
            jpeg_simple_progression (&info);

        jpeg_start_compress (&info, TRUE);
        Bytes row ((std::size_t) w * 3);
        while (info.next_scanline < info.image_height)
        {
            fill ((int) info.next_scanline, row.data());
            JSAMPROW rows[] = { row.data() };
            jpeg_write_scanlines (&info, rows, 1);
        }
        jpeg_finish_compress (&info);
        jpeg_destroy_compress (&info);

        Bytes b (out, out + outSize);
        std::free (out);
        return b;
    }

    inline Bytes gif (int descriptorW, int descriptorH, bool controlBlock = false)
    {
        auto b = tinyGif;
        if (controlBlock)
        {
            const auto control = bytesOf ("!\xf9\x04\x01\x00\x00\x00\x00", 8);
            b.insert (b.begin() + 19, control.begin(), control.end());
        }
        const std::size_t descriptor = controlBlock ? 27 : 19;
        putLe16 (b, descriptor + 5, descriptorW);
        putLe16 (b, descriptor + 7, descriptorH);
        return b;
    }

    //==============================================================================
    // GIFs written code by code, so a test can state exactly what the LZW stream holds.

    /** (code, bit width) pairs packed least significant bit first, cut into sub-blocks. */
    inline Bytes lzwBlocks (int minCodeSize, const std::vector<std::pair<int, int>>& codes)
    {
        Bytes packed;
        std::uint32_t acc = 0;
        int bits = 0;
        for (const auto& [code, width] : codes)
        {
            acc |= (std::uint32_t) code << bits;
            for (bits += width; bits >= 8; bits -= 8, acc >>= 8)
                packed.push_back ((std::uint8_t) acc);
        }
        if (bits > 0)
            packed.push_back ((std::uint8_t) acc);

        Bytes out { (std::uint8_t) minCodeSize };
        for (std::size_t i = 0; i < packed.size(); i += 255)
        {
            const auto n = std::min ((std::size_t) 255, packed.size() - i);
            out.push_back ((std::uint8_t) n);
            out.insert (out.end(), packed.begin() + (std::ptrdiff_t) i, packed.begin() + (std::ptrdiff_t) (i + n));
        }
        out.push_back (0);
        return out;
    }

    /** Plain indices as literal codes, resetting the table before the code width would grow. */
    inline std::vector<std::pair<int, int>> literalCodes (int minCodeSize, const std::vector<int>& indices)
    {
        const int clear = 1 << minCodeSize, width = minCodeSize + 1;
        std::vector<std::pair<int, int>> codes;
        for (std::size_t i = 0; i < indices.size(); ++i)
        {
            if (i % (std::size_t) (clear - 2) == 0)
                codes.push_back ({ clear, width });
            codes.push_back ({ indices[i], width });
        }
        codes.push_back ({ clear + 1, width });
        return codes;
    }

    struct GifPicture
    {
        int width = 1, height = 1;
        Bytes palette { 0, 0, 0, 255, 255, 255 };   // RGB triplets, a power of two of them
        bool localPalette = false, interlaced = false;
        int transparent = -1;
        Bytes stream;                                // from lzwBlocks

        Bytes file() const
        {
            int tableBits = 0;
            while ((2 << tableBits) * 3 < (int) palette.size())
                ++tableBits;
            const auto tableFlag = (std::uint8_t) (0x80 | tableBits);

            Bytes b = bytesOf ("GIF89a", 6);
            for (int v : { width, height })
                b.insert (b.end(), { (std::uint8_t) v, (std::uint8_t) (v >> 8) });
            b.insert (b.end(), { localPalette ? (std::uint8_t) 0 : tableFlag, 0, 0 });
            if (! localPalette)
                b.insert (b.end(), palette.begin(), palette.end());
            if (transparent >= 0)
                b.insert (b.end(), { '!', 0xf9, 4, 1, 0, 0, (std::uint8_t) transparent, 0 });
            b.insert (b.end(), { ',', 0, 0, 0, 0 });
            for (int v : { width, height })
                b.insert (b.end(), { (std::uint8_t) v, (std::uint8_t) (v >> 8) });
            b.push_back ((std::uint8_t) ((localPalette ? tableFlag : 0) | (interlaced ? 0x40 : 0)));
            if (localPalette)
                b.insert (b.end(), palette.begin(), palette.end());
            b.insert (b.end(), stream.begin(), stream.end());
            b.push_back (';');
            return b;
        }
    };
}
