#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <vector>

// The application's icon as the window shows it to the desktop (its _NET_WM_ICON): the packaged
// icon's PNGs from 16 to 256 pixels, built into the program. A task bar takes a small one and a
// window switcher a large one, each drawn for its size rather than scaled from another.
namespace windowicon
{
    struct Png
    {
        int size;                    // width and height in pixels
        const unsigned char* data;
        std::size_t bytes;
    };

    /** Every size, smallest first. */
    const std::vector<Png>& pngs();

    /** The 128-pixel picture, decoded afresh on each call: what the framework's own icon hints
        carry for window managers that read no _NET_WM_ICON. */
    juce::Image image();

    /** Every size's picture, smallest first, decoded afresh on each call. */
    std::vector<juce::Image> images();

    /** Gives the shown window every size of the icon and its name in UTF-8 (for window lists);
        false when the desktop could not be told. */
    bool applyTo (juce::ComponentPeer& peer);
}
