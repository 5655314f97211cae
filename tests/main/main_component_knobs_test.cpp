/*
 * Checks the MathControl popup menu and what the main window does with its results, the macro
 * values posted from outside, and the value box shown when the mouse is over the volume, pitch and
 * pan knobs. Menus come from mathcontrolmenu::build and are flattened by itemsOf into a list that
 * tests index directly. The other tests drive a real MainComponent through
 * MainComponentTestAccess. Some results reach the circuit bend amount only on a later message, so
 * those tests call runPendingMessages before reading it.
 */
#include <gtest/gtest.h>

#include "knobs/KnobValueBubble.h"
#include "knobs/MathControlMenu.h"
#include "main/MainComponentTestAccess.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

#include <limits>
#include <vector>

namespace main_component_knobs_test
{

// What the main window does with its macro knobs: the MathControl menu and its results, and
// the values MIDI and automation post.

namespace
{
    // One flattened menu entry, holding just what the tests compare: id, text, and the enabled and
    // ticked flags.
    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };

    // Entries with id 0 are skipped, so the indexes used below count only entries that carry an
    // id.
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.itemID != 0)
                items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
        }
        return items;
    }
}

TEST (MathControlMenu, HeaderDamageAndModeTicksFollowTheKnob)
{
    // (value, header, damage)
    const std::tuple<double, const char*, const char*> rows[] = {
        { 0.0, "MATHCONTROL: PRISTINE", "Damage: 0%" },
        { 20.0, "MATHCONTROL: PRISTINE", "Damage: 20%" },
        { 21.0, "MATHCONTROL: BENDING", "Damage: 21%" },
        { 50.0, "MATHCONTROL: BENDING", "Damage: 50%" },
        { 51.0, "MATHCONTROL: HEAVY DAMAGE", "Damage: 51%" },
        { 80.0, "MATHCONTROL: HEAVY DAMAGE", "Damage: 80%" },
        { 81.0, "MATHCONTROL: CIRCUIT FRIED", "Damage: 81%" },
        { 100.0, "MATHCONTROL: CIRCUIT FRIED", "Damage: 100%" },
    };

    // Each row sits on a band edge (20/21, 50/51, 80/81) and checks the header changes there. The
    // size is 2 header lines, 8 modes, 12 presets and 2 actions.
    for (const auto& [value, header, damage] : rows)
    {
        const auto items = itemsOf (mathcontrolmenu::build (value, 3));
        ASSERT_EQ (items.size(), 2u + 8u + 12u + 2u);
        EXPECT_EQ (items[0].text, header);
        EXPECT_EQ (items[1].text, damage);
        // Both header lines are disabled, so neither can be picked as a result.
        EXPECT_FALSE (items[0].enabled || items[1].enabled);
    }

    // Mode 7 is passed in, so only that entry's text carries "[X]". The ticked flag stays false
    // for every mode, so the mark lives in the text alone.
    const auto items = itemsOf (mathcontrolmenu::build (42.0, 7));
    const char* const modes[] = { "Bit Crush", "Sample Rate Reduce", "Overflow Wrap", "Buffer Glitch", "Feedback Chaos",
                                  "Phase Destroy", "Bit Flip", "FULL CIRCUIT BEND" };

    for (int m = 0; m < 8; ++m)
    {
        const auto& item = items[(size_t) (2 + m)];
        EXPECT_EQ (item.id, 10 + m);
        EXPECT_EQ (item.text, juce::String (m == 7 ? "[X] " : "[ ] ") + modes[m]);
        EXPECT_TRUE (item.enabled);
        EXPECT_FALSE (item.ticked);
    }

    // Presets fill indexes 10..21 with ids from 100 up. The two actions follow at 22 and 23 with
    // ids 200 and 201.
    EXPECT_EQ (items[10].id, 100);
    EXPECT_EQ (items[10].text, "Lo-Fi Crunch (Bit Crush 40%)");
    EXPECT_EQ (items[21].text, "Glitch Hop (Buffer Glitch 45%)");
    EXPECT_EQ (items[22].id, 200);
    EXPECT_EQ (items[22].text, "Reset (0%)");
    EXPECT_EQ (items[23].id, 201);
    EXPECT_EQ (items[23].text, "Random Corruption");
}

TEST (MathControlMenu, ResultsSetModeAndAmount)
{
    MainComponent mc;
    MainComponentTestAccess a (mc);
    auto& knob = a.mathControlKnob();
    // A new window starts the knob in mode 7.
    ASSERT_EQ (knob.getMode(), 7);

    // Modes change the mode alone.
    knob.slider.setValue (33.0, juce::sendNotificationSync);
    for (int id = 10; id <= 17; ++id)
    {
        a.mathControlMenu (id);
        EXPECT_EQ (knob.getMode(), id - 10);
        EXPECT_EQ (knob.slider.getValue(), 33.0);
    }
    EXPECT_EQ (a.circuitBendAmount(), 33.0f);

    // Presets set both; the amount follows on a later message, through the knob's callback.
    const std::pair<int, double> presets[] = { { 0, 40 }, { 1, 60 }, { 0, 70 }, { 3, 50 }, { 1, 80 }, { 4, 90 },
                                               { 5, 60 }, { 6, 75 }, { 7, 100 }, { 0, 20 }, { 2, 30 }, { 3, 45 } };

    // Preset i has id 100 + i and expects presets[i]. For example, id 103 gives mode 3 and amount
    // 50. The slider is only read after pumping messages, because the amount arrives on a later
    // message.
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (100 + i);
        a.mathControlMenu (100 + i);
        EXPECT_EQ (knob.getMode(), presets[i].first);
        ASSERT_TRUE (test_support::runPendingMessages());
        EXPECT_EQ (knob.slider.getValue(), presets[i].second);
        EXPECT_EQ (a.circuitBendAmount(), (float) presets[i].second);
    }

    // Reset keeps the mode; a dismissed menu or an unknown id changes nothing.
    a.mathControlMenu (200);
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_EQ (knob.slider.getValue(), 0.0);
    EXPECT_EQ (a.circuitBendAmount(), 0.0f);
    EXPECT_EQ (knob.getMode(), 3);

    // 0 is a dismissed menu. The others fall outside 10..17, 100..111 and 200..201, so none of
    // them is a command.
    for (int id : { 0, 1, 2, 18, 99, 112, 202 })
    {
        a.mathControlMenu (id);
        ASSERT_TRUE (test_support::runPendingMessages());
        EXPECT_EQ (knob.getMode(), 3) << id;
        EXPECT_EQ (knob.slider.getValue(), 0.0) << id;
    }

    // Random corruption: a mode 0..7 and an amount from 30 up to just below 100, which the
    // knob's whole steps may round up to 100.
    for (int i = 0; i < 50; ++i)
    {
        // Each pass pumps messages first, so the mode, slider and amount are read after the random
        // values have fully arrived.
        a.mathControlMenu (201);
        ASSERT_TRUE (test_support::runPendingMessages());
        EXPECT_GE (knob.getMode(), 0);
        EXPECT_LE (knob.getMode(), 7);
        EXPECT_GE (knob.slider.getValue(), 30.0);
        EXPECT_LE (knob.slider.getValue(), 100.0);
        EXPECT_EQ (a.circuitBendAmount(), (float) knob.slider.getValue());
    }
}

TEST (MainComponentKnobs, PostedValuesReachTheKnobsWithoutFiringExceptMathControl)
{
    MainComponent mc;
    MainComponentTestAccess a (mc);

    std::vector<int> fired;
    // Each of these four knobs records its index if its callback fires, so the final fired.empty()
    // proves no posted value triggered a callback.
    MacroSliderKnob* const silent[] = { &a.toneMaxKnob(), &a.spatialMaxKnob(), &a.textureProKnob(), &a.metaControlKnob() };
    const int indexes[] = { ToneMax, SpatialMax, TexturePro, MetaControl };
    const char* const titles[] = { "ToneMax (42%)", "SpatialMax (42%)", "TexturePro (42%)", "MetaControl (43%)" };

    for (int i = 0; i < 4; ++i)
        silent[i]->onValueChange = [&fired, i] (float) { fired.push_back (i); };

    for (int i = 0; i < 4; ++i)
    {
        // Posted values are fractions of 0..1. Here 0.427 lands near 42.7 on the slider, allowing
        // for the knob's whole steps.
        a.postMacroValue (indexes[i], 0.427f);
        EXPECT_NEAR (silent[i]->slider.getValue(), 42.7, 0.51) << i;
        EXPECT_EQ (silent[i]->titleLabel.getText(), titles[i]);
    }

    std::vector<int> levels;
    a.masterProKnob().onLevelChange = [&] (int level) { levels.push_back (level); };
    // MasterPro reports a level instead of a percentage: 0.07 gives level 7, with exactly one
    // onLevelChange call.
    a.postMacroValue (MasterPro, 0.07f);
    EXPECT_EQ (a.masterProKnob().getLevel(), 7);
    EXPECT_EQ (levels, std::vector<int> { 7 });

    // Unlike the others, MathControl moves its slider at once but reaches the circuit bend amount
    // only after pending messages run.
    a.postMacroValue (MathControl, 0.5f);
    EXPECT_EQ (a.mathControlKnob().slider.getValue(), 50.0);
    EXPECT_EQ (a.circuitBendAmount(), 0.0f);
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_EQ (a.circuitBendAmount(), 50.0f);
    EXPECT_EQ (a.mathControlKnob().titleLabel.getText(), "MathControl (50%)");

    // Unknown indexes and values that are not numbers are dropped; values past either end stop there.
    a.postMacroValue (6, 1.0f);
    // Index 6 is not a knob, and NaN is dropped, so ToneMax keeps its earlier 42% title.
    a.postMacroValue (ToneMax, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (a.toneMaxKnob().titleLabel.getText(), "ToneMax (42%)");
    // A huge value stops at the top level 19. Below, -4 stops at 0%.
    a.postMacroValue (MasterPro, 1.0e30f);
    EXPECT_EQ (a.masterProKnob().getLevel(), 19);
    a.postMacroValue (SpatialMax, -4.0f);
    EXPECT_EQ (a.spatialMaxKnob().titleLabel.getText(), "SpatialMax (0%)");
    EXPECT_TRUE (fired.empty());
}
// The volume knob in the top strip and pitch and pan in the row below show their values in
// the window while the mouse is over them: the box lies in the main window, clear of the knob,
// and its white value text is in the window's pixels.
TEST (MainComponentKnobs, VolumePitchAndPanShowTheirValuesInTheWindow)
{
    MainComponent mc;
    MainComponentTestAccess a (mc);
    mc.setSize (1200, 800);

    // Looks only at direct children of the window and returns the first KnobValueBubble that
    // reports itself shown.
    const auto shownBubble = [&mc] () -> KnobValueBubble*
    {
        for (auto* child : mc.getChildren())
            if (auto* bubble = dynamic_cast<KnobValueBubble*> (child); bubble != nullptr && bubble->isShown())
                return bubble;
        return nullptr;
    };

    for (const char* name : { "volumeKnob", "pitchKnob", "panKnob" })
    {
        SCOPED_TRACE (name);
        auto& knob = a.child (name);
        // A point inside the knob's own coordinates. The event names the knob as both its
        // component and its originator.
        const juce::Point<float> middle (27.0f, 27.0f);
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent over (source, middle, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob,
                                     juce::Time::getCurrentTime(), middle, juce::Time::getCurrentTime(), 0, false);

        EXPECT_EQ (shownBubble(), nullptr);
        knob.mouseEnter (over);
        auto* bubble = shownBubble();
        ASSERT_NE (bubble, nullptr);

        const auto box = bubble->getBounds();
        EXPECT_TRUE (mc.getLocalBounds().contains (box)) << box.toString();
        // The box must fit inside the window yet not overlap the knob it describes.
        EXPECT_FALSE (box.intersects (knob.getBounds())) << box.toString();
        // A pixel counts as white only when all three channels exceed 200. More than 8 such pixels
        // in the box's snapshot show the value text was drawn.
        const auto isWhite = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; };
        EXPECT_GT (pixel_probe::count (mc.createComponentSnapshot (box), isWhite), 8);

        knob.mouseExit (over);
        EXPECT_EQ (shownBubble(), nullptr);
    }
}
}  // namespace main_component_knobs_test
