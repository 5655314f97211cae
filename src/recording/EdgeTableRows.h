#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

/** The software renderer's edge-table arithmetic, shared by the views that build their own tables
    so that they fill the same pixels as `Graphics` would: positions and levels in 1/256 pixel. */
namespace edgerows
{
    constexpr int scale = 256;

    /** Where a side crosses the rows of `bounds`, as the renderer's table takes it: `y1` to `y2` in
        1/256 rows from the top of `bounds`, clipped to them; `startY`, the side's unclipped start,
        is what its x positions are measured from; `direction` its winding. */
    struct SideSpan
    {
        int y1 = 0, y2 = 0, startY = 0, direction = -1;
    };

    /** False when the side adds nothing within `bounds` (level, or outside its rows). */
    inline bool clipSide (juce::Point<float> from, juce::Point<float> to, juce::Rectangle<int> bounds, SideSpan& span) noexcept
    {
        auto y1 = juce::roundToInt (from.y * 256.0f);
        auto y2 = juce::roundToInt (to.y * 256.0f);

        if (y1 == y2)
            return false;

        y1 -= scale * bounds.getY();
        y2 -= scale * bounds.getY();
        span.startY = y1;
        span.direction = -1;

        if (y1 > y2)
        {
            std::swap (y1, y2);
            span.direction = 1;
        }

        span.y1 = juce::jmax (y1, 0);
        span.y2 = juce::jmin (y2, scale * bounds.getHeight());
        return span.y1 < span.y2;
    }

    /** One row's merged points (`x` and the absolute `level` from there on) through a filler,
        as the renderer's table walks them: partial pixels at run ends, whole runs between. */
    template <typename Filler, typename Item>
    void walkRow (Filler& filler, int y, const Item* levels, int numPoints)
    {
        if (--numPoints <= 0)
            return;

        int x = levels[0].x, accumulator = 0;
        filler.setEdgeTableYPos (y);

        for (int i = 0; i < numPoints; ++i)
        {
            const int level = levels[i].level, endX = levels[i + 1].x;
            const int endOfRun = endX / scale;

            if (endOfRun == x / scale)
            {
                accumulator += (endX - x) * level;
            }
            else
            {
                accumulator += (0x100 - (x & 0xff)) * level;
                accumulator /= scale;
                x /= scale;

                if (accumulator > 0)
                {
                    if (accumulator >= 255)
                        filler.handleEdgeTablePixelFull (x);
                    else
                        filler.handleEdgeTablePixel (x, accumulator);
                }

                if (level > 0)
                {
                    const int numPix = endOfRun - ++x;
                    if (numPix > 0)
                        filler.handleEdgeTableLine (x, numPix, level);
                }

                accumulator = (endX & 0xff) * level;
            }

            x = endX;
        }

        accumulator /= scale;

        if (accumulator > 0)
        {
            x /= scale;
            if (accumulator >= 255)
                filler.handleEdgeTablePixelFull (x);
            else
                filler.handleEdgeTablePixel (x, accumulator);
        }
    }
}
