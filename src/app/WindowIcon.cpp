#include "app/WindowIcon.h"

namespace windowicon
{
juce::Image image()
{
    return juce::ImageFileFormat::loadFrom (png, pngSize);
}
}
