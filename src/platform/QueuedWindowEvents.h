#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
/** Keeps the window system's events from waiting unread.

    The framework reads the X connection when its socket has something to read. Some of its
    own calls (the check for finished image uploads at every frame among them) read the socket
    too, and the X library keeps whatever else arrived in a queue of its own: a click, a key, a
    close, a window manager's "are you there?" can then wait there, with the socket quiet, until
    some later event happens to arrive: tenths of a second, or longer in a still window. At
    each of the display's frames this looks at that queue and, when it holds something, has the
    framework's own reader of the connection take it, from a message of its own. Message thread
    only; made once the window has its native peer. */
class QueuedWindowEvents
{
public:
    explicit QueuedWindowEvents (juce::Component& windowOnDesktop);

private:
    juce::VBlankAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEvents)
};
}
