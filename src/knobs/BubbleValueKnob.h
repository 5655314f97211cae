#pragma once

#include "knobs/DragValueKnob.h"
#include "knobs/KnobValueBubble.h"

/** A drag knob that shows its value in a KnobValueBubble while the mouse is over it or drags it.
    The bubble follows the knob when it moves and goes when the knob is hidden. Subclasses say
    where the box sits and paint its face, and call refreshBubble() after storing a value. */
class BubbleValueKnob : public DragValueKnob
{
public:
    bool isBubbleShown() const noexcept { return isHovered || drag.dragging; }

    /** The value bubble, shown in the window over what lies above (or below) the knob. */
    const KnobValueBubble& getBubble() const noexcept { return bubble; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    /** Any button starts a drag; a knob with a menu takes its button before calling this. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void moved() override;
    void visibilityChanged() override;

protected:
    /** `shadow`: the box is drawn with a drop shadow, one pixel wider and taller. */
    BubbleValueKnob (Feel knobFeel, bool shadow) noexcept : DragValueKnob (knobFeel), withShadow (shadow) {}

    /** Shows the bubble where bubbleBox() puts it, or hides it, as hover and drag say. */
    void refreshBubble();

private:
    /** The box in the knob's own coordinates, above the dial. */
    virtual juce::Rectangle<float> bubbleBox() const = 0;
    virtual void paintBubble (juce::Graphics& g, juce::Rectangle<float> box) const = 0;
    /** Called when a press ends, after the drag has ended and before the bubble is refreshed. */
    virtual void released() {}

    const bool withShadow;
    bool isHovered = false;
    KnobValueBubble bubble { [this] (juce::Graphics& g, juce::Rectangle<float> box) { paintBubble (g, box); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BubbleValueKnob)
};
