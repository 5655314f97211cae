// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled alone and without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/FrameworkDisplay.h"
#include "platform/WindowManager.h"

namespace platform
{
bool windowManagerRunning()
{
    auto* display = frameworkDisplay();

    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto check = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "_NET_SUPPORTING_WM_CHECK");

    if (check == None)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xRootWindow (display, x->xDefaultScreen (display));
    const juce::XWindowSystemUtilities::GetXProperty property (display, root, check, 0, 1, false, XA_WINDOW);
    return property.success && property.actualType == XA_WINDOW && property.numItems == 1;
}
}
