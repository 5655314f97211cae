/*
 * Tests RecordingDisplayOptions through the PopupMenu it builds: which items a fresh object ticks,
 * what apply does for each menu id, and what the reset item keeps. The helpers flatten the menu
 * and its sub-menus into a map from item id to text and tick. Tests then compare lists of "id
 * text" strings for the ticked items, in ascending id order.
 */
#include <gtest/gtest.h>

#include "recording/RecordingDisplayOptions.h"

#include <map>

namespace recording_display_options_test
{

// The DISPLAY menu: its ticks, what each choice changes, and "Reset to Defaults".

namespace
{
    /** Every item of the menu and its sub-menus by id: text and tick. */
    struct Item { juce::String text; bool ticked; };

    // Recurses into sub-menus and gathers section headers separately. Items with id 0, such as
    // separators, are skipped. A repeated id would overwrite the earlier entry.
    void collect (const juce::PopupMenu& menu, std::map<int, Item>& items, juce::StringArray& headers)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                headers.add (item.text);
            else if (item.subMenu != nullptr)
                collect (*item.subMenu, items, headers);
            else if (item.itemID != 0)
                items[item.itemID] = { item.text, item.isTicked };
        }
    }

    std::map<int, Item> itemsOf (const RecordingDisplayOptions& options)
    {
        std::map<int, Item> items;
        juce::StringArray headers;
        collect (options.buildMenu(), items, headers);
        return items;
    }

    // Lists ticked items as "id text" in ascending id order, the map's order, which the expected
    // lists follow.
    juce::StringArray tickedOf (const RecordingDisplayOptions& options)
    {
        juce::StringArray ticked;
        for (const auto& [id, item] : itemsOf (options))
            if (item.ticked)
                ticked.add (juce::String (id) + " " + item.text);
        return ticked;
    }
}

TEST (RecordingDisplayOptions, AFreshMenuTicksTheDefaults)
{
    const RecordingDisplayOptions options;
    const juce::StringArray expected { "101 Standard Amplitude", "110 Show Clipping Highlight", "111 Show Grid",
                                       "112 Show Time Ruler", "113 Stereo (L/R Stacked)", "120 Cyan / White (Default)",
                                       "201 FFT Line Spectrum", "210 Blue -> Cyan -> White (Analysis)",
                                       "220 Show Peak Hold Line", "221 Show Grid", "222 Show dB Scale",
                                       "223 Show Frequency Labels", "225 Smoothing: Medium" };
    EXPECT_EQ (tickedOf (options), expected) << tickedOf (options).joinIntoString (" | ");

    std::map<int, Item> items;
    juce::StringArray headers;
    collect (options.buildMenu(), items, headers);
    EXPECT_EQ (headers, juce::StringArray ({ "WAVEFORM", "SPECTRUM" }));
    // Items per group summed: 37 in all.
    EXPECT_EQ (items.size(), 5u + 3u + 3u + 8u + 7u + 3u + 4u + 3u + 1u);
    EXPECT_EQ (items[127].text, "Hot Pink / Red");
    EXPECT_EQ (items[207].text, "3D Spectrum (Waterfall)");
    EXPECT_EQ (items[300].text, "Reset to Defaults");
}

TEST (RecordingDisplayOptions, ChoicesMoveTheirOwnValueOnly)
{
    struct Case { int id; std::function<bool (const RecordingDisplayOptions&)> changed; };
    const Case cases[] = {
        { 105, [] (const auto& o) { return o.waveformDisplayMode == 4; } },
        { 115, [] (const auto& o) { return o.stereoViewMode == 2; } },
        { 123, [] (const auto& o) { return o.waveformColourScheme == 3; } },
        { 207, [] (const auto& o) { return o.spectrumDisplayMode == 6; } },
        { 212, [] (const auto& o) { return o.spectrumColourScheme == 2; } },
        { 226, [] (const auto& o) { return o.spectrumSmoothing == 2; } },
        { 110, [] (const auto& o) { return ! o.showClippingHighlight; } },
        { 223, [] (const auto& o) { return ! o.showFrequencyLabels; } },
    };

    for (const auto& c : cases)
    {
        RecordingDisplayOptions options;
        // Counts the ticks present before that are missing after. A choice moves its tick and a
        // toggle drops its own, so either way exactly one is missing.
        const auto before = tickedOf (options);
        options.apply (c.id);
        EXPECT_TRUE (c.changed (options)) << c.id;

        // Exactly one tick moved (or went, for a toggle).
        const auto after = tickedOf (options);
        int differences = 0;
        for (const auto& t : before)
            differences += after.contains (t) ? 0 : 1;
        EXPECT_EQ (differences, 1) << c.id;
    }

    // The waveform's "Show Grid" twice is back on, and never touches the spectrum's.
    RecordingDisplayOptions options;
    // 111 toggles only the waveform grid. The spectrum grid has its own id.
    options.apply (111);
    EXPECT_FALSE (options.showWaveformGrid);
    EXPECT_TRUE (options.showSpectrumGrid);
    options.apply (111);
    EXPECT_TRUE (options.showWaveformGrid);
    EXPECT_TRUE (options.showSpectrumGrid);

    // Ids not in the menu, and a dismissed menu, change nothing.
    const auto defaults = tickedOf (options);
    // Ids outside the menu, including 0 for a dismissed menu, must leave every tick as it was.
    for (const int id : { 0, 1, 100, 106, 116, 128, 208, 213, 227, 299, 301 })
        options.apply (id);
    EXPECT_EQ (tickedOf (options), defaults);
}

TEST (RecordingDisplayOptions, ResetToDefaultsKeepsTheWaveformColourScheme)
{
    RecordingDisplayOptions options;
    // Moves the waveform colour scheme and many other values away from their defaults.
    for (const int id : { 127, 104, 111, 112, 114, 205, 211, 220, 221, 222, 223, 224, 110 })
        options.apply (id);

    // Reset restores every default except the waveform colour scheme, which stays at 7.
    options.apply (300);
    EXPECT_EQ (options.waveformColourScheme, 7);

    RecordingDisplayOptions expected;
    // A fresh object with only the colour scheme changed is what the reset must match.
    expected.waveformColourScheme = 7;
    EXPECT_EQ (tickedOf (options), tickedOf (expected));
}
}  // namespace recording_display_options_test
