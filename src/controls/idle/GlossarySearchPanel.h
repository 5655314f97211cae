#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

/** A search field above a read-only results area over a glossary of terms and definitions.
    An empty query shows the whole glossary text; any other query (a single space included)
    lists the entries whose term or definition contains it, ignoring case, in a framed report.
    Nothing in the application places one yet. Message thread only. */
class GlossarySearchPanel : public juce::Component,
                            private juce::TextEditor::Listener
{
public:
    using Entry = std::pair<juce::String, juce::String>;

    GlossarySearchPanel (std::vector<Entry> glossaryEntries = {}, const juce::String& fullGlossaryText = {});
    ~GlossarySearchPanel() override = default;

    /** Fills the results area for a query; the search field calls this as its text changes. */
    void performSearch (const juce::String& query);

    /** The text the results area shows for a query, built without touching the editors. */
    juce::String buildReport (const juce::String& query) const;

    juce::TextEditor& getSearchEditor() noexcept   { return searchEditor; }
    juce::TextEditor& getResultsEditor() noexcept  { return resultsEditor; }

    void resized() override;

private:
    void textEditorTextChanged (juce::TextEditor& editor) override;

    juce::TextEditor searchEditor;
    juce::TextEditor resultsEditor;
    juce::String glossaryText;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlossarySearchPanel)
};
