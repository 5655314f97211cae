// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/FrameworkDisplay.h"
#include "support/XEventQueue.h"

namespace test_support
{
bool leaveClickInTheXQueue (juce::Component& window, juce::Point<int> where)
{
    auto* display = platform::frameworkDisplay();
    auto* peer = window.getPeer();

    if (display == nullptr || peer == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto onScreen = window.localPointToGlobal (where);

    for (const int type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.window = (::Window) peer->getNativeHandle();
        event.xbutton.root = x->xRootWindow (display, x->xDefaultScreen (display));
        event.xbutton.time = CurrentTime;
        event.xbutton.x = where.x;
        event.xbutton.y = where.y;
        event.xbutton.x_root = onScreen.x;
        event.xbutton.y_root = onScreen.y;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        x->xSendEvent (display, event.xbutton.window, False, NoEventMask, &event);
    }

    // The server answers the sync after it has sent the events, and the library keeps every
    // event it reads on the way to that answer.
    x->xSync (display, False);
    return x->xEventsQueued (display, QueuedAlready) > 0;
}
}
