// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled alone and without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/FrameworkDisplay.h"
#include "platform/QueuedWindowEvents.h"
#include "platform/KeyState.h"

#include <dlfcn.h>

namespace platform
{
bool askForRepeatsWithoutReleases()
{
    // The framework opens the X library at run time rather than linking it, and so does this:
    // the same library, already loaded, found by its name.
    using SetDetectable = Bool (*) (Display*, Bool, Bool*);
    SetDetectable setDetectable = nullptr;

    if (void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        setDetectable = reinterpret_cast<SetDetectable> (::dlsym (library, "XkbSetDetectableAutoRepeat"));
        ::dlclose (library);   // the framework's own handle keeps it loaded
    }

    Bool supported = False;
    auto* display = frameworkDisplay();

    if (setDetectable != nullptr && display != nullptr)
    {
        const ReadEventsAfterOwnCall readAfterwards;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        setDetectable (display, True, &supported);
    }

    setReleaseSettleTime (supported ? std::chrono::milliseconds (0) : keyRepeatSettleTime);
    return supported;
}
}
