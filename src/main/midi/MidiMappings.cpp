#include "main/midi/MidiMappings.h"

#include "main/PresetFile.h"
#include "platform/Folders.h"
#include "platform/SafeFiles.h"
#include "platform/SaveQueue.h"

#include <cmath>

namespace midimapping
{
    namespace
    {
        /** The rest of a property name read as atoi reads it: leading white space, an optional
            sign, then digits up to the first other character; no digits reads 0. Nothing when
            the number cannot be a controller, which also keeps a long digit run from
            overflowing. */
        std::optional<int> controllerNumber (juce::String::CharPointerType p)
        {
            while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
                ++p;

            bool negative = false;

            if (*p == '+' || *p == '-')
                negative = *p++ == '-';

            int value = 0;

            for (; *p >= '0' && *p <= '9'; ++p)
            {
                value = value * 10 + (int) (*p - '0');

                if (value >= numControllers)
                    return std::nullopt;
            }

            if (negative && value != 0)
                return std::nullopt;

            return value;
        }

        /** A JSON number whose whole part (toward zero) is a knob. Strings, booleans, arrays and
            objects are no knob numbers, whatever they would convert to. */
        std::optional<int> knobNumber (const juce::var& value)
        {
            double d = 0.0;

            if (value.isInt() || value.isInt64() || value.isDouble())
                d = (double) value;
            else
                return std::nullopt;

            // Checked before the truncation: a huge number must not reach the int.
            if (! (d > -1.0 && d < (double) numMacroKnobs))
                return std::nullopt;

            return (int) d;
        }
    }

    void Maps::assign (int controller, int knob)
    {
        if (const auto old = ccToKnob.find (controller); old != ccToKnob.end())
            knobToCc.erase (old->second);

        if (const auto old = knobToCc.find (knob); old != knobToCc.end())
            ccToKnob.erase (old->second);

        ccToKnob[controller] = knob;
        knobToCc[knob] = controller;
    }

    juce::String toText (const Maps& maps)
    {
        auto* object = new juce::DynamicObject();
        const juce::var json (object);

        for (const auto& [controller, knob] : maps.ccToKnob)
            object->setProperty ("cc" + juce::String (controller), knob);

        // The same writer and line breaks as the quick preset's indented form.
        return presetfile::toText (json, false);
    }

    std::optional<Maps> fromJson (const juce::var& json)
    {
        // An array counts as an object to the framework; it holds no mappings.
        auto* const object = json.getDynamicObject();

        if (object == nullptr || json.isArray())
            return std::nullopt;

        Maps maps;

        for (const auto& property : object->getProperties())
        {
            const auto name = property.name.toString();

            if (! name.startsWith ("cc"))
                continue;

            const auto controller = controllerNumber (name.getCharPointer() + 2);
            const auto knob = knobNumber (property.value);

            if (controller && knob)
            {
                // Two names can read as one controller ("cc40" and "cc40\r"): the later one wins,
                // and the knob the earlier one named no longer claims it.
                if (const auto old = maps.ccToKnob.find (*controller); old != maps.ccToKnob.end())
                    if (const auto back = maps.knobToCc.find (old->second);
                        back != maps.knobToCc.end() && back->second == *controller)
                        maps.knobToCc.erase (back);

                maps.ccToKnob[*controller] = *knob;
                maps.knobToCc[*knob] = *controller;
            }
        }

        return maps;
    }

    std::optional<Maps> parse (const void* data, std::size_t size)
    {
        // The preset reader's checks suit any small JSON file of ours: size, UTF-8, one shallow
        // value and nothing after it.
        if (size > maxFileBytes)
            return std::nullopt;

        return fromJson (presetfile::parse (data, size));
    }

    std::optional<Maps> readFile (const juce::File& file)
    {
        const auto bytes = platform::readSmallFile (file, maxFileBytes);
        return bytes ? parse (bytes->getData(), bytes->getSize()) : std::nullopt;
    }

    void save (platform::SaveQueue& queue, const Maps& maps, std::function<void (const platform::SaveOutcome&)> done)
    {
        queue.saveText (mappingFile(), toText (maps), true, std::move (done));
    }

    juce::File mappingFile()
    {
        return platform::documentsFolder().getChildFile ("TavroFx_MidiMappings.json");
    }

    //==============================================================================
    ControllerTable::ControllerTable() noexcept
    {
        for (auto& k : knobs)
            k.store (-1, std::memory_order_relaxed);
    }

    void ControllerTable::publish (const Maps& maps) noexcept
    {
        for (int cc = 0; cc < numControllers; ++cc)
        {
            const auto found = maps.ccToKnob.find (cc);
            knobs[(size_t) cc].store (found != maps.ccToKnob.end() ? found->second : -1, std::memory_order_relaxed);
        }
    }

    int ControllerTable::knobFor (int controller) const noexcept
    {
        if (controller < 0 || controller >= numControllers)
            return -1;

        return knobs[(size_t) controller].load (std::memory_order_relaxed);
    }
}
