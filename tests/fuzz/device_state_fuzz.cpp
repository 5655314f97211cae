// Reading the saved audio device as a start does: the size limit, the text check, the strict
// reader of the framework's XML, and ALSA's default read back under its name of the day. A crash, a
// hang, or an accepted state that does not survive being written and read again is a finding.
#include "main/device/DeviceStateFile.h"

#include <cstdlib>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto state = devicestate::parse (data, size);

    if (state == nullptr)
        return 0;

    require (state->hasTagName ("DEVICESETUP"));

    devicestate::resolveDefaults (*state, "Default ALSA Output (currently PipeWire Media Server)", "Default ALSA Input");
    devicestate::markDefaults (*state, "Default ALSA Output (currently PipeWire Media Server)", "Default ALSA Input",
                               size % 2 == 0);

    // What a start accepts is what the next one reads.
    const auto text = state->toString();
    const auto bytes = text.toStdString();
    const auto again = devicestate::parse (bytes.data(), bytes.size());

    require (bytes.size() > devicestate::maxBytes || again != nullptr);
    require (again == nullptr || again->isEquivalentTo (state.get(), false));
    return 0;
}
