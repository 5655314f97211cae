#include <gtest/gtest.h>

#include "main/automation/AutomationFile.h"
#include "main/automation/MainComponentAutomationAccess.h"
#include "support/MessagePump.h"

namespace automation_actions_test
{

// Knob automation on a real window: REC's menu and AUTO with their texts and colours, moves of
// the real knobs recorded through the road's block step, replayed values reaching the knobs
// through the main timer's step, and the dialogs' save and load.

namespace
{
    const juce::Colour normal (0xff87ceeb), red (0xffff0000), green (0xff32cd32);
    const juce::String recDot = juce::String ("REC") + juce::String::charToString (0x25cf);
    const juce::String autoPlay = juce::String ("AUTO") + juce::String::charToString (0x25b6);

    juce::Colour colourOf (juce::TextButton& b) { return b.findColour (juce::TextButton::buttonColourId); }

    struct Item
    {
        int id;
        juce::String text;
        bool enabled;
        bool operator== (const Item& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
    };

    std::ostream& operator<< (std::ostream& os, const Item& i)
    {
        return os << i.id << " \"" << i.text << "\" " << (i.enabled ? "on" : "off");
    }

    /** The menu's items, separators left out. */
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (! item.isSeparator)
                items.push_back ({ item.itemID, item.text, item.isEnabled });
        }
        return items;
    }

    juce::File tempJson (const char* name, const juce::String& text)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }
}

TEST (KnobAutomationActions, ButtonsShowTheTwoSwitches)
{
    MainComponent mc;
    MainComponentAutomationAccess a (mc);

    a.startRecording();
    EXPECT_TRUE (a.recording());
    EXPECT_EQ (a.recButton().getButtonText(), recDot);
    EXPECT_EQ (colourOf (a.recButton()), red);

    a.stopRecording();
    EXPECT_FALSE (a.recording());
    EXPECT_EQ (a.recButton().getButtonText(), "REC");
    EXPECT_EQ (colourOf (a.recButton()), normal);

    // AUTO switches playback even while the list is empty.
    a.autoButton().onClick();
    EXPECT_TRUE (a.playing());
    EXPECT_EQ (a.autoButton().getButtonText(), autoPlay);
    EXPECT_EQ (colourOf (a.autoButton()), green);

    a.togglePlayback();
    EXPECT_FALSE (a.playing());
    EXPECT_EQ (a.autoButton().getButtonText(), "AUTO");
    EXPECT_EQ (colourOf (a.autoButton()), normal);

    // Clearing puts both back.
    a.startRecording();
    a.togglePlayback();
    a.clear();
    EXPECT_FALSE (a.recording());
    EXPECT_FALSE (a.playing());
    EXPECT_EQ (a.recButton().getButtonText(), "REC");
    EXPECT_EQ (a.autoButton().getButtonText(), "AUTO");
    EXPECT_EQ (colourOf (a.autoButton()), normal);
}

TEST (KnobAutomationActions, MenuOffersWhatTheStateAllowsAndItsResultsAct)
{
    EXPECT_EQ (itemsOf (MainComponentAutomationAccess::menuFor (false, false, 0)),
               (std::vector<Item> { { 0, "Automation", true }, { 2, "Start Recording", true }, { 3, "Start Playback", false },
                                    { 4, "Clear All Automation", false }, { 5, "Save Automation...", false },
                                    { 6, "Load Automation...", true }, { -1, "Events: 0", false } }));

    EXPECT_EQ (itemsOf (MainComponentAutomationAccess::menuFor (true, true, 12)),
               (std::vector<Item> { { 0, "Automation", true }, { 1, "Stop Recording", true }, { 3, "Stop Playback", true },
                                    { 4, "Clear All Automation", true }, { 5, "Save Automation...", true },
                                    { 6, "Load Automation...", true }, { -1, "Events: 12", false } }));

    MainComponent mc;
    MainComponentAutomationAccess a (mc);

    a.menu (2);
    EXPECT_TRUE (a.recording());
    a.menu (0);    // dismissed
    a.menu (-1);   // the information line
    EXPECT_TRUE (a.recording());
    a.menu (1);
    EXPECT_FALSE (a.recording());
    a.menu (3);
    EXPECT_TRUE (a.playing());
    a.menu (4);
    EXPECT_FALSE (a.playing());
}

TEST (KnobAutomationActions, RecordedKnobMovesReplayOntoTheKnobs)
{
    MainComponent mc;
    MainComponentAutomationAccess a (mc);

    a.toneMaxKnob().slider.setValue (10.0, juce::sendNotificationSync);
    a.startRecording();
    a.block (512);

    // A user's turn (with notification), a silent write from code, and every MasterPro level.
    a.toneMaxKnob().slider.setValue (37.5, juce::sendNotificationSync);
    a.block (512);
    a.metaControlKnob().slider.setValueSilently (64.0);
    a.block (512);

    for (int level = 1; level <= 19; ++level)
    {
        a.masterProKnob().setLevel (level);
        a.block (512);
    }

    a.stopRecording();
    a.service();
    ASSERT_EQ (a.events().size(), 21u);
    EXPECT_EQ (a.events()[0], (AutomationEvent { 1024, ToneMax, 37.5f }));
    EXPECT_EQ (a.events()[1], (AutomationEvent { 1536, MetaControl, 64.0f }));
    EXPECT_EQ (a.events()[20], (AutomationEvent { 1536 + 19 * 512, MasterPro, 19.0f }));

    // Knobs elsewhere, then one loop of replay: each value comes back exactly, level by level.
    a.toneMaxKnob().slider.setValue (0.0, juce::dontSendNotification);
    a.metaControlKnob().slider.setValue (0.0, juce::dontSendNotification);
    a.masterProKnob().setLevel (0);
    a.togglePlayback();

    std::vector<int> levels;
    a.masterProKnob().onLevelChange = [&levels] (int level) { levels.push_back (level); };

    for (int b = 0; b < 22; ++b)
    {
        a.block (512);
        a.service();
    }

    EXPECT_EQ (a.toneMaxKnob().slider.getValue(), 37.5);
    EXPECT_EQ (a.toneMaxKnob().titleLabel.getText(), "ToneMax (37%)");
    EXPECT_EQ (a.metaControlKnob().slider.getValue(), 64.0);
    std::vector<int> expectedLevels;
    for (int level = 1; level <= 19; ++level)
        expectedLevels.push_back (level);
    EXPECT_EQ (levels, expectedLevels);
}

TEST (KnobAutomationActions, SaveWritesTheListAndLoadReplacesItOnlyWithAnEventList)
{
    MainComponent mc;
    MainComponentAutomationAccess a (mc);

    a.startRecording();
    a.spatialMaxKnob().slider.setValue (44.0, juce::sendNotificationSync);
    a.block (256);
    a.stopRecording();

    // Save collects what is still queued; a name without ".json" gets it, so that Load
    // Automation's dialog lists the file, and one that has it (in any case) keeps it.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto saved = temp.getChildFile ("take one.json");
    saved.deleteFile();
    temp.getChildFile ("take one").deleteFile();
    a.save (temp.getChildFile ("take one"));
    ASSERT_TRUE (a.waitForSaves());
    EXPECT_FALSE (temp.getChildFile ("take one").exists());
    EXPECT_EQ (saved.loadFileAsString(), automationfile::toText ({ { 256, SpatialMax, 44.0f } }));
    a.save (juce::File());   // cancelled: nothing

    for (const char* name : { "take two.JSON", "take.three.json" })
    {
        const auto chosen = temp.getChildFile (name);
        chosen.deleteFile();
        a.save (chosen);
        ASSERT_TRUE (a.waitForSaves());
        EXPECT_TRUE (chosen.existsAsFile()) << name;
        chosen.deleteFile();
    }

    // Refused files leave the list as it was.
    for (const char* text : { "{\"pos\": 1}", "[{\"pos\": \"x\"}]", "[{\"pos\": 1}", "" })
    {
        a.load (tempJson ("refused.json", text));
        EXPECT_EQ (a.events(), (std::vector<AutomationEvent> { { 256, SpatialMax, 44.0f } })) << text;
    }
    a.load (saved.getSiblingFile ("missing.json"));
    EXPECT_EQ (a.events().size(), 1u);

    // A loaded list is sorted and keeps the switches; an empty array empties the list.
    a.togglePlayback();
    a.load (tempJson ("unsorted.json", "[{\"pos\": 900, \"knob\": 3, \"value\": 1}, {\"pos\": 5, \"knob\": 9, \"value\": 2}]"));
    EXPECT_EQ (a.events(), (std::vector<AutomationEvent> { { 5, 9, 2.0f }, { 900, TexturePro, 1.0f } }));
    EXPECT_TRUE (a.playing());

    a.load (tempJson ("empty.json", "[]"));
    EXPECT_TRUE (a.events().empty());
    saved.deleteFile();
}
}  // namespace automation_actions_test
