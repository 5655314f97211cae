#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where a rotary knob and its caption sit inside the area a slider gives its look-and-feel.
    The knob keeps to the top of the area; 18 px below it are left for the caption. */
struct KnobGeometry
{
    KnobGeometry (int x, int y, int width, int height, float proportion, float capRatio) noexcept;

    /** The point at the given angle (radians, screen y pointing down) and distance from the centre. */
    juce::Point<float> pointAt (float angle, float distance) const noexcept;

    /** The square an ellipse of the given radius around the centre is inscribed in. */
    juce::Rectangle<float> circle (float radius) const noexcept;

    /** False when the area is too short to hold a knob at all. */
    bool isDrawable() const noexcept { return diameter > 0.0f; }

    float diameter, centreX, centreY, bezelRadius, faceRadius, capRadius, angle;
    juce::Rectangle<float> captionArea;
};

/** The colour a knob look-and-feel writes a knob's name under it in. The look-and-feels hold
    their own default; a knob that stands on a background of its own (a dark scope, a darker end
    of a panel's face) sets it on itself. */
inline constexpr int knobCaptionColourId = 0x7a0c0001;

/** Silver knobs with a blue pointer and a blinking centre lamp, plus the glossy text buttons of
    the panels that use it. Stateless, so one instance can serve any number of components. */
class SilverKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SilverKnobLookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    /** Where a knob drawn by this look-and-feel draws its lamp, lit or dark, in the knob's own
        coordinates: all that a blink changes. Empty when the knob is too small to draw. */
    static juce::Rectangle<int> lampArea (juce::Slider& knob);

private:
    static constexpr float capRatio = 0.18f;
    /** How far the lit lamp's outer glow reaches beyond its cap: the edge of all a blink changes. */
    static constexpr float lampGlowReach = 8.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilverKnobLookAndFeel)
};
