#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// Pictures built in code for the image reader's tests and its fuzz seeds: small valid files of
// each format, and the same files with their headers changed to claim other sizes.
namespace image_fixtures
{
    using Bytes = std::vector<std::uint8_t>;

    inline Bytes encode (juce::ImageFileFormat&& format, int w, int h)
    {
        juce::Image image (juce::Image::RGB, w, h, true);
        image.clear ({ 0, 0, w / 2, h }, juce::Colours::orange);
        juce::MemoryOutputStream out;
        format.writeImageToStream (image, out);
        const auto* data = static_cast<const std::uint8_t*> (out.getData());
        return Bytes (data, data + out.getDataSize());
    }

    inline Bytes bytesOf (const char* text, std::size_t size) { return Bytes (text, text + size); }

    // The smallest GIF there is: one pixel, two colours.
    inline const Bytes tinyGif = bytesOf ("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                                   ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35);

    inline void putBe32 (Bytes& b, std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t) i] = (std::uint8_t) (v >> (24 - 8 * i));
    }

    inline void putBe16 (Bytes& b, std::size_t at, int v) { b[at] = (std::uint8_t) (v >> 8); b[at + 1] = (std::uint8_t) v; }
    inline void putLe16 (Bytes& b, std::size_t at, int v) { b[at] = (std::uint8_t) v; b[at + 1] = (std::uint8_t) (v >> 8); }

    inline std::size_t jpegFrameHeader (const Bytes& b)
    {
        for (std::size_t i = 2; i + 1 < b.size(); ++i)
            if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc2))
                return i + 2;   // at the segment length
        return 0;
    }

    inline Bytes png (int w, int h, int claimW, int claimH)
    {
        auto b = encode (juce::PNGImageFormat(), w, h);
        putBe32 (b, 16, (std::uint32_t) claimW);
        putBe32 (b, 20, (std::uint32_t) claimH);
        return b;
    }

    inline Bytes jpeg (int claimW, int claimH)
    {
        auto b = encode (juce::JPEGImageFormat(), 64, 48);
        const auto at = jpegFrameHeader (b);
        jassert (at > 0);
        putBe16 (b, at + 3, claimH);
        putBe16 (b, at + 5, claimW);
        return b;
    }

    inline Bytes gif (int descriptorW, int descriptorH, bool controlBlock = false)
    {
        auto b = tinyGif;
        if (controlBlock)
        {
            const auto control = bytesOf ("!\xf9\x04\x01\x00\x00\x00\x00", 8);
            b.insert (b.begin() + 19, control.begin(), control.end());
        }
        const std::size_t descriptor = controlBlock ? 27 : 19;
        putLe16 (b, descriptor + 5, descriptorW);
        putLe16 (b, descriptor + 7, descriptorH);
        return b;
    }
}
