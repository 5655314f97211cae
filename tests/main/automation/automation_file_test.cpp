#include <gtest/gtest.h>

#include "main/automation/AutomationFile.h"
#include "platform/SaveQueue.h"
#include "support/MessagePump.h"

#include <climits>
#include <cstdint>
#include <string>

namespace automation_file_test
{

// The automation file: its exact text, what survives a round trip, and which files are refused
// whole, read with defaults, or kept as they are.

namespace
{
    std::optional<std::vector<AutomationEvent>> read (const std::string& text)
    {
        return automationfile::parse (text.data(), text.size());
    }

    using Events = std::vector<AutomationEvent>;
}

TEST (AutomationFile, WritesTheMultiLineArrayWithCrLf)
{
    EXPECT_EQ (automationfile::toText ({ { 44032, 0, 37.5f } }),
               "[\r\n  {\r\n    \"pos\": 44032,\r\n    \"knob\": 0,\r\n    \"value\": 37.5\r\n  }\r\n]");
    EXPECT_EQ (automationfile::toText ({}), "[]");

    // A whole value keeps one decimal; a float is written as the double it widens to; a
    // position past 32 bits stays whole.
    const auto text = automationfile::toText ({ { 0, 2, 7.0f }, { 5000000000LL, 5, 100.0f / 3.0f } });
    EXPECT_TRUE (text.contains ("\"value\": 7.0\r\n")) << text;
    EXPECT_TRUE (text.contains ("\"value\": 33.33333206176758\r\n")) << text;
    EXPECT_TRUE (text.contains ("\"pos\": 5000000000,\r\n")) << text;
    EXPECT_TRUE (text.contains ("  },\r\n  {\r\n")) << text;
}

TEST (AutomationFile, WhatIsWrittenReadsBackTheSame)
{
    const Events events { { 0, 0, 37.5f }, { 44032, 2, 19.0f }, { 44032, 5, 100.0f / 3.0f }, { 1, 4, 0.1f },
                          { -3, 9, 0.0f }, { (std::int64_t) 1 << 62, 3, 99.99999f } };

    const auto text = automationfile::toText (events).toStdString();
    EXPECT_EQ (read (text), std::optional<Events> (events));

    const auto file = juce::File::createTempFile ("automation.json");
    platform::SaveQueue queue;
    automationfile::save (queue, file, events);
    ASSERT_TRUE (test_support::pumpUntil ([&queue] { return ! queue.isBusy(); }));
    EXPECT_EQ (automationfile::readFile (file), std::optional<Events> (events));
    file.deleteFile();
}

TEST (AutomationFile, ReadsWhatAnEventMayHold)
{
    struct Case { const char* text; Events expected; };
    const Case cases[] = {
        { "[]", {} },
        { "\xef\xbb\xbf[{\"pos\": 5, \"knob\": 1, \"value\": 2}]\r\n", { { 5, 1, 2.0f } } },
        { "[{}, {\"pos\": 3}]", { { 0, 0, 0.0f }, { 3, 0, 0.0f } } },     // missing properties read 0
        { "[1, \"x\", [2], null, true, {\"knob\": 4}]", { { 0, 4, 0.0f } } },   // non-objects are skipped
        { "[{\"pos\": 900, \"knob\": 9, \"value\": -1}, {\"pos\": -5}]", { { 900, 9, -1.0f }, { -5, 0, 0.0f } } },
        { "[{\"pos\": 12.9, \"knob\": 2.5, \"value\": 1e-3, \"extra\": \"kept out\"}]", { { 12, 2, 0.001f } } },
        { "[{\"pos\": 9223372036854775807, \"knob\": -2147483648}]", { { INT64_MAX, INT_MIN, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (read (c.text), std::optional<Events> (c.expected)) << c.text;
    }
}

TEST (AutomationFile, RefusesWholeFilesThatAreNoEventList)
{
    const std::string written = automationfile::toText ({ { 44032, 0, 37.5f } }).toStdString();

    const std::string cases[] = {
        "",
        "not json",
        "{\"pos\": 0, \"knob\": 0, \"value\": 1}",                 // an object, not an array
        "42",
        written.substr (0, written.size() - 3),                    // cut off
        written + " []",                                           // something after it
        "[{\"pos\": \"12\"}]",                                     // wrong types
        "[{\"knob\": true}]",
        "[{\"value\": null}]",
        "[{\"value\": [1]}]",
        "[{\"pos\": 1e300}]",                                      // out of range
        "[{\"pos\": 9.3e18}]",
        "[{\"knob\": 3000000000}]",
        "[{\"knob\": -2147483649}]",
        "[{\"value\": 1e39}]",
        "[[[[[[{}]]]]]]",                                          // nested past the limit
        std::string ("[{\"pos\": 1}]\0", 13),                      // a zero byte
        "[{\"pos\": 1, \"value\": \"\xff\"}]",                     // not UTF-8
    };

    for (const auto& c : cases)
        EXPECT_FALSE (read (c).has_value()) << c;
}

TEST (AutomationFile, RefusesMoreEventsOrBytesThanAListMayHold)
{
    std::string many = "[";
    for (std::size_t i = 0; i <= KnobAutomation::maxEvents; ++i)
        many += i == 0 ? "{}" : ",{}";
    many += "]";
    EXPECT_FALSE (read (many).has_value());

    // A full list of our own is read back.
    const Events full (KnobAutomation::maxEvents, { 123456789012LL, 3, 33.33333206176758f });
    const auto text = automationfile::toText (full).toStdString();
    ASSERT_LT (text.size(), automationfile::maxFileBytes);
    EXPECT_EQ (read (text), std::optional<Events> (full));

    // A file past the size limit is not read at all, however it starts.
    const auto huge = juce::File::createTempFile ("huge.json");
    {
        juce::FileOutputStream out (huge);
        out << "[";
        const std::string padding (1 << 20, ' ');
        for (std::size_t written = 1; written <= automationfile::maxFileBytes; written += padding.size())
            out.write (padding.data(), padding.size());
        out << "]";
    }
    EXPECT_FALSE (automationfile::readFile (huge).has_value());
    EXPECT_FALSE (automationfile::readFile (huge.getSiblingFile ("missing.json")).has_value());
    huge.deleteFile();
}
}  // namespace automation_file_test
