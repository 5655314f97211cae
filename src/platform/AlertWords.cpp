#include "platform/AlertWords.h"

#include "platform/Fonts.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform
{
    namespace
    {
        // Kept in the order they were registered, so which rewording wins does not hang on
        // where each owner happens to live in memory.
        using Registered = std::vector<std::pair<const ScopedAlertRewording*, AlertRewording>>;

        Registered& rewordings()
        {
            static Registered registered;
            return registered;
        }
    }

    ScopedAlertRewording::ScopedAlertRewording (AlertRewording rewording)
    {
        rewordings().emplace_back (this, std::move (rewording));
    }

    ScopedAlertRewording::~ScopedAlertRewording()
    {
        auto& all = rewordings();
        all.erase (std::remove_if (all.begin(), all.end(), [this] (const auto& entry) { return entry.first == this; }),
                   all.end());
    }

    void rewordAlert (juce::String& title, juce::String& message)
    {
        for (const auto& [owner, rewording] : rewordings())
            if (rewording && rewording (title, message))
                return;
    }
}

//==============================================================================
// The boxes' frame, icon and words. The framework's own drawing puts the icon partly outside the
// box's top-left corner, where the box cuts it off under its title; here it stands whole in the
// column the box leaves for it left of the words, in the framework's shapes and colours.

namespace platform
{
namespace
{
    // The column the framework's box leaves for an icon left of its words, and where its words
    // begin from the top.
    constexpr int alertIconColumn = 80;
    constexpr int alertWordsTop = 30;
    constexpr float alertIconSide = 52.0f;
    constexpr float alertIconSmallest = 20.0f;

    juce::Path alertIconPath (juce::MessageBoxIconType type, juce::Rectangle<float> area)
    {
        juce::Path icon;
        char character = '?';

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (area);
        }

        // The character is cut out of the shape.
        juce::GlyphArrangement glyph;
        glyph.addFittedText ({ area.getHeight() * 0.9f, juce::Font::bold }, juce::String::charToString ((juce::juce_wchar) character),
                             area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred, 1);
        glyph.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        return icon;
    }
}

juce::Rectangle<float> TavroLookAndFeel::alertIconArea (juce::Rectangle<int> box, int buttonHeight)
{
    // Level with the title, as wide as the column allows, no lower than the words' area.
    const auto wordsBottom = (float) (box.getBottom() - buttonHeight - 20);
    const auto side = juce::jlimit (alertIconSmallest, alertIconSide, wordsBottom - (float) alertWordsTop);
    const auto inset = ((float) alertIconColumn - side) / 2.0f;
    return { (float) box.getX() + inset, (float) alertWordsTop, side, side };
}

void TavroLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& textLayout)
{
    juce::ignoreUnused (textArea);
    constexpr float cornerSize = 4.0f;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;

    if (const auto type = alert.getAlertType(); type != juce::MessageBoxIconType::NoIcon)
    {
        const auto colour = type == juce::MessageBoxIconType::WarningIcon ? juce::Colour (0x66ff2a00)
                                                                          : juce::Colour (0xff00b0b9).withAlpha (0.4f);
        g.setColour (colour);
        g.fillPath (alertIconPath (type, alertIconArea (bounds, getAlertWindowButtonHeight())));
        iconSpaceUsed = alertIconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const juce::Rectangle<int> words (bounds.getX() + iconSpaceUsed, alertWordsTop, bounds.getWidth(),
                                      bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, words.toFloat());
}
}
