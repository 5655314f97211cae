#include "platform/JpegDecoder.h"

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace platform::jpeg
{
    namespace
    {
        static_assert (juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2,
                       "the library writes B, G, R straight into the picture's lines");

        struct Failure
        {
            jpeg_error_mgr manager;
            std::jmp_buf jump;
        };

        /** The library's progress hook, carrying what may stop the decode. */
        struct Progress
        {
            jpeg_progress_mgr manager;
            const DecodeStop* stop;
        };

        [[noreturn]] void fail (j_common_ptr info) { std::longjmp (reinterpret_cast<Failure*> (info->err)->jump, 1); }
        void quiet (j_common_ptr) {}

        /** Called between scans and every few rows of blocks; a progressive picture spends most
            of its time inside jpeg_start_decompress, so stopping is asked here too. */
        void watch (j_common_ptr info)
        {
            if (info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maxScans)
                fail (info);
            const auto* stop = reinterpret_cast<Progress*> (info->progress)->stop;
            if (*stop && (*stop)())
                fail (info);
        }

        /** Adobe writes CMYK inverted, which is what the library hands back. */
        void storeCmykRow (std::uint8_t* line, const std::uint8_t* row, int width)
        {
            for (int x = 0; x < width; ++x, row += 4, line += 3)
            {
                const auto k = (unsigned) row[3];
                line[0] = (std::uint8_t) (row[2] * k / 255);
                line[1] = (std::uint8_t) (row[1] * k / 255);
                line[2] = (std::uint8_t) (row[0] * k / 255);
            }
        }

        /** Runs the library from header to last row. Only plain data lives across the jump;
            colour rows go straight into the picture's lines, CMYK ones through `row`. */
        bool decodeRows (jpeg_decompress_struct& info, Failure& failure, Progress& progress, const void* data,
                         std::size_t size, int width, int height, std::size_t coefficientBytes, std::uint8_t* row,
                         juce::Image::BitmapData& out)
        {
            if (setjmp (failure.jump) != 0)
                return false;

            jpeg_create_decompress (&info);   // keeps err, clears the rest
            info.progress = &progress.manager;
            jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
            jpeg_read_header (&info, TRUE);
            if ((int) info.image_width != width || (int) info.image_height != height)
                return false;

            const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
            info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
            // What the picture leaves of the decoding budget, plus the coefficients a picture of
            // several scans keeps (none for one the check found a single scan in); past that the
            // library fails rather than spilling to disk.
            const auto working = decoderWorkingBytes (width, height, 3) + coefficientBytes;
            info.mem->max_memory_to_use = (long) juce::jmin (working, (std::size_t) LONG_MAX);

            jpeg_start_decompress (&info);
            if ((int) info.output_width != width || (int) info.output_height != height
                || info.output_components != (cmyk ? 4 : 3))
                return false;

            while (info.output_scanline < info.output_height)
            {
                auto* line = out.getLinePointer ((int) info.output_scanline);
                JSAMPROW rows[] = { cmyk ? row : line };
                if (jpeg_read_scanlines (&info, rows, 1) != 1)
                    return false;
                if (cmyk)
                    storeCmykRow (line, row, width);
            }
            jpeg_finish_decompress (&info);
            return true;
        }
    }

    juce::Image decode (const void* data, std::size_t size, int width, int height, std::size_t coefficientBytes,
                        const DecodeStop& stop)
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
            Progress progress {};
            progress.manager.progress_monitor = watch;
            progress.stop = &stop;

            info.err = jpeg_std_error (&failure.manager);
            failure.manager.error_exit = fail;
            failure.manager.output_message = quiet;

            decoded = decodeRows (info, failure, progress, data, size, width, height, coefficientBytes, row.data(), out);
            jpeg_destroy_decompress (&info);
        }
        return decoded ? image : juce::Image();
    }
}
