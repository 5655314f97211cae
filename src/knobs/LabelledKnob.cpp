/*
 * A rotary slider with a value label and a name label beneath it. Every slider change rewrites the
 * value text first, then calls onValueChange with the value as a float.
 */
#include "knobs/LabelledKnob.h"

LabelledKnob::LabelledKnob (const juce::String& name, const juce::String& unitSuffix,
                            double minimum, double maximum, double initial)
    : unit (unitSuffix)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (minimum, maximum);
    // Set without notification, so construction fires neither callback; the label is filled
    // explicitly at the end of the constructor.
    slider.setValue (initial, juce::dontSendNotification);
    slider.onValueChange = [this]
    {
        updateValueText();
        if (onValueChange)
            onValueChange ((float) slider.getValue());
    };
    addAndMakeVisible (slider);

    valueLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (valueLabel);

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (nameLabel);

    updateValueText();
}

void LabelledKnob::updateValueText()
{
    auto text = juce::String (slider.getValue(), 2);
    if (unit.isNotEmpty())
        text << " " << unit;
    valueLabel.setText (text, juce::dontSendNotification);
}

void LabelledKnob::resized()
{
    const int c = juce::jmax (0, getHeight() - 36);   // the dial's square side; none when too short
    slider.setBounds ((getWidth() - c) / 2, 0, c, c);
    // Example: a knob 100 pixels high gets a 64-pixel dial, the value label at 64..80 and the name
    // label at 80..100.
    valueLabel.setBounds (0, c, getWidth(), 16);
    nameLabel.setBounds (0, getHeight() - 20, getWidth(), 20);
}
