#include <gtest/gtest.h>

#include "main/midi/MidiClockTempo.h"
#include "main/midi/MidiMappings.h"
#include "platform/SaveQueue.h"
#include "support/MessagePump.h"
#include "support/ScopedHome.h"

#include <cmath>

namespace midi_mappings_test
{

// The mapping file's reader and writer, the one-to-one assignment, the table the MIDI thread
// reads, and the clock's tempo arithmetic.

namespace
{
    using Pairs = std::map<int, int>;

    std::optional<midimapping::Maps> read (const char* text)
    {
        return midimapping::fromJson (juce::JSON::parse (juce::String::fromUTF8 (text)));
    }
}

TEST (MidiMappingFile, PropertiesReadAsControllerAndKnob)
{
    struct Case { const char* json; Pairs ccToKnob; Pairs knobToCc; };

    const Case cases[] = {
        { R"({"cc21": 0, "cc74": 3})", { { 21, 0 }, { 74, 3 } }, { { 0, 21 }, { 3, 74 } } },
        // Only "cc" in this case, and only knob numbers 0..5 by their whole part.
        { R"({"CC21": 0, "pitch": 1, "Cc3": 2})", {}, {} },
        { R"({"cc21": 7, "cc22": -1, "cc23": 6, "cc24": 5.999})", { { 24, 5 } }, { { 5, 24 } } },
        { R"({"cc21": 2.9, "cc22": -0.5})", { { 21, 2 }, { 22, 0 } }, { { 2, 21 }, { 0, 22 } } },
        // The number after "cc" as atoi reads it: white space, sign, digits up to anything else.
        { R"({"cc 5": 1, "cc007": 2, "cc9x": 3, "cc": 4, "cc+12": 5})",
          { { 5, 1 }, { 7, 2 }, { 9, 3 }, { 0, 4 }, { 12, 5 } }, { { 1, 5 }, { 2, 7 }, { 3, 9 }, { 4, 0 }, { 5, 12 } } },
        // No controller sends a number outside 0..127; a long digit run must not overflow.
        { R"({"cc128": 1, "cc-1": 2, "cc99999999999999999999": 3, "cc127": 4, "cc-0": 5})",
          { { 127, 4 }, { 0, 5 } }, { { 4, 127 }, { 5, 0 } } },
        // Values that are not numbers map nothing, whatever they would convert to.
        { R"({"cc1": "3", "cc2": true, "cc3": [1], "cc4": {"a": 1}, "cc5": null, "cc6": 1e300})", {}, {} },
        // Two controllers may share a knob; the knob lists the later one.
        { R"({"cc40": 1, "cc30": 1})", { { 30, 1 }, { 40, 1 } }, { { 1, 30 } } },
        { R"({})", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto maps = read (c.json);
        ASSERT_TRUE (maps.has_value());
        EXPECT_EQ (maps->ccToKnob, c.ccToKnob);
        EXPECT_EQ (maps->knobToCc, c.knobToCc);
    }
}

TEST (MidiMappingFile, FilesThatAreNoObjectAreRefusedWhole)
{
    test_support::ScopedHome home;
    ASSERT_TRUE (home.documents().createDirectory());
    const auto file = home.documents().getChildFile ("map.json");

    const juce::String refused[] = {
        "", "[]", "[{\"cc21\": 0}]", "5", "\"cc21\"", "{\"cc21\": 0", "{\"cc21\": 0} x", "not json",
        juce::String::repeatedString ("[", 40) + juce::String::repeatedString ("]", 40),
        "{\"cc21\": 0, \"pad\": \"" + juce::String::repeatedString ("x", 70000) + "\"}",
    };

    // A name whose digits are overlong forms would read as "cc21" to the parser.
    const std::string overlong = "{\"cc\xc0\xb2\xc0\xb1\": 0}";
    EXPECT_FALSE (midimapping::parse (overlong.data(), overlong.size()).has_value());

    for (const auto& text : refused)
    {
        SCOPED_TRACE (text.substring (0, 40));
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\r\n"));
        EXPECT_FALSE (midimapping::readFile (file).has_value());
    }

    EXPECT_FALSE (midimapping::readFile (home.documents().getChildFile ("missing.json")).has_value());
    EXPECT_FALSE (midimapping::readFile (home.documents()).has_value());

    // A byte-order mark in front is accepted.
    ASSERT_TRUE (file.replaceWithText ("{\"cc21\": 0}", false, true, "\r\n"));
    const auto withMark = midimapping::readFile (file);
    ASSERT_TRUE (withMark.has_value());
    EXPECT_EQ (withMark->ccToKnob, (Pairs { { 21, 0 } }));
}

TEST (MidiMappingFile, WrittenAsIndentedObjectWithCrLf)
{
    test_support::ScopedHome home;
    const auto file = midimapping::mappingFile();
    EXPECT_EQ (file, home.documents().getChildFile ("TavroFx_MidiMappings.json"));

    platform::SaveQueue queue;
    const auto saved = [&queue] (const midimapping::Maps& m)
    {
        midimapping::save (queue, m);
        return test_support::pumpUntil ([&queue] { return ! queue.isBusy(); });
    };

    midimapping::Maps maps;
    ASSERT_TRUE (saved (maps));   // creates the missing Documents folder
    EXPECT_EQ (file.loadFileAsString(), "{\r\n}");

    maps.assign (74, 3);
    maps.assign (21, 0);
    ASSERT_TRUE (saved (maps));
    EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"cc21\": 0,\r\n  \"cc74\": 3\r\n}");

    const auto back = midimapping::readFile (file);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->ccToKnob, maps.ccToKnob);
    EXPECT_EQ (back->knobToCc, maps.knobToCc);
}

TEST (MidiMappingFile, AssignmentIsOneToOneAndTheTableFollows)
{
    struct Step { int controller, knob; Pairs ccToKnob; };

    // Each step on top of the ones before.
    const Step steps[] = {
        { 21, 0, { { 21, 0 } } },
        { 21, 1, { { 21, 1 } } },                 // the controller moves on; ToneMax is free
        { 22, 0, { { 21, 1 }, { 22, 0 } } },
        { 30, 0, { { 21, 1 }, { 30, 0 } } },      // a new controller for ToneMax frees 22
        { 30, 1, { { 30, 1 } } },                 // both old partners let go
    };

    midimapping::Maps maps;
    midimapping::ControllerTable table;

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.controller) + " -> " + juce::String (s.knob));
        maps.assign (s.controller, s.knob);
        table.publish (maps);
        EXPECT_EQ (maps.ccToKnob, s.ccToKnob);

        for (const auto& [cc, knob] : maps.ccToKnob)
            EXPECT_EQ (maps.knobToCc.at (knob), cc);

        for (int cc = -1; cc <= midimapping::numControllers; ++cc)
        {
            const auto found = s.ccToKnob.find (cc);
            EXPECT_EQ (table.knobFor (cc), found != s.ccToKnob.end() ? found->second : -1) << cc;
        }
    }
}

TEST (MidiClockTempo, TempoFromTheSecondClockSmoothedAndKeptInRange)
{
    const auto periodFor = [] (double bpm) { return 60000.0 / (bpm * 24.0); };

    // 120 BPM: the first clock only records its time, the second posts exactly 120.
    {
        MidiClockTempo clock;
        double t = 1000.0;
        EXPECT_FALSE (clock.tick (t).has_value());

        for (int i = 0; i < 30; ++i)
        {
            const auto tempo = clock.tick (t += periodFor (120.0));
            ASSERT_TRUE (tempo.has_value());
            EXPECT_NEAR (*tempo, 120.0, 1e-6);
        }
    }

    // 310 BPM posts nothing; at 290 posts return once the smoothed period has followed.
    {
        MidiClockTempo clock;
        double t = 1000.0;

        for (int i = 0; i < 100; ++i)
            EXPECT_FALSE (clock.tick (t += periodFor (310.0)).has_value());

        int silentClocks = 0;
        std::optional<double> tempo;

        while (! (tempo = clock.tick (t += periodFor (290.0))) && silentClocks < 100)
            ++silentClocks;

        ASSERT_TRUE (tempo.has_value());
        EXPECT_GT (silentClocks, 0);
        EXPECT_LE (*tempo, 300.0);
        EXPECT_GT (*tempo, 290.0);
    }

    // The weights: 0.9 of the old period and 0.1 of the new interval.
    {
        MidiClockTempo clock;
        clock.tick (1000.0);
        clock.tick (1020.0);
        const auto tempo = clock.tick (1050.0);
        ASSERT_TRUE (tempo.has_value());
        EXPECT_DOUBLE_EQ (clock.periodMs.load(), 0.9 * 20.0 + 0.1 * 30.0);
        EXPECT_DOUBLE_EQ (*tempo, 60000.0 / (21.0 * 24.0));
    }

    // Two clocks in one millisecond give no tempo and leave the period unmeasured; a restart
    // makes the next clock a first one again.
    {
        MidiClockTempo clock;
        clock.tick (1000.0);
        EXPECT_FALSE (clock.tick (1000.0).has_value());
        EXPECT_EQ (clock.periodMs.load(), 0.0);

        clock.tick (1000.0 + periodFor (100.0));
        clock.restart();
        EXPECT_FALSE (clock.tick (5000.0).has_value());
        const auto tempo = clock.tick (5000.0 + periodFor (150.0));
        ASSERT_TRUE (tempo.has_value());
        EXPECT_NEAR (*tempo, 150.0, 1e-6);
    }
}
}  // namespace midi_mappings_test
