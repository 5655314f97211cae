/*
 * Checks panel behaviour that does not depend on painting: how DelayVerb combines knob values with
 * Korrupt offsets and converts tempo into a synced delay time, TimePro's mode-dependent visibility
 * and neutral reset, StereoUtilityMax and Atomizer activity and delay-line sizing, and the header
 * buttons several panels share. Panels are built without a display, except in `checkHeader`, which
 * hands each one a hidden HUD of its own colour.
 */
#include <gtest/gtest.h>

#include "effects/atomizer/Atomizer.h"
#include "effects/delayverb/DelayVerb.h"
#include "effects/timepro/HeightAndWeight.h"
#include "effects/stereoutility/StereoUtilityMax.h"
#include "support/MessagePump.h"

#include <functional>
#include <optional>

namespace panel_interfaces_test
{

TEST (DelayVerbPanel, MixGettersTreatOffsetsAsFloorOrAddition)
{
    DelayVerb panel (nullptr);
    EXPECT_FALSE (panel.isActive());

    // A Korrupt delay-mix offset alone lifts the delay mix and makes the effect active.
    panel.korruptOffsets[3] = 25.0f;
    // With the delay-left knob still at 0, the offset of 25 alone sets the mix.
    EXPECT_FLOAT_EQ (panel.getDelayLeftMix(), 25.0f);
    EXPECT_TRUE (panel.isActive());

    // The delay mix is the larger of knob and offset: knob 40 beats offset 25, while knob 10 falls
    // back to the offset's 25.
    panel.delayLeftKnob.setValueSilently (40.0);
    EXPECT_FLOAT_EQ (panel.getDelayLeftMix(), 40.0f);
    panel.delayLeftKnob.setValueSilently (10.0);
    EXPECT_FLOAT_EQ (panel.getDelayLeftMix(), 25.0f);

    panel.reverbLeftKnob.setValueSilently (90.0);
    panel.korruptOffsets[2] = 20.0f;
    // The reverb offset is added instead: 90 + 20 would be 110, and the expected 100 shows the sum
    // is capped.
    EXPECT_FLOAT_EQ (panel.getReverbLeftMix(), 100.0f);

    panel.bypassed = true;
    // Bypass makes the panel inactive even though offsets still lift its mixes.
    EXPECT_FALSE (panel.isActive());
}

TEST (DelayVerbPanel, SyncedDelayTime)
{
    DelayVerb panel (nullptr);

    struct Case { float bpm; double note, type; float ms; };
    // At 120 bpm note 2 is 250 ms; type 1 multiplies that by 1.5 (375) and type 2 by 2/3 (166.67).
    // A zero or negative tempo falls back to 250 ms whatever the note, and at 20 bpm note 5 gives
    // 12000 ms.
    const Case cases[] = { { 120.0f, 2, 0, 250.0f }, { 120.0f, 2, 1, 375.0f }, { 120.0f, 2, 2, 166.66667f },
                           { 0.0f, 5, 1, 250.0f }, { -10.0f, 0, 0, 250.0f }, { 20.0f, 5, 0, 12000.0f } };

    for (const auto& c : cases)
    {
        panel.bpm = c.bpm;
        panel.noteKnob.setValueSilently (c.note);
        panel.typeKnob.setValueSilently (c.type);
        // The 0.01 ms tolerance absorbs the triplet case's rounding.
        EXPECT_NEAR (panel.getSyncedDelayMs(), c.ms, 0.01f) << c.bpm << " " << c.note << " " << c.type;
    }
}

TEST (TimeProPanel, ModesShowTheirSectionsAndResetGoesToNeutral)
{
    HeightAndWeight panel (nullptr);
    // -1 means no mode is chosen yet; the mix knob is shown and the output knob only appears once
    // a mode is set.
    EXPECT_EQ (panel.getMode(), -1);
    EXPECT_TRUE (panel.mixKnob.isVisible());
    EXPECT_FALSE (panel.outputKnob.isVisible());

    panel.setMode (HeightAndWeight::halfTimeMode);
    EXPECT_TRUE (panel.halfTransKnob.isVisible());
    EXPECT_TRUE (panel.tapeButton.isVisible());
    EXPECT_FALSE (panel.triggerButton.isVisible());
    EXPECT_TRUE (panel.outputKnob.isVisible());

    panel.setMode (HeightAndWeight::slicerMode);
    EXPECT_FALSE (panel.halfTransKnob.isVisible());
    EXPECT_TRUE (panel.repeatLengthKnob.isVisible());
    EXPECT_FALSE (panel.repeatFadeKnob.isVisible());
    EXPECT_TRUE (panel.triggerButton.isVisible());
    EXPECT_EQ (panel.hoverLabel.getText(), "Slicer: Beat-synced slice rearrangement");

    panel.halfTransKnob.setValue (10.0);
    panel.triggered = true;
    panel.bypassed = true;
    // The reset returns knobs and `triggered` to neutral but keeps both bypass and the current
    // mode.
    panel.resetToNeutral();
    EXPECT_DOUBLE_EQ (panel.halfTransKnob.getValue(), 50.0);   // neutral, not the start value 70
    EXPECT_FALSE (panel.triggered.load());
    EXPECT_TRUE (panel.bypassed.load());
    EXPECT_EQ (panel.getMode(), HeightAndWeight::slicerMode);
}

TEST (CorePanels, NeutralResetActivityAndPrepare)
{
    StereoUtilityMax stereo (nullptr);
    stereo.widthKnob.setValue (10.0);
    stereo.leftMixKnob.setValueSilently (50.0);
    EXPECT_TRUE (stereo.isActive());
    stereo.modMixOffset = 80.0f;   // offsets never make the effect active on their own
    // The click is delivered through the message queue, so pending messages are run before bypass
    // is checked.
    stereo.bypassButton.triggerClick();
    EXPECT_TRUE (test_support::runPendingMessages());
    stereo.resetToNeutral();
    EXPECT_DOUBLE_EQ (stereo.widthKnob.getValue(), 100.0);
    EXPECT_DOUBLE_EQ (stereo.leftMixKnob.getValue(), 0.0);
    EXPECT_TRUE (stereo.bypassed.load());

    Atomizer atomizer (nullptr);
    // `prepare` can be called again at a new rate, and the delay-line length follows the latest
    // rate.
    for (auto [rate, length] : { std::pair { 44100.0, 1906u }, std::pair { 48000.0, 1984u } })
    {
        atomizer.prepare (rate);
        EXPECT_EQ (atomizer.getDelayLineLength(), length);
    }
    EXPECT_FALSE (atomizer.isActive());
    // Even a 0.02 mix is enough to make the Atomizer count as active.
    atomizer.rightMixKnob.setValueSilently (0.02);
    EXPECT_TRUE (atomizer.isActive());
}

namespace
{
    /** The header the panels without a face of their own share: BYPASS and SYNC mirror their
        toggles into the panel's flags, HUD shows and hides the display, and the strip is laid out
        from both ends (TimePro lays its header out with its mode buttons; its own tests check
        that layout). */
    template <typename Panel, typename Display, typename SyncFlag>
    void checkHeader (const char* name, SyncFlag syncOf, std::optional<juce::Rectangle<int>> hoverBounds)
    {
        // Labels every failure below with the panel's name.
        SCOPED_TRACE (name);
        Display hud;
        // The HUD starts hidden so the first HUD click must show it and the second hide it again.
        hud.setVisible (false);
        Panel panel (&hud);
        panel.setSize (900, 200);

        // At width 900 the header buttons sit edge to edge from the right with a 4 px margin: SYNC
        // 846–896, HUD 801–846, BYPASS 736–801. Every call shown passes `std::nullopt`, so this
        // layout check is skipped for all of them.
        if (hoverBounds.has_value())   // none: the panel lays out its own face (its own tests)
        {
            EXPECT_EQ (panel.hoverLabel.getBounds(), *hoverBounds);
            EXPECT_EQ (panel.syncButton.getBounds(), juce::Rectangle<int> (846, 4, 50, 22));
            EXPECT_EQ (panel.hudButton.getBounds(), juce::Rectangle<int> (801, 4, 45, 22));
            EXPECT_EQ (panel.bypassButton.getBounds(), juce::Rectangle<int> (736, 4, 65, 22));
        }

        panel.bypassButton.setToggleState (true, juce::sendNotificationSync);
        EXPECT_TRUE (panel.bypassed.load());
        panel.syncButton.setToggleState (true, juce::sendNotificationSync);
        EXPECT_TRUE (syncOf (panel).load());
        panel.syncButton.setToggleState (false, juce::sendNotificationSync);
        EXPECT_FALSE (syncOf (panel).load());

        // `onClick` is called directly, so visibility and `closedByUser` change immediately
        // without a message pump.
        panel.hudButton.onClick();
        EXPECT_TRUE (hud.isVisible());
        EXPECT_FALSE (hud.closedByUser);
        panel.hudButton.onClick();
        EXPECT_FALSE (hud.isVisible());
        EXPECT_TRUE (hud.closedByUser);
    }
}

TEST (CorePanels, HeaderButtonsAndLayout)
{
    // `syncOf` returns each panel's own sync flag: `mem_fn` for StereoUtilityMax's member, lambdas
    // returning references for the others.
    checkHeader<StereoUtilityMax, HeadsUpDisplay> ("stereo", std::mem_fn (&StereoUtilityMax::syncEnabled), std::nullopt);
    checkHeader<Atomizer, OrangeHeadsUpDisplay> ("atomizer", [] (Atomizer& p) -> std::atomic<bool>& { return p.sync; }, std::nullopt);
    checkHeader<HeightAndWeight, MagentaHeadsUpDisplay> ("timepro",
        [] (HeightAndWeight& p) -> std::atomic<bool>& { return p.tempoSyncEnabled; }, std::nullopt);
}

TEST (DelayVerbPanel, SyncSwapsTheTimeKnobForNoteAndType)
{
    DelayVerb panel (nullptr);
    EXPECT_TRUE (panel.timeKnob.isVisible());
    EXPECT_FALSE (panel.noteKnob.isVisible());

    // Turning SYNC on hides the free time knob and shows the note and type knobs in its place.
    panel.syncButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (panel.timeKnob.isVisible());
    EXPECT_TRUE (panel.noteKnob.isVisible());
    EXPECT_TRUE (panel.typeKnob.isVisible());
}
}  // namespace panel_interfaces_test
