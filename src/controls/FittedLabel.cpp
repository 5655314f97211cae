#include "controls/FittedLabel.h"

namespace
{
    /** The text broken between words into lines no wider than `width`. Without `mayCut`: empty
        when a word alone is wider or more than `maxLines` lines would be needed; with it, the
        last line takes whatever is left, to be cut short where it is drawn. */
    juce::StringArray wrap (const juce::Font& font, const juce::String& text, float width, int maxLines, bool mayCut)
    {
        juce::StringArray words;
        words.addTokens (text, " ", {});
        words.removeEmptyStrings();

        juce::StringArray wrapped;
        juce::String line;

        for (const auto& word : words)
        {
            const auto candidate = line.isEmpty() ? word : line + " " + word;

            if (font.getStringWidthFloat (candidate) <= width)
            {
                line = candidate;
            }
            else if (line.isNotEmpty() && wrapped.size() + 1 < maxLines)
            {
                wrapped.add (line);
                line = word;

                if (! mayCut && font.getStringWidthFloat (word) > width)
                    return {};
            }
            else if (mayCut)
            {
                line = candidate;
            }
            else
            {
                return {};
            }
        }

        if (line.isNotEmpty())
            wrapped.add (line);

        return wrapped;
    }
}

void FittedLabel::setSmallestFontHeight (float height)
{
    smallest = height;
    fit();
}

void FittedLabel::resized()
{
    juce::Label::resized();
    fit();
}

void FittedLabel::textWasChanged()
{
    juce::Label::textWasChanged();
    fit();
}

void FittedLabel::fit()
{
    const auto area = getBorderSize().subtractedFrom (getLocalBounds()).toFloat();
    const auto text = getText().trim();
    const auto largest = getFont().getHeight();
    const auto maxLinesAt = [&area] (float size) { return juce::jmax (1, (int) (area.getHeight() / size)); };

    whole = true;
    lines.clear();
    fitted = getFont();

    if (text.isNotEmpty() && area.getWidth() > 0.0f)
    {
        // Half-point steps: a line that ends a hair short of the edge gets the bigger size.
        for (auto size = largest; size >= smallest; size -= 0.5f)
        {
            const auto font = getFont().withHeight (size);

            if (auto wrapped = wrap (font, text, area.getWidth(), maxLinesAt (size), false); ! wrapped.isEmpty())
            {
                fitted = font;
                lines = std::move (wrapped);
                break;
            }
        }

        if (lines.isEmpty())
        {
            fitted = getFont().withHeight (juce::jmin (largest, smallest));
            lines = wrap (fitted, text, area.getWidth(), maxLinesAt (fitted.getHeight()), true);
            whole = false;
        }
    }

    // The whole of a text cut short is there on hover.
    setTooltip (whole ? juce::String() : text);
    repaint();
}

void FittedLabel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    if (! isBeingEdited() && ! lines.isEmpty())
    {
        const auto area = getBorderSize().subtractedFrom (getLocalBounds());
        const auto justification = getJustificationType();
        const auto lineHeight = (int) std::ceil (fitted.getHeight());
        const auto blockHeight = lineHeight * lines.size();

        auto y = area.getY();
        if (justification.testFlags (juce::Justification::verticallyCentred))
            y += (area.getHeight() - blockHeight) / 2;
        else if (justification.testFlags (juce::Justification::bottom))
            y += area.getHeight() - blockHeight;

        const auto alpha = isEnabled() ? 1.0f : 0.5f;
        g.setColour (findColour (textColourId).withMultipliedAlpha (alpha));
        g.setFont (fitted);

        const auto horizontal = juce::Justification (justification.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred);

        for (const auto& line : lines)
        {
            g.drawText (line, area.getX(), y, area.getWidth(), lineHeight, horizontal, true);
            y += lineHeight;
        }
    }

    g.setColour (findColour (outlineColourId));
    g.drawRect (getLocalBounds());
}
