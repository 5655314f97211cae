/*
 * Tests GlossarySearchPanel, which writes a plain-text report into its results editor.
 * performSearch builds a header framed by double rules, lists each matching entry once with its
 * definition lines indented, and ends with a single rule and a count. With no matches it writes a
 * hint instead, and with an empty query it restores the full-glossary text. The tests also cover
 * the asynchronous search fired by the search field, the ten-pixel layout, and whether the results
 * font can draw the report's special characters.
 */
#include <gtest/gtest.h>

#include "controls/idle/GlossarySearchPanel.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

namespace glossary_search_panel_test
{

// The glossary panel's report, searched by hand and through its search field, and its layout.

namespace
{
    // The reports are compared as whole strings, so these rules must match the panel's exactly.
    // doubleRule also serves as the sign that a search report has replaced the glossary.
    const auto doubleRule = juce::String::fromUTF8 ("═══════════════════════════════════════════════════════");
    const auto singleRule = juce::String::fromUTF8 ("───────────────────────────────────────────────────────");

    // One match is possible through the term, one through a multi-line definition, and one only
    // through a single-letter term's definition.
    std::vector<GlossarySearchPanel::Entry> sampleEntries()
    {
        return {
            { "Wet", "The processed part of the signal." },
            { "Dry signal", "The untouched input.\nIt is mixed with the wet part.\nSee Wet." },
            { "Q", "Bandwidth of a filter band." },
        };
    }

    juce::String header (const juce::String& query)
    {
        // The query line is indented by nine spaces and quoted, and a blank line separates the
        // header from the entries.
        return doubleRule + "\n         SEARCH RESULTS: \"" + query + "\"\n" + doubleRule + "\n\n";
    }
}

TEST (GlossarySearchPanel, ReportListsEachMatchOnceWithIndentedDefinitionsAndACount)
{
    GlossarySearchPanel panel (sampleEntries(), "FULL GLOSSARY");

    // "wet" is in the first term and definition and in the second definition: each entry once.
    panel.performSearch ("wet");
    // Each term line starts with the marker, each definition line gets a two-space indent, and a
    // blank line follows each entry.
    const auto twoMatches = header ("wet")
        + juce::String::fromUTF8 ("▸ Wet\n  The processed part of the signal.\n\n")
        + juce::String::fromUTF8 ("▸ Dry signal\n  The untouched input.\n  It is mixed with the wet part.\n  See Wet.\n\n")
        + singleRule + "\nFound 2 matching entries.\n";
    EXPECT_EQ (panel.getResultsEditor().getText(), twoMatches);

    // One match still says "entries"; case is ignored in the term.
    panel.performSearch ("BANDWIDTH");
    const auto oneMatch = header ("BANDWIDTH")
        + juce::String::fromUTF8 ("▸ Q\n  Bandwidth of a filter band.\n\n")
        + singleRule + "\nFound 1 matching entries.\n";
    EXPECT_EQ (panel.getResultsEditor().getText(), oneMatch);

    panel.performSearch ("reverb");
    // With no matches there is no footer rule or count, only the two hint lines.
    const auto noMatch = header ("reverb")
        + "No matches found for \"reverb\"\nTry different keywords or browse the full glossary.\n";
    EXPECT_EQ (panel.getResultsEditor().getText(), noMatch);
}

TEST (GlossarySearchPanel, OnlyAnEmptyQueryShowsTheWholeGlossary)
{
    GlossarySearchPanel panel (sampleEntries(), "FULL GLOSSARY");
    // Before any search the results show the constructor's full-glossary text exactly.
    EXPECT_EQ (panel.getResultsEditor().getText(), "FULL GLOSSARY");

    // A single space is a query like any other: "Dry signal" and the definitions hold spaces, "Q" does not.
    panel.performSearch (" ");
    const auto text = panel.getResultsEditor().getText();
    EXPECT_TRUE (text.startsWith (header (" ")));
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("▸ Q\n")));
    // All three entries match: "Q" through its definition, which contains spaces.
    EXPECT_TRUE (text.endsWith ("Found 3 matching entries.\n"));

    panel.performSearch ({});
    EXPECT_EQ (panel.getResultsEditor().getText(), "FULL GLOSSARY");

    // A panel with no entries reports no match rather than an empty frame.
    GlossarySearchPanel empty;
    empty.performSearch ("x");
    EXPECT_TRUE (empty.getResultsEditor().getText().endsWith ("Try different keywords or browse the full glossary.\n"));
}

TEST (GlossarySearchPanel, TypingInTheSearchFieldSearchesAndOtherEditorsAreIgnored)
{
    GlossarySearchPanel panel (sampleEntries(), "FULL GLOSSARY");

    // The true argument sends the change notice, which arrives through the message loop, so
    // pumpUntil runs messages until the report appears. "filter" matches only Q's definition.
    panel.getSearchEditor().setText ("filter", true);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return panel.getResultsEditor().getText().startsWith (doubleRule); }));
    EXPECT_TRUE (panel.getResultsEditor().getText().endsWith ("Found 1 matching entries.\n"));

    panel.getSearchEditor().setText ({}, true);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return panel.getResultsEditor().getText() == "FULL GLOSSARY"; }));

    // Filling the results area notifies too, but the panel only listens to its search field.
    panel.getResultsEditor().setText ("edited", true);
    // The results editor's change notice is delivered too, but the text stays as edited, so it
    // started no search.
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_EQ (panel.getResultsEditor().getText(), "edited");
}

TEST (GlossarySearchPanel, FieldAndResultsShareTheHeightInsideATenPixelMargin)
{
    struct Case { int width, height; juce::Rectangle<int> field, results; };
    // The field takes min(30, inner height), a 10-pixel gap follows, and the results take what is
    // left but never less than 0. For 300 by 100: the inner height is 80, the field is 30 at y 10,
    // and the results are 40 at y 50. For 10 by 10 the inner area is empty.
    const Case cases[] = {
        { 300, 100, { 10, 10, 280, 30 }, { 10, 50, 280, 40 } },
        { 300, 30,  { 10, 10, 280, 10 }, { 10, 20, 280, 0 } },
        { 300, 45,  { 10, 10, 280, 25 }, { 10, 35, 280, 0 } },
        { 10, 10,   { 10, 10, 0, 0 },    { 10, 10, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        GlossarySearchPanel panel;
        panel.setSize (c.width, c.height);
        EXPECT_EQ (panel.getSearchEditor().getBounds(), c.field) << c.width << " x " << c.height;
        EXPECT_EQ (panel.getResultsEditor().getBounds(), c.results) << c.width << " x " << c.height;
    }
}

TEST (GlossarySearchPanel, ResultsFontDrawsTheMarkerAndTheRules)
{
    GlossarySearchPanel panel;
    const auto font = panel.getResultsEditor().getFont();

    // Each of the three UTF-8 sequences drawn in the results font must produce more than 3 clearly
    // opaque pixels, so none of them renders as blank.
    for (const char* glyph : { "\xe2\x96\xb8", "\xe2\x95\x90", "\xe2\x94\x80" })
    {
        const auto image = pixel_probe::draw (40, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText (juce::String::fromUTF8 (glyph), 0, 0, 40, 40, juce::Justification::centred, false);
        });
        EXPECT_GT (pixel_probe::count (image, [] (juce::Colour c) { return c.getAlpha() > 100; }), 3) << glyph;
    }
}
}  // namespace glossary_search_panel_test
