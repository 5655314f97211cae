// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled alone and without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/FrameworkDisplay.h"
#include "platform/QueuedWindowEvents.h"
#include "platform/WindowManager.h"

#include <utility>

namespace platform
{
bool windowManagerRunning()
{
    auto* display = frameworkDisplay();

    if (display == nullptr)
        return false;

    const ReadEventsAfterOwnCall readAfterwards;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto check = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_SUPPORTING_WM_CHECK");

    if (check == None)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xRootWindow (display, x->xDefaultScreen (display));
    const juce::XWindowSystemUtilities::GetXProperty property (display, root, check, 0, 1, false, XA_WINDOW);
    return property.success && property.actualType == XA_WINDOW && property.numItems == 1;
}

bool completeWindowManagerAtoms()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = frameworkDisplay();

    if (windowing == nullptr || display == nullptr)
        return false;

    using Atoms = juce::XWindowSystemUtilities::Atoms;
    const ReadEventsAfterOwnCall readAfterwards;
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // The framework keeps its table in the object it owns (not a constant one) and reads it each
    // time it makes a window or reads a client message: an atom put in here is used from then on.
    auto& atoms = const_cast<Atoms&> (windowing->getAtoms());

    const std::pair<Atom*, const char*> lookedUpOnly[] = {
        { &atoms.protocols,                            "WM_PROTOCOLS" },
        { &atoms.protocolList[Atoms::TAKE_FOCUS],      "WM_TAKE_FOCUS" },
        { &atoms.protocolList[Atoms::DELETE_WINDOW],   "WM_DELETE_WINDOW" },
        { &atoms.protocolList[Atoms::PING],            "_NET_WM_PING" },
        { &atoms.changeState,                          "WM_CHANGE_STATE" },
        { &atoms.state,                                "WM_STATE" },
        { &atoms.windowType,                           "_NET_WM_WINDOW_TYPE" },
        { &atoms.windowState,                          "_NET_WM_STATE" },
        { &atoms.windowStateHidden,                    "_NET_WM_STATE_HIDDEN" },
    };

    for (const auto& [slot, name] : lookedUpOnly)
        if (*slot == None)
            *slot = Atoms::getCreating (display, name);

    // Looked up, again without being made, as each window is made or its frame is reported: made
    // now, a window manager that starts later finds the window's type set, and its report of the
    // frame is recognised.
    for (const auto* name : { "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_FRAME_EXTENTS", "_NET_WM_STATE_FULLSCREEN", "_MOTIF_WM_HINTS" })
        Atoms::getCreating (display, name);

    return atoms.protocols != None && atoms.protocolList[Atoms::DELETE_WINDOW] != None;
}
}
