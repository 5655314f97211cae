#pragma once

#include <juce_core/juce_core.h>

#ifndef TAVRO_TEST_DATA_DIR
 #include "support/TestData.h"
#endif

#include <cmath>

#include <cstdint>
#include <utility>
#include <vector>

// A long MP3 built from the committed half-second fixture: the framework encodes no MP3, so its
// audio frames (a real encoder's, borrowing from each other through the bit reservoir) are
// repeated for as long as needed. The encoder's leading tag frame is left out, so no frame count
// caps the length.
namespace mp3fixture
{
    inline juce::File halfSecondSine()
    {
        return juce::File (juce::String (TAVRO_TEST_DATA_DIR) + "/sine440_half_second.mp3");
    }

    /** MPEG-1 layer III frame length from its header, 0 when the four bytes are not one. */
    inline int frameLength (const juce::uint8* h)
    {
        static const int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
        static const int rates[] = { 44100, 48000, 32000, 0 };

        if (h[0] != 0xff || (h[1] & 0xfe) != 0xfa)
            return 0;

        const int bitrate = kbps[h[2] >> 4] * 1000, rate = rates[(h[2] >> 2) & 3];
        return bitrate > 0 && rate > 0 ? 144 * bitrate / rate + ((h[2] >> 1) & 1) : 0;
    }

    struct Repeated
    {
        int framesPerRepeat = 0;    // audio frames of one pass over the fixture
        int repeats = 0;
        static constexpr int samplesPerFrame = 1152;

        std::int64_t samplesPerRepeat() const { return (std::int64_t) framesPerRepeat * samplesPerFrame; }
        explicit operator bool() const { return framesPerRepeat > 0; }
    };

    /** Writes the fixture's audio frames (or another 44.1 kHz MPEG-1 file's that starts with its tag
        frame and borrows nothing across the repeat) over and over until `seconds` are there. */
    inline Repeated writeRepeated (const juce::File& file, double seconds, const juce::File& source = halfSecondSine())
    {
        juce::MemoryBlock data;

        if (! source.loadFileAsData (data))
            return {};

        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        const int size = (int) data.getSize();
        std::vector<std::pair<int, int>> frames;

        for (int at = 0; at + 4 <= size;)
        {
            const int length = frameLength (bytes + at);

            if (length <= 0 || at + length > size)
                break;

            frames.emplace_back (at, length);
            at += length;
        }

        if (frames.size() < 2)
            return {};

        Repeated made;
        made.framesPerRepeat = (int) frames.size() - 1;
        made.repeats = (int) std::ceil (seconds * 44100.0 / (double) made.samplesPerRepeat());

        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return {};

        for (int r = 0; r < made.repeats; ++r)
            for (size_t f = 1; f < frames.size(); ++f)
                out.write (bytes + frames[f].first, (size_t) frames[f].second);

        return made;
    }
}
