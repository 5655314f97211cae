#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the program's boxes (alerts, questions, small dialogs) open: inside its main window, as
    a part of it, centred over it (or over the panel they speak of) and holding the keyboard. A
    box that is a window of its own may open behind other programs' windows, where nobody sees
    it; one inside the main window comes and goes with that window and never ends up anywhere
    else. With no main window (a test, a failed start) boxes are windows of their own.

    Message thread only. */
namespace platform
{
    /** The window every box opens in from now on; null: none. */
    void setBoxHost (juce::Component* window);

    /** The window boxes open in, or null. */
    juce::Component* boxHost() noexcept;

    /** Puts a box that is made but not shown yet inside the host window, centred over `over`
        (a part of that window) or over the whole window when `over` is null or hidden. Does
        nothing without a host, or when `over` is in another window of its own (a file dialog):
        the box then opens over that one. */
    void placeBox (juce::Component& box, juce::Component* over = nullptr);

    /** Centres again every box the host holds, after the window changed its size. */
    void recentreBoxes (juce::Component& host);

    /** The component of the host window that held the keys when the boxes now open there
        opened, while it is still there to take them back; null otherwise (and nothing held
        them, or it went). Forgets it: the keys go back once. */
    juce::Component* takeKeysBeforeBoxes();
}
