/*
 * Builds the shared base of the macro knobs from a Look that fixes their colours, name and
 * gestures. Mouse events are routed by that Look: to the slider, to the knobface drag helper,
 * which adds to the value through setValueLater, or to the right-click callback or hook. Each
 * value change made with notification rewrites the title and value texts and calls onValueChange.
 * Timer ticks redraw the face only while the knob is on screen, and paint draws a plain dial
 * between the title and value strips.
 */
#include "knobs/MacroSliderKnob.h"

#include "controls/OnScreen.h"

MacroSliderKnob::MacroSliderKnob (const Look& knobLook)
    : look (knobLook)
{
    // Hides the slider's own rotary parts so only the knob's face shows.
    if (look.transparentSlider)
        for (auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId,
                         juce::Slider::thumbColourId })
            slider.setColour (id, juce::Colours::transparentBlack);

    if (look.wholeSteps)
    {
        // A child without bounds never receives the mouse itself: the knob takes every event
        // over its face and passes the left-button ones on.
        addAndMakeVisible (slider);
        knobface::setupSlider (slider, juce::Slider::RotaryVerticalDrag, 1.0);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 50, 20);
    }
    else
    {
        // In this branch the slider is not made a child: the knob's own handlers turn gestures
        // into values, and the timer's frames show the change.
        knobface::setupSlider (slider, juce::Slider::RotaryHorizontalVerticalDrag, 0.1);
    }

    slider.onValueChange = [this]
    {
        updateTitle();
        if (onValueChange)
            onValueChange ((float) slider.getValue());

        // Knobs whose slider takes the gestures show a change at once; the others at their
        // next frame.
        if (look.wholeSteps)
            repaint();
    };

    addAndMakeVisible (titleLabel);
    knobface::styleTitle (titleLabel, look.name, look.titleColour);
    // Every animation frame repaints the knob, title strip included: the title's text is laid
    // out and drawn once per change, and copied in at each frame.
    titleLabel.setBufferedToImage (true);
    addAndMakeVisible (valueLabel);
    knobface::styleValue (valueLabel, look.valueColour, 10.0f, look.boldValue);
    updateTitle();
    valueLabel.setVisible (false);

    startTimer (33);
}

MacroSliderKnob::~MacroSliderKnob()
{
    // The timer stops first, so no tick reaches a knob whose members are being destroyed.
    stopTimer();
}

juce::String MacroSliderKnob::valueText (int v) const
{
    return juce::String (v) + "%";
}

void MacroSliderKnob::updateTitle()
{
    // The value is truncated: 42.9 shows as 42%.
    const auto v = (int) slider.getValue();
    titleLabel.setText (look.name + " (" + juce::String (v) + "%)", juce::dontSendNotification);
    valueLabel.setText (valueText (v), juce::dontSendNotification);
}

void MacroSliderKnob::setValueLater (double newValue)
{
    // Example: 99.8 plus a 0.5 step is clamped to 100. The slider's change callback, and with it
    // onValueChange, runs later on the message thread.
    slider.setValue (juce::jlimit (0.0, 100.0, newValue), juce::sendNotificationAsync);
}

void MacroSliderKnob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // A knob that keeps the right button handles it in rightButtonPressed. Either way a right
        // press never starts a drag.
        if (look.ownRightButton)
            rightButtonPressed();
        else if (onRightClick)
            onRightClick();
        return;
    }

    // Events for the slider are first converted into the slider's own coordinates.
    if (look.drag == DragStyle::slider)
        slider.mouseDown (e.getEventRelativeTo (&slider));
    else
        drag.begin (e);
}

void MacroSliderKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    switch (look.drag)
    {
        case DragStyle::slider:
            slider.mouseDrag (e.getEventRelativeTo (&slider));
            break;

        // Moves only between drag.begin and drag.end. anyLeftDrag skips that check and has no end
        // step in mouseUp.
        case DragStyle::pressToRelease:
            if (drag.dragging)
                setValueLater (slider.getValue() + drag.take (e, 0.5f));
            break;

        case DragStyle::anyLeftDrag:
            setValueLater (slider.getValue() + drag.take (e, 0.5f));
            break;
    }
}

void MacroSliderKnob::mouseUp (const juce::MouseEvent& e)
{
    if (look.drag == DragStyle::slider)
        slider.mouseUp (e.getEventRelativeTo (&slider));
    else if (look.drag == DragStyle::pressToRelease)
        drag.end();
}

void MacroSliderKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // Resets to 0 through the same deferred notification that setValueLater uses.
    if (look.doubleClickResets)
        slider.setValue (0.0, juce::sendNotificationAsync);
}

void MacroSliderKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without the slider wheel, each wheel event adds 5 × deltaY, clamped, so a positive deltaY
    // raises the value.
    if (look.sliderWheel)
        slider.mouseWheelMove (e.getEventRelativeTo (&slider), wheel);
    else
        setValueLater (slider.getValue() + 5.0 * wheel.deltaY);
}

void MacroSliderKnob::paint (juce::Graphics& g)
{
    // The 0..100 value becomes a 0..1 dial fraction, so a value of 25 draws a quarter.
    knobface::drawDial (g, knobface::dialBetween (getLocalBounds(), titleHeight, valueLabelHeight),
                        (float) (slider.getValue() / 100.0), look.dialColour);
}

void MacroSliderKnob::resized()
{
    const auto w = getWidth(), h = getHeight();
    titleLabel.setBounds (0, 0, w, titleHeight);
    valueLabel.setBounds (0, h - valueLabelHeight, w, valueLabelHeight);
}

void MacroSliderKnob::timerCallback()
{
    repaintFrame();
}

void MacroSliderKnob::repaintFrame()
{
    if (controls::isOnScreen (*this))
        controls::repaintUncovered (*this);
}
