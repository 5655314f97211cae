/*
 * Mouse and component events all end in refreshBubble(), which shows the bubble only while the
 * knob is hovered or dragged and visible, and hides it otherwise.
 */
#include "knobs/BubbleValueKnob.h"

void BubbleValueKnob::mouseEnter (const juce::MouseEvent&) { isHovered = true;  repaint(); refreshBubble(); }
void BubbleValueKnob::mouseExit (const juce::MouseEvent&)  { isHovered = false; repaint(); refreshBubble(); }

void BubbleValueKnob::mouseDown (const juce::MouseEvent& e)
{
    drag.begin (e);
    isHovered = true;
    repaint();
    refreshBubble();
}

void BubbleValueKnob::mouseUp (const juce::MouseEvent& e)
{
    // The base ends the drag before released() runs, so the refresh keeps the bubble only if the
    // mouse is still over the knob.
    DragValueKnob::mouseUp (e);
    released();
    refreshBubble();
}

void BubbleValueKnob::moved()             { refreshBubble(); }
void BubbleValueKnob::visibilityChanged() { refreshBubble(); }

void BubbleValueKnob::refreshBubble()
{
    if (! isBubbleShown() || ! isVisible())
    {
        bubble.hide();
        return;
    }

    bubble.showFor (*this, bubbleBox(), withShadow);
}
