/*
 * Checks the macro knobs' popup menus in two ways. First, each menu is built by macromenus::build*
 * from a plain state struct, and its items are compared by id for text and enabled flag. Second,
 * menu results are applied through macromenus::apply* or the MainComponentMacroAccess hooks, and
 * the tests check which knob, randomiser or engine fields change and which stay put. The helpers
 * find items anywhere in a menu and assert whole rows at once. seedWithFirstDraw picks a
 * randomiser seed so that a test controls whether the first draw falls at or below 0.25.
 */
#include <gtest/gtest.h>

#include "knobs/MetaControlKnob.h"
#include "knobs/SpatialMaxKnob.h"
#include "main/MacroKnobMenus.h"
#include "main/macros/MainComponentMacroAccess.h"

namespace macro_menus_test
{

// The ToneMax, SpatialMax, TexturePro and MetaControl menus: what they show for a given state
// and what their results change, as tables of (id, text) and (id, effect).

namespace
{
    // A copy of a found item's text and enabled flag, returned by value so it outlives the menu it
    // came from.
    struct Item { juce::String text; bool enabled; };

    /** The item with that id anywhere in the menu, sub-menus included. */
    std::optional<Item> find (const juce::PopupMenu& menu, int id)
    {
        // The true argument makes the iterator descend into sub-menus, and the loop returns the
        // first match it meets.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            // Only leaf items match; an entry that opens a sub-menu is passed over even if its id
            // is the same.
            if (item.itemID == id && item.subMenu == nullptr)
                return Item { item.text, item.isEnabled };
        }
        // A missing id gives nullopt, which expectItems turns into a failed assertion.
        return std::nullopt;
    }

    // Every row must exist with exactly that text and that enabled state. Headers and readouts are
    // checked with false, actions with true. ASSERT_TRUE returns from this helper only, so the
    // rows after a missing one go unchecked while the test carries on.
    void expectItems (const juce::PopupMenu& menu, std::initializer_list<std::pair<int, const char*>> rows, bool enabled)
    {
        for (const auto& [id, text] : rows)
        {
            const auto item = find (menu, id);
            ASSERT_TRUE (item.has_value()) << id;
            EXPECT_EQ (item->text, juce::String (text)) << id;
            EXPECT_EQ (item->enabled, enabled) << id;
        }
    }

    // Tries seeds 1, 2, 3 and so on, each in a fresh ParameterRandomiser, and returns the first
    // seed whose first nextRandom() lands on the requested side of 0.25. Callers pass it to reseed
    // so the next draw is known.
    std::uint32_t seedWithFirstDraw (bool low)
    {
        for (std::uint32_t seed = 1;; ++seed)
        {
            ParameterRandomiser probe (seed);
            if ((probe.nextRandom() <= 0.25f) == low)
                return seed;
        }
    }
}

TEST (MacroMenus, ToneMaxMenuTexts)
{
    // coupling selects the header, and the three flags select the checkbox texts of items 5, 10
    // and 11.
    struct Case { float coupling; bool overdrive, korrupt, mash; const char* header; const char* item5; const char* item10; const char* item11; };
    // The rows pin the header boundaries: 0.3 still reads MINIMAL, 0.31 reads CHAOS COUPLING and
    // 0.71 reads CATASTROPHIC.
    const Case cases[] = {
        { 0.0f, false, false, false, "TONEMAX: MINIMAL", "[ ] OVERDRIVE (Extreme Ranges)", "[ ] KORRUPT: Inactive", "[ ] MASH: Inactive" },
        { 0.3f, true, true, false, "TONEMAX: MINIMAL", "[X] OVERDRIVE (Extreme Ranges)", "[X] KORRUPT: Active", "[ ] MASH: Inactive" },
        { 0.31f, false, false, true, "TONEMAX: CHAOS COUPLING ACTIVE", "[ ] OVERDRIVE (Extreme Ranges)", "[ ] KORRUPT: Inactive", "[X] MASH: Active" },
        { 0.71f, false, false, false, "TONEMAX: CATASTROPHIC MODE", "[ ] OVERDRIVE (Extreme Ranges)", "[ ] KORRUPT: Inactive", "[ ] MASH: Inactive" },
    };
    for (const auto& c : cases)
    {
        // The braced state is, in order: coupling, overdrive, korrupt, mash.
        const auto menu = macromenus::buildToneMax ({ c.coupling, c.overdrive, c.korrupt, c.mash });
        expectItems (menu, { { 1, c.header } }, false);
        // Presets and the reset have fixed texts whatever the state.
        expectItems (menu, { { 5, c.item5 }, { 10, c.item10 }, { 11, c.item11 }, { 100, "Gentle Coupling (25%)" },
                             { 103, "FULL TONEMAX (100%)" }, { 200, "Reset TONEMAX" } }, true);
    }
}

TEST (MacroMenus, ToneMaxResultsMoveTheKnobOnly)
{
    MainComponent mc;
    MainComponentMacroAccess a (mc);
    auto& r = a.randomiser();

    // Item 5 flips eqOverdrive, so two calls bring it back to off.
    a.toneMaxMenu (5);
    EXPECT_TRUE (r.eqOverdrive);
    a.toneMaxMenu (5);
    EXPECT_FALSE (r.eqOverdrive);

    // Moves the knob through its callback first, so that eqAmount, the atomizer offset and a
    // coupling of 0.8 are set. The preset loop then proves that presets leave all three alone.
    a.toneMax (80.0f);
    const auto eqAmount = r.eqAmount.load();
    const auto atomOffset = a.atomizer().korruptOffsets[0].load();

    // Preset ids 100 to 103 map to 25, 50, 75 and 100 percent.
    const std::pair<int, double> presets[] = { { 100, 25 }, { 101, 50 }, { 102, 75 }, { 103, 100 } };
    for (const auto& [id, value] : presets)
    {
        a.toneMaxMenu (id);
        EXPECT_EQ (a.toneMaxKnob().slider.getValue(), value);
        // The title shows the percent as an integer, e.g. 75.0 becomes "ToneMax (75%)".
        EXPECT_EQ (a.toneMaxKnob().titleLabel.getText(), "ToneMax (" + juce::String ((int) value) + "%)");
        EXPECT_EQ (r.eqAmount.load(), eqAmount);
        EXPECT_EQ (a.atomizer().korruptOffsets[0].load(), atomOffset);
        EXPECT_FLOAT_EQ (a.toneMaxCouplingAmount(), 0.8f);
    }

    // The reset also drops the header's coupling, but not the amounts it coupled.
    a.toneMaxMenu (200);
    EXPECT_EQ (a.toneMaxKnob().slider.getValue(), 0.0);
    EXPECT_EQ (a.toneMaxCouplingAmount(), 0.0f);
    EXPECT_EQ (r.eqAmount.load(), eqAmount);
    // Rebuilds the header from the reset coupling of 0, which must read MINIMAL again.
    const auto menu = macromenus::buildToneMax ({ a.toneMaxCouplingAmount(), false, false, false });
    expectItems (menu, { { 1, "TONEMAX: MINIMAL" } }, false);
}

TEST (MacroMenus, FreezeTogglesTextAndColours)
{
    MainComponent mc;
    MainComponentMacroAccess a (mc);
    a.stopMainTimer();
    auto& button = a.freezeButton();

    // The first toggle sets freezeLock and puts the button into its on state with the FROZEN text
    // and the on colours.
    a.toggleFreeze();
    EXPECT_TRUE (a.randomiser().freezeLock);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "FROZEN");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff00ffff));
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), juce::Colour (0xff000000));

    // The second toggle clears all of it and restores the FREEZE text and the off colours.
    a.toggleFreeze();
    EXPECT_FALSE (a.randomiser().freezeLock);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "FREEZE");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff222222));
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff00566b));
}

TEST (MacroMenus, PitchReactiveMacroComparesKnobValuesWithAHalf)
{
    // ToneMax at 0.7 (of 100) is above the 0.5 threshold, so both groups regenerate.
    MainComponent mc;
    MainComponentMacroAccess a (mc);
    auto& r = a.randomiser();
    // Result 1 of the master menu switches PitchReactiveMacro on.
    a.masterControlMenu (1);
    // dontSendNotification keeps the knob callbacks from regenerating, so only pitchReleased can
    // change the targets checked below.
    a.toneMaxKnob().slider.setValue (0.7, juce::dontSendNotification);
    a.spatialMaxKnob().slider.setValue (50.0, juce::dontSendNotification);
    // Amounts of 100 with targets of 0 make a regeneration visible: afterwards eqTargetAmount is
    // 100 and spaceMixTarget is above 0.
    r.eqAmount = 100.0f;
    r.spaceAmount = 100.0f;
    r.eqTargetAmount = 0.0f;
    r.spaceMixTarget = 0.0f;
    // A first draw at or below 0.25 lets this release act.
    r.reseed (seedWithFirstDraw (true));

    a.pitchReleased();
    EXPECT_EQ (r.eqTargetAmount, 100.0f);
    EXPECT_GT (r.spaceMixTarget, 0.0f);
}

TEST (MacroMenus, SpatialMaxMenuShowsNeutralTargetsAndSwitches)
{
    // The knob wired to the randomiser as the window wires it.
    ParameterRandomiser r (7);
    SpatialMaxKnob knob;
    // Stops the knob's own timer so nothing else changes it during the test.
    knob.stopTimer();
    // The only link from knob to randomiser here; the menu's item 5 reaches spaceOverdrive through
    // it.
    knob.onOverdriveChange = [&r] (bool on) { r.spaceOverdrive = on; };

    // Reads the knob and randomiser state on each call, so a rebuilt menu shows the latest
    // toggles.
    auto build = [&]
    {
        return macromenus::buildSpatialMax ({ (float) knob.slider.getValue(), knob.isOverdrive(), r.midSideProcessing,
                                              r.linkStereo, r.lockBassWidth, r.lockCrossovers, r.lockMidSideGains, r.space });
    };

    // Before anything is generated the readouts show the constructed targets.
    const auto first = build();
    // Disabled readouts taken from r.space as constructed, before any generation.
    expectItems (first, { { 1, "SPATIALMAX: SUBTLE" }, { 300, "Time: 250 ms" }, { 306, "Mod Rate: 1.00 Hz" },
                          { 309, "Ping-Pong: 0%" }, { 310, "Size: 0.30" }, { 311, "Decay: 1.0 s" },
                          { 320, "WIDTH: 100%" }, { 322, "PAN: 0.00" }, { 342, "IACC: 100%" }, { 351, "Depth: 1.0 ms" },
                          { 360, "Threshold: -12 dB" }, { 361, "Ratio: 1.0:1" } }, false);
    expectItems (first, { { 5, "[ ] OVERDRIVE (Extreme Ranges)" }, { 6, "[ ] Mid/Side Processing" },
                          { 20, "[ ] Lock Bass Width" }, { 100, "Subtle Space (25%)" }, { 200, "Reset SPATIALMAX" } }, true);

    // The header turns to IMMERSIVE at 31 and to MAXIMUM DEPTH at 71.
    knob.slider.setValue (31.0, juce::dontSendNotification);
    expectItems (build(), { { 1, "SPATIALMAX: IMMERSIVE" } }, false);
    knob.slider.setValue (71.0, juce::dontSendNotification);
    expectItems (build(), { { 1, "SPATIALMAX: MAXIMUM DEPTH" } }, false);

    const std::pair<int, bool*> toggles[] = { { 6, &r.midSideProcessing }, { 7, &r.linkStereo }, { 20, &r.lockBassWidth },
                                              { 21, &r.lockCrossovers }, { 22, &r.lockMidSideGains } };
    for (const auto& [id, flag] : toggles)
    {
        const bool before = *flag;
        // Each result id flips its own flag, and the rebuilt menu prefixes that item with [X] or [
        // ] to match.
        macromenus::applySpatialMaxResult (id, knob, r);
        EXPECT_NE (*flag, before) << id;
        const auto text = find (build(), id)->text;
        EXPECT_TRUE (text.startsWith (*flag ? "[X] " : "[ ] ")) << id << " " << text;
    }

    // After OVERDRIVE (All Macros) the flag is on but the knob's own state is not, so the
    // knob's item inverts the knob and writes its new state, here the same, into the flag.
    r.spaceOverdrive = true;
    macromenus::applySpatialMaxResult (5, knob, r);
    EXPECT_TRUE (knob.isOverdrive());
    EXPECT_TRUE (r.spaceOverdrive);
    EXPECT_EQ (knob.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff4444));
    // The knob is on now, so this call turns it off and clears the flag through the callback.
    macromenus::applySpatialMaxResult (5, knob, r);
    EXPECT_FALSE (r.spaceOverdrive);

    // Presets and the reset set knob and title only.
    r.setSpaceAmount (60.0f);
    // Taken after setSpaceAmount, so the loop can show that preset 102 (75) and reset 200 (0)
    // leave them untouched.
    const auto amount = r.spaceAmount.load();
    const auto mix = r.spaceMixTarget;
    for (const auto& [id, value] : { std::pair<int, double> { 102, 75 }, { 200, 0 } })
    {
        macromenus::applySpatialMaxResult (id, knob, r);
        EXPECT_EQ (knob.slider.getValue(), value);
        EXPECT_EQ (knob.titleLabel.getText(), "SpatialMax (" + juce::String ((int) value) + "%)");
        EXPECT_EQ (r.spaceAmount.load(), amount);
        EXPECT_EQ (r.spaceMixTarget, mix);
    }
}

TEST (MacroMenus, TextureProMenuTexts)
{
    TimeProTargets t;
    // The third state field is true, which is what shows "[X] Lock Half Time" below; t supplies
    // the readouts.
    auto build = [&t] (float value, bool overdrive) { return macromenus::buildTexturePro ({ value, overdrive, true, false, false, false, false, t }); };

    expectItems (build (0, false), { { 1, "TEXTUREPRO: SUBTLE" }, { 300, "Time: 2.00x" }, { 305, "[ ] Tape" },
                                     { 311, "Rate: 4.0" }, { 330, "Slope: 12 dB/oct" }, { 336, "[ ] Dyn OFF" },
                                     { 351, "LFO Rate: 1.00 Hz" }, { 362, "[ ] Bass Mode" } }, false);
    expectItems (build (31, true), { { 1, "TEXTUREPRO: TRANSFORMING" } }, false);
    expectItems (build (71, false), { { 1, "TEXTUREPRO: MAXIMUM TEXTURE" } }, false);
    expectItems (build (31, true), { { 5, "[X] OVERDRIVE (Extreme Ranges)" }, { 20, "[X] Lock Half Time" },
                                     { 21, "[ ] Lock Slicer" }, { 103, "FULL TEXTUREPRO (100%)" }, { 200, "Reset TEXTUREPRO" } }, true);

    // The dynamics switch changes its whole text with its state.
    t.dynamicsOn = true;
    t.tape = true;
    t.halfTime = 1.234f;
    t.trim = -3.26f;
    // Readouts round to their own precision: halfTime 1.234 shows as "1.23x" and trim -3.26 as
    // "-3.3 dB".
    expectItems (build (0, false), { { 336, "[X] Dyn ON" }, { 305, "[X] Tape" }, { 300, "Time: 1.23x" }, { 331, "Trim: -3.3 dB" } }, false);
}

TEST (MacroMenus, MetaControlMenuAndPresets)
{
    struct Header { float value; const char* text; };
    for (const auto& h : { Header { 0, "METACONTROL: DORMANT" }, Header { 21, "METACONTROL: COUPLING ON" },
                           Header { 51, "METACONTROL: FEEDBACK ACTIVE" }, Header { 81, "METACONTROL: PULSE DEMON MODE" } })
    {
        // The energy 42.9 shows as 42% in item 2, so the figure is cut rather than rounded. With
        // the second field at 2, item 12 is checked and item 10 is not, and the final true checks
        // item 201.
        const auto menu = macromenus::buildMetaControl ({ h.value, 2, 42.9f, 50.0f, true });
        expectItems (menu, { { 1, h.text }, { 2, "Energy: 42% | Coupling: 50%" } }, false);
        expectItems (menu, { { 10, "[ ] Morphing Speed" }, { 12, "[X] Musical Constraint" },
                             { 201, "[X] Limit Protection (Auto-clamp)" }, { 300, "Open HUD (Energy Monitor)" } }, true);
    }

    ParameterRandomiser r (7);
    MetaControlKnob knob;
    knob.stopTimer();

    // (id, mode, value): three presets apply a pair other than their label names.
    const std::tuple<int, int, double> presets[] = { { 100, 0, 100 }, { 101, 2, 80 }, { 103, 3, 90 }, { 104, 4, 90 },
                                                     { 105, 3, 60 }, { 106, 4, 80 }, { 109, 4, 100 }, { 113, 3, 20 } };
    // Each preset sets the same mode on the randomiser and on the knob, and moves the knob to its
    // value.
    for (const auto& [id, mode, value] : presets)
    {
        macromenus::applyMetaControlResult (id, knob, r);
        EXPECT_EQ (r.metaControlMode, mode) << id;
        EXPECT_EQ (knob.mode, mode) << id;
        EXPECT_EQ (knob.slider.getValue(), value) << id;
    }

    // Item 15 selects mode 5, and the last check shows that it stays selected.
    macromenus::applyMetaControlResult (15, knob, r);
    EXPECT_EQ (r.metaControlMode, 5);
    r.metaEnergy = 70.0f;
    knob.energy = 70.0f;
    // The reset clears the energy on both the randomiser and the knob.
    macromenus::applyMetaControlResult (200, knob, r);
    EXPECT_EQ (r.metaEnergy, 0.0f);
    EXPECT_EQ (knob.energy, 0.0f);
    // Item 201 flips limitProtection, which the menu above showed as checked, to off.
    macromenus::applyMetaControlResult (201, knob, r);
    EXPECT_FALSE (r.limitProtection);
    // Opening the HUD (300) and a dismissed menu (0) leave the mode as it was.
    macromenus::applyMetaControlResult (300, knob, r);
    macromenus::applyMetaControlResult (0, knob, r);
    EXPECT_EQ (r.metaControlMode, 5);
}
}  // namespace macro_menus_test
