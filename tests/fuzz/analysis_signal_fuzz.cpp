// The tempo analysis's own read of an audio file: every channel mixed to mono. A crash, a hang,
// a length out of proportion to the input or a non-finite sample is a finding.
#include "fuzz/DecodeFuzzInput.h"
#include "main/tempo/AnalysisSignal.h"
#include "platform/AudioFormats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static juce::AudioFormatManager formats;
    [[maybe_unused]] static const bool registered = (platform::registerAudioFormats (formats), true);

    if (size == 0)
        return 0;

    const auto file = decodefuzz::writeInputFile (data, size);

    const auto signal = tempo::loadAnalysisSignal (formats, file);

    if ((std::int64_t) signal.samples.size() > 8192 + (std::int64_t) size * 8192)
    {
        std::fprintf (stderr, "read %zu frames from %zu bytes\n", signal.samples.size(), size);
        std::abort();
    }

    for (const auto v : signal.samples)
        if (! std::isfinite (v))
            std::abort();

    return 0;
}
