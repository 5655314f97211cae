/*
 * Tests the StereoUtilityMax panel: its layout at full and narrow widths, knobs that start at the
 * table defaults and carry every kind of write to the processor, reset to neutral, hover read-outs
 * in the label and heads-up display, bypass, and block processing feeding the spectrum analyzer.
 * It also checks the painted face. A HoverPanel helper fixes the width at 1168 and refreshes the
 * display info and hover label after each pointer move. The last test sends real pointer events
 * through a desktop window to confirm that a dragged knob stays the reported one.
 */
#include <gtest/gtest.h>

#include "effects/stereoutility/StereoUtilityMax.h"
#include "effects/stereoutility/StereoUtilityMaxLayout.h"
#include "support/HoverPanel.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

namespace stereoutility_panel_test
{

namespace
{
    using R = juce::Rectangle<int>;
    using Knob = StereoUtilityMaxParameters::Knob;

    // Wraps the generic hover probe with this panel's width and the two updates that turn hover
    // into text.
    struct HoverPanel : hover_probe::HoverPanel<StereoUtilityMax, HeadsUpDisplay>
    {
        HoverPanel() : hover_probe::HoverPanel<StereoUtilityMax, HeadsUpDisplay> (1168, [] (StereoUtilityMax& p) { p.updateHudInfo(); p.updateHoverLabel(); }) {}
    };

    // Expected texts are written as UTF-8 byte escapes and must be converted with fromUTF8 before
    // comparing with juce::String.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

//==============================================================================
TEST (StereoUtilityMaxPanel, LayoutOfTheWorkedExample)
{
    // The panel is built with a null display pointer and works without a heads-up display.
    StereoUtilityMax panel (nullptr);
    panel.setSize (1168, 161);

    struct Case { const char* what; juce::Component* c; R bounds; };
    const Case cases[] = {
        { "label", &panel.hoverLabel, R (4, 1, 1160, 16) },
        { "WIDTH", panel.findKnob ("WIDTH"), R (55, 21, 40, 44) },  { "SIDE", panel.findKnob ("SIDE"), R (433, 21, 40, 44) },
        { "ILD", panel.findKnob ("ILD"), R (55, 67, 40, 44) },      { "D REL", panel.findKnob ("D REL"), R (433, 67, 40, 44) },
        { "HAAS", panel.findKnob ("HAAS"), R (55, 113, 40, 45) },   { "DECOR", panel.findKnob ("DECOR"), R (517, 113, 40, 45) },
        { "L MIX", &panel.leftMixKnob, R (828, 34, 40, 40) },       { "R MIX", &panel.rightMixKnob, R (828, 104, 40, 40) },
        { "TRIM", &panel.trimKnob, R (874, 62, 55, 55) },           { "SYNC", &panel.syncButton, R (936, 26, 99, 34) },
        { "HUD", &panel.hudButton, R (936, 72, 99, 34) },           { "BYPASS", &panel.bypassButton, R (936, 118, 99, 35) },
        { "spectrum", &panel.spectrumAnalyzer, R (1041, 25, 121, 129) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.what;

    // Rows of 46, 46 and 47 pixels: knobs 44, 44 and 45 high, in table order by row.
    const char* const rows[3][12] = {
        { "WIDTH", "BAL", "MONO<", "LO X", "HI X", "LO W", "MID W", "HI W", "MID", "SIDE" },
        { "ILD", "ITD", "IACC", "L DLY", "R DLY", "PHASE", "D THR", "D RAT", "D ATK", "D REL" },
        { "HAAS", "PITCH", "MOD R", "MOD D", "ROT", "CTR", "SIDES", "EXTR", "ROOM", "EARLY", "DIFF", "DECOR" } };
    // Knob i of a row sits at x = 55 + 42i, 40 wide with a 2-pixel gap, so SIDE at i = 9 lands at
    // 433 and DECOR at i = 11 at 517.
    const int tops[] = { 21, 67, 113 }, heights[] = { 44, 44, 45 };
    // The first two rows name ten knobs; the remaining entries are null and end the inner loop.
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 12 && rows[r][i] != nullptr; ++i)
            EXPECT_EQ (panel.findKnob (rows[r][i])->getBounds(), R (55 + 42 * i, tops[r], 40, heights[r])) << rows[r][i];
}

TEST (StereoUtilityMaxPanel, NarrowPanelsSqueezeTheKnobRowsFirst)
{
    struct Case { int width; int widthKnob, balanceKnob, monoKnob, buttons, spectrum; };
    // At 500 wide WIDTH and BAL keep 40 while MONO< is squeezed to 16 and later knobs vanish. At
    // 398 all knobs are gone, and at 300 the buttons shrink to 1. Trim and spectrum keep their
    // size in every case.
    const Case cases[] = { { 500, 40, 40, 16, 99, 121 }, { 398, 0, 0, 0, 99, 121 }, { 300, 0, 0, 0, 1, 121 } };

    for (const auto& c : cases)
    {
        // compute works from sizes alone, so layouts can be checked without building a panel.
        const auto l = StereoUtilityMaxLayout::compute (c.width, 161);
        EXPECT_EQ (l.rows[0][0].getWidth(), c.widthKnob) << c.width;
        EXPECT_EQ (l.rows[0][1].getWidth(), c.balanceKnob) << c.width;
        EXPECT_EQ (l.rows[0][2].getWidth(), c.monoKnob) << c.width;
        EXPECT_EQ (l.rows[0][3].getWidth(), 0) << c.width;
        EXPECT_EQ (l.rows[2][11].getWidth(), 0) << c.width;
        EXPECT_EQ (l.sync.getWidth(), c.buttons) << c.width;
        EXPECT_EQ (l.bypass.getWidth(), c.buttons) << c.width;
        EXPECT_EQ (l.spectrum.getWidth(), c.spectrum) << c.width;
        EXPECT_EQ (l.trim.getWidth(), 55) << c.width;
    }
}

//==============================================================================
TEST (StereoUtilityMaxPanel, KnobsStartAtTheirDefaultsAndReachTheProcessor)
{
    StereoUtilityMax panel (nullptr);
    auto& params = panel.getProcessor().parameters;
    const auto& table = StereoUtilityMax::knobTable();

    // A new panel stands at the table's values and is inactive until a mix exceeds 0.01.
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Both the slider and the processor's atomic start at the table default.
        EXPECT_DOUBLE_EQ (panel.knobs[i].getValue(), table[i].defaultValue) << table[i].caption;
        EXPECT_FLOAT_EQ (params.knobs[i].load(), (float) table[i].defaultValue) << table[i].caption;
    }
    EXPECT_FALSE (panel.isActive());
    // A modulation offset does not count toward activity; only a mix above the threshold does.
    panel.modMixOffset = 50.0f;
    EXPECT_FALSE (panel.isActive());
    panel.rightMixKnob.setValue (0.02, juce::sendNotificationSync);
    EXPECT_TRUE (panel.isActive());

    // Every kind of write reaches the parameter: with notification, silently, asynchronously.
    panel.findKnob ("ITD")->setValue (250.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (params.knob (Knob::timeDifference), 250.0f);
    // A silent write must also reach the parameter even though it sends no notification.
    panel.findKnob ("HAAS")->setValueSilently (12.0);
    EXPECT_FLOAT_EQ (params.knob (Knob::haas), 12.0f);
    panel.findKnob ("ROOM")->setValue (70.0, juce::sendNotificationAsync);
    // The asynchronous write lands only after the message loop runs, so pumpUntil waits for it.
    EXPECT_TRUE (test_support::pumpUntil ([&] { return params.knob (Knob::room) == 70.0f; }));

    // Double-click returns a knob to its default.
    auto* knob = panel.findKnob ("D RAT");
    knob->setValue (3.0, juce::sendNotificationSync);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> centre (10.0f, 10.0f);
    // A synthesised double-click event with click count 2 at the knob's local point (10, 10).
    knob->mouseDoubleClick (juce::MouseEvent (source, centre, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, knob, knob,
                                              juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 2, false));
    // The default of D RAT is 1, the ratio its description calls off.
    EXPECT_DOUBLE_EQ (knob->getValue(), 1.0);
    EXPECT_FLOAT_EQ (params.knob (Knob::dynamicsRatio), 1.0f);
}

TEST (StereoUtilityMaxPanel, NeutralResetRestoresEveryKnobAndLeavesTheRest)
{
    StereoUtilityMax panel (nullptr);
    const auto& table = StereoUtilityMax::knobTable();
    for (size_t i = 0; i < table.size(); ++i)
        panel.knobs[i].setValue (table[i].minimum + 0.37 * (table[i].maximum - table[i].minimum), juce::sendNotificationSync);

    panel.bypassButton.setToggleState (true, juce::sendNotificationSync);
    panel.syncButton.setToggleState (true, juce::sendNotificationSync);
    panel.modWidthOffset = 12.0f;
    panel.randomMixTarget = 20.0f;

    // The reset may post work, so pending messages are run before checking.
    panel.resetToNeutral();
    EXPECT_TRUE (test_support::runPendingMessages());

    auto& params = panel.getProcessor().parameters;
    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (panel.knobs[i].getValue(), table[i].defaultValue) << table[i].caption;
        EXPECT_FLOAT_EQ (params.knobs[i].load(), (float) table[i].defaultValue) << table[i].caption;
    }
    // Bypass, sync and the modulation and random values lie outside the reset and keep what was
    // set.
    EXPECT_TRUE (panel.bypassed.load());
    EXPECT_TRUE (panel.syncEnabled.load());
    EXPECT_FLOAT_EQ (panel.modWidthOffset.load(), 12.0f);
    EXPECT_FLOAT_EQ (panel.randomMixTarget.load(), 20.0f);
}

//==============================================================================
TEST (StereoUtilityMaxPanel, HoverReadoutsAndDisplayFeed)
{
    HoverPanel h;
    auto& p = h.panel;

    // Nothing under the pointer: neither the label nor the display changes.
    h.point (nullptr);
    EXPECT_EQ (p.hoverLabel.getText(), "Hover over a knob to see its value");
    EXPECT_TRUE (h.hud.title.isEmpty());

    struct Case { const char* knob; double value; const char* label; const char* valueText; const char* description; };
    // The label shows two decimals and the range maximum, while the display shows one decimal:
    // 137.456 becomes "137.46%" and "137.5%".
    const Case cases[] = {
        { "WIDTH", 137.456, "WIDTH: 137.46% / 200%", "137.5%", "Global stereo width (M/S balance)" },
        { "BAL", -25.0, "BAL: -25.00 / 100", "-25.0", "Constant-power L/R balance" },
        { "ITD", 500.0, "ITD: 500.00\xc2\xb5s / 1000\xc2\xb5s", "500.0\xc2\xb5s", "Interaural Time Diff (Lagrange)" },
        { "PHASE", 90.0, "PHASE: 90.00\xc2\xb0 / 180\xc2\xb0", "90.0\xc2\xb0", "8-stage allpass phase rotation" },
        { "PITCH", 12.5, "PITCH: 12.50\xc2\xa2 / 50\xc2\xa2", "12.5\xc2\xa2", "Granular pitch spread L\xe2\x86\x91 R\xe2\x86\x93" },
        { "D RAT", 2.0, "D RAT: 2.00:1 / 4:1", "2.0:1", "<1=expand, 1=off, >1=compress" },
        { "TRIM", -6.0, "TRIM: -6.00dB / 12dB", "-6.0dB", "Output gain compensation" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        auto* knob = p.findKnob (c.knob);
        knob->setValue (c.value, juce::sendNotificationSync);
        // point makes the knob the hovered one and runs both updates.
        h.point (knob);
        EXPECT_EQ (p.hoverLabel.getText(), utf8 (c.label));
        EXPECT_EQ (h.hud.title, "STEREO UTILITY MAX");
        EXPECT_EQ (h.hud.knobName, c.knob);
        EXPECT_EQ (h.hud.valueText, utf8 (c.valueText));
        EXPECT_EQ (h.hud.description, utf8 (c.description));
    }

    // The knob's own value text carries the unit as well.
    EXPECT_TRUE (p.findKnob ("L DLY")->getTextFromValue (3.0).endsWith (utf8 ("\xc2\xb5s")));
    EXPECT_TRUE (p.findKnob ("ROT")->getTextFromValue (3.0).endsWith (utf8 ("\xc2\xb0")));

    // A hidden knob does not count; the last read-out stays.
    auto* hidden = p.findKnob ("ROOM");
    hidden->setVisible (false);
    h.point (hidden);
    // The text is still TRIM's, from the last case of the loop.
    EXPECT_EQ (p.hoverLabel.getText(), "TRIM: -6.00dB / 12dB");
    EXPECT_EQ (h.hud.knobName, "TRIM");
}

TEST (StereoUtilityMaxPanel, BypassReachesTheProcessorAndNoDisplayIsNoFault)
{
    // The header buttons' flags and display toggling are checked with the other panels'.
    StereoUtilityMax panel (nullptr);
    panel.bypassButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (panel.getProcessor().parameters.bypassed.load());
    EXPECT_FALSE (panel.isActive());

    // Clicking the HUD button with no display attached must cause no fault.
    panel.hudButton.onClick();
    panel.findKnob ("WIDTH")->setValue (50.0, juce::sendNotificationSync);
    // Every component now counts as hovered, so WIDTH, first in the walk, is the one reported.
    panel.isHovered = [] (const juce::Component&) { return true; };
    panel.updateHudInfo();
    panel.updateHoverLabel();
    EXPECT_EQ (panel.hoverLabel.getText(), "WIDTH: 50.00% / 200%");
}

TEST (StereoUtilityMaxPanel, ProcessedBlocksAreHeardAndShown)
{
    StereoUtilityMax panel (nullptr);
    panel.setSize (1168, 161);
    panel.leftMixKnob.setValue (100.0, juce::sendNotificationSync);
    // prepare also passes the rate to the spectrum analyzer.
    panel.prepare (48000.0);
    EXPECT_EQ (panel.spectrumAnalyzer.getSampleRate(), 48000.0);

    juce::AudioBuffer<float> b (2, 1024);
    b.clear();
    // A single impulse in an otherwise silent stereo buffer.
    b.setSample (0, 0, 0.4f);
    panel.process (b);
    EXPECT_NE (b.getSample (0, 0), 0.4f);   // the wet path is heard on the left
    // Each processed block yields exactly one analysis.
    EXPECT_EQ (panel.spectrumAnalyzer.getAnalysisCount(), 1);

    panel.bypassButton.setToggleState (true, juce::sendNotificationSync);
    panel.process (b);
    // Bypassed blocks are not analysed, so the count stays at 1.
    EXPECT_EQ (panel.spectrumAnalyzer.getAnalysisCount(), 1);

    // The painted face: the blue title in the title column over the grey body.
    const auto image = pixel_probe::render (panel);
    const auto isTitleBlue = [] (juce::Colour c) { return c.getBlue() > 100 && c.getBlue() > c.getRed() + 60; };
    EXPECT_GT (pixel_probe::count (image, R (2, 22, 46, 135), isTitleBlue), 10);
    // Near (30, 25) the title column is a light grey close to 0xfff0f0f8.
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (30, 25), juce::Colour (0xfff0f0f8), 30));
}

TEST (StereoUtilityMaxPanel, ADraggedKnobStaysTheReportedOne)
{
    // Real pointer events through a window: BAL is pressed and dragged over WIDTH, which comes
    // first in the walk; BAL stays the one the display and the label show until it is let go.
    HeadsUpDisplay hud;
    StereoUtilityMax panel (&hud);
    panel.setSize (1168, 161);
    // Putting the panel on the desktop gives it a peer, through which real mouse events can be
    // sent.
    panel.addToDesktop (0);
    panel.setVisible (true);
    auto* peer = panel.getPeer();
    ASSERT_NE (peer, nullptr);

    auto* width = panel.findKnob ("WIDTH");
    auto* balance = panel.findKnob ("BAL");
    const auto centre = [] (juce::Component* c) { return c->getBounds().getCentre().toFloat(); };
    auto time = juce::Time::currentTimeMillis();
    // Sends one pointer event 20 ms after the previous one, then refreshes the display and the
    // label.
    const auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 20);
        panel.updateHudInfo();
        panel.updateHoverLabel();
    };

    send (centre (balance), {});
    EXPECT_EQ (hud.knobName, "BAL");
    // Pressing on BAL and moving over WIDTH with the button held is a drag.
    send (centre (balance), juce::ModifierKeys::leftButtonModifier);
    send (centre (width), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (hud.knobName, "BAL");
    EXPECT_TRUE (panel.hoverLabel.getText().startsWith ("BAL: "));

    // After release, a 1-pixel move lets hover pass to WIDTH.
    send (centre (width), {});
    send (centre (width) + juce::Point<float> (1.0f, 0.0f), {});
    EXPECT_EQ (hud.knobName, "WIDTH");

    // The panel leaves the desktop before it is destroyed.
    panel.removeFromDesktop();
}
}  // namespace stereoutility_panel_test
