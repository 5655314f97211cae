// Reading the MIDI mapping file as the window does at start: the size limit, the shape checks,
// the framework's JSON parser and the controller and knob numbers. A crash, a hang, a number
// outside what a controller message or a macro knob can hold, maps that disagree, or accepted
// mappings that do not survive being written and read again are findings. The names and
// values the parser gives are copied as the app copies strings.
#include "fuzz/FuzzStrings.h"
#include "main/PresetFile.h"
#include "main/midi/MidiMappings.h"

#include <cstdlib>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }

    void requireSound (const midimapping::Maps& maps)
    {
        for (const auto& [controller, knob] : maps.ccToKnob)
        {
            require (controller >= 0 && controller < midimapping::numControllers);
            require (knob >= 0 && knob < numMacroKnobs);
        }

        // Every knob lists a controller that moves it.
        for (const auto& [knob, controller] : maps.knobToCc)
        {
            const auto found = maps.ccToKnob.find (controller);
            require (found != maps.ccToKnob.end() && found->second == knob);
        }

        require (maps.knobToCc.size() <= maps.ccToKnob.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The mapping file is read as JSON the way a preset is.
    fuzzstrings::copyEveryString (presetfile::parse (data, size));
    const auto maps = midimapping::parse (data, size);

    if (! maps)
        return 0;

    requireSound (*maps);

    // What was accepted is written back and must read back to the same controllers.
    const auto text = midimapping::toText (*maps).toStdString();
    const auto again = midimapping::parse (text.data(), text.size());

    require (again.has_value());
    require (again->ccToKnob == maps->ccToKnob);
    requireSound (*again);

    // The table the MIDI thread reads agrees with the map it was published from.
    midimapping::ControllerTable table;
    table.publish (*maps);

    for (int controller = 0; controller < midimapping::numControllers; ++controller)
    {
        const auto found = maps->ccToKnob.find (controller);
        require (table.knobFor (controller) == (found != maps->ccToKnob.end() ? found->second : -1));
    }

    return 0;
}
