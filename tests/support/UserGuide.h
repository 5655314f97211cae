#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The user guide (docs/user-guide.md) as the tests that hold it to the app read it.
namespace test_support::userguide
{
    juce::File file();
    juce::String text();

    /** The text under the heading that reads `heading` exactly ("## Limits", "### TimePro"), up
        to the next heading of the same level or above; empty when there is no such heading. */
    juce::String section (const juce::String& heading);

    /** The guide's table whose header row is the first line of `wanted` (a Markdown table, one
        row a line): the test fails unless the guide holds exactly that table. With
        TAVRO_WRITE_GUIDE=1 in the environment the guide's table is rewritten instead. */
    void expectTableHolds (const juce::String& name, const juce::String& wanted);

    /** The text as UTF-32 and back, for reading it character by character. */
    std::u32string utf32 (const juce::String& text);
    juce::String fromUtf32 (const std::u32string& text);

    /** The words a browser shows of the guide's HTML page as this build made it: the page's
        body without its tags, its entities read back into characters. Empty when the build
        made no page. */
    juce::String pageText();

    /** The row of a table in `within` whose first cell is `firstCell`; empty when none is. */
    juce::String row (const juce::String& within, const juce::String& firstCell);
}
