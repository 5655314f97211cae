#pragma once

#include "controls/StepTimer.h"
#include "knobs/BubbleValueKnob.h"

#include <functional>

/** The output level knob "VOL", 0..200 with 100 as unity gain. It reports the user's changes
    through onValueChange and does no audio work itself. Above 100 a red lamp in its centre
    blinks, faster the higher the value, and stays lit at 200. */
class VolumeKnob : public BubbleValueKnob,
                   public controls::StepTimer
{
public:
    VolumeKnob();
    ~VolumeKnob() override;

    /** Fired with the value (0..200) after a drag, a wheel turn or a double-click. */
    std::function<void (float)> onValueChange;

    /** Stores the value clamped to 0..200 and repaints; fires nothing. */
    void setValue (float newValue);
    float getValue() const noexcept { return value; }

    /** The output gain for a knob value: linear to unity at 100, then up to 4 at 200. */
    static float gainFor (float knobValue) noexcept;

    /** The bubble's two lines: the value as a whole number, and the gain in dB ("-80.0 dB"
        for silence). */
    static juce::String valueText (float knobValue);
    static juce::String decibelText (float knobValue);

    bool isLampLit() const noexcept { return blinkOn; }

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    float valueToMove() const noexcept override { return value; }
    void changeByUser (float newValue) override;

    void paintScale (juce::Graphics& g) const;
    void paintBody (juce::Graphics& g) const;
    void paintPointer (juce::Graphics& g) const;
    void paintLamp (juce::Graphics& g) const;
    juce::Rectangle<float> bubbleBox() const override;
    void paintBubble (juce::Graphics& g, juce::Rectangle<float> box) const override;

    float value = 100.0f;
    bool blinkOn = false;
    float blinkPhase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeKnob)
};
