// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/FrameworkDisplay.h"
#include "support/XEventQueue.h"

namespace test_support
{
namespace
{
// Runs `use` on the framework's display under its X lock, with the window's own X id when a
// window is asked for; `none` when there is no display, or the window is not on screen.
template <typename Result, typename Use>
Result withDisplay (juce::Component* window, Result none, Use&& use)
{
    auto* display = platform::frameworkDisplay();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    // A window that is not on screen has no peer, and so no X id to give `use`.
    if (display == nullptr || (window != nullptr && peer == nullptr))
        return none;

    // The lock is held through the whole of `use`, so the framework's own thread does not touch
    // the display meanwhile.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Calls that need no window get 0 as the id.
    const auto id = peer != nullptr ? (::Window) peer->getNativeHandle() : (::Window) 0;
    return use (*juce::X11Symbols::getInstance(), display, id);
}
}

bool leaveClickInTheXQueue (juce::Component& window, juce::Point<int> where)
{
    return withDisplay (&window, false, [&] (juce::X11Symbols& x, ::Display* display, ::Window id)
    {
        const auto onScreen = window.localPointToGlobal (where);

        // The press goes before the release, as a real click comes.
        for (const int type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.window = id;
            event.xbutton.root = x.xRootWindow (display, x.xDefaultScreen (display));
            event.xbutton.time = CurrentTime;
            event.xbutton.x = where.x;
            event.xbutton.y = where.y;
            event.xbutton.x_root = onScreen.x;
            event.xbutton.y_root = onScreen.y;
            // The state is the buttons held before the event: during the release the first button
            // is still down, during the press nothing is.
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            // With no event mask the server delivers the event to the client that made the window,
            // which is this program itself.
            x.xSendEvent (display, id, False, NoEventMask, &event);
        }

        // The server answers the sync after it has sent the events, and the library keeps every
        // event it reads on the way to that answer.
        x.xSync (display, False);
        // QueuedAlready counts what the library holds without reading or flushing the connection,
        // so the sync above decides what is there.
        return x.xEventsQueued (display, QueuedAlready) > 0;
    });
}

bool sendCloseStraight (juce::Component& window)
{
    return withDisplay (&window, false, [] (juce::X11Symbols& x, ::Display* display, ::Window id)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = x.xInternAtom (display, "WM_PROTOCOLS", False);
        // Format 32 puts the protocol atom in the first long and the time in the second, as
        // WM_PROTOCOLS messages carry them.
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) x.xInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        x.xSendEvent (display, id, False, NoEventMask, &event);
        // A flush only writes the request out; unlike a sync it waits for no answer, so nothing is
        // read from the connection.
        x.xFlush (display);
        return true;
    });
}

bool queryThePointerUnwatched()
{
    return withDisplay (nullptr, false, [] (juce::X11Symbols& x, ::Display* display, ::Window)
    {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int state = 0;
        // The query makes a round trip to the server; the result is False only when the pointer is
        // on another screen than this root.
        return x.xQueryPointer (display, x.xRootWindow (display, x.xDefaultScreen (display)), &root, &child,
                                &rootX, &rootY, &windowX, &windowY, &state) != False;
    });
}

int eventsInTheXLibrarysQueue()
{
    return withDisplay (nullptr, 0, [] (juce::X11Symbols& x, ::Display* display, ::Window)
    {
        return x.xEventsQueued (display, QueuedAlready);
    });
}

void forgetWindowManagerAtoms()
{
    // Without a window system already made there is no table to empty, and none is made here.
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowing == nullptr)
        return;

    using Atoms = juce::XWindowSystemUtilities::Atoms;
    // getAtoms gives the table only as const; it is written in place so the framework's next
    // lookups see None.
    auto& atoms = const_cast<Atoms&> (windowing->getAtoms());

    for (auto* slot : { &atoms.protocols, &atoms.protocolList[Atoms::TAKE_FOCUS], &atoms.protocolList[Atoms::DELETE_WINDOW],
                        &atoms.protocolList[Atoms::PING], &atoms.changeState, &atoms.state, &atoms.windowType,
                        &atoms.windowState, &atoms.windowStateHidden })
        *slot = None;
}

juce::StringArray windowProtocols (juce::Component& window)
{
    return withDisplay (&window, juce::StringArray(), [] (juce::X11Symbols& x, ::Display* display, ::Window id)
    {
        juce::StringArray names;
        const auto protocols = x.xInternAtom (display, "WM_PROTOCOLS", False);
        // Reads up to 16 atoms from the start of the property, leaving the property in place.
        const juce::XWindowSystemUtilities::GetXProperty property (display, id, protocols, 0, 16, false, XA_ATOM);

        // A property of another type or format yields an empty list rather than misread values.
        if (! property.success || property.actualType != XA_ATOM || property.actualFormat != 32)
            return names;

        // Items of format 32 arrive as longs, whatever their size on this machine.
        const auto* atoms = reinterpret_cast<const unsigned long*> (property.data);

        for (unsigned long i = 0; i < property.numItems; ++i)
            names.add (juce::XWindowSystemUtilities::Atoms::getName (display, (Atom) atoms[i]));

        return names;
    });
}
}
