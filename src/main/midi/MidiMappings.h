#pragma once

#include "main/MacroKnobIndex.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <map>
#include <functional>
#include <optional>

namespace platform
{
    class SaveQueue;
    struct SaveOutcome;
}

/** Which MIDI controller moves which macro knob, and the file that keeps it.

    The two maps are the message thread's: the learn menu reads them, learning and clearing
    change them and every change rewrites the file. The MIDI thread never touches them; it reads
    the ControllerTable, a fixed array of atomics that the message thread republishes after each
    change, so a controller message never waits and never sees a map half-changed. */
namespace midimapping
{
    /** Controller numbers a control-change message can carry. */
    inline constexpr int numControllers = 128;

    struct Maps
    {
        std::map<int, int> ccToKnob, knobToCc;

        /** Makes the pair one-to-one: the controller's old knob and the knob's old controller
            are both let go first. */
        void assign (int controller, int knob);

        void clear() noexcept { ccToKnob.clear(); knobToCc.clear(); }
    };

    /** The file's text: one "ccN": knob line per controller in ascending order, two-space
        indentation and CR LF breaks; "{\r\n}" with no assignment. */
    juce::String toText (const Maps& maps);

    /** The maps a JSON value names, or nothing when it is not an object. A property counts when
        its name is "cc" (exact case) followed by a controller number 0..127 read the way atoi
        reads it, and its value is a number whose whole part is a knob 0..5 (2.9 is MasterPro).
        Everything else is skipped. Two controllers may name one knob; the knob then lists the
        later one. */
    std::optional<Maps> fromJson (const juce::var& json);

    /** A file's bytes as fromJson reads them; nothing when they are more than maxFileBytes, not
        UTF-8 JSON with nothing after it, or not an object. */
    std::optional<Maps> parse (const void* data, std::size_t size);

    /** The file as parse reads it; nothing as well when it is missing or not a plain file. */
    std::optional<Maps> readFile (const juce::File& file);

    /** Queues the whole mapping file (mappingFile()) to replace the old one in one step, its
        folder made first when missing; `done` hears on the message thread whether it was saved,
        and if not why. */
    void save (platform::SaveQueue& queue, const Maps& maps, std::function<void (const platform::SaveOutcome&)> done = {});

    /** "TavroFx_MidiMappings.json" in the user's Documents folder. */
    juce::File mappingFile();

    /** A full file of 128 entries is about 2 KB; far larger files are not read. */
    inline constexpr std::size_t maxFileBytes = 64 * 1024;

    /** Controller to knob for the MIDI thread: -1 where no knob is mapped. */
    class ControllerTable
    {
    public:
        ControllerTable() noexcept;

        /** Message thread, after every change to the maps. */
        void publish (const Maps& maps) noexcept;

        /** Any thread: the knob of a controller, -1 for none or a number outside 0..127. */
        int knobFor (int controller) const noexcept;

    private:
        std::array<std::atomic<int>, numControllers> knobs;
    };
}
