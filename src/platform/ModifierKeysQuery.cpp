// The framework's X headers come only with this switch, set before the framework's header is
// first read: so this source is compiled alone and without the shared precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/FrameworkDisplay.h"
#include "platform/QueuedWindowEvents.h"
#include "platform/KeyState.h"

namespace platform
{
namespace
{
    /** The modifier bit Alt sets in the server's key state: not a fixed one, as with Shift and
        Control, but whichever the keyboard's map gives the left Alt key (Mod1 where none does). */
    unsigned int altMask (::Display* display)
    {
        auto* x = juce::X11Symbols::getInstance();
        const auto altLeft = x->xKeysymToKeycode (display, XK_Alt_L);
        unsigned int mask = 0;

        if (auto* mapping = x->xGetModifierMapping (display))
        {
            for (int modifier = 0; modifier < 8 && mask == 0; ++modifier)
                for (int key = 0; key < mapping->max_keypermod; ++key)
                    if (altLeft != 0 && mapping->modifiermap[modifier * mapping->max_keypermod + key] == altLeft)
                        mask = 1u << modifier;

            x->xFreeModifiermap (mapping);
        }

        return mask != 0 ? mask : (unsigned int) Mod1Mask;
    }
}

std::optional<juce::ModifierKeys> heldModifierKeys()
{
    auto* display = frameworkDisplay();

    if (display == nullptr)
        return std::nullopt;

    auto* x = juce::X11Symbols::getInstance();
    const ReadEventsAfterOwnCall readAfterwards;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int state = 0;

    // The answer carries the keyboard's modifier state whichever screen the pointer is on.
    x->xQueryPointer (display, x->xRootWindow (display, x->xDefaultScreen (display)),
                      &root, &child, &rootX, &rootY, &windowX, &windowY, &state);

    int flags = 0;
    if ((state & ShiftMask) != 0)          flags |= juce::ModifierKeys::shiftModifier;
    if ((state & ControlMask) != 0)        flags |= juce::ModifierKeys::ctrlModifier;
    if ((state & altMask (display)) != 0)  flags |= juce::ModifierKeys::altModifier;
    return juce::ModifierKeys (flags);
}
}
