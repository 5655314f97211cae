#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace knobface
{
    /** The pixels a path can touch when stroked no thicker than `thickness` with mitred joins and
        drawn moved by up to `offset` in x and y.

        The renderer scans a filled shape into a table with one row for every row of the clip,
        each as long as the busiest row needs, and a nearly level stroke puts one edge in its rows
        for every pixel it runs along. Stroked inside a clip narrowed to this area, such a path
        gives the same pixels while the table keeps only the rows it crosses. A mitre reaches at
        most half the thickness plus three thicknesses beyond a vertex before the stroker blunts
        it; one more pixel holds the anti-aliased rim. */
    inline juce::Rectangle<int> strokeReach (const juce::Path& path, float thickness, float offset = 0.0f)
    {
        return path.getBounds().expanded (3.5f * thickness + std::abs (offset) + 1.0f).getSmallestIntegerContainer();
    }
}
