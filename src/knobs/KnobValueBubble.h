#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small box that shows a knob's value while the mouse is over the knob or drags it.

    A knob is only as large as its dial, and the box sits above the dial: painted by the knob it
    would be cut away at the knob's edge. So the box is a component of its own, placed in the
    outermost component of the knob's window (above every other child there, over whatever lies
    under it) and moved with the knob. Where the window has no room above the knob it goes below
    it, and it never leaves the window at the sides. It takes no mouse clicks: the pointer acts
    on what lies under it. */
class KnobValueBubble : public juce::Component
{
public:
    /** Draws the box's face into `box`, which starts at the component's origin. */
    using Painter = std::function<void (juce::Graphics& g, juce::Rectangle<float> box)>;

    explicit KnobValueBubble (Painter painter);
    ~KnobValueBubble() override;

    /** Shows the box where `boxInKnob` (the knob's own coordinates) lies in the window, or
        below the knob when the window has no room above, and repaints its face. Only the box's
        own area is repainted. `shadow` widens it by the pixel a drop shadow takes. */
    void showFor (juce::Component& knob, juce::Rectangle<float> boxInKnob, bool shadow = false);

    /** Takes the box away (a no-op when it is not shown). */
    void hide();

    /** Whether the box is in a window's component and visible. */
    bool isShown() const noexcept { return getParentComponent() != nullptr && isVisible(); }

    /** Where the box goes for a knob at `knobInHost` in a host of `hostSize`: `boxInKnob` moved
        into the host; below the knob (2 px under it) when its top would leave the host; kept
        inside the host at the sides and, when neither fits, at the top. */
    static juce::Rectangle<int> placeIn (juce::Rectangle<int> hostBounds, juce::Rectangle<int> knobInHost,
                                         juce::Rectangle<float> boxInKnob);

    /** The component the box is placed in for `knob`: its outermost ancestor below a window
        frame (a window manages its own children), or the knob itself when it has no parent. */
    static juce::Component& hostFor (juce::Component& knob);

    void paint (juce::Graphics& g) override;

private:
    Painter painter;
    bool withShadow = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobValueBubble)
};
