// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled alone and without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/FrameworkDisplay.h"
#include "platform/QueuedWindowEvents.h"
#include "platform/WindowManager.h"

#include <cstring>
#include <utility>
#include <vector>

namespace platform
{
namespace
{
    ::Window rootWindow (::Display* display)
    {
        auto* x = juce::X11Symbols::getInstance();
        return x->xRootWindow (display, x->xDefaultScreen (display));
    }

    /** The first `count` CARDINALs of a root window property; fewer where it holds fewer, none
        where it is missing or of another type. */
    std::vector<long> rootCardinals (::Display* display, const char* name, long count)
    {
        const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists (display, name);

        if (atom == None)
            return {};

        // A round trip: events arriving before its answer wait in the library's queue, as after
        // any of the framework's own (QueuedWindowEvents hands them on). Asked from the start
        // rather than from an offset, which the server refuses with an error past the end.
        const juce::XWindowSystemUtilities::GetXProperty property (display, rootWindow (display), atom, 0, count, false,
                                                                   XA_CARDINAL);

        if (! property.success || property.actualType != XA_CARDINAL || property.actualFormat != 32)
            return {};

        // Format 32 arrives as longs, whatever their size on this machine.
        std::vector<long> values (property.numItems);
        std::memcpy (values.data(), property.data, sizeof (long) * values.size());
        return values;
    }
}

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

    const juce::XWindowSystemUtilities::GetXProperty property (display, rootWindow (display), check, 0, 1, false, XA_WINDOW);
    return property.success && property.actualType == XA_WINDOW && property.numItems == 1;
}

std::optional<juce::Rectangle<int>> announcedWorkArea()
{
    auto* display = frameworkDisplay();

    if (display == nullptr)
        return {};

    const ReadEventsAfterOwnCall readAfterwards;
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // One rectangle a desktop; a window manager without desktops announces just the one.
    const auto desktop = rootCardinals (display, "_NET_CURRENT_DESKTOP", 1);
    const auto index = desktop.empty() ? 0L : desktop.front();

    if (index < 0 || index >= 4096)
        return {};

    const auto areas = rootCardinals (display, "_NET_WORKAREA", 4 * (index + 1));

    if (areas.size() != (size_t) (4 * (index + 1)))
        return {};

    const auto x = areas[(size_t) (4 * index)], y = areas[(size_t) (4 * index + 1)];
    const auto width = areas[(size_t) (4 * index + 2)], height = areas[(size_t) (4 * index + 3)];
    const auto fits = [] (long value) { return value >= 0 && value <= 65535; };

    if (! fits (x) || ! fits (y) || ! fits (width) || ! fits (height) || width == 0 || height == 0)
        return {};

    return juce::Rectangle<int> ((int) x, (int) y, (int) width, (int) height);
}

juce::Rectangle<int> workAreaOf (const juce::Displays::Display& display)
{
    const auto announced = announcedWorkArea();

    if (! announced)
        return display.userArea.getIntersection (display.totalArea);

    // The window manager's one rectangle spans every display side by side; ours is its part on
    // this one. One on another display altogether says nothing about this one.
    const auto logical = juce::Desktop::getInstance().getDisplays().physicalToLogical (*announced, &display);
    const auto onThisDisplay = logical.getIntersection (display.totalArea);
    return onThisDisplay.isEmpty() ? display.userArea.getIntersection (display.totalArea) : onThisDisplay;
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
