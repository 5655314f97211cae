/*
 * Turns a picture into ImagerFeatures and a status line. analyse resamples the picture to a grid
 * gridColumns wide and gridRows tall, then walks it row by row: each pixel becomes a luminance
 * that feeds addPixel, and addEdges compares each finished row with the one before. All running
 * totals live in one Sums value. writeFeatures then reduces those totals, together with the stored
 * luminances, into the feature fields, and statusText formats five of them. The edge pass needs
 * two rows, so the first row adds nothing to the edge sum.
 */
#include "effects/imager/ImageAnalysis.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace imageanalysis
{
    namespace
    {
        /** The sums one pass over the grid collects; double so a tall grid's million pixels
            add up without drifting. */
        struct Sums
        {
            double lum = 0, red = 0, green = 0, blue = 0, warm = 0, sat = 0, edge = 0;
            double weight = 0, weightedX = 0;
            double top = 0, bottom = 0, left = 0, right = 0, centre = 0, outer = 0;
            long long topCount = 0, bottomCount = 0, leftCount = 0, rightCount = 0, centreCount = 0, outerCount = 0;
            // minLum starts at 1 and maxLum at 0, so the first pixel sets both, since every
            // luminance here lies in 0..1.
            float minLum = 1.0f, maxLum = 0.0f;
        };

        // The count must be nonzero; every caller checks its count before calling.
        double mean (double sum, long long count) noexcept { return sum / (double) count; }

        // A two-row gradient with centre weight 2, summed as a magnitude per column. The first and
        // last columns have no side neighbours and are skipped. A flat row adds 0, while a step
        // from 0 in the previous row to 1 in this one gives gy = 4 and gx = 0, so 4 per column.
        void addEdges (const std::vector<float>& current, const std::vector<float>& previous, Sums& s)
        {
            for (int x = 1; x < gridColumns - 1; ++x)
            {
                const float gx = (2.0f * current[(size_t) x + 1] + previous[(size_t) x + 1])
                               - (2.0f * current[(size_t) x - 1] + previous[(size_t) x - 1]);
                const float gy = (2.0f * current[(size_t) x] + current[(size_t) x - 1] + current[(size_t) x + 1])
                               - (2.0f * previous[(size_t) x] + previous[(size_t) x - 1] + previous[(size_t) x + 1]);
                s.edge += std::sqrt (gx * gx + gy * gy);
            }
        }

        void addPixel (juce::Colour c, float lum, int x, float tY, Sums& s)
        {
            const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
            // 0.00390625 is exactly 1/256, so tX runs from 0 to 255/256 across the grid's columns.
            const float tX = (float) x * 0.00390625f;

            s.lum += lum;
            s.minLum = juce::jmin (s.minLum, lum);
            s.maxLum = juce::jmax (s.maxLum, lum);
            s.red += r; s.green += g; s.blue += b;
            // This is positive when red and green outweigh blue: pure red gives (0 + 1 - 0) * 0.3
            // + 1 = 1.3, and pure blue gives -2 * 0.3 - 1 = -1.6.
            s.warm += (g + r - 2.0f * b) * 0.3f + (r - b);

            const float top = juce::jmax (r, g, b);
            // Saturation is (max - min) / max; pixels whose brightest channel is at most 0.01
            // count as 0, so near-black noise cannot divide by a tiny max.
            const float sat = top > 0.01f ? (top - juce::jmin (r, g, b)) / top : 0.0f;
            s.sat += sat;

            // The weight favours bright, saturated pixels. A white pixel (sat 0, lum 1) weighs 1 *
            // 0.2 = 0.2, while a fully saturated one at lum 0.3 weighs (0.09 + 0.5) * 1.2 = 0.708.
            const float w = (lum * lum + 0.5f * sat) * (sat + 0.2f);
            s.weight += w;
            s.weightedX += w * tX;

            if (tY < 0.5f) { s.top += lum; ++s.topCount; } else { s.bottom += lum; ++s.bottomCount; }
            if (tX < 0.5f) { s.left += lum; ++s.leftCount; } else { s.right += lum; ++s.rightCount; }

            // This is the distance from the grid centre in normalised coordinates; pixels between
            // 0.25 and 0.4 fall in neither ring.
            const float radius = std::sqrt ((tX - 0.5f) * (tX - 0.5f) + (tY - 0.5f) * (tY - 0.5f));
            if (radius < 0.25f) { s.centre += lum; ++s.centreCount; }
            else if (radius > 0.4f) { s.outer += lum; ++s.outerCount; }
        }

        void writeFeatures (const Sums& s, const std::vector<float>& lums, ImagerFeatures& f)
        {
            // n is at least 1, so the divisions below stay finite even for an empty luminance
            // list.
            const double n = (double) juce::jmax ((size_t) 1, lums.size());
            const double brightness = s.lum / n;

            double squares = 0;
            for (float lum : lums)
                squares += ((double) lum - brightness) * ((double) lum - brightness);
            // Four standard deviations, capped at 1: a standard deviation of 0.25 or more already
            // saturates the spread.
            const float spread = juce::jmin (4.0f * (float) std::sqrt (squares / n), 1.0f);

            f.brightness = (float) brightness;
            f.contrast = juce::jlimit (0.0f, 1.0f, 0.6f * (s.maxLum - s.minLum) + 0.4f * spread);
            f.saturation = juce::jlimit (0.0f, 1.0f, (float) (s.sat / n));
            f.edgeDensity = juce::jlimit (0.0f, 1.0f, (float) (s.edge / (0.3 * n)));

            // When almost no weight was collected (a dark or grey picture), the pan stays centred.
            // Otherwise a weighted mean of 0.75 gives panX = 0.5.
            if (s.weight > 0.01)
            {
                f.panX = juce::jlimit (-1.0f, 1.0f, (float) ((s.weightedX / s.weight - 0.5) * 2.0));
                f.panAmount = std::abs (f.panX);
            }
            else
            {
                f.panX = 0.0f;
                f.panAmount = 0.0f;
            }

            // The left and right means both lie in 0..1, so balance lies in 0..1 and is 1 when
            // they match. That makes rateFactor range from 0.8 to 2.0.
            const float balance = s.leftCount > 0 && s.rightCount > 0
                                ? 1.0f - (float) std::abs (mean (s.left, s.leftCount) - mean (s.right, s.rightCount)) : 1.0f;
            f.rateFactor = 0.8f * balance + 0.8f + 0.4f * f.edgeDensity;
            f.complexity = juce::jlimit (0.0f, 1.0f, 0.5f * f.edgeDensity + 0.3f * spread + 0.2f * f.saturation);

            // 0.5 stands when a region is empty; a one-row grid, for example, has tY = 0
            // throughout, so bottomCount is 0.
            float vertical = 0.5f, centre = 0.5f;
            if (s.topCount > 0 && s.bottomCount > 0)
            {
                const double topMean = mean (s.top, s.topCount), bottomMean = mean (s.bottom, s.bottomCount);
                // The 0.01 keeps an all-black picture from dividing by zero; the ratio nears 1 as
                // the bottom outshines the top.
                vertical = (float) (bottomMean / (topMean + bottomMean + 0.01));
            }
            if (s.centreCount > 0 && s.outerCount > 0)
            {
                const double centreMean = mean (s.centre, s.centreCount), outerMean = mean (s.outer, s.outerCount);
                centre = (float) (centreMean / (outerMean + centreMean + 0.01));
            }

            f.depth = juce::jlimit (0.0f, 1.0f, 0.3f * (1.0f - centre) + 0.3f * (1.0f - f.brightness)
                                                  + 0.2f * f.edgeDensity + 0.2f * (1.0f - vertical));
            // Twice the mean warmth, clamped to -1..1, is mapped to 0..1, so a mean of 0 gives
            // 0.5.
            f.warmth = (juce::jlimit (-1.0f, 1.0f, (float) (2.0 * s.warm / n)) + 1.0f) / 2.0f;

            // The 0.01 stops a black picture from dividing by zero; its three shares then come out
            // near 0.
            const double total = s.red + s.green + s.blue + 0.01;
            f.redShare = (float) (s.red / total);
            f.greenShare = (float) (s.green / total);
            f.blueShare = (float) (s.blue / total);
            f.lfoDepth = 0.4f * f.panAmount + 0.1f + 0.3f * f.complexity;
        }
    }

    // Rows keep the picture's aspect: 1024 x 512 gives 512 * 256 / 1024 = 128. Results below 1
    // become 1, and anything from maxGridRows up becomes maxGridRows.
    int gridRows (int width, int height) noexcept
    {
        if (width <= 0 || height <= 0)
            return 1;
        const float rows = (float) height * (float) gridColumns / (float) width;
        return rows >= (float) maxGridRows ? maxGridRows : juce::jmax (1, (int) rows);
    }

    juce::String analyse (const juce::Image& picture, ImagerFeatures& features)
    {
        // An invalid picture leaves the features untouched.
        if (! picture.isValid())
            return {};

        const int rows = gridRows (picture.getWidth(), picture.getHeight());
        const auto grid = picture.rescaled (gridColumns, rows, juce::Graphics::mediumResamplingQuality);
        const juce::Image::BitmapData pixels (grid, juce::Image::BitmapData::readOnly);

        Sums sums;
        std::vector<float> lums;
        lums.reserve ((size_t) gridColumns * (size_t) rows);
        std::vector<float> current ((size_t) gridColumns), previous ((size_t) gridColumns);
        std::vector<juce::Colour> colours ((size_t) gridColumns);

        for (int y = 0; y < rows; ++y)
        {
            const float tY = (float) y / (float) rows;
            for (int x = 0; x < gridColumns; ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                colours[(size_t) x] = c;
                // The Rec. 601 luma weights, which sum to 1, so the luminance stays in 0..1.
                current[(size_t) x] = 0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue();
            }

            for (int x = 0; x < gridColumns; ++x)
            {
                lums.push_back (current[(size_t) x]);
                addPixel (colours[(size_t) x], current[(size_t) x], x, tY, sums);
            }

            // The first row has no previous row to compare with.
            if (y > 0)
                addEdges (current, previous, sums);
            // After the swap, this row is the previous one for the next pass; the old previous row
            // is overwritten by the next row's reads.
            std::swap (current, previous);
        }

        writeFeatures (sums, lums, features);
        return statusText (features);
    }

    juce::String statusText (const ImagerFeatures& f)
    {
        char text[96];
        // snprintf truncates rather than overrunning the buffer if the values are unexpectedly
        // large.
        std::snprintf (text, sizeof (text), "BRT:%.0f%% CON:%.0f%% SAT:%.0f%% EDGE:%.0f%% DEPTH:%.0f%%",
                       (double) f.brightness * 100.0, (double) f.contrast * 100.0, (double) f.saturation * 100.0,
                       (double) f.edgeDensity * 100.0, (double) f.depth * 100.0);
        return text;
    }
}
