#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The keys after one of the program's other windows closes. Some window managers (openbox
    among them) give the focus to no window at all when the focused window goes: the main window,
    in front again, would take no key until it is clicked. So the program hands it the keys
    itself.

    Message thread only. */
namespace platform
{
    /** Brings the main window (the box host) to the front with the keyboard, when it is on the
        screen and not minimised. */
    void bringMainWindowForward();

    /** From now on, whenever `window` (a window of its own) is hidden or deleted while the
        program has the window system's focus, brings the main window forward once it is gone.
        Follows the window for as long as it lives; once for each window. */
    void returnKeysOnClose (juce::Component& window);
}
