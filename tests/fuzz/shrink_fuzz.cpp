// A file another program shortens while it loads and while it streams: the input picks the
// extension, where the file is cut to and when (between the reader's opening and the decode, or
// at one of the decode's chunk boundaries), and where it is cut again while the rest of it
// streams. A crash, a hang, a copy longer than the file held, or a sample that is not finite is
// a finding.
#include "fuzz/DecodeFuzzInput.h"
#include "main/audio/TransportStream.h"
#include "platform/AudioFileDecode.h"
#include "platform/AudioFormats.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
    void cut (const juce::File& file, std::int64_t bytes)
    {
        if (::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytes) != 0)
            std::abort();
    }

    void expectFinite (const juce::AudioBuffer<float>& samples)
    {
        for (int c = 0; c < samples.getNumChannels(); ++c)
            for (int i = 0; i < samples.getNumSamples(); i += 7)
                if (! std::isfinite (samples.getSample (c, i)))
                    std::abort();
    }
}

// Input: the extension's selector, the two cut points (each a 255th of the file's size), the
// decode's chunk boundary the first cut happens at (0: before the decode), then the file.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static juce::AudioFormatManager formats;
    platform::registerAudioFormats (formats);

    if (size < 5)
        return 0;

    const std::uint8_t selector = data[0], firstCut = data[1], secondCut = data[2], when = data[3] % 4;
    std::vector<std::uint8_t> input (data + 3, data + size);
    input[0] = selector;
    const auto file = decodefuzz::writeInputFile (input.data(), input.size());
    const auto bytes = (std::int64_t) input.size() - 1;
    const auto firstBytes = bytes * firstCut / 255;

    auto opened = audiofile::open (formats, file);

    if (when == 0)
        cut (file, firstBytes);

    int checks = 0;
    auto result = audiofile::decode (std::move (opened), 2048, [&]
    {
        if (++checks == (int) when)
            cut (file, firstBytes);
        return false;
    });

    if (result.audio == nullptr)
        return 0;

    // Every byte holds at most a few thousand frames in any of the formats.
    if (result.audio->getLength() > 8192 + bytes * 8192)
    {
        std::fprintf (stderr, "decoded %d frames from %lld bytes\n", result.audio->getLength(), (long long) bytes);
        std::abort();
    }

    expectFinite (result.audio->samples);

    if (result.reader == nullptr)
        return 0;

    // The rest streams from the file, which shrinks again under the stream's reader.
    const auto first = (std::int64_t) result.audio->getLength();
    TransportStream stream (std::move (result.reader), result.audio->getNumChannels(), first);
    cut (file, juce::jmin (firstBytes, bytes * secondCut / 255));

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto to = juce::jmin (stream.getEndFrame(), first + TransportStream::chunkFrames) - 1;

        if (to < first)
            break;

        // What the audio thread may read is finite, cut or not.
        if (stream.acquire (first, to))
        {
            for (auto i = first; i <= to; i += 31)
                if (! std::isfinite (stream.frame (0, i)) || ! std::isfinite (stream.frame (1, i)))
                    std::abort();
            break;
        }

        stream.waitUntilFilled (first, 5);
    }

    if (stream.getEndFrame() > stream.getTotalFrames() || stream.getEndFrame() < first)
        std::abort();

    return 0;
}
