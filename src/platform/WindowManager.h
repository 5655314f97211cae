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

    /** Makes sure the framework's connection knows the window manager's protocol atoms
        (WM_PROTOCOLS, WM_DELETE_WINDOW, WM_TAKE_FOCUS, _NET_WM_PING, the window's state and type)
        before any window of the program is made.

        The framework only looks them up, and never creates them, when it opens its display: on an
        X server where no client has made them yet (a window manager that starts after the
        program, a fresh server) it gets none, and its windows then never say they take
        WM_DELETE_WINDOW. A close sent straight to the window is then dropped for good, and a
        window manager closes such a window by cutting the program's connection to the server.
        This makes whichever of them is missing, on the framework's own connection, so that every
        window made afterwards says it takes the close. False before the framework has a
        display. Message thread. */
    bool completeWindowManagerAtoms();
}
