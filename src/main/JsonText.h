#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The system's own small JSON files (presets, automation): read strictly and written in one
    fixed layout. */
namespace jsontext
{
    /** The bytes as JSON: one object or array in well-formed UTF-8 (a leading byte-order mark is skipped),
        at most maxBytes long, nested at most maxDepth deep, with nothing but white space after
        it. A void var for anything else, so the recursive parser never sees deep nesting. */
    juce::var parse (const void* data, std::size_t size, std::size_t maxBytes, int maxDepth);

    /** The framework's JSON text, on one line or one element per line with two-space
        indentation; line breaks are CR LF. */
    juce::String toText (const juce::var& json, bool oneLine);

    /** Writes the text as UTF-8 in place of the file in one step (the folder must exist).
        False when anything failed; the file is then as it was. */
    bool write (const juce::File& file, const juce::String& text);
}
