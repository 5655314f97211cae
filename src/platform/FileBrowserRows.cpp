// The rows of the framework's own file dialog, drawn by the application's look-and-feel.
#include "platform/Fonts.h"

namespace platform
{
    void TavroLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                               const juce::String& filename, juce::Image* icon,
                                               const juce::String& fileSizeDescription,
                                               const juce::String& fileTimeDescription, bool isDirectory,
                                               bool isItemSelected, int, juce::DirectoryContentsDisplayComponent& list)
    {
        using Display = juce::DirectoryContentsDisplayComponent;
        auto* listComponent = dynamic_cast<juce::Component*> (&list);
        const auto colour = [&] (int id) { return listComponent != nullptr ? listComponent->findColour (id) : findColour (id); };

        if (isItemSelected)
            g.fillAll (colour (Display::highlightColourId));

        // The file's picture in a square at the left.
        constexpr int iconWidth = 32;
        const juce::Rectangle<float> iconArea (2.0f, 2.0f, (float) iconWidth - 4.0f, (float) height - 4.0f);
        const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

        if (icon != nullptr && icon->isValid())
            g.drawImage (*icon, iconArea, placement);
        else if (auto* picture = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
            picture->drawWithin (g, iconArea, placement, 1.0f);

        // The name, and for a file in a wide list its size and date in columns at the right; all
        // in the row's text colour, the size and date smaller.
        g.setColour (colour (isItemSelected ? Display::highlightedTextColourId : Display::textColourId));
        g.setFont ((float) height * 0.7f);

        if (width <= 450 || isDirectory)
        {
            g.drawFittedText (filename, iconWidth, 0, width - iconWidth, height, juce::Justification::centredLeft, 1);
            return;
        }

        const auto sizeX = juce::roundToInt ((float) width * 0.7f);
        const auto dateX = juce::roundToInt ((float) width * 0.8f);
        g.drawFittedText (filename, iconWidth, 0, sizeX - iconWidth, height, juce::Justification::centredLeft, 1);

        g.setFont ((float) height * 0.5f);
        g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
        g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
    }
}
