#include "support/UserGuide.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_support::userguide
{
juce::File file()
{
    return juce::File (TAVRO_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("docs/user-guide.md");
}

juce::String text()
{
    return file().loadFileAsString();
}

juce::String pageText()
{
    const juce::File page (tavro::test::guidePage());
    if (tavro::test::guidePage()[0] == 0 || ! page.existsAsFile())
        return {};

    const auto html = page.loadFileAsString();
    const auto body = html.fromFirstOccurrenceOf ("<body>", false, false).upToLastOccurrenceOf ("</body>", false, false);

    juce::String out;
    out.preallocateBytes ((size_t) body.getNumBytesAsUTF8());
    for (int i = 0; i < body.length();)
    {
        const auto c = body[i];
        if (c == '<')
        {
            const auto close = body.indexOfChar (i, '>');
            i = close < 0 ? body.length() : close + 1;
        }
        else if (c == '&')
        {
            const auto semicolon = body.indexOfChar (i, ';');
            const auto name = semicolon < 0 ? juce::String() : body.substring (i + 1, semicolon);
            juce::juce_wchar decoded = 0;
            if (name == "lt")        decoded = '<';
            else if (name == "gt")   decoded = '>';
            else if (name == "amp")  decoded = '&';
            else if (name == "quot") decoded = '"';
            else if (name.startsWith ("#x"))                              decoded = (juce::juce_wchar) name.substring (2).getHexValue32();
            else if (name.startsWith ("#") && name.substring (1).containsOnly ("0123456789")) decoded = (juce::juce_wchar) name.substring (1).getIntValue();

            if (decoded != 0)
            {
                out << juce::String::charToString (decoded);
                i = semicolon + 1;
            }
            else
            {
                out << "&";
                ++i;
            }
        }
        else
        {
            out << juce::String::charToString (c);
            ++i;
        }
    }
    return out;
}

juce::String section (const juce::String& heading)
{
    const auto all = juce::StringArray::fromLines (text());
    const auto level = heading.initialSectionContainingOnly ("#").length();
    juce::StringArray out;
    bool inside = false;

    for (const auto& line : all)
    {
        if (line.startsWith ("#"))
        {
            const auto lineLevel = line.initialSectionContainingOnly ("#").length();
            if (inside && lineLevel <= level)
                break;
            if (line == heading)
            {
                inside = true;
                continue;
            }
        }
        if (inside)
            out.add (line);
    }
    return out.joinIntoString ("\n");
}

juce::String row (const juce::String& within, const juce::String& firstCell)
{
    for (const auto& line : juce::StringArray::fromLines (within))
        if (line.startsWith ("| " + firstCell + " |"))
            return line;
    return {};
}

void expectTableHolds (const juce::String& name, const juce::String& wanted)
{
    const auto guide = file();
    const auto all = guide.loadFileAsString();
    const auto header = wanted.upToFirstOccurrenceOf ("\n", true, false);

    const auto begin = all.indexOf (header);
    ASSERT_GE (begin, 0) << "docs/user-guide.md has no " << name << " (its header row: " << header << ")";
    ASSERT_LT (all.indexOf (begin + 1, header), 0) << "docs/user-guide.md has the " << name << "'s header row twice";

    // The table runs to the first line that is not one of its rows.
    auto end = begin;
    while (end < all.length() && all[end] == '|')
    {
        const auto next = all.indexOf (end, "\n");
        end = next < 0 ? all.length() : next + 1;
    }

    if (all.substring (begin, end) == wanted)
        return;

    const char* write = std::getenv ("TAVRO_WRITE_GUIDE");
    if (write != nullptr && juce::String (write) == "1")
    {
        ASSERT_TRUE (guide.replaceWithText (all.substring (0, begin) + wanted + all.substring (end), false, false, "\n"));
        return;
    }
    ADD_FAILURE() << "docs/user-guide.md's " << name << " is not the app's; it should read\n" << wanted
                  << "(TAVRO_WRITE_GUIDE=1 writes it)";
}
}
