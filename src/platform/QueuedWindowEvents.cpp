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
    // The last look that read the socket: the request count it saw, and when.
    unsigned long requestsAtRead = 0;        // message thread only
    juce::uint32 lastReadMs = 0;

    // However sure the reasoning below, a look reads the socket at least this often.
    constexpr juce::uint32 longestWithoutReadMs = 250;

    bool eventsWait (::Display* display)
    {
        if (display == nullptr)
            return false;

        juce::XWindowSystemUtilities::ScopedXLock lock;

        if (QLength (display) > 0)
            return true;

        // The transport below the library reads the socket only while it sends requests or
        // waits for an answer to one; the framework's own reader, woken by the socket, leaves
        // nothing behind. So with no request made since a look that sent everything and read
        // the socket, nothing can have been read into the transport, and the look needs no
        // call into the kernel: most frames at rest make none.
        const auto requests = NextRequest (display);
        const auto now = juce::Time::getMillisecondCounter();

        if (requests == requestsAtRead && now - lastReadMs < longestWithoutReadMs)
            return false;

        // Takes into the library's queue what its transport holds, and what the socket has,
        // without waiting, after sending whatever waits to be sent (which may read the socket
        // too). An event that came in with the reply to a call that waited for one is kept by
        // the transport, not the library: counting only the library's queue missed it, and
        // with the socket read empty nothing woke for it until some later event came; a close
        // sent straight to the window waited for good.
        const auto queued = juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAfterFlush);
        requestsAtRead = NextRequest (display);
        lastReadMs = now;
        return queued > 0;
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
