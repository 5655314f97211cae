/*
 * Filters a list of term and definition pairs as the user types, showing either the whole glossary
 * text or a framed report of matches. Typing in the search field reaches textEditorTextChanged,
 * which hands the text to performSearch. That shows the full text for an empty query and otherwise
 * asks buildReport, which reads only the entries and so can be called on its own. The results
 * editor starts on the full text.
 */
#include "controls/idle/GlossarySearchPanel.h"

namespace
{
    juce::String repeated (const char* utf8Character, int count)
    {
        // Builds a rule by repeating one UTF-8 character, 55 times for each rule here.
        return juce::String::repeatedString (juce::String::fromUTF8 (utf8Character), count);
    }

    constexpr int ruleLength = 55;
}

GlossarySearchPanel::GlossarySearchPanel (std::vector<Entry> glossaryEntries, const juce::String& fullGlossaryText)
    : glossaryText (fullGlossaryText), entries (std::move (glossaryEntries))
{
    searchEditor.setMultiLine (false);
    searchEditor.setTextToShowWhenEmpty ("Search the glossary", juce::Colour (0xffb0b0b0));
    searchEditor.addListener (this);
    addAndMakeVisible (searchEditor);

    // A fixed-pitch face keeps the report's rules and indents lined up.
    resultsEditor.setMultiLine (true, true);
    resultsEditor.setReadOnly (true);
    resultsEditor.setScrollbarsShown (true);
    resultsEditor.setCaretVisible (false);
    resultsEditor.setFont (juce::Font ("Courier New", 13.0f, juce::Font::plain));
    addAndMakeVisible (resultsEditor);

    // Shows the full glossary at once, without sending a change message.
    resultsEditor.setText (glossaryText, false);
}

juce::String GlossarySearchPanel::buildReport (const juce::String& query) const
{
    const auto doubleRule = repeated ("\xe2\x95\x90", ruleLength);   // ═
    const auto singleRule = repeated ("\xe2\x94\x80", ruleLength);   // ─
    const auto marker = juce::String::fromUTF8 ("\xe2\x96\xb8 ");     // ▸

    juce::String report;
    report << doubleRule << "\n"
           << "         SEARCH RESULTS: \"" << query << "\"\n"
           << doubleRule << "\n\n";

    int found = 0;

    for (const auto& [term, definition] : entries)
    {
        if (! term.containsIgnoreCase (query) && ! definition.containsIgnoreCase (query))
            continue;

        report << marker << term << "\n"
               << "  " << definition.replace ("\n", "\n  ") << "\n\n";
        // Each entry counts once even when both its term and its definition match.
        ++found;
    }

    if (found > 0)
        report << singleRule << "\n" << "Found " << found << " matching entries.\n";
    else
        report << "No matches found for \"" << query << "\"\n"
               << "Try different keywords or browse the full glossary.\n";

    return report;
}

void GlossarySearchPanel::performSearch (const juce::String& query)
{
    resultsEditor.setText (query.isEmpty() ? glossaryText : buildReport (query), true);
}

void GlossarySearchPanel::textEditorTextChanged (juce::TextEditor& editor)
{
    // Only the search field's changes run a search; the results editor's own changes are ignored
    // here.
    if (&editor == &searchEditor)
        performSearch (searchEditor.getText());
}

void GlossarySearchPanel::resized()
{
    const int innerWidth = juce::jmax (0, getWidth() - 20);
    const int innerHeight = juce::jmax (0, getHeight() - 20);
    // The 20 pixels of margin come off first: at height 100 the field gets 30, the gap 10 and the
    // results 40; at height 25 the field shrinks to 5 and gap and results to 0.
    const int fieldHeight = juce::jmin (30, innerHeight);
    const int gap = juce::jmin (10, innerHeight - fieldHeight);

    searchEditor.setBounds (10, 10, innerWidth, fieldHeight);
    resultsEditor.setBounds (10, 10 + fieldHeight + gap, innerWidth, innerHeight - fieldHeight - gap);
}
