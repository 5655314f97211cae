// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled alone and without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/FrameworkDisplay.h"
#include "platform/QueuedWindowEvents.h"
#include "platform/WindowIcons.h"

namespace platform
{
bool setWindowIcons (void* nativeWindow, const std::vector<juce::Image>& pictures)
{
    auto* display = frameworkDisplay();

    if (display == nullptr || nativeWindow == nullptr)
        return false;

    // Each picture is its width, its height and its pixels as ARGB, one per long, as the
    // property's format 32 is carried whatever the size of a long.
    std::vector<unsigned long> data;
    for (const auto& picture : pictures)
    {
        if (! picture.isValid())
            continue;

        data.push_back ((unsigned long) picture.getWidth());
        data.push_back ((unsigned long) picture.getHeight());
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                data.push_back ((unsigned long) picture.getPixelAt (x, y).getARGB());
    }

    if (data.empty())
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const ReadEventsAfterOwnCall readAfterwards;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto atom = x->xInternAtom (display, "_NET_WM_ICON", False);
    x->xChangeProperty (display, (::Window) (juce::pointer_sized_uint) nativeWindow, atom, XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*> (data.data()), (int) data.size());
    x->xSync (display, False);
    return true;
}

bool setWindowName (void* nativeWindow, const juce::String& name)
{
    auto* display = frameworkDisplay();

    if (display == nullptr || nativeWindow == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const ReadEventsAfterOwnCall readAfterwards;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto utf8 = x->xInternAtom (display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*> (name.toRawUTF8());
    const auto length = (int) name.getNumBytesAsUTF8();

    for (const auto* property : { "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
        x->xChangeProperty (display, (::Window) (juce::pointer_sized_uint) nativeWindow,
                            x->xInternAtom (display, property, False), utf8, 8, PropModeReplace, bytes, length);

    x->xSync (display, False);
    return true;
}

bool askForFullScreen (void* nativeWindow)
{
    auto* display = frameworkDisplay();

    if (display == nullptr || nativeWindow == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const ReadEventsAfterOwnCall readAfterwards;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto window = (::Window) (juce::pointer_sized_uint) nativeWindow;
    const auto state = x->xInternAtom (display, "_NET_WM_STATE", False);
    const auto fullScreen = x->xInternAtom (display, "_NET_WM_STATE_FULLSCREEN", False);

    // A window not shown yet carries the state it wants; the manager reads it when it is.
    const unsigned long value = (unsigned long) fullScreen;
    x->xChangeProperty (display, window, state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*> (&value), 1);

    // A window already shown asks the manager, which alone may change a shown window's state.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;    // add
    event.xclient.data.l[1] = (long) fullScreen;
    event.xclient.data.l[3] = 1;    // from an application
    x->xSendEvent (display, x->xRootWindow (display, x->xDefaultScreen (display)), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x->xSync (display, False);
    return true;
}
}
