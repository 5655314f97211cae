#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SmartEQ;

/** What the two Smart EQ read-outs share: a card dragged by its body, with a "-" button that
    hides it. They draw straight from the panel's band records whenever they repaint. */
class SmartEQDisplayBase : public juce::Component
{
public:
    ~SmartEQDisplayBase() override;

    /** Called after the close button has hidden the display. */
    std::function<void()> onClose;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void resized() override;

    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    /** The frequency as the first display shows it: "999.5 Hz", "1.0 kHz". */
    static juce::String frequencyText (float frequencyHz);
    /** Gains that count as set are black, the rest grey. */
    static juce::Colour gainColour (float gainDb);
    /** The detail line's type text: "Type: Bell" ... "Type: Notch", "Type: " for an unknown type. */
    static juce::String typeText (int filterType);
    /** A number with up to six significant digits and no trailing zeros. */
    static juce::String asIs (float value);

protected:
    SmartEQDisplayBase (SmartEQ* panel, int width, int height, juce::Colour closeColour);

    /** Shadow, gradient body and border, the highlight and the title. */
    void paintFrame (juce::Graphics& g, juce::Colour top, juce::Colour bottom, juce::Colour border,
                     const juce::String& title, float titleFont, int titleHeight);

    juce::Component::SafePointer<SmartEQ> owner;
    juce::ComponentDragger dragger;
    juce::TextButton closeButton { "-" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartEQDisplayBase)
};

/** "SMART EQ HUD": the six bands' main settings, the output gain and the bypass. */
class SmartEQHeadsUpDisplay : public SmartEQDisplayBase
{
public:
    explicit SmartEQHeadsUpDisplay (SmartEQ* panel);
    void paint (juce::Graphics& g) override;
};

/** "SMART EQ - KNOB PARAMETERS": every knob of every band, the hovered one underlined. */
class SmartEQHeadsUpDisplay2 : public SmartEQDisplayBase
{
public:
    explicit SmartEQHeadsUpDisplay2 (SmartEQ* panel);
    void paint (juce::Graphics& g) override;

    /** Band (0..5) and key of the control under the mouse; -1 and empty for none. */
    std::int32_t hoveredBand = -1;
    juce::String hoveredKey;

    /** One "KEY: value" cell, underlined when it is the hovered control. Returns whether it was. */
    bool drawParameterCell (juce::Graphics& g, const juce::String& key, const juce::String& valueText,
                            float x, float y, float width, float height, int band, juce::Colour colour) const;

private:
    void paintBand (juce::Graphics& g, int band, float y) const;
};
