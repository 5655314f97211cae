#pragma once

#include "knobs/BubbleValueKnob.h"

#include <functional>

/** The pitch knob: an offset in octaves within plus or minus rangeSemitones / 12, and a length
    mode (varispeed or preserved length). A right press opens its menu of modes, ranges and
    jump values. */
class PitchKnob : public BubbleValueKnob
{
public:
    PitchKnob();
    ~PitchKnob() override;

    std::function<void (float)> onValueChange;
    std::function<void (bool)> onModeChange;
    std::function<void()> onRelease;

    /** Stores the value clamped into the range and repaints; fires nothing. */
    void setValue (float octaves);
    float getValue() const noexcept { return value; }

    /** Stores the range (12, 24 or 48 semitones) and clamps the value into it; fires nothing. */
    void setRange (int semitones);
    int getRangeSemitones() const noexcept { return rangeSemitones; }

    /** Stores the length mode, repaints and fires onModeChange. */
    void setPreserveLength (bool shouldPreserve);
    bool getPreserveLength() const noexcept { return preserveLength; }

    /** The bubble's text: "0 oct" near zero, else the signed value to two places. */
    static juce::String valueText (float octaves);

    void showRangeMenu();
    juce::PopupMenu createRangeMenu() const;
    void handleRangeMenuResult (int id);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    float limit() const noexcept { return (float) rangeSemitones / 12.0f; }
    float valueToMove() const noexcept override { return value; }
    void changeByUser (float octaves) override;
    void paintScale (juce::Graphics& g) const;
    void paintBody (juce::Graphics& g) const;
    juce::Rectangle<float> bubbleBox() const override;
    void paintBubble (juce::Graphics& g, juce::Rectangle<float> box) const override;
    void released() override;

    float value = 0.0f;
    bool preserveLength = false;
    int rangeSemitones = 48;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchKnob)
};
