#pragma once

// For the sources that read the framework's header with its X11 part switched on
// (JUCE_GUI_BASICS_INCLUDE_XHEADERS, set before it is first read): they are compiled alone.
#if ! JUCE_GUI_BASICS_INCLUDE_XHEADERS
 #error "include the framework's header with JUCE_GUI_BASICS_INCLUDE_XHEADERS set first"
#endif

namespace platform
{
/** The framework's own connection to the X server; null before it has opened one. */
inline ::Display* frameworkDisplay()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowing != nullptr ? windowing->getDisplay() : nullptr;
}
}
