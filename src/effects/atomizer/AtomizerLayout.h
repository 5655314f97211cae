#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where everything on the Atomizer panel goes, for a panel of any size: the hover label in a
    strip at the top, a free margin on the left for the painted title, up to six knob columns
    of three rows, and on the right the two mix knobs beside the SYNC, HUD and BYPASS buttons.
    Columns that no longer fit get width 0, so their knobs are not seen. */
struct AtomizerLayout
{
    static constexpr int columns = 6;

    juce::Rectangle<int> hoverLabel, leftMix, rightMix, sync, hud, bypass;
    /** The painted title's place: the free margin left of the knobs, under the hover strip. */
    juce::Rectangle<int> title;

    /** Knob cells of rows 1 to 3, left to right (already less 1 pixel on every side). */
    std::array<std::array<juce::Rectangle<int>, columns>, 3> rows;

    /** Heights of the three row slices, shared by the knob rows and the buttons. */
    std::array<int, 3> slices {};

    static AtomizerLayout compute (int width, int height);
};
