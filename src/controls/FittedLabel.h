#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label whose words fit its place: the text takes the largest font size (down to a smallest)
    at which it shows whole, on as many lines as the height holds, wrapped between words. Text
    that cannot show whole even at the smallest size ends in an ellipsis, and the whole of it
    is the label's tooltip. The label's own font gives the face, style and largest size. */
class FittedLabel : public juce::Label
{
public:
    using juce::Label::Label;

    /** The smallest size the text may take before it is cut short (the largest is the font's). */
    void setSmallestFontHeight (float height);

    /** True when every word of the text shows at the size chosen. */
    bool showsWhole() const noexcept { return whole; }

    /** The size the text took, and the lines it is drawn on. */
    const juce::Font& getFittedFont() const noexcept { return fitted; }
    const juce::StringArray& getFittedLines() const noexcept { return lines; }

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    void textWasChanged() override;

private:
    void fit();

    float smallest = 10.0f;
    juce::Font fitted;
    juce::StringArray lines;
    bool whole = true;
};
