#include "platform/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform::png
{
    namespace
    {
        // libpng hands back B, G, R (and A) in the order the framework keeps its pixels in.
        static_assert (juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2);
        static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2
                       && juce::PixelARGB::indexA == 3);

        struct Source
        {
            const std::uint8_t* data;
            std::size_t size, pos;
        };

        void readBytes (png_structp png, png_bytep out, png_size_t n)
        {
            auto* source = static_cast<Source*> (png_get_io_ptr (png));
            if (n > source->size - source->pos)
                png_error (png, "file ends early");
            std::memcpy (out, source->data + source->pos, n);
            source->pos += n;
        }

        [[noreturn]] void fail (png_structp png, png_const_charp) { png_longjmp (png, 1); }
        void quiet (png_structp, png_const_charp) {}

        // Every block libpng takes is counted, and past the limit it gets none and fails. Its
        // limit on chunk sizes only warns while reading, so this is what keeps a chunk that
        // claims gigabytes from being allocated (and cleared) before its bytes are found
        // missing.
        struct Memory
        {
            std::size_t used = 0, limit = 0;
        };

        constexpr std::size_t blockHeader = 16;   // keeps the block handed out 16-byte aligned

        png_voidp allocate (png_structp png, png_alloc_size_t n)
        {
            auto* memory = static_cast<Memory*> (png_get_mem_ptr (png));
            if (memory == nullptr || n > memory->limit - memory->used)
                return nullptr;

            auto* block = static_cast<std::uint8_t*> (std::malloc (n + blockHeader));
            if (block == nullptr)
                return nullptr;
            std::memcpy (block, &n, sizeof (n));
            memory->used += n;
            return block + blockHeader;
        }

        void release (png_structp png, png_voidp p)
        {
            if (p == nullptr)
                return;
            auto* block = static_cast<std::uint8_t*> (p) - blockHeader;
            png_alloc_size_t n = 0;
            std::memcpy (&n, block, sizeof (n));
            if (auto* memory = static_cast<Memory*> (png_get_mem_ptr (png)))
                memory->used -= n;
            std::free (block);
        }

        /** How the picture's rows come out: BGR, or BGRA when it has any transparency. */
        struct Layout
        {
            bool hasAlpha = false;
            int passes = 1;
        };

        /** Reads up to the first pixel data and sets the transforms that turn every pixel
            format into the picture's own. Only plain data lives across the jump. */
        bool readLayout (png_structp png, png_infop info, Source& source, int w, int h, Layout& layout)
        {
            if (setjmp (png_jmpbuf (png)) != 0)
                return false;

            png_set_read_fn (png, &source, readBytes);
            png_set_user_limits (png, (png_uint_32) w, (png_uint_32) h);
            // No chunk's data can be longer than the file, nor may a compressed text or
            // profile unpack to more than that.
            png_set_chunk_malloc_max (png, (png_alloc_size_t) source.size);
            // Some encoders write a zlib header declaring a smaller window than their data
            // reaches back into; other readers ignore the declaration, and so do we. Inflating
            // with the largest window costs 32 KB, and the CRC and size checks stay as they are.
            png_set_option (png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
            png_read_info (png, info);

            png_uint_32 width = 0, height = 0;
            int depth = 0, colourType = 0;
            png_get_IHDR (png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
            if ((int) width != w || (int) height != h)
                png_error (png, "size differs from the header checked");

            layout.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid (png, info, PNG_INFO_tRNS) != 0;
            if (depth == 16)
                png_set_strip_16 (png);
            png_set_expand (png);
            if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
                png_set_gray_to_rgb (png);
            png_set_bgr (png);
            layout.passes = png_set_interlace_handling (png);
            png_read_update_info (png, info);
            if (png_get_rowbytes (png, info) != (png_size_t) w * (layout.hasAlpha ? 4u : 3u))
                png_error (png, "unexpected row layout");
            return true;
        }

        /** Decodes every pass into the picture's lines, asking `stop` every quarter million
            pixels or so. */
        bool readRows (png_structp png, std::uint8_t* firstLine, std::size_t lineStride, int w, int h, int passes,
                       const DecodeStop& stop)
        {
            if (setjmp (png_jmpbuf (png)) != 0)
                return false;

            constexpr long long pixelsBetweenChecks = 1 << 18;
            long long pixelsSinceCheck = 0;
            for (int pass = 0; pass < passes; ++pass)
            {
                for (int y = 0; y < h; ++y)
                {
                    pixelsSinceCheck += w;
                    if (pixelsSinceCheck >= pixelsBetweenChecks)
                    {
                        pixelsSinceCheck = 0;
                        if (stop && stop())
                            png_error (png, "stopped");
                    }
                    png_read_row (png, firstLine + (std::size_t) y * lineStride, nullptr);
                }
            }
            return true;
        }

        void premultiply (juce::Image::BitmapData& pixels, int w, int h)
        {
            for (int y = 0; y < h; ++y)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
                for (int x = 0; x < w; ++x)
                    pixel[x].premultiply();
            }
        }
    }

    juce::Image decode (const void* data, std::size_t size, int width, int height, const DecodeStop& stop)
    {
        if (data == nullptr || width <= 0 || height <= 0)
            return {};

        // The picture may need four bytes a pixel; libpng gets what that leaves.
        Memory memory;
        memory.limit = decoderWorkingBytes (width, height, 4);

        auto* png = png_create_read_struct_2 (PNG_LIBPNG_VER_STRING, nullptr, fail, quiet, &memory, allocate, release);
        if (png == nullptr)
            return {};
        auto* info = png_create_info_struct (png);
        if (info == nullptr)
        {
            png_destroy_read_struct (&png, nullptr, nullptr);
            return {};
        }

        Source source { static_cast<const std::uint8_t*> (data), size, 0 };
        Layout layout;
        juce::Image image;
        bool decoded = false;
        if (readLayout (png, info, source, width, height, layout))
        {
            image = juce::Image (layout.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            decoded = readRows (png, pixels.getLinePointer (0), (std::size_t) pixels.lineStride, width, height, layout.passes, stop);
            if (decoded && layout.hasAlpha)
                premultiply (pixels, width, height);
        }

        png_destroy_read_struct (&png, &info, nullptr);
        return decoded ? image : juce::Image();
    }
}
