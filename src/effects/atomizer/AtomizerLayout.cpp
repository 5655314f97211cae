/*
 * Places every part of the Atomizer panel from its size alone: a hover strip on top, then the
 * title margin, the knob grid and the right-hand control block sharing the width. Sizes are
 * floored at zero, so a tiny panel gets empty rectangles, not inverted ones.
 */
#include "effects/atomizer/AtomizerLayout.h"

namespace
{
    inline int max0 (int v) noexcept { return v > 0 ? v : 0; }
}

AtomizerLayout AtomizerLayout::compute (int width, int height)
{
    using R = juce::Rectangle<int>;
    AtomizerLayout l;

    // Eight pixels of margin on each side: width 500 gives w = 484.
    const int w = max0 (max0 (width - 8) - 8);
    const int a = max0 (height - 4);

    const int labelHeight = juce::jmin (a, 18);
    l.hoverLabel = R (8, 3, w, max0 (labelHeight - 2));

    const int y0 = labelHeight + 4;
    const int h = max0 (a - labelHeight - 4);

    const int side = juce::jmin (w, 50);                  // left free for the title
    const int control = juce::jmin (w - side, 110);      // mixes and buttons
    const int controlX = 8 + w - control;
    int middle = w - side - control;
    int columnX = 8 + side;
    l.title = R (6, y0, max0 (side - 2), h);

    const int mixWidth = juce::jmin (control, 48);
    const int mixX = controlX + (mixWidth - 40) / 2;
    l.leftMix = R (mixX, y0 + (h / 2 - 40) / 2, 40, 40);
    l.rightMix = R (mixX, y0 + h / 2 + (h - h / 2 - 40) / 2, 40, 40);

    // The three slices split h in thirds with the remainder in the last one: h = 100 gives 33, 33
    // and 34.
    const int t1 = h / 3;
    const int t2 = juce::jmin (h - t1, h / 3);
    const int t3 = h - t1 - t2;
    l.slices = { t1, t2, t3 };

    const int buttonX = controlX + mixWidth + 4;
    const int buttonWidth = max0 (control - mixWidth - 8);
    l.sync = R (buttonX, y0 + 6, buttonWidth, max0 (t1 - 12));
    l.hud = R (buttonX, y0 + t1 + 6, buttonWidth, max0 (t2 - 12));
    l.bypass = R (buttonX, y0 + t1 + t2 + 6, buttonWidth, max0 (t3 - 12));

    const int rowTops[3] = { y0, y0 + t1, y0 + t1 + t2 };
    for (int c = 0; c < columns; ++c)
    {
        // Each column takes up to 42 pixels of what the middle has left. With w = 284, the middle
        // is 124, so the columns get 42, 42 and 40, and the rest get zero width.
        const int d = juce::jmin (42, middle);
        for (size_t r = 0; r < 3; ++r)
            l.rows[r][(size_t) c] = R (columnX + 1, rowTops[r] + 1, max0 (d - 2), max0 (l.slices[r] - 2));
        columnX += d;
        middle -= d;
    }

    return l;
}
