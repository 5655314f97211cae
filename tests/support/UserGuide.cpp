/*
 * Gives the tests the user guide at docs/user-guide.md, found two directories above the test data
 * directory, and the HTML page the build made of it. `section` and `row` cut a heading's text and
 * a table's row out of the Markdown, `pageText` turns the page's body into the characters a
 * browser shows, and `expectTableHolds` holds one table to an expected text, or rewrites it there
 * when TAVRO_WRITE_GUIDE=1. The UTF-32 pair lets `pageText` step and index the text one character
 * at a time.
 */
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

std::u32string utf32 (const juce::String& text)
{
    std::u32string out;
    // length() counts characters, and each becomes one char32_t, so this reserve is exact.
    out.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        out.push_back ((char32_t) p.getAndAdvance());
    return out;
}

juce::String fromUtf32 (const std::u32string& text)
{
    static_assert (sizeof (juce::juce_wchar) == sizeof (char32_t));
    // The assertion makes the cast sound: both types have the same width, and c_str() ends in the
    // zero that CharPointer_UTF32 stops at.
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.c_str())));
}

juce::String pageText()
{
    const juce::File page (tavro::test::guidePage());
    // An empty path gives an empty page text without touching the file system.
    if (tavro::test::guidePage()[0] == 0 || ! page.existsAsFile())
        return {};

    const auto html = page.loadFileAsString();
    const auto body = utf32 (html.fromFirstOccurrenceOf ("<body>", false, false).upToLastOccurrenceOf ("</body>", false, false));

    const std::pair<std::u32string, char32_t> named[] = { { U"lt", U'<' }, { U"gt", U'>' }, { U"amp", U'&' }, { U"quot", U'"' } };
    std::u32string out;
    for (size_t i = 0; i < body.size();)
    {
        const auto c = body[i];
        if (c == U'<')
        {
            const auto close = body.find (U'>', i);
            // A tag runs to the next '>'; a '<' that never closes drops the rest of the body.
            i = close == std::u32string::npos ? body.size() : close + 1;
            continue;
        }

        char32_t decoded = 0;
        // Only an '&' with a ';' somewhere after it is read as an entity, e.g. "&amp;" has the
        // name "amp" and gives '&'.
        const auto semicolon = c == U'&' ? body.find (U';', i) : std::u32string::npos;
        if (semicolon != std::u32string::npos)
        {
            const auto name = body.substr (i + 1, semicolon - i - 1);
            for (const auto& [entity, character] : named)
                if (name == entity)
                    decoded = character;
            // "#x" reads the rest as hex and "#" as decimal, so "&#38;" and "&#x26;" both give
            // '&'.
            if (name.size() > 1 && name[0] == U'#')
                decoded = (char32_t) (name[1] == U'x' ? fromUtf32 (name.substr (2)).getHexValue32()
                                                      : fromUtf32 (name.substr (1)).getIntValue());
        }

        // An unknown name, or one that reads as zero, keeps the '&' and steps one character on, so
        // the name's letters stay in the text.
        out.push_back (decoded != 0 ? decoded : c);
        i = decoded != 0 ? semicolon + 1 : i + 1;
    }
    return fromUtf32 (out);
}

juce::String section (const juce::String& heading)
{
    const auto all = juce::StringArray::fromLines (text());
    // The heading's level is its count of leading '#': "## Limits" gives 2.
    const auto level = heading.initialSectionContainingOnly ("#").length();
    juce::StringArray out;
    bool inside = false;

    for (const auto& line : all)
    {
        if (line.startsWith ("#"))
        {
            const auto lineLevel = line.initialSectionContainingOnly ("#").length();
            // A heading with as many '#' or fewer ends the section; deeper headings, like "###"
            // under "##", stay inside it.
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
    // The header keeps its newline, so a longer line that merely starts with the same text does
    // not match.
    const auto header = wanted.upToFirstOccurrenceOf ("\n", true, false);

    const auto begin = all.indexOf (header);
    ASSERT_GE (begin, 0) << "docs/user-guide.md has no " << name << " (its header row: " << header << ")";
    ASSERT_LT (all.indexOf (begin + 1, header), 0) << "docs/user-guide.md has the " << name << "'s header row twice";

    // The table runs to the first line that is not one of its rows.
    auto end = begin;
    // Each pass starts on a line's first character; a line that does not start with '|' ends the
    // table, and a last row with no newline runs to the end of the file.
    while (end < all.length() && all[end] == '|')
    {
        const auto next = all.indexOf (end, "\n");
        end = next < 0 ? all.length() : next + 1;
    }

    // The rows are compared with their newlines, so `wanted` must end with one.
    if (all.substring (begin, end) == wanted)
        return;

    const char* write = std::getenv ("TAVRO_WRITE_GUIDE");
    if (write != nullptr && juce::String (write) == "1")
    {
        // Only the table is replaced; the text before and after it is kept as read.
        ASSERT_TRUE (guide.replaceWithText (all.substring (0, begin) + wanted + all.substring (end), false, false, "\n"));
        return;
    }
    ADD_FAILURE() << "docs/user-guide.md's " << name << " is not the app's; it should read\n" << wanted
                  << "(TAVRO_WRITE_GUIDE=1 writes it)";
}
}
