// A picture chosen in the image effect, from the choice to the features it steers the sound
// with: an 8 KB 1-bit grey PNG of 16384 x 4096, a colour PNG of 8192 x 8192, and progressive
// colour JPEGs of 16384 x 8192 (the whole pixel budget; chroma at 4:2:0 and at 4:4:4), which
// keep all their coefficients while they decode. Each row reports the time to the new
// features, the longest the message loop went without returning meanwhile (the window's
// stall), and the peak resident memory the load added, per pixel of the picture.

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "../tests/platform/ImageFixtures.h"
#include "controls/HeadsUpDisplay.h"
#include "effects/imager/MultiEffectImagerPro.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{
    // Bytes in a mebibyte, used to turn the peak added memory, measured in MiB, back into bytes
    // per pixel.
    constexpr double mib = 1024.0 * 1024.0;

    using bench::resetPeak;
    using bench::statusMib;

    // The width and height are the ones the file was written with; they serve only the per-pixel
    // memory counter.
    struct Picture { juce::File file; int width, height; };

    // Kind 0 is the grey PNG, 1 the colour PNG, 2 the 4:2:0 JPEG, and any other value the 4:4:4
    // JPEG. Each is a function-local static, so its file is written on the first call for that
    // kind and reused by later rows.
    const Picture& pictureFor (int kind)
    {
        // Made once per process under a name not yet taken in the temp directory, so earlier runs'
        // files are never overwritten.
        static const auto folder = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tavrofx-pictures", "", false);
            f.createDirectory();
            return f;
        }();

        // Returns the file so the write can initialise a Picture's file member in one expression.
        const auto write = [] (const juce::File& file, const image_fixtures::Bytes& bytes)
        {
            file.replaceWithData (bytes.data(), bytes.size());
            return file;
        };

        // Each file is made on its first use only: the JPEGs take seconds to encode.
        auto ramps = [] (int w)
        {
            // Three bytes per pixel: the first two rise by one every 32 pixels (x = 8191 gives
            // 255, while x = 8192 gives 256, which wraps to 0 in a byte), and the third is the low
            // byte of x XOR y.
            return [w] (int y, std::uint8_t* row)
            {
                for (int x = 0; x < w; ++x, row += 3)
                {
                    row[0] = (std::uint8_t) (x >> 5);
                    row[1] = (std::uint8_t) (y >> 5);
                    row[2] = (std::uint8_t) ((x ^ y) & 0xff);
                }
            };
        };

        if (kind == 0)
        {
            static const Picture grey { write (folder.getChildFile ("grey.png"),
                                               image_fixtures::pngOfRows (16384, 4096, 1, 0, [] (int y, std::uint8_t* row)
                                               {
                                                   // 2048 bytes per row are 16384 pixels at one bit
                                                   // each; the top 2048 rows and the bottom 2048 rows
                                                   // get different patterns.
                                                   std::fill (row, row + 2048, (std::uint8_t) (y < 2048 ? 0x0f : 0xf0));
                                               })), 16384, 4096 };
            return grey;
        }
        if (kind == 1)
        {
            static const Picture colour { write (folder.getChildFile ("colour.png"),
                                                 image_fixtures::pngOfRows (8192, 8192, 8, 2, ramps (8192))), 8192, 8192 };
            return colour;
        }
        if (kind == 2)
        {
            static const Picture progressive420 { write (folder.getChildFile ("progressive420.jpg"),
                                                         image_fixtures::jpegOfRows (16384, 8192, true, true, ramps (16384))), 16384, 8192 };
            return progressive420;
        }
        static const Picture progressive444 { write (folder.getChildFile ("progressive444.jpg"),
                                                     image_fixtures::jpegOfRows (16384, 8192, false, true, ramps (16384))), 16384, 8192 };
        return progressive444;
    }

    void runPictureLoad (benchmark::State& state, int kind)
    {
        const auto& picture = pictureFor (kind);
        CyanHeadsUpDisplay hud;
        auto panel = std::make_unique<MultiEffectImagerPro> (&hud);
        panel->setSize (600, 231);

        double longestStall = 0.0, peakAdded = 0.0;
        for (auto _ : state)
        {
            // Untimed reset: a brightness of -1 marks the features as not yet computed, and the 20
            // ms dispatch runs pending messages so they don't fall into the timed load.
            state.PauseTiming();
            panel->sourceImage = {};
            panel->imageDisplay.image = {};
            panel->features.brightness = -1.0f;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            const auto resident = statusMib ("VmRSS");
            // Resetting the peak after reading VmRSS makes the later VmHWM this load's own
            // high-water mark.
            resetPeak();
            state.ResumeTiming();

            const auto start = juce::Time::getMillisecondCounterHiRes();
            auto last = start;
            panel->loadImageFile (picture.file);
            for (;;)
            {
                const auto now = juce::Time::getMillisecondCounterHiRes();
                // Each pass dispatches for about 1 ms, so a gap well over that means a callback
                // held the message loop. The maximum is kept across all iterations.
                longestStall = std::max (longestStall, now - last);
                last = now;
                // Both must hold: the features computed and the source image set.
                if (panel->features.brightness >= 0.0f && panel->sourceImage.isValid())
                    break;
                // After 60 s the row is skipped and returns before any counter is set.
                if (now - start > 60000.0)
                {
                    state.SkipWithError ("the picture did not arrive");
                    return;
                }
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            }

            state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3);
            // Keeps the largest, over the iterations, of the peak minus the resident size before
            // the load, in MiB.
            peakAdded = std::max (peakAdded, statusMib ("VmHWM") - resident);
        }

        const double pixels = (double) picture.width * picture.height;
        state.counters["file_kib"] = (double) picture.file.getSize() / 1024.0;
        state.counters["longest_stall_ms"] = longestStall;
        state.counters["peak_added_mib"] = peakAdded;
        // For 16384 x 8192 = 134,217,728 pixels, a peak of 512 MiB (536,870,912 bytes) gives 4
        // bytes per pixel.
        state.counters["peak_bytes_per_pixel"] = peakAdded * mib / pixels;
    }
}

BENCHMARK_CAPTURE (runPictureLoad, Load_Picture_Grey1Bit_16384x4096, 0)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runPictureLoad, Load_Picture_Colour_8192x8192, 1)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runPictureLoad, Load_Picture_ProgressiveJpeg420_16384x8192, 2)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runPictureLoad, Load_Picture_ProgressiveJpeg444_16384x8192, 3)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
