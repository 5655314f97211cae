#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// The application's icon as the window shows it to the desktop (its _NET_WM_ICON): the
// packaged icon's 128-pixel PNG, built into the program.
namespace windowicon
{
    extern const unsigned char png[];
    extern const std::size_t pngSize;

    /** The icon's picture, decoded afresh on each call. */
    juce::Image image();
}
