#pragma once

#include <juce_graphics/juce_graphics.h>

namespace platform
{
    /** The face at `faceIndex` of a font file, read through FreeType as its characters are asked
        for. The framework's own font list on Linux leaves collections (.ttc) out, and the usual
        Chinese, Japanese and Korean fonts come only as collections. Its glyph numbers are the
        characters' codes; a character the face lacks draws as the face's own missing-glyph
        shape, as the framework's faces do. Null when the file holds no such scalable face. */
    juce::Typeface::Ptr typefaceFromFontFile (const juce::String& path, int faceIndex, const juce::String& family);
}
