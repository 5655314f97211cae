/*
 * Tests the Atomizer panel as a component: its layout at three sizes, its painting, its hover
 * readouts and how they feed an OrangeHeadsUpDisplay, its button colours and flags, and how knob
 * moves and field writes reach the processor's parameters. The HoverPanel wrapper pairs a 600-wide
 * panel with a display and calls the panel's timerCallback through its lambda. expectBounds finds
 * components by caption through findKnob, with four names kept for the label and the buttons.
 * Panels built with nullptr have no display, and the tests require button clicks and updateHud to
 * still return on them.
 */
#include <gtest/gtest.h>

#include "effects/atomizer/Atomizer.h"
#include "support/HoverPanel.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

#include <cmath>

namespace atomizer_panel_test
{

namespace
{
    using R = juce::Rectangle<int>;
    using P = AtomizerParameters;

    struct HoverPanel : hover_probe::HoverPanel<Atomizer, OrangeHeadsUpDisplay>
    {
        // The lambda lets the probe run the panel's timerCallback directly, so hover readouts
        // update without waiting for a real timer.
        HoverPanel() : hover_probe::HoverPanel<Atomizer, OrangeHeadsUpDisplay> (600, [] (Atomizer& p) { p.timerCallback(); }) {}
    };

    // Holds a knob caption, or one of the names label, SYNC, HUD or BYPASS, together with the
    // bounds it must have.
    struct Expected { const char* what; R bounds; };

    void expectBounds (Atomizer& panel, std::initializer_list<Expected> cases)
    {
        for (const auto& c : cases)
        {
            // For the four special names, findKnob's result is overwritten, so it does not matter
            // if it returns null for them.
            juce::Component* component = panel.findKnob (c.what);
            if (juce::String (c.what) == "label")  component = &panel.hoverLabel;
            if (juce::String (c.what) == "SYNC")   component = &panel.syncButton;
            if (juce::String (c.what) == "HUD")    component = &panel.hudButton;
            if (juce::String (c.what) == "BYPASS") component = &panel.bypassButton;
            // ASSERT_NE returns only from expectBounds. A missing component skips the rest of that
            // call's cases, but the test carries on.
            ASSERT_NE (component, nullptr) << c.what;
            EXPECT_EQ (component->getBounds(), c.bounds) << c.what;
        }
    }
}

//==============================================================================
TEST (AtomizerPanel, LayoutOfThreeKnobRowsBesideTheMixesAndButtons)
{
    Atomizer panel (nullptr);

    // The main window's strip: six columns of 42 from x 58, slices of 45 from y 22.
    panel.setSize (1134, 161);
    // Knobs sit 1 pixel inside 42 by 45 cells. RATE is in column 4 at 58 + 4 x 42 + 1 = 227, and
    // XOVER is in column 5 at 269. The rows start at 23, 68 and 113, each 43 high. The buttons sit
    // 66 in from the right edge (1134 - 66 = 1068), and the mixes sit 48 left of the buttons
    // (1020).
    expectBounds (panel, {
        { "label", R (8, 3, 1118, 16) },      { "INTNS", R (59, 23, 40, 43) },    { "RATE", R (227, 23, 40, 43) },
        { "DEPTH", R (59, 68, 40, 43) },      { "OUT", R (227, 68, 40, 43) },     { "SUB", R (59, 113, 40, 43) },
        { "XOVER", R (269, 113, 40, 43) },    { "L MIX", R (1020, 35, 40, 40) },  { "R MIX", R (1020, 103, 40, 40) },
        { "SYNC", R (1068, 28, 54, 33) },     { "HUD", R (1068, 73, 54, 33) },    { "BYPASS", R (1068, 118, 54, 33) },
    });

    // 300 wide: the middle part is 124, so columns of 42, 42 and 40 and then nothing. 100 high:
    // slices of 24, 24 and 26, buttons 12, 12 and 14 high.
    panel.setSize (300, 100);
    // The same anchors give buttons at 300 - 66 = 234 and mixes at 186. EXCITE's last column of 40
    // leaves a knob 38 wide, and CHAR, RATE, TONE, AIR and XOVER collapse to width 0 at x 183.
    expectBounds (panel, {
        { "label", R (8, 3, 284, 16) },       { "INTNS", R (59, 23, 40, 22) },    { "FOCUS", R (101, 23, 40, 22) },
        { "EXCITE", R (143, 23, 38, 22) },    { "CHAR", R (183, 23, 0, 22) },     { "RATE", R (183, 23, 0, 22) },
        { "STOFF", R (143, 47, 38, 22) },     { "TONE", R (183, 47, 0, 22) },     { "SUB", R (59, 71, 40, 24) },
        { "SCOOP", R (143, 71, 38, 24) },     { "AIR", R (183, 71, 0, 24) },      { "XOVER", R (183, 71, 0, 24) },
        { "L MIX", R (186, 21, 40, 40) },     { "R MIX", R (186, 58, 40, 40) },
        { "SYNC", R (234, 28, 54, 12) },      { "HUD", R (234, 52, 54, 12) },     { "BYPASS", R (234, 76, 54, 14) },
    });

    // Too small for anything: every size clamps at 0 instead of going negative.
    panel.setSize (10, 3);
    for (auto* knob : panel.getAllKnobs())
    {
        if (knob != &panel.leftMixKnob && knob != &panel.rightMixKnob)
        {
            EXPECT_TRUE (knob->getBounds().isEmpty()) << knob->getName();
        }
    }
    // The label keeps its origin at 8, 3 with zero size, as the bypass button does at 12, 10.
    EXPECT_EQ (panel.hoverLabel.getBounds(), R (8, 3, 0, 0));
    EXPECT_EQ (panel.bypassButton.getBounds(), R (12, 10, 0, 0));
}

TEST (AtomizerPanel, PaintsAGreyGradientWithBordersAndTheTitleInTheMarginBesideTheKnobs)
{
    Atomizer panel (nullptr);
    // The height of 161 matches the divisor in gradientAt, so the gradient runs across the full
    // panel height.
    panel.setSize (600, 161);

    // The free strip left of the knob columns shows the gradient: light at the top, darker below
    // (the title sits in its middle).
    auto image = pixel_probe::render (panel);
    // The expected colour is a linear blend by y / 161. At y 150 that is about 93 percent of the
    // way to 0xffb8b8b8. The tolerance is 4 per channel.
    const auto gradientAt = [] (int y) { return juce::Colour (0xffe8e8e8).interpolatedWith (juce::Colour (0xffb8b8b8), (float) y / 161.0f); };
    for (int y : { 30, 150 })
        EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (30, y), gradientAt (y), 4)) << y;

    // Rounded corners leave the very corner clear; the inner grey border is darker than the fill.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0xff);
    // At x 2 the border must be at least 0.05 darker than the fill at x 8.
    EXPECT_LT (image.getPixelAt (2, 80).getBrightness(), image.getPixelAt (8, 80).getBrightness() - 0.05f);

    // The title is black text in the margin, where the hover label, which fills the top strip,
    // leaves it in sight; nothing of it is drawn under the label.
    const auto dark = [] (juce::Colour c) { return c.getBrightness() < 0.3f; };
    // The pixel at 200, 10 lies under the hover label, which must show its light blue fill there.
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (200, 10), juce::Colour (0xffaaddff), 2));
    // More than 20 dark pixels in the left margin show that the title text is drawn there.
    EXPECT_GT (pixel_probe::count (image, R (6, 22, 48, 135), dark), 20);

    panel.hoverLabel.setVisible (false);
    image = pixel_probe::render (panel);
    // With the label hidden, no dark pixel shows in the top strip, so the title is never drawn
    // under the label.
    EXPECT_EQ (pixel_probe::count (image, R (10, 5, 150, 16), dark), 0);
}

TEST (AtomizerPanel, HoverReadoutsAndDisplayFeed)
{
    HoverPanel h;
    auto& p = h.panel;
    // A new panel starts with the hover placeholder text.
    EXPECT_EQ (p.hoverLabel.getText(), "Hover over a knob...");

    // Nothing hovered: both stay as they are.
    h.point (nullptr);
    // Pointing at nothing leaves both the label and the display title as they were.
    EXPECT_EQ (p.hoverLabel.getText(), "Hover over a knob...");
    EXPECT_TRUE (h.hud.title.isEmpty());

    struct Case { const char* knob; double value; const char* label; const char* valueText; const char* description; };
    // A value of -1 leaves the knob at its default. The label shows two decimals and the knob's
    // maximum, while the display shows one decimal. For example, R MIX at 12.345 reads 12.35 in
    // the label but 12.3 in the display.
    const Case cases[] = {
        { "XOVER", -1, "XOVER: 1000.00 / 4000", "1000.0", "Crossover freq for SCOOP & COMP" },
        { "INTNS", -1, "INTNS: 50.00 / 100", "50.0", "Macro: exciter drive + flanger depth" },
        { "RATE", 0.05, "RATE: 0.05 / 5", "0.1", "Speed of harmonic motion" },
        { "TONE", -3.5, "TONE: -3.50 / 6", "-3.5", "Post brightness trim" },
        { "R MIX", 12.345, "R MIX: 12.35 / 100", "12.3", "Dry/wet blend" },
        { "STOFF", -1, "STOFF: 90.00 / 180", "90.0", "Stereo phase spread" },
        { "DYN", -1, "DYN: 50.00 / 100", "50.0", "Transient+Compressor+Gate blend" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        auto* knob = p.findKnob (c.knob);
        // No case uses -1 as a real value, so it can serve as the sentinel; TONE uses -3.5.
        if (c.value != -1)
            knob->setValue (c.value, juce::sendNotificationSync);
        h.point (knob);
        EXPECT_EQ (p.hoverLabel.getText(), c.label);
        EXPECT_EQ (h.hud.title, "ATOMIZER");
        EXPECT_EQ (h.hud.knobName, c.knob);
        EXPECT_EQ (h.hud.valueText, c.valueText);
        EXPECT_EQ (h.hud.description, c.description);
    }

    // A hidden knob does not count; the last readout stays.
    p.findKnob ("SUB")->setVisible (false);
    // This relies on DYN being the last case: a hidden SUB is ignored, so the DYN readout stays.
    h.point (p.findKnob ("SUB"));
    EXPECT_EQ (p.hoverLabel.getText(), "DYN: 50.00 / 100");
    EXPECT_EQ (h.hud.knobName, "DYN");
}

TEST (AtomizerPanel, ButtonsDriveTheFlagsAndTheDisplay)
{
    // The display starts hidden, so the first HUD click has something visible to change.
    OrangeHeadsUpDisplay hud;
    hud.setVisible (false);
    Atomizer panel (&hud);

    struct Colours { juce::TextButton* button; juce::uint32 off, on, textOff, textOn; };
    const Colours colours[] = {
        { &panel.bypassButton, 0xff333333, 0xffff4444, 0xffffffff, 0xffffffff },
        { &panel.syncButton, 0xff87ceeb, 0xff6ec6e6, 0xff000000, 0xffffff00 },
    };
    for (const auto& c : colours)
    {
        EXPECT_EQ (c.button->findColour (juce::TextButton::buttonColourId).getARGB(), c.off);
        EXPECT_EQ (c.button->findColour (juce::TextButton::buttonOnColourId).getARGB(), c.on);
        EXPECT_EQ (c.button->findColour (juce::TextButton::textColourOffId).getARGB(), c.textOff);
        EXPECT_EQ (c.button->findColour (juce::TextButton::textColourOnId).getARGB(), c.textOn);
    }
    // For the HUD button only the base colour is checked.
    EXPECT_EQ (panel.hudButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xffc0c0c0);

    panel.bypassButton.setToggleState (true, juce::sendNotificationSync);
    // The bypass flag is read back through the processor's parameters.
    EXPECT_TRUE (panel.getProcessor().parameters.bypassed.load());
    panel.bypassButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (panel.bypassed.load());

    panel.syncButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (panel.getProcessor().parameters.sync.load());

    // Calling onClick directly toggles the display. The first click shows it with closedByUser
    // false, and the second hides it with closedByUser true.
    panel.hudButton.onClick();
    EXPECT_TRUE (hud.isVisible());
    EXPECT_FALSE (hud.closedByUser);
    panel.hudButton.onClick();
    EXPECT_FALSE (hud.isVisible());
    EXPECT_TRUE (hud.closedByUser);

    Atomizer noDisplay (nullptr);
    // Without a display, these calls only have to return.
    noDisplay.hudButton.onClick();
    noDisplay.updateHud();
}

TEST (AtomizerPanel, KnobsAndFieldsReachTheProcessor)
{
    Atomizer panel (nullptr);
    auto& params = panel.getProcessor().parameters;

    // Every knob as the table sets it up, its value already in the parameters.
    const auto& table = P::knobTable();
    // getAllKnobs must list the knobs in knobTable order, since index i pairs each knob with table
    // entry i and tooltip i.
    const auto knobs = panel.getAllKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        SCOPED_TRACE (table[i].caption);
        EXPECT_EQ (knobs[i]->getName(), table[i].caption);
        EXPECT_EQ (knobs[i]->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knobs[i]->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (knobs[i]->getMinimum(), table[i].minimum);
        EXPECT_EQ (knobs[i]->getMaximum(), table[i].maximum);
        EXPECT_EQ (knobs[i]->getInterval(), 0.0);
        EXPECT_EQ (knobs[i]->getDoubleClickReturnValue(), table[i].defaultValue);
        EXPECT_EQ (knobs[i]->getTooltip(), P::tooltips()[i]);
        // Building the panel has already written each default into the atomic knob slot.
        EXPECT_FLOAT_EQ (params.knobs[i].load(), (float) table[i].defaultValue);
    }
    EXPECT_EQ (panel.findKnob ("SUB")->getTooltip(), "Phase-chaotic sub-harmonic (Lorenz attractor)");
    EXPECT_EQ (&panel.leftMixKnob.getLookAndFeel(), &panel.neonGreenLookAndFeel);
    EXPECT_EQ (&panel.findKnob ("FDBK")->getLookAndFeel(), &panel.silverLookAndFeel);

    // A new panel is inactive until a mix itself exceeds 0.01; every kind of write arrives.
    EXPECT_FALSE (panel.isActive());
    // A KORRUPT offset alone does not make the panel active.
    panel.korruptOffsets[2] = 40.0f;
    EXPECT_FALSE (panel.isActive());
    // A silent set sends no listener notification, yet a mix of 0.02 is enough to make the panel
    // active.
    panel.rightMixKnob.setValueSilently (0.02);
    EXPECT_TRUE (panel.isActive());
    panel.findKnob ("XOVER")->setValue (2500.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (params.knob (P::crossover), 2500.0f);
    panel.findKnob ("SCOOP")->setValue (95.0, juce::sendNotificationAsync);
    // An async notification lands only when the message loop runs, so pumpUntil must report that
    // SCOOP reached 95.
    EXPECT_TRUE (test_support::pumpUntil ([&] { return params.knob (P::scoop) == 95.0f; }));

    // The panel's tempo, randomiser and offset fields write through to the processor's parameters,
    // as the three checks below confirm.
    panel.tempoBpm = 87.0f;
    panel.randomiserOffsetTargets[1] = 12.0f;
    EXPECT_FLOAT_EQ (params.tempoBpm.load(), 87.0f);
    EXPECT_FLOAT_EQ (params.randomiserOffsetTargets[1].load(), 12.0f);
    EXPECT_FLOAT_EQ (params.korruptOffsets[2].load(), 40.0f);

    // Through the pointer form: before prepare nothing happens; after it a mono call (the
    // same pointer twice) is processed like the processor's mono block.
    float samples[64];
    for (int i = 0; i < 64; ++i)
        samples[i] = 0.5f * std::sin (0.2f * (float) i);
    float before[64];
    std::copy (std::begin (samples), std::end (samples), before);
    // Before prepare, the pointer form leaves the samples as they were.
    panel.process (samples, samples, 64);
    EXPECT_TRUE (std::equal (std::begin (samples), std::end (samples), std::begin (before)));

    panel.prepare (96000.0);
    // 2944 is the same delay-line length the processor test expects at 96 kHz.
    EXPECT_EQ (panel.getDelayLineLength(), 2944u);
    // Passing the same pointer for both channels makes a mono call. The samples must now change
    // and stay within 0.98.
    panel.process (samples, samples, 64);
    EXPECT_FALSE (std::equal (std::begin (samples), std::end (samples), std::begin (before)));
    for (float s : samples)
        EXPECT_LE (std::abs (s), 0.98f);
}
}  // namespace atomizer_panel_test
