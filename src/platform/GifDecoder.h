#pragma once

#include "platform/ImageFileGuard.h"

#include <cstddef>
#include <cstdint>

// GIF pictures are decoded here rather than by the framework, whose decoder trusts the codes
// of the LZW stream as table indices: a crafted stream writes past its tables. Here every
// code, every table entry and every pixel index is checked against what exists.
namespace platform::gif
{
    /** Where the first picture of a GIF file lies and what it needs to be decoded. */
    struct Frame
    {
        int width = 0, height = 0;
        std::size_t descriptor = 0;              // offset of the image descriptor, after its ','
        const std::uint8_t* palette = nullptr;   // RGB triplets
        int paletteSize = 0;
        int transparentIndex = -1;

        bool found() const noexcept { return descriptor != 0; }
    };

    /** Walks the blocks to the first image descriptor. Sets `refusal` when there is none or the
        screen descriptor is missing; the frame's size is not checked against any limit here. */
    Frame locateFirstFrame (const std::uint8_t* data, std::size_t size, juce::String& refusal);

    /** Decodes the first picture at `frame` (from locateFirstFrame on the same bytes). Pixels
        the stream does not reach stay transparent; a null image when the stream is unusable
        or `stop` asks to give up. */
    juce::Image decodeFrame (const std::uint8_t* data, std::size_t size, const Frame& frame, const DecodeStop& stop = {});
}
