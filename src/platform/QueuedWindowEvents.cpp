// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled alone and without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "platform/FrameworkDisplay.h"
#include "platform/QueuedWindowEvents.h"

namespace platform
{
namespace
{
    bool eventsWait (::Display* display)
    {
        if (display == nullptr)
            return false;

        // Takes into the library's queue what its transport below holds, and what the socket
        // has, without waiting. An event that came in with the reply to a call that waited for
        // one (in the same read) is kept by the transport, not the library: counting only the
        // library's queue missed it, and with the socket read empty nothing woke for it until
        // some later event came; a close sent straight to the window waited for good.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAfterReading) > 0;
    }

    bool readPosted = false;   // message thread only

    void readWhatWaits()
    {
        readPosted = false;

        // The framework's own reader of the connection, as its loop runs it when the socket
        // signals: it takes every event the library holds, in order.
        if (auto* display = frameworkDisplay(); eventsWait (display))
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    }

    void readSoonIfEventsWait()
    {
        // Read from a message of its own rather than here, inside the window's frame or the call
        // that left them: an event may close the very window whose frame this is.
        if (readPosted || ! eventsWait (frameworkDisplay()))
            return;

        // A message that could not be posted (the loop has ended) leaves the next look free.
        readPosted = juce::MessageManager::callAsync (readWhatWaits);
    }
}

QueuedWindowEvents::QueuedWindowEvents (juce::Component& windowOnDesktop)
    : attachment (&windowOnDesktop, readSoonIfEventsWait)
{
}

ReadEventsAfterOwnCall::~ReadEventsAfterOwnCall()
{
    // Only on the thread that reads the connection: the reader runs there.
    if (juce::MessageManager::existsAndIsCurrentThread())
        readSoonIfEventsWait();
}
}
