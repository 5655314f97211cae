#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace platform
{
    /** True when a window manager runs on the framework's display (one that announces itself as
        desktops expect): the windows then get a frame and a title bar of its making. Message
        thread. */
    bool windowManagerRunning();

    /** The part of the screen the window manager leaves to windows on the desktop shown now (the
        screen less its panels and docks), as it announces it on the root window, in the window
        system's pixels; nothing where it announces none. The framework on this system takes
        every display's whole screen for its user area. Message thread. */
    std::optional<juce::Rectangle<int>> announcedWorkArea();

    /** Where a window of ours may lie on `display`: the window manager's work area where it
        announces one, else the framework's user area; within the display either way. Message
        thread. */
    juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display);
}
