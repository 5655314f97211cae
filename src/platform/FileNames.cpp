/*
 * Splits paths at whichever separator comes last, '/' or '\', and builds the loading text from the
 * name so split.
 */
#include "platform/FileNames.h"

namespace platform
{
    juce::String fileNameOf (const juce::String& path)
    {
        // With neither separator, both searches give -1, so substring(0) returns the whole path.
        const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
        return path.substring (lastSeparator + 1);
    }

    juce::String extensionOf (const juce::String& path)
    {
        const auto name = fileNameOf (path);
        const auto dot = name.lastIndexOfChar ('.');
        return dot < 0 ? juce::String() : name.substring (dot).toLowerCase();
    }

    juce::String loadingText (const juce::String& path)
    {
        return "Loading " + fileNameOf (path) + juce::String::charToString ((juce::juce_wchar) 0x2026);
    }
}
