#pragma once

#include "platform/ImageFileGuard.h"

#include <cstddef>

// JPEG pictures are decoded through the codec library directly: the framework's reader lets
// the library's fatal-error callback return, after which the library goes on with state it
// has already given up, and its default would end the program. Here a fatal error leaves
// through the library's own jump, with nothing but plain data alive across it.
namespace platform::jpeg
{
    /** Most scans a progressive picture may have; each one passes over the whole picture. */
    inline constexpr int maxScans = 100;

    /** Decodes a picture whose marker structure has been checked and whose frame header
        claims `width` x `height`; a null image on any error, a different size, or when `stop`
        asks to give up. `coefficientBytes` is what a picture of several scans may keep of its
        coefficients (ImageHeader::coefficientBytes), on top of the decoding budget. */
    juce::Image decode (const void* data, std::size_t size, int width, int height, std::size_t coefficientBytes,
                        const DecodeStop& stop = {});
}
