// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled alone and without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/QueuedWindowEvents.h"

namespace platform
{
namespace
{
    void wakeIfEventsWait (juce::Component& window)
    {
        auto* peer = window.getPeer();
        auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* dpy = windowing != nullptr ? windowing->getDisplay() : nullptr;

        if (peer == nullptr || dpy == nullptr)
            return;

        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        // Counts what the library already holds; reads nothing from the socket.
        if (x->xEventsQueued (dpy, QueuedAlready) == 0)
            return;

        // A message type the framework does not know, so the message itself is dropped unread;
        // interned once, the only round trip this ever makes.
        static const ::Atom wake = x->xInternAtom (dpy, "_TAVROFX_WAKE", False);

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (::Window) peer->getNativeHandle();
        event.xclient.message_type = wake;
        event.xclient.format = 32;
        x->xSendEvent (dpy, event.xclient.window, False, NoEventMask, &event);
        x->xFlush (dpy);
    }
}

QueuedWindowEvents::QueuedWindowEvents (juce::Component& windowOnDesktop)
    : attachment (&windowOnDesktop, [&windowOnDesktop] { wakeIfEventsWait (windowOnDesktop); })
{
}
}
