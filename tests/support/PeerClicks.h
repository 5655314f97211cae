#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A click as a user's arrives: through the window's native peer, so that the window's own hit
// test decides what is under it, not the test.
namespace test_support
{
    /** A left-button press at `at` (the peer's coordinates), then its release; each event comes
        `gapMs` after the one before on the events' clock `timeMs`. */
    inline void clickThroughPeer (juce::ComponentPeer& peer, juce::Point<float> at, juce::int64& timeMs, int gapMs = 20)
    {
        for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   timeMs += gapMs);
    }
}
