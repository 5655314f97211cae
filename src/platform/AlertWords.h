#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Alerts the framework raises itself (its device settings' failure box) speak the framework's
// words, not the program's. The program's look-and-feel, which makes every alert window, passes
// each alert's title and message through the rewordings registered here first.
namespace platform
{
    /** Rewrites an alert's title and message in place; true when it did (the first registered that
        does wins). */
    using AlertRewording = std::function<bool (juce::String& title, juce::String& message)>;

    /** Registers a rewording for as long as it lives. Message thread. */
    class ScopedAlertRewording
    {
    public:
        explicit ScopedAlertRewording (AlertRewording rewording);
        ~ScopedAlertRewording();

    private:
        JUCE_DECLARE_NON_COPYABLE (ScopedAlertRewording)
    };

    /** Applies the registered rewordings to an alert about to be shown. */
    void rewordAlert (juce::String& title, juce::String& message);
}
