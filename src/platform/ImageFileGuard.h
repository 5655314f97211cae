#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <functional>

// Pictures come from anywhere the user points a chooser. The framework's decoders size their
// image from the header alone, so a few hundred bytes claiming 60000 x 60000 pixels would ask
// for gigabytes before the first pixel is read. Every picture is therefore read through here:
// the header is walked first, the claimed size is checked against the pixel budget and against
// what the file's compressed bytes could possibly expand to, and only then is it decoded. A PNG
// must hold every chunk it starts; JPEG files must show a sound segment structure from start to
// end marker, and only the common Huffman-coded variants are decoded; GIF goes through a
// decoder of our own.
namespace platform
{
    /** Most pixels a picture may have (16384 x 8192, 12000 x 9000 from a 108-megapixel camera or
        1 x 134 million alike: no side is limited on its own), and the largest file read. */
    inline constexpr long long maxImagePixels = 1ll << 27;
    inline constexpr std::size_t maxImageFileBytes = (std::size_t) 128 * 1024 * 1024;

    /** What decoding one picture holds at most besides the file's bytes: the decoded picture
        and the decoder's own working memory together, five bytes per pixel of the budget and a
        fixed allowance for the small tables every decoder keeps. The coefficients a JPEG of
        several scans keeps come on top (ImageHeader::coefficientBytes). */
    inline constexpr std::size_t maxDecodeBytes = (std::size_t) (5 * maxImagePixels) + (std::size_t) 16 * 1024 * 1024;

    /** Asked now and then while a picture decodes; true abandons it (a null image results). */
    using DecodeStop = std::function<bool()>;

    /** What a decoder may take for its own work beside a picture of this size and pixel
        stride, so that the two together stay within maxDecodeBytes. */
    std::size_t decoderWorkingBytes (int width, int height, int bytesPerPixel) noexcept;

    /** What the header of a PNG, JPEG or GIF file claims, and why it is refused (empty when not). */
    struct ImageHeader
    {
        enum class Format { unknown, png, jpeg, gif };

        Format format = Format::unknown;
        int width = 0, height = 0;
        juce::String refusal;
        /** What a JPEG of several scans (every progressive one) keeps of its coefficients
            while it decodes, in a budget of its own beside maxDecodeBytes: two bytes a sample
            of each component, its blocks padded to whole MCUs as the library lays them out; 0
            for one read in a single pass. A JPEG's sides are at most 65535, so one within the
            pixel budget is at least 2048 pixels across either way and its padding adds a few
            per cent at most: four full components take about 1.1 GB at the budget. */
        std::size_t coefficientBytes = 0;

        bool acceptable() const noexcept { return refusal.isEmpty(); }
    };

    /** Reads the header only: format, the size the decoder would allocate, and whether the
        bytes can hold a picture of that size. Never allocates in proportion to the claim. */
    ImageHeader inspectImage (const void* data, std::size_t size);

    /** The decoded picture, or a null image when the header is refused, decoding fails or
        `stop` asks to give up. */
    juce::Image decodeImage (const void* data, std::size_t size, const DecodeStop& stop = {});

    /** Reads the file (up to maxImageFileBytes; never blocks on a pipe) and decodes it. */
    juce::Image readImageFile (const juce::File& file, const DecodeStop& stop = {});
}
