#include "app/WindowIcon.h"

#include "platform/WindowIcons.h"

namespace windowicon
{
juce::Image image()
{
    for (const auto& png : pngs())
        if (png.size == 128)
            return juce::ImageFileFormat::loadFrom (png.data, png.bytes);

    return {};
}

std::vector<juce::Image> images()
{
    std::vector<juce::Image> all;
    for (const auto& png : pngs())
        all.push_back (juce::ImageFileFormat::loadFrom (png.data, png.bytes));
    return all;
}

bool applyTo (juce::ComponentPeer& peer)
{
    const auto all = images();

    // The framework writes one picture into the property; the list of sizes then replaces it.
    for (size_t i = 0; i < all.size(); ++i)
        if (pngs()[i].size == 128)
            peer.setIcon (all[i]);

    const auto named = platform::setWindowName (peer.getNativeHandle(), peer.getComponent().getName());
    return platform::setWindowIcons (peer.getNativeHandle(), all) && named;
}
}
