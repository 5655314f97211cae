#pragma once

// The copies the app makes of a string read from a file. Each sizes its buffer by the characters
// the string decodes to and copies its bytes, so a string holding an overlong form writes past
// that buffer: the sanitizer sees it only when the target makes such a copy.
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace fuzzstrings
{
    inline void copyAsTheAppDoes (const juce::String& s)
    {
        const auto trimmed = (" " + s).trimStart();
        const auto rest = s.substring (1);
        const auto lower = s.toLowerCase();
        if (trimmed != s.trimStart() || lower.length() != s.length() || rest.length() != juce::jmax (0, s.length() - 1))
            std::abort();
    }

    /** Every property name and string value in the parsed JSON, copied. */
    inline void copyEveryString (const juce::var& json)
    {
        if (json.isString())
            copyAsTheAppDoes (json.toString());
        else if (const auto* array = json.getArray())
            for (const auto& element : *array)
                copyEveryString (element);
        else if (auto* object = json.getDynamicObject())
            for (const auto& property : object->getProperties())
            {
                copyAsTheAppDoes (property.name.toString());
                copyEveryString (property.value);
            }
    }
}
