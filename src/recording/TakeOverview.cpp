/*
 * Keeps a pyramid of min/max blocks of the take's mono mix: append folds each frame into the open
 * finest block and pushes finished blocks upward, and span answers a range from a few stored
 * blocks plus its unaligned end samples.
 */
#include "recording/TakeOverview.h"

#include <algorithm>

void TakeOverview::reserve (std::size_t frames)
{
    // For example, 1000 frames give 62 blocks at level 0, 15 at level 1, 3 at level 2 and none
    // above; a trailing partial block gets no slot.
    for (int k = 0; k < numLevels; ++k)
        levels[(std::size_t) k].assign (frames / blockSize (k), MinMax { 0.0f, 0.0f });

    reset();
}

void TakeOverview::reset() noexcept
{
    openParts.fill (0);
    written.fill (0);
}

void TakeOverview::append (const float* left, const float* right, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const float m = mono (left[i], right[i]);
        auto& first = open[0];

        // The first sample of a block sets both ends, so values left from the block before never
        // widen it.
        if (openParts[0]++ == 0)
            first = { m, m };
        else
            first = { std::min (first.lo, m), std::max (first.hi, m) };

        // A finished block is stored and becomes one part of the level above.
        for (int k = 0; k < numLevels && openParts[(std::size_t) k] == (k == 0 ? baseBlock : fanOut); ++k)
        {
            const auto level = (std::size_t) k;
            const auto done = open[level];
            openParts[level] = 0;

            // Blocks beyond the reserved room are not stored but still fold into the level above.
            if (written[level] < levels[level].size())
                levels[level][written[level]++] = done;

            if (k + 1 < numLevels)
            {
                auto& up = open[level + 1];
                up = openParts[level + 1]++ == 0 ? done : MinMax { std::min (up.lo, done.lo), std::max (up.hi, done.hi) };
            }
        }
    }
}

TakeOverview::Span TakeOverview::span (std::size_t from, std::size_t to, const float* left, const float* right) const noexcept
{
    Span s;

    // The ends no whole block covers come from the samples themselves ...
    for (; from < to && from % baseBlock != 0; ++from)
        s.add (mono (left[from], right[from]));
    for (; to > from && to % baseBlock != 0; --to)
        s.add (mono (left[to - 1], right[to - 1]));

    // ... and the rest from the coarsest blocks that fit, a few of each level at either end.
    std::size_t a = from / baseBlock, b = to / baseBlock;
    // For example, from 5 to 70 reads samples 5..15 and 64..69 directly, leaving a=1, b=4, which
    // takes level-0 blocks 1, 2 and 3.
    for (int k = 0; k < numLevels && a < b; ++k)
    {
        const auto& level = levels[(std::size_t) k];
        const bool top = k + 1 == numLevels;

        for (; a < b && (top || a % fanOut != 0); ++a)
            s.add (Span { level[a].lo, level[a].hi, false });
        for (; b > a && b % fanOut != 0; --b)
            s.add (Span { level[b - 1].lo, level[b - 1].hi, false });

        // Below the top level, a and b are multiples of fanOut here, so dividing gives the
        // matching block indices one level up.
        a /= fanOut;
        b /= fanOut;
    }

    return s;
}
