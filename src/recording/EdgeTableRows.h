#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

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

    /** A point of a row: its x and its winding (once merged, its level), in 1/256 pixel. Left
        uninitialised when made: a widened table is written before it is read, and zeroing
        megabytes of rows at once would cost the frame that widens it. */
    struct Item
    {
        Item() noexcept {}
        Item (int px, int pl) noexcept : x (px), level (pl) {}
        int x, level;
    };

    /** A side's points as the renderer finds them: its x at the middle of each step, held
        within the table's columns, and the step's winding. */
    struct Side
    {
        double startX, multiplier;
        int startY, direction, leftLimit, rightLimit;

        /** `offset` is the step's middle less startY, a whole number. */
        int columnAt (double offset) const noexcept
        {
            const auto x = juce::roundToInt (startX + multiplier * offset);
            return x < leftLimit ? leftLimit : x >= rightLimit ? rightLimit - 1 : x;
        }

        Item pointAt (int y, int step) const noexcept
        {
            return { columnAt ((y + (step >> 1)) - startY), direction * step };
        }
    };

    /** The side from `from` to `to`, clipped to `bounds` as `span`. */
    inline Side sideOf (juce::Point<float> from, juce::Point<float> to, const SideSpan& span, juce::Rectangle<int> bounds) noexcept
    {
        const double multiplier = (to.x - from.x) / (to.y - from.y);
        return { 256.0f * from.x, multiplier, span.startY, span.direction, scale * bounds.getX(), scale * bounds.getRight() };
    }

    /** The renderer's step down a side, in 1/256 of a row: the shorter, the more level it is. */
    inline int stepFor (double multiplier) noexcept
    {
        // Its division, made once for every whole slope it can give (and for a slope too large
        // for an int, whose conversion gives INT_MIN and so the smallest step).
        static const auto steps = []
        {
            std::array<int, 256> s {};
            for (int k = 0; k < 256; ++k)
                s[(size_t) k] = juce::jlimit (1, 256, 256 / (1 + k));
            return s;
        }();
        const auto whole = (int) std::abs (multiplier);
        return (unsigned) whole < 256u ? steps[(size_t) whole] : 1;
    }

    /** The points of each row side by side, `perRow` places to a row, the storage kept from one
        table to the next; a row that fills up widens every row. */
    struct RowTable
    {
        explicit RowTable (int initialPerRow) noexcept : perRow (initialPerRow) {}

        void start (int numRows)
        {
            counts.assign ((size_t) numRows, 0);
            if (items.size() < (size_t) numRows * (size_t) perRow)
                items.resize ((size_t) numRows * (size_t) perRow);
        }

        Item* row (int r) noexcept { return items.data() + (size_t) r * (size_t) perRow; }
        const Item* row (int r) const noexcept { return items.data() + (size_t) r * (size_t) perRow; }

        void put (int r, Item item)
        {
            auto& n = counts[(size_t) r];
            if (n == perRow)
                widen();
            row (r)[n++] = item;
        }

        /** Room for twice the points in every row, the rows' points kept. */
        void widen()
        {
            const int wider = 2 * perRow;
            std::vector<Item> widened (counts.size() * (size_t) wider);
            for (size_t r = 0; r < counts.size(); ++r)
                std::copy_n (items.begin() + (std::ptrdiff_t) (r * (size_t) perRow), counts[r],
                             widened.begin() + (std::ptrdiff_t) (r * (size_t) wider));
            items.swap (widened);
            perRow = wider;
        }

        std::vector<Item> items;
        std::vector<int> counts;
        int perRow;
    };

    /** A row's points, sorted by x, merged as the renderer's table does: the windings of equal
        positions summed, each position with the level from it on (non-zero winding: any
        crossing is full; even-odd: folded), the last level 0. Returns how many points remain. */
    inline int mergeRow (Item* items, int n, bool nonZeroWinding) noexcept
    {
        int merged = 0, level = 0;
        for (int i = 0; i < n;)
        {
            const int x = items[i].x;
            while (i < n && items[i].x == x)
                level += items[i++].level;

            int corrected = std::abs (level);
            if (corrected / scale != 0)
            {
                if (nonZeroWinding)
                {
                    corrected = 255;
                }
                else
                {
                    corrected &= 511;
                    if (corrected / scale != 0)
                        corrected = 511 - corrected;
                }
            }
            items[merged++] = { x, corrected };
        }
        items[merged - 1].level = 0;
        return merged;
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
