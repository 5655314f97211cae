#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace controls
{
/** Whether a frame drawn now would reach the screen: the component and every parent visible, on
    a window that is not minimised. The framework's own answer asks the display server about the
    window on every call, a round trip each animation frame; this one asks at most four times a
    second per window, so a window just minimised may draw a frame or two more. Showing a hidden
    component, or restoring its window, draws it whole, so a timer that skips its frames while
    this is false loses nothing. Message thread only. */
bool isOnScreen (const juce::Component& component);
}
