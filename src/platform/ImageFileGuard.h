#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// Pictures come from anywhere the user points a chooser. The framework's decoders size their
// image from the header alone, so a few hundred bytes claiming 60000 x 60000 pixels would ask
// for gigabytes before the first pixel is read. Every picture is therefore read through here:
// the header is walked first, the claimed size is checked against fixed caps and against what
// the file's compressed bytes could possibly expand to, and only then is it decoded. JPEG files
// must also show a sound segment structure from start to end marker, and only the common
// Huffman-coded variants are decoded; GIF goes through a decoder of our own.
namespace platform
{
    /** Longest side and most pixels a picture may have, and the largest file read. */
    inline constexpr int maxImageSide = 16384;
    inline constexpr long long maxImagePixels = 1ll << 26;
    inline constexpr std::size_t maxImageFileBytes = (std::size_t) 128 * 1024 * 1024;

    /** What the header of a PNG, JPEG or GIF file claims, and why it is refused (empty when not). */
    struct ImageHeader
    {
        enum class Format { unknown, png, jpeg, gif };

        Format format = Format::unknown;
        int width = 0, height = 0;
        juce::String refusal;

        bool acceptable() const noexcept { return refusal.isEmpty(); }
    };

    /** Reads the header only: format, the size the decoder would allocate, and whether the
        bytes can hold a picture of that size. Never allocates in proportion to the claim. */
    ImageHeader inspectImage (const void* data, std::size_t size);

    /** The decoded picture, or a null image when the header is refused or decoding fails. */
    juce::Image decodeImage (const void* data, std::size_t size);

    /** Reads the file (up to maxImageFileBytes; never blocks on a pipe) and decodes it. */
    juce::Image readImageFile (const juce::File& file);
}
