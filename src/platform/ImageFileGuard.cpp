#include "platform/ImageFileGuard.h"

#include "platform/GifDecoder.h"
#include "platform/JpegDecoder.h"
#include "platform/PngDecoder.h"
#include "platform/SafeFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace platform
{
    namespace
    {
        using Format = ImageHeader::Format;

        // The most pixels a byte of compressed data can stand for, per format, with a margin:
        // deflate's longest match costs two bits for 258 bytes (1032:1 over the raw scanlines);
        // a JPEG block needs at least one bit of its DC scan per 8 x 8 pixels of a component;
        // a full LZW table emits at most 4096 pixels per 12-bit code.
        constexpr long long pngRawBytesPerByte = 1040;
        constexpr long long jpegPixelsPerByte = 1024;
        constexpr long long gifPixelsPerByte = 4096;
        constexpr long long smallPictureAllowance = 65536;

        struct ImageBytes
        {
            const std::uint8_t* data;
            std::size_t size;

            bool has (std::size_t pos, std::size_t n) const noexcept { return pos <= size && n <= size - pos; }
            std::uint32_t be32 (std::size_t p) const noexcept
            {
                return (std::uint32_t) data[p] << 24 | (std::uint32_t) data[p + 1] << 16 | (std::uint32_t) data[p + 2] << 8 | data[p + 3];
            }
            int be16 (std::size_t p) const noexcept { return data[p] << 8 | data[p + 1]; }
            int le16 (std::size_t p) const noexcept { return data[p] | data[p + 1] << 8; }
        };

        ImageHeader refuseImage (Format format, const char* why, int w = 0, int h = 0)
        {
            ImageHeader header;
            header.format = format;
            header.width = w;
            header.height = h;
            header.refusal = why;
            return header;
        }

        /** The size checks every format shares; the format's own byte bound comes after. Only
            the pixel count is limited: a sliver of 1 x 100000 is as welcome as a square. */
        ImageHeader sized (Format format, long long w, long long h)
        {
            if (w <= 0 || h <= 0)
                return refuseImage (format, "empty picture");
            // Either side alone past the budget also keeps the product from overflowing.
            if (w > maxImagePixels || h > maxImagePixels || w * h > maxImagePixels)
                return refuseImage (format, "picture too large", (int) juce::jmin (w, (long long) INT32_MAX), (int) juce::jmin (h, (long long) INT32_MAX));

            ImageHeader header;
            header.format = format;
            header.width = (int) w;
            header.height = (int) h;
            return header;
        }

        int pngBitsPerPixel (int colourType, int depth) noexcept
        {
            const int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 3 ? 1
                               : colourType == 4 ? 2 : colourType == 6 ? 4 : 0;
            const bool depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
            return channels > 0 && depthFits ? channels * depth : 0;
        }

        ImageHeader inspectPng (const ImageBytes& b)
        {
            // IHDR must come first; every chunk must lie inside the file; the compressed data
            // must be able to expand to the scanlines the size asks for. libpng takes a chunk's
            // length on trust and allocates it before reading, so a chunk that runs past the end
            // (a text chunk claiming 1.8 GB in a 70-byte file) is refused here, never decoded.
            if (! b.has (8, 25) || b.be32 (8) != 13 || std::memcmp (b.data + 12, "IHDR", 4) != 0)
                return refuseImage (Format::png, "no header chunk");

            const long long w = b.be32 (16), h = b.be32 (20);
            const int bits = pngBitsPerPixel (b.data[25], b.data[24]);
            if (bits == 0)
                return refuseImage (Format::png, "unknown pixel layout");

            auto header = sized (Format::png, w, h);
            if (! header.acceptable())
                return header;

            long long compressed = 0;
            std::size_t pos = 8;
            while (pos < b.size)
            {
                if (! b.has (pos, 12))
                    return refuseImage (Format::png, "chunk runs past the end", (int) w, (int) h);
                const std::uint32_t length = b.be32 (pos);
                if (length > 0x7fffffffu || ! b.has (pos + 8, (std::size_t) length + 4))
                    return refuseImage (Format::png, "chunk runs past the end", (int) w, (int) h);
                if (std::memcmp (b.data + pos + 4, "IDAT", 4) == 0)
                    compressed += length;
                if (std::memcmp (b.data + pos + 4, "IEND", 4) == 0)
                    break;
                pos += (std::size_t) length + 12;
            }

            const long long rawBytes = h * (1 + (w * bits + 7) / 8);
            if (rawBytes > compressed * pngRawBytesPerByte + smallPictureAllowance)
                return refuseImage (Format::png, "more pixels than the file holds", (int) w, (int) h);
            return header;
        }

        /** Frame headers the decoder is given: sequential and progressive Huffman coding with
            8-bit samples. Lossless, hierarchical and arithmetic-coded pictures are refused. */
        bool isJpegFrameMarker (int m) noexcept { return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc; }
        bool isDecodableFrame (int m) noexcept { return m == 0xc0 || m == 0xc1 || m == 0xc2; }

        /** From the start of a scan's coded data to the next marker, stepping over stuffed
            bytes and restart markers; the end of the file when none follows. */
        std::size_t skipCodedData (const ImageBytes& b, std::size_t pos) noexcept
        {
            for (; b.has (pos, 2); ++pos)
            {
                if (b.data[pos] != 0xff)
                    continue;
                const int next = b.data[pos + 1];
                if (next != 0x00 && next != 0xff && ! (next >= 0xd0 && next <= 0xd7))
                    return pos;
            }
            return b.size;
        }

        /** What the library keeps when a picture takes more than one pass: every block of
            every component, padded to whole MCUs (a component's blocks to a multiple of its
            sampling factors), as 64 two-byte coefficients. `pos` is at the frame header's
            length; sampling factors outside 1 to 4, which the library refuses, count as 1. */
        std::size_t jpegCoefficientBytes (const ImageBytes& b, std::size_t pos, int components, long long w, long long h)
        {
            auto factors = [&] (int c)
            {
                const int sampling = b.data[pos + 9 + 3 * (std::size_t) c];
                return std::pair<long long, long long> { juce::jlimit (1, 4, sampling >> 4), juce::jlimit (1, 4, sampling & 15) };
            };

            long long hMax = 1, vMax = 1;
            for (int c = 0; c < components; ++c)
            {
                hMax = std::max (hMax, factors (c).first);
                vMax = std::max (vMax, factors (c).second);
            }

            auto roundUp = [] (long long n, long long step) { return (n + step - 1) / step * step; };
            std::size_t bytes = 0;
            for (int c = 0; c < components; ++c)
            {
                const auto [hs, vs] = factors (c);
                const long long across = roundUp ((w * hs + 8 * hMax - 1) / (8 * hMax), hs);
                const long long down = roundUp ((h * vs + 8 * vMax - 1) / (8 * vMax), vs);
                bytes += (std::size_t) (across * down) * 64 * 2;
            }
            return bytes;
        }

        /** The frame's size, and what its coefficients would take if it needs several passes. */
        ImageHeader jpegFrame (const ImageBytes& b, std::size_t pos, int marker, int length)
        {
            if (! isDecodableFrame (marker))
                return refuseImage (Format::jpeg, "unsupported JPEG coding");
            const int components = length >= 8 ? b.data[pos + 7] : 0;
            if (length < 8 || length != 8 + 3 * components)
                return refuseImage (Format::jpeg, "short frame header");
            if (b.data[pos + 2] != 8 || (components != 1 && components != 3 && components != 4))
                return refuseImage (Format::jpeg, "unsupported JPEG coding");
            auto frame = sized (Format::jpeg, b.be16 (pos + 5), b.be16 (pos + 3));
            if (frame.acceptable())
                frame.coefficientBytes = jpegCoefficientBytes (b, pos, components, frame.width, frame.height);
            return frame;
        }

        /** Walks every segment from SOI to EOI: each one must lie inside the file, there must
            be exactly one frame header before the first scan, and no more scans than a
            picture needs. The decoder is handed only files whose structure holds. */
        ImageHeader inspectJpeg (const ImageBytes& b)
        {
            ImageHeader frame = refuseImage (Format::jpeg, "no frame header");
            bool sawFrame = false, progressive = false;
            int scans = 0;
            std::size_t pos = 2;

            for (;;)
            {
                if (! b.has (pos, 2))
                    return refuseImage (Format::jpeg, "file ends early", frame.width, frame.height);
                if (b.data[pos] != 0xff)
                    return refuseImage (Format::jpeg, "broken marker");
                const int marker = b.data[pos + 1];
                pos += 2;
                if (marker == 0xff) { --pos; continue; }   // fill byte
                if (marker == 0xd9)
                    break;
                if (marker == 0x00 || marker == 0xd8)
                    return refuseImage (Format::jpeg, "broken marker");
                if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
                    continue;

                if (! b.has (pos, 2) || b.be16 (pos) < 2 || ! b.has (pos, (std::size_t) b.be16 (pos)))
                    return refuseImage (Format::jpeg, "segment runs past the end", frame.width, frame.height);
                const int length = b.be16 (pos);

                if (isJpegFrameMarker (marker))
                {
                    if (sawFrame)
                        return refuseImage (Format::jpeg, "second frame header");
                    frame = jpegFrame (b, pos, marker, length);
                    if (! frame.acceptable())
                        return frame;
                    sawFrame = true;
                    progressive = marker == 0xc2;
                }
                pos += (std::size_t) length;

                if (marker == 0xda)
                {
                    if (! sawFrame)
                        return refuseImage (Format::jpeg, "scan before the frame header");
                    if (++scans > jpeg::maxScans)
                        return refuseImage (Format::jpeg, "too many scans", frame.width, frame.height);
                    pos = skipCodedData (b, pos);
                }
            }

            if (! sawFrame)
                return frame;
            if (scans == 0)
                return refuseImage (Format::jpeg, "no image data", frame.width, frame.height);

            const long long pixels = (long long) frame.width * frame.height;
            if (pixels > (long long) b.size * jpegPixelsPerByte + smallPictureAllowance)
                return refuseImage (Format::jpeg, "more pixels than the file holds", frame.width, frame.height);

            // A progressive picture, or one whose components come in scans of their own, is
            // gathered whole before its first row comes out; one scan goes row by row.
            if (! progressive && scans == 1)
                frame.coefficientBytes = 0;
            return frame;
        }

        ImageHeader inspectGif (const ImageBytes& b)
        {
            juce::String refusal;
            const auto frame = gif::locateFirstFrame (b.data, b.size, refusal);
            if (! frame.found())
                return refuseImage (Format::gif, refusal.toRawUTF8());

            const long long w = frame.width, h = frame.height;
            auto header = sized (Format::gif, w, h);
            if (header.acceptable() && w * h > (long long) b.size * gifPixelsPerByte + smallPictureAllowance)
                return refuseImage (Format::gif, "more pixels than the file holds", (int) w, (int) h);
            return header;
        }
    }

    std::size_t decoderWorkingBytes (int width, int height, int bytesPerPixel) noexcept
    {
        // The framework pads each line to four bytes.
        const auto line = ((std::size_t) width * (std::size_t) bytesPerPixel + 3) & ~(std::size_t) 3;
        const auto picture = line * (std::size_t) juce::jmax (1, height);
        return picture < maxDecodeBytes ? maxDecodeBytes - picture : 0;
    }

    ImageHeader inspectImage (const void* data, std::size_t size)
    {
        const ImageBytes b { static_cast<const std::uint8_t*> (data), data != nullptr ? size : 0 };
        static const std::uint8_t pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

        if (b.has (0, 8) && std::memcmp (b.data, pngSignature, 8) == 0)
            return inspectPng (b);
        if (b.has (0, 3) && b.data[0] == 0xff && b.data[1] == 0xd8 && b.data[2] == 0xff)
            return inspectJpeg (b);
        if (b.has (0, 6) && (std::memcmp (b.data, "GIF87a", 6) == 0 || std::memcmp (b.data, "GIF89a", 6) == 0))
            return inspectGif (b);
        return refuseImage (Format::unknown, "not a picture");
    }

    juce::Image decodeImage (const void* data, std::size_t size, const DecodeStop& stop)
    {
        const auto header = inspectImage (data, size);
        if (! header.acceptable())
            return {};

        if (header.format == ImageHeader::Format::png)
            return png::decode (data, size, header.width, header.height, stop);

        const auto* bytes = static_cast<const std::uint8_t*> (data);
        if (header.format == ImageHeader::Format::jpeg)
            return jpeg::decode (data, size, header.width, header.height, header.coefficientBytes, stop);

        juce::String refusal;
        return gif::decodeFrame (bytes, size, gif::locateFirstFrame (bytes, size, refusal), stop);
    }

    juce::Image readImageFile (const juce::File& file, const DecodeStop& stop)
    {
        const auto size = file.getSize();
        if (size <= 0 || (std::uint64_t) size > maxImageFileBytes)
            return {};

        const auto bytes = readSmallFile (file, (std::size_t) size);
        if (! bytes)
            return {};
        return decodeImage (bytes->getData(), bytes->getSize(), stop);
    }
}
