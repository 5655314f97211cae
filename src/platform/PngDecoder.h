#pragma once

#include "platform/ImageFileGuard.h"

#include <cstddef>

// PNG pictures are decoded through libpng directly: the framework's reader returns from
// libpng's error callback, which libpng does not allow (a damaged file then jumps into a
// finished stack frame). Here errors leave through libpng's own jump with nothing but plain
// data alive across it, rows go straight into the picture's own memory, and libpng's
// allocations are counted against what the picture leaves of the decoding budget.
namespace platform::png
{
    /** Decodes a PNG whose chunks have been checked and whose header claims `width` x `height`;
        a null image on any error, a different size, or when `stop` asks to give up. */
    juce::Image decode (const void* data, std::size_t size, int width, int height, const DecodeStop& stop);
}
