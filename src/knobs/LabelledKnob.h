#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A plain rotary knob with its value written under it and its name at the bottom. No window
    or panel of the application builds one. */
class LabelledKnob : public juce::Component
{
public:
    /** The knob's caption, the unit written after its value ("" for none) and its range. */
    LabelledKnob (const juce::String& name, const juce::String& unitSuffix,
                  double minimum = 0.0, double maximum = 1.0, double initial = 0.0);

    /** Called after every change of the slider's value, with the new value. */
    std::function<void (float)> onValueChange;

    juce::Slider slider;
    juce::Label valueLabel, nameLabel;

    /** The value label: the value with two decimals, then " " and the unit when there is one. */
    void updateValueText();

    void resized() override;

private:
    const juce::String unit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelledKnob)
};
