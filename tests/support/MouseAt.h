#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events handed straight to a component's handlers: the main mouse source's, on `c`, as
// if the press began where the event is (nothing dragged yet).
namespace test_mouse
{
    inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
    }

    inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return mouseAt (c, { x, y }, mods);
    }

    // `mouseAt (c, {}, rightButtonModifier)` would otherwise take {} for x and the button for y.
    juce::MouseEvent mouseAt (juce::Component&, float, juce::ModifierKeys::Flags) = delete;
}
