#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
/** Keeps the window system's events from waiting unread.

    The framework reads the X connection when its socket has something to read. Some of its
    own calls (the check for finished image uploads at every frame among them, and any call
    that waits for the server's answer) read the socket too, and whatever else arrived is kept,
    in the X library's queue or in its transport's below it: a click, a key, a close, a window
    manager's "are you there?" can then wait there, with the socket quiet, until some later
    event happens to arrive: tenths of a second, or for good in a still window (a close sent
    straight to the window, with nothing after it). At each of the display's frames this takes
    what both hold into the library's queue, without waiting, and when there is something, has
    the framework's own reader of the connection take it, from a message of its own. It reads
    the socket only after requests were made since it last did, and four times a second in any
    case: a still window's frames cost no call into the kernel. Message thread only; made once
    the window has its native peer. */
class QueuedWindowEvents
{
public:
    explicit QueuedWindowEvents (juce::Component& windowOnDesktop);

private:
    juce::VBlankAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEvents)
};

/** For the program's own calls on the framework's X connection that wait for the server's
    answer (a key or pointer query, a property read, a sync): whatever events came in with the
    answer are handed to the framework's reader as the call ends, from a message of their own,
    rather than at the next frame. Declare it before the call's lock, so that it looks once the
    lock is let go. Costs one look at the connection, without waiting. Message thread. */
class ReadEventsAfterOwnCall
{
public:
    ReadEventsAfterOwnCall() = default;
    ~ReadEventsAfterOwnCall();

    JUCE_DECLARE_NON_COPYABLE (ReadEventsAfterOwnCall)
};
}
