#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the main window opens: inside the work area of the display it opens on (the screen less
    the desktop's panels), the window manager's frame and title bar included. */
namespace windowplacement
{
    struct Sizes
    {
        juce::Point<int> design;     // the size the layout is drawn for
        juce::Point<int> smallest;   // never smaller, however small the screen
    };

    /** The window's bounds without its frame, in desktop coordinates: at its design size where
        that fits inside `workArea` with `frame` around it, else as large as fits, never smaller
        than `smallest`. Centred, then moved right and down until the frame's top-left corner is
        inside, so that the title bar is on the screen even when the window is larger. */
    inline juce::Rectangle<int> startBounds (juce::Rectangle<int> workArea, juce::BorderSize<int> frame, Sizes sizes)
    {
        const auto fit = [] (int room, int design, int smallest) { return juce::jmax (smallest, juce::jmin (design, room)); };
        const auto width = fit (workArea.getWidth() - frame.getLeftAndRight(), sizes.design.x, sizes.smallest.x);
        const auto height = fit (workArea.getHeight() - frame.getTopAndBottom(), sizes.design.y, sizes.smallest.y);

        auto outer = juce::Rectangle<int> (width + frame.getLeftAndRight(), height + frame.getTopAndBottom())
                         .withCentre (workArea.getCentre());
        outer.setPosition (juce::jmax (outer.getX(), workArea.getX()), juce::jmax (outer.getY(), workArea.getY()));
        return frame.subtractedFrom (outer);
    }
}
