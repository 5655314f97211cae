/*
 * Converts knob automation lists to and from the JSON text of an automation file, and reads such
 * files and queues their saves. Writing builds one object per event holding pos, knob and value.
 * Reading runs bytes through jsontext::parse with the size and depth limits, then through
 * fromJson, which checks the array length first and hands each object element to readEvent. The
 * first unreadable property refuses the whole file. readFile caps the bytes it reads at the same
 * maxFileBytes the parser is given.
 */
#include "main/automation/AutomationFile.h"

#include "main/JsonText.h"
#include "platform/SafeFiles.h"
#include "platform/SaveQueue.h"

#include <cmath>
#include <limits>

namespace automationfile
{
    namespace
    {
        bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

        /** A number that fits the integer type T, truncated toward zero as the framework's own
            conversion does; nothing for anything else. */
        template <typename T>
        std::optional<T> asInteger (const juce::var& v)
        {
            // Integer vars are range-checked as int64 before narrowing, so 3000000000 read as an
            // int is refused rather than wrapped.
            if (v.isInt() || v.isInt64())
            {
                const auto i = (juce::int64) v;
                if (i < (juce::int64) std::numeric_limits<T>::min() || i > (juce::int64) std::numeric_limits<T>::max())
                    return std::nullopt;
                return (T) i;
            }

            if (! v.isDouble())
                return std::nullopt;

            // Compared in doubles before the conversion, which would be undefined out of range.
            const auto d = std::trunc ((double) v);
            // The upper bound is -min, which for a two's-complement type is max + 1 and exact as a
            // double, unlike int64 max. So 2147483647.9 truncates to 2147483647 and passes for
            // int, while 2147483648.0 fails. NaN and infinities fail the isfinite test.
            if (! std::isfinite (d) || d < (double) std::numeric_limits<T>::min() || d >= -(double) std::numeric_limits<T>::min())
                return std::nullopt;
            return (T) d;
        }

        std::optional<AutomationEvent> readEvent (const juce::DynamicObject& object)
        {
            AutomationEvent e;

            // Each property is optional; an absent one leaves the AutomationEvent default of 0.
            if (object.hasProperty ("pos"))
            {
                const auto pos = asInteger<std::int64_t> (object.getProperty ("pos"));
                if (! pos)
                    return std::nullopt;
                e.samplePosition = *pos;
            }

            if (object.hasProperty ("knob"))
            {
                const auto knob = asInteger<int> (object.getProperty ("knob"));
                if (! knob)
                    return std::nullopt;
                e.knob = *knob;
            }

            if (object.hasProperty ("value"))
            {
                const auto& value = object.getProperty ("value");
                if (! isNumber (value))
                    return std::nullopt;
                // Narrowed to float and checked again: a double such as 1e300 is finite but
                // becomes infinity as a float, so it is refused.
                e.value = (float) (double) value;
                if (! std::isfinite (e.value))
                    return std::nullopt;
            }

            return e;
        }
    }

    juce::var toJson (const std::vector<AutomationEvent>& events)
    {
        juce::Array<juce::var> array;
        array.ensureStorageAllocated ((int) events.size());

        for (const auto& e : events)
        {
            auto* object = new juce::DynamicObject();
            // Written as int64 so that positions beyond int range come back unchanged.
            object->setProperty ("pos", (juce::int64) e.samplePosition);
            object->setProperty ("knob", e.knob);
            object->setProperty ("value", (double) e.value);
            array.add (juce::var (object));
        }

        return array;
    }

    juce::String toText (const std::vector<AutomationEvent>& events)
    {
        return jsontext::toText (toJson (events), false);
    }

    std::optional<std::vector<AutomationEvent>> fromJson (const juce::var& json)
    {
        const auto* array = json.getArray();

        // The length is checked before any element is read, so an oversize array is refused at
        // once; exactly maxEvents elements are accepted.
        if (array == nullptr || (std::size_t) array->size() > KnobAutomation::maxEvents)
            return std::nullopt;

        std::vector<AutomationEvent> events;
        events.reserve ((std::size_t) array->size());

        for (const auto& element : *array)
        {
            // An array counts as an object to the framework; neither it nor a scalar is an event.
            const auto* object = element.getDynamicObject();
            if (object == nullptr || element.isArray())
                continue;

            const auto e = readEvent (*object);
            // One bad event refuses the whole array; no partial list is returned.
            if (! e)
                return std::nullopt;

            events.push_back (*e);
        }

        return events;
    }

    std::optional<std::vector<AutomationEvent>> parse (const void* data, std::size_t size)
    {
        return fromJson (jsontext::parse (data, size, maxFileBytes, maxDepth));
    }

    std::optional<std::vector<AutomationEvent>> readFile (const juce::File& file)
    {
        const auto bytes = platform::readSmallFile (file, maxFileBytes);
        // A file that is missing or over the cap gives nothing without being parsed.
        return bytes ? parse (bytes->getData(), bytes->getSize()) : std::nullopt;
    }

    void save (platform::SaveQueue& queue, const juce::File& file, const std::vector<AutomationEvent>& events,
               std::function<void (const platform::SaveOutcome&)> done)
    {
        queue.saveText (file, toText (events), false, std::move (done));
    }

    juce::File withJsonExtension (const juce::File& chosen)
    {
        if (chosen.getFileExtension().equalsIgnoreCase (".json"))
            return chosen;

        // The extension is added, not replaced: "take.txt" becomes "take.txt.json", while
        // "Take.JSON" is kept as it is.
        return chosen.getParentDirectory().getChildFile (chosen.getFileName() + ".json");
    }
}
