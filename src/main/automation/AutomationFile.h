#pragma once

#include "main/automation/KnobAutomation.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace platform
{
    class SaveQueue;
    struct SaveOutcome;
}

/** The automation file: a JSON array with one object per event, "pos", "knob" and "value" in
    that order, one property per line. Reading refuses the whole file when it is not such an
    array or any event holds something no event could: a value that is not a number, a
    position or knob number outside its integer type, a value that is not finite as a float,
    or more events than a list may hold. Elements that are not objects are skipped, missing
    properties read 0, and knob numbers outside 0..5 are kept (they replay as nothing). */
namespace automationfile
{
    juce::var toJson (const std::vector<AutomationEvent>& events);

    /** The file's text; an empty list is "[]". */
    juce::String toText (const std::vector<AutomationEvent>& events);

    /** The events in file order, or nothing for a file that is refused. */
    std::optional<std::vector<AutomationEvent>> fromJson (const juce::var& json);

    /** The bytes as an automation file. */
    std::optional<std::vector<AutomationEvent>> parse (const void* data, std::size_t size);

    /** A file's events; nothing when it is missing, not a plain file, too large or refused. */
    std::optional<std::vector<AutomationEvent>> readFile (const juce::File& file);

    /** Queues the list to replace the file in one step; its folder must exist. `done` hears on
        the message thread whether it was saved, and if not why. */
    void save (platform::SaveQueue& queue, const juce::File& file, const std::vector<AutomationEvent>& events,
               std::function<void (const platform::SaveOutcome&)> done = {});

    /** The chosen name with ".json" added unless it ends so already: the load dialog lists
        only such files. */
    juce::File withJsonExtension (const juce::File& chosen);

    /** The name the save dialog offers. */
    inline constexpr const char* defaultFileName = "TavroFx_Automation.json";

    /** A full list is under 100 bytes an event; larger files are not read into memory. */
    inline constexpr std::size_t maxFileBytes = 8 * 1024 * 1024;

    /** An array of flat objects. */
    inline constexpr int maxDepth = 4;
}
