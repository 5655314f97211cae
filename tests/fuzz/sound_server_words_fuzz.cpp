// Reading what a sound server's tools print (PipeWire's settings lines, PulseAudio's info and its
// list of sinks) and a card's hw_params: whatever the text, an answer is 0 or a rate a card could run at.
#include "platform/SoundServer.h"
#include "platform/Utf8.h"

#include <string_view>

#include <cstdlib>

namespace
{
    void requireRate (double rate)
    {
        if (! (rate == 0.0 || (rate >= 8000.0 && rate <= 768000.0 && rate == (double) (long) rate)))
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As the tools' output reaches the readers: well-formed text with no NUL, else nothing.
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    if (! platform::isWellFormedUtf8 (bytes) || bytes.find ('\0') != std::string_view::npos)
        return 0;

    const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    requireRate (platform::rateInPipeWireSettings (text));
    requireRate (platform::sinkRateInPulseList (text, platform::defaultSinkInPulseInfo (text)));
    requireRate (platform::rateInHwParams (text));
    return 0;
}
