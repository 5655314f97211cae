#include "platform/JpegDecoder.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace platform::jpeg
{
    namespace
    {
        // Working memory the library may take beyond the output rows (a progressive picture
        // keeps all its coefficients); past it the library fails rather than spilling to disk.
        constexpr long maxWorkingMemory = 512l * 1024 * 1024;

        struct Failure
        {
            jpeg_error_mgr manager;
            std::jmp_buf jump;
        };

        [[noreturn]] void fail (j_common_ptr info) { std::longjmp (reinterpret_cast<Failure*> (info->err)->jump, 1); }
        void quiet (j_common_ptr) {}

        void watchScans (j_common_ptr info)
        {
            if (info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maxScans)
                fail (info);
        }

        void storeRow (juce::Image::BitmapData& out, int y, const std::uint8_t* row, int width, bool cmyk)
        {
            for (int x = 0; x < width; ++x)
            {
                if (cmyk)
                {
                    // Adobe writes CMYK inverted, which is what the library hands back.
                    const auto* p = row + x * 4;
                    const auto k = (unsigned) p[3];
                    out.setPixelColour (x, y, juce::Colour ((std::uint8_t) (p[0] * k / 255), (std::uint8_t) (p[1] * k / 255),
                                                                  (std::uint8_t) (p[2] * k / 255)));
                }
                else
                {
                    const auto* p = row + x * 3;
                    out.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2]));
                }
            }
        }

        /** Runs the library from header to last row. Only plain data lives across the jump;
            rows are handed over one at a time through a call that always returns. */
        bool decodeRows (jpeg_decompress_struct& info, Failure& failure, jpeg_progress_mgr& progress, const void* data,
                         std::size_t size, int width, int height, std::uint8_t* row, juce::Image::BitmapData& out)
        {
            if (setjmp (failure.jump) != 0)
                return false;

            jpeg_create_decompress (&info);   // keeps err, clears the rest
            info.progress = &progress;
            jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
            jpeg_read_header (&info, TRUE);
            if ((int) info.image_width != width || (int) info.image_height != height)
                return false;

            const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
            info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
            info.mem->max_memory_to_use = maxWorkingMemory;

            jpeg_start_decompress (&info);
            if ((int) info.output_width != width || (int) info.output_height != height
                || info.output_components != (cmyk ? 4 : 3))
                return false;

            while (info.output_scanline < info.output_height)
            {
                const int y = (int) info.output_scanline;
                JSAMPROW rows[] = { row };
                if (jpeg_read_scanlines (&info, rows, 1) != 1)
                    return false;
                storeRow (out, y, row, width, cmyk);
            }
            jpeg_finish_decompress (&info);
            return true;
        }
    }

    juce::Image decode (const void* data, std::size_t size, int width, int height)
    {
        if (data == nullptr || size == 0 || width <= 0 || height <= 0)
            return {};

        juce::Image image (juce::Image::RGB, width, height, false);
        std::vector<std::uint8_t> row ((std::size_t) width * 4);
        bool decoded = false;
        {
            juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
            jpeg_decompress_struct info {};
            Failure failure {};
            jpeg_progress_mgr progress {};
            progress.progress_monitor = watchScans;

            info.err = jpeg_std_error (&failure.manager);
            failure.manager.error_exit = fail;
            failure.manager.output_message = quiet;

            decoded = decodeRows (info, failure, progress, data, size, width, height, row.data(), out);
            jpeg_destroy_decompress (&info);
        }
        return decoded ? image : juce::Image();
    }
}
