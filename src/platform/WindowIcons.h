#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace platform
{
    /** Writes the pictures, in the order given, as the X window's _NET_WM_ICON, from which the
        desktop picks the size it draws. False without a display, or with no valid picture. */
    bool setWindowIcons (void* nativeWindow, const std::vector<juce::Image>& pictures);

    /** Writes the name as the X window's _NET_WM_NAME and _NET_WM_ICON_NAME in UTF-8, which
        window lists and task bars read; the framework sets only the older Latin-1 WM_NAME.
        False without a display. */
    bool setWindowName (void* nativeWindow, const juce::String& name);

    /** Asks the window manager to show the X window full-screen (_NET_WM_STATE_FULLSCREEN):
        over the whole monitor, panels included, whatever size the window asked for. Set as
        the window's state before it is first shown, and asked for again once it is. False
        without a display. */
    bool askForFullScreen (void* nativeWindow);
}
