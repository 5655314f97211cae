/*
 * Checks the full finalizer panel through a FullPanelRig: the header and tab rows, the control
 * rows of each view, and how they are cut on small panels. It also covers wheel zoom and
 * colour-preset cycling, seeking by click or drag in the player view, and the curve brush and
 * tone-curve terms. Further tests check the painted frame and bypass overlay, the DC toggle
 * feeding the processing, and the help table. The hover lookup that fills the HUD on each timer
 * tick is tested last. Clicks go through triggerClick, so each waits on test_support::pumpUntil
 * before reading state they change.
 */
#include <gtest/gtest.h>

#include "FullPanelFixture.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

#include <cmath>
#include <set>

namespace finalizer_fullpanel_test
{

namespace
{
    // Gives the table loop below one expression for any control's bounds, whatever its concrete
    // type.
    juce::Rectangle<int> boundsOf (const juce::Component& c) { return c.getBounds(); }
}

TEST (FinalizerFullPanel, LayoutAt900By600)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    // The control rows depend on the view (the METER view moves oversamplingBox), so view 0 is
    // selected before reading them.
    f.setView (0);

    // The header fills from the right edge: export ends at 850 + 50 = 900, and each button sits
    // left of the one before. The second row starts at y 28, two below the 26 px header. Knobs are
    // 65 wide and 5 apart, with an extra gap of 10 before width. The second control row starts at
    // 209 = 134 + 70 + 5.
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "title",   { 0, 0, 110, 26 } },   { "export",  { 850, 0, 50, 26 } }, { "load",   { 808, 0, 40, 26 } },
        { "bypass",  { 755, 0, 50, 26 } },  { "hud",     { 721, 0, 32, 26 } }, { "presets", { 663, 0, 55, 26 } },
        { "redo",    { 623, 0, 38, 26 } },  { "undo",    { 584, 0, 38, 26 } }, { "D",      { 557, 0, 22, 26 } },
        { "C",       { 534, 0, 22, 26 } },  { "B",       { 511, 0, 22, 26 } }, { "A",      { 488, 0, 22, 26 } },
        { "copy",    { 449, 0, 38, 26 } },  { "morph",   { 387, 0, 60, 26 } },
        { "CONTROLS", { 0, 28, 65, 22 } },  { "METER",   { 67, 28, 65, 22 } }, { "WAV",    { 134, 28, 65, 22 } },
        { "play",    { 211, 28, 28, 22 } }, { "stop",    { 241, 28, 28, 22 } }, { "loop",  { 271, 28, 28, 22 } },
        { "zoom",    { 304, 28, 80, 22 } },
        // The CONTROLS rows start at the control-row area (8, 134).
        { "input",   { 8, 134, 65, 70 } },  { "ceiling", { 78, 134, 65, 70 } }, { "release", { 148, 134, 65, 70 } },
        { "output",  { 218, 134, 65, 70 } }, { "width",  { 293, 134, 65, 70 } }, { "drive",  { 363, 134, 65, 70 } },
        { "sat mix", { 433, 134, 65, 70 } }, { "DC",     { 8, 209, 60, 24 } },   { "routing", { 73, 209, 80, 24 } },
        { "oversampling", { 163, 209, 80, 24 } },
    };
    // Must match the names above pair by pair; the slot buttons run D to A because the header is
    // filled from the right.
    const juce::Component* controls[] = {
        &f.titleLabel, &f.exportButton, &f.loadButton, &f.bypassButton, &f.hudButton, &f.presetsButton,
        &f.redoButton, &f.undoButton, &f.slotButtons[3], &f.slotButtons[2], &f.slotButtons[1], &f.slotButtons[0],
        &f.copyButton, &f.morphSlider, &f.viewTabs[0], &f.viewTabs[1], &f.viewTabs[2],
        &f.playButton, &f.stopButton, &f.loopButton, &f.zoomSlider,
        &f.inputGainSlider, &f.ceilingSlider, &f.limiterReleaseSlider, &f.outputGainSlider, &f.stereoWidthSlider,
        &f.driveSlider, &f.satMixSlider, &f.dcFilterButton, &f.channelRoutingBox, &f.oversamplingBox,
    };
    // Keeps both tables the same length at compile time, so the loop cannot index past either.
    static_assert (std::size (expected) == std::size (controls));
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (boundsOf (*controls[i]), expected[i].second) << expected[i].first;

    // 884 = 900 minus 8 px on each side; y 55 is 5 below the second row's bottom (28 + 22).
    EXPECT_EQ (f.playerViewArea, juce::Rectangle<int> (8, 55, 884, 66));
}

TEST (FinalizerFullPanel, ShortAndNarrowPanelsCutInsteadOfOverlapping)
{
    // 20 px high: the header takes all of it; the second row and the player view get nothing.
    FullPanelRig low (900, 20);
    EXPECT_EQ (low.fin.titleLabel.getHeight(), 20);
    EXPECT_EQ (low.fin.exportButton.getBounds(), juce::Rectangle<int> (850, 0, 50, 20));
    // The rows that no longer fit get zero height rather than spilling over the header.
    EXPECT_EQ (low.fin.viewTabs[0].getHeight(), 0);
    EXPECT_EQ (low.fin.playButton.getHeight(), 0);
    EXPECT_EQ (low.fin.playerViewArea.getHeight(), 0);

    // Narrow control rows: each later control gets what is left, down to nothing.
    FullPanelRig narrow (200, 600);
    narrow.fin.setView (0);
    auto& f = narrow.fin;
    // At width 200 the rows end at 192 (8 px margin each side). Release starts at 148 and gets 192
    // - 148 = 44. Output would start at 218, past the end, so it gets width 0.
    EXPECT_EQ (f.inputGainSlider.getBounds(), juce::Rectangle<int> (8, 134, 65, 70));
    EXPECT_EQ (f.limiterReleaseSlider.getBounds(), juce::Rectangle<int> (148, 134, 44, 70));
    EXPECT_EQ (f.outputGainSlider.getWidth(), 0);
    EXPECT_EQ (f.satMixSlider.getWidth(), 0);
    // 163 is the slot on the second row; it gets 192 - 163 = 29.
    EXPECT_EQ (f.oversamplingBox.getBounds(), juce::Rectangle<int> (163, 209, 29, 24));
    // Even the zero-width controls keep their right edge inside the row area, which ends at 8 +
    // 184.
    for (auto* c : { (juce::Component*) &f.outputGainSlider, (juce::Component*) &f.satMixSlider })
        EXPECT_LE (c->getRight(), 8 + 184);
}

TEST (FinalizerFullPanel, ViewsShowTheirControls)
{
    FullPanelRig rig;
    auto& f = rig.fin;

    // Collects, in processingControls order, just the controls currently visible.
    auto visibleProcessing = [&]
    {
        std::vector<juce::Component*> shown;
        for (auto* c : f.processingControls())
            if (c->isVisible())
                shown.push_back (c);
        return shown;
    };

    // The panel opens in view 2 (WAV), where no processing control is shown.
    EXPECT_EQ (f.currentView, 2);
    EXPECT_TRUE (f.viewTabs[2].getToggleState());
    EXPECT_TRUE (visibleProcessing().empty());
    // 89 in all; adding a control to processingControls or dropping one from it changes this
    // count.
    EXPECT_EQ (f.processingControls().size(), 43u + 40u + 3u + 3u);

    f.viewTabs[0].triggerClick();
    // The click's effect is not applied synchronously, so messages are pumped until the view has
    // changed.
    ASSERT_TRUE (test_support::pumpUntil ([&] { return f.currentView == 0; }));
    const auto controls = visibleProcessing();
    ASSERT_EQ (controls.size(), 10u);
    std::set<int> rows;
    for (auto* c : controls)
        rows.insert (c->getY());
    // All ten visible controls sit on the two CONTROLS rows, y 134 and y 209.
    EXPECT_EQ (rows, (std::set<int> { 134, 209 }));

    f.viewTabs[1].triggerClick();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return f.currentView == 1; }));
    EXPECT_EQ (visibleProcessing(), std::vector<juce::Component*> { &f.oversamplingBox });
    // In the METER view the box moves to the start of the first row and is the only processing
    // control shown.
    EXPECT_EQ (f.oversamplingBox.getBounds(), juce::Rectangle<int> (8, 134, 80, 24));

    f.viewTabs[2].triggerClick();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return f.currentView == 2; }));
    EXPECT_TRUE (visibleProcessing().empty());
    EXPECT_TRUE (f.viewTabs[2].getToggleState());
    // The tabs toggle as a group: selecting tab 2 clears tab 1.
    EXPECT_FALSE (f.viewTabs[1].getToggleState());
}

TEST (FinalizerFullPanel, WheelZoomsOverThePlayerViewOnly)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    // y 80 lies inside the player view (55 to 121); y 300 is below it.
    const juce::Point<float> inside (100.0f, 80.0f), outside (100.0f, 300.0f);

    struct Case { float from; float delta; float expected; };
    // 2.0 × 1.2 = 2.4. 30 × 1.2 = 36 is held at 32. 1.1 / 1.2 ≈ 0.92 is held at 1.0. A zero delta
    // counts as a step down: 2.4 / 1.2 = 2.0.
    const Case cases[] = { { 30.0f, 1.0f, 32.0f }, { 1.1f, -1.0f, 1.0f }, { 2.0f, 1.0f, 2.4f }, { 2.4f, 0.0f, 2.0f } };
    for (const auto& c : cases)
    {
        f.zoom = c.from;
        rig.wheel (inside, c.delta);
        EXPECT_NEAR (f.zoom, c.expected, 1.0e-5f) << c.from << " " << c.delta;
        // The slider mirrors the zoom but snaps to 0.1, hence the looser tolerance.
        EXPECT_NEAR (f.zoomSlider.getValue(), c.expected, 0.051);   // the slider's 0.1 steps
    }

    f.zoom = 4.0f;
    rig.wheel (outside, 1.0f);
    // A wheel outside the player view leaves the zoom unchanged.
    EXPECT_EQ (f.zoom, 4.0f);
}

TEST (FinalizerFullPanel, CtrlWheelCyclesColourPresetsInTheWavView)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;

    // In the default WAV view, Ctrl+wheel down from the first preset wraps to the last, index 4 of
    // five.
    rig.wheel ({ 400.0f, 300.0f }, -1.0f, ctrl);
    EXPECT_EQ (f.colourPresetIndex, 4);
    EXPECT_EQ (TavroFinalizer::colourPresets()[(size_t) f.colourPresetIndex].name, "PLASMA STORM");
    rig.wheel ({ 400.0f, 300.0f }, 1.0f, ctrl);
    rig.wheel ({ 400.0f, 300.0f }, 1.0f, ctrl);
    // Two steps up from 4 wrap through 0 to 1.
    EXPECT_EQ (f.colourPresetIndex, 1);
    rig.wheel ({ 400.0f, 300.0f }, 0.0f, ctrl);
    EXPECT_EQ (f.colourPresetIndex, 1);

    // In another view Ctrl+wheel zooms like a plain wheel.
    f.setView (1);
    f.zoom = 1.0f;
    rig.wheel ({ 100.0f, 80.0f }, 1.0f, ctrl);
    EXPECT_EQ (f.colourPresetIndex, 1);
    // In view 1 Ctrl is ignored: 1.0 × 1.2 = 1.2, and the preset stays where it was.
    EXPECT_NEAR (f.zoom, 1.2f, 1.0e-6f);

    // The menu: header, five items with the current one ticked, a disabled cycle item.
    f.setView (2);
    std::vector<std::pair<int, juce::String>> items;
    int ticked = 0;
    // Item IDs are the preset index plus one, and 100 is the cycle item; items with ID 0, such as
    // the header, are skipped below.
    const auto menu = f.buildColourPresetMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID != 0)
            items.push_back ({ item.itemID, item.text });
        if (item.isTicked)
            ticked = item.itemID;
        if (item.itemID == 100)
        {
            EXPECT_FALSE (item.isEnabled);
        }
    }
    ASSERT_EQ (items.size(), 6u);
    EXPECT_EQ (items[0].second, "1. NEON CYBER");
    EXPECT_EQ (items[4].second, "5. PLASMA STORM");
    EXPECT_EQ (items[5], (std::pair<int, juce::String> { 100, "Cycle Next (Mouse Wheel)" }));
    // Ticked ID 2 is preset index 1, the current one.
    EXPECT_EQ (ticked, 2);

    // The chosen ID minus one becomes the index: 4 selects 3. A dismissed menu (0), the cycle item
    // (100) and an ID past the five presets (6) change nothing.
    f.colourPresetMenuFinished (4);
    EXPECT_EQ (f.colourPresetIndex, 3);
    for (int ignored : { 0, 100, 6 })
    {
        f.colourPresetMenuFinished (ignored);
        EXPECT_EQ (f.colourPresetIndex, 3);
    }
}

TEST (FinalizerFullPanel, SeekingMapsThePlayerViewOntoTheVisibleWindow)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    rig.loadFrames (48000);
    const auto area = f.playerViewArea;   // (8, 55, 884, 66)
    const float y = (float) area.getCentreY();
    // The seekable span is inset 4 px from each side: 12 to 888.
    const float left = (float) area.getX() + 4.0f, right = (float) area.getRight() - 4.0f;

    struct Case { float zoom; float x; double expected; };
    // At zoom 1 the left end maps to frame 0 and the right end to 47999, the last of 48000 frames.
    // Points 3 px beyond either end are clamped. The middle (x 450) maps to 24000. At zoom 2 the
    // right end reaches only half the file, 24000.
    const Case cases[] = {
        { 1.0f, left, 0.0 }, { 1.0f, left - 3.0f, 0.0 }, { 1.0f, right, 47999.0 }, { 1.0f, right + 3.0f, 47999.0 },
        { 2.0f, right, 24000.0 }, { 1.0f, (left + right) * 0.5f, 24000.0 },
    };
    for (const auto& c : cases)
    {
        f.zoom = c.zoom;
        f.mouseDown (rig.event ({ c.x, y }));
        EXPECT_EQ (f.playPosition.load(), c.expected) << c.zoom << " at " << c.x;
    }

    // A right click in the METER view falls through to the seek.
    f.setView (1);
    f.zoom = 1.0f;
    // A right click in the METER view is not consumed there and seeks like a left click.
    f.mouseDown (rig.event ({ right, y }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (f.playPosition.load(), 47999.0);

    // Without a file nothing is sought; a dragged mouse seeks like a click.
    f.mouseDrag (rig.event ({ left, y }));
    EXPECT_EQ (f.playPosition.load(), 0.0);
    rig.loadFrames (0);
    f.playPosition.store (0.0);
    f.mouseDown (rig.event ({ right, y }));
    // With zero frames loaded, a click leaves the position where it was.
    EXPECT_EQ (f.playPosition.load(), 0.0);
}

TEST (FinalizerFullPanel, BrushPullsSevenPointsTowardTheMouseHeight)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    f.setView (0);

    // Top-left corner of the CONTROLS area (10, 45): points 0..3 move toward +18 dB.
    f.mouseDown (rig.event ({ 10.0f, 45.0f }));
    const float expected[] = { 9.0f, 6.75f, 4.5f, 2.25f, 0.0f };
    for (size_t k = 0; k < std::size (expected); ++k)
        EXPECT_FLOAT_EQ (f.curvePoints[k].gainDb, expected[k]) << k;

    // The centre of the bottom edge pulls toward -18 dB, weighted 1/8 .. 1/2 .. 1/8.
    f.resetCurve();
    // Just above the bottom edge at 590, which belongs outside the area; this height maps to -18
    // dB.
    const float bottom = 45.0f + 545.0f - 0.001f;
    // 48.5 / 96 of the width lands on point 48 of the 96 points.
    f.mouseDrag (rig.event ({ 10.0f + 880.0f * (48.5f / 96.0f), bottom }));
    const float weights[] = { 0.125f, 0.25f, 0.375f, 0.5f, 0.375f, 0.25f, 0.125f };
    for (int d = -3; d <= 3; ++d)
        EXPECT_NEAR (f.curvePoints[(size_t) (48 + d)].gainDb, -18.0f * weights[d + 3], 0.01f) << d;
    // Points 44 and 52 are four away from the centre, just outside the seven the brush covers.
    EXPECT_EQ (f.curvePoints[44].gainDb, 0.0f);
    EXPECT_EQ (f.curvePoints[52].gainDb, 0.0f);

    // Outside the area, or in another view, nothing moves.
    f.resetCurve();
    // Each point is just past one edge: left of 10, above 45, at 890 (the right edge) and at 590
    // (the bottom); the right and bottom edges count as outside.
    for (auto at : { juce::Point<float> (9.0f, 100.0f), juce::Point<float> (100.0f, 44.0f),
                     juce::Point<float> (890.0f, 100.0f), juce::Point<float> (100.0f, 590.0f) })
        f.mouseDown (rig.event (at));
    f.setView (1);
    f.mouseDown (rig.event ({ 100.0f, 300.0f }));
    for (const auto& point : f.curvePoints)
        EXPECT_EQ (point.gainDb, 0.0f);
}

TEST (FinalizerFullPanel, ToneCurveTerms)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    // Every point gets the same frequency, so point 0 reads the curve's gain at hz.
    auto gainAt = [&] (float hz)
    {
        for (auto& point : f.curvePoints)
            point.frequency = hz;
        f.updateToneCurve();
        return f.curvePoints[0].gainDb;
    };

    f.tiltDb = 6.0f;
    // A tilt of 6 is 2 dB per octave about 1 kHz, held to ±6: 500 Hz is one octave down (-2), 125
    // Hz is three down (-6), and 20 Hz stays at -6.
    const std::pair<float, float> tilt[] = { { 20.0f, -6.0f }, { 125.0f, -6.0f }, { 500.0f, -2.0f }, { 1000.0f, 0.0f },
                                             { 2000.0f, 2.0f }, { 8000.0f, 6.0f }, { 19000.0f, 6.0f } };
    for (const auto& [hz, db] : tilt)
        EXPECT_NEAR (gainAt (hz), db, 1.0e-4f) << hz;

    f.tiltDb = 0.0f;
    f.subDb = 4.0f;
    f.airDb = 2.0f;
    // The sub shelf is 4 dB at 20 Hz, half at 70 and 0 from 120. The air shelf is 0 at 6 kHz, half
    // at 10 kHz and its full 2 dB at 14 kHz.
    const std::pair<float, float> shelves[] = { { 20.0f, 4.0f }, { 70.0f, 2.0f }, { 120.0f, 0.0f }, { 6000.0f, 0.0f },
                                                { 10000.0f, 1.0f }, { 14000.0f, 2.0f } };
    for (const auto& [hz, db] : shelves)
        EXPECT_NEAR (gainAt (hz), db, 1.0e-4f) << hz;

    f.subDb = 0.0f;
    f.airDb = 0.0f;
    f.bodyDb = 3.0f;
    EXPECT_NEAR (gainAt (200.0f), 3.0f, 1.0e-5f);
    // The body term peaks at 200 Hz. 400 Hz is one octave up, so the gain is 3·exp(-1² /
    // (2·0.75²)), a bell 0.75 octave wide.
    EXPECT_NEAR (gainAt (400.0f), 3.0f * std::exp (-0.5f / (0.75f * 0.75f)), 1.0e-4f);
}

TEST (FinalizerFullPanel, PaintsFrameBypassAndControlsArea)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    f.setView (0);
    const auto image = pixel_probe::render (f);

    // The frame's cyan line, the black CONTROLS area under the hidden region of the controls.
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (1, 300), juce::Colour (0xff00aaaa), 40));
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (600, 500), juce::Colours::black, 4));
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (5, 580), juce::Colour (0xff0a1a2a), 10));

    f.bypassed = true;
    const auto bypassed = pixel_probe::render (f);
    const auto red = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 100 && c.getBlue() < 100; };
    // The bypass overlay puts more than 50 strongly red pixels in this band across the middle.
    EXPECT_GT (pixel_probe::count (bypassed, { 350, 280, 200, 40 }, red), 50);
    // The overlay darkens instead of drawing the view: no black CONTROLS area below it.
    EXPECT_FALSE (pixel_probe::nearRgb (bypassed.getPixelAt (600, 500), juce::Colours::black, 4));
}

TEST (FinalizerFullPanel, DcSwitchIsATextToggleThatFeedsTheProcessing)
{
    FullPanelRig rig;
    auto& dc = rig.fin.dcFilterButton;
    EXPECT_EQ (dc.getButtonText(), "DC");
    EXPECT_EQ (dc.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff00aa00));
    // The switch starts on, and its atomic state follows the toggle.
    EXPECT_TRUE (dc.getToggleState());
    EXPECT_TRUE (dc.getAtomicState());

    dc.triggerClick();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! dc.getToggleState(); }));
    EXPECT_FALSE (dc.getAtomicState());
    // The processing reads the button's own atomic flag through this pointer, so no copy has to be
    // kept in step.
    EXPECT_EQ (rig.fin.dcFilterSource, &dc.atomicState());
}

TEST (FinalizerFullPanel, HelpEntriesAndHoverLookup)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    // 106 entries, more than the 89 processing controls, since tabs, header buttons and the zoom
    // slider have entries too.
    EXPECT_EQ (f.helpTexts.size(), 106u);

    // Every control of the panel has an entry; the composed names read as the user sees them.
    for (auto* c : f.processingControls())
        EXPECT_EQ (f.helpTexts.count (c), 1u);
    // Composed names count bands from 1: strip index 2 reads "Band 3".
    const auto& release = f.helpTexts.at (&f.dynamicsStrips[2].release);
    EXPECT_EQ (release.name, "Band 3 Release");
    EXPECT_EQ (release.unit, "10-1000 ms");
    EXPECT_EQ (f.helpTexts.at (&f.crossoverSliders[2]).name, "Crossover 3");
    const char* slots[] = { "Slot A", "Slot B", "Slot C", "Slot D" };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (f.helpTexts.at (&f.slotButtons[i]).name, slots[i]);

    // The probe stands in for the mouse; nothing is asked while the display is hidden.
    juce::Component* under = nullptr;
    int asked = 0;
    // The probe stands in for the hit test and reports only the control in under.
    f.hoverProbe = [&] (juce::Component& c, bool) { ++asked; return &c == under; };

    rig.hud.setVisible (false);
    under = &f.viewTabs[1];
    // With the HUD hidden the tick asks nothing and sets no hover.
    f.timerCallback();
    EXPECT_EQ (asked, 0);
    EXPECT_FALSE (rig.hud.hoverActive);

    rig.hud.setVisible (true);
    f.timerCallback();
    EXPECT_TRUE (rig.hud.hoverActive);
    EXPECT_EQ (rig.hud.hoverName, "METER");
    EXPECT_EQ (rig.hud.hoverRange, "Module Tab");
    EXPECT_EQ (rig.hud.hoverDescription, "Metering: LUFS loudness, spectrum analyzer, correlation");

    // A visible control wins; a hidden one is passed over.
    under = &f.zoomSlider;
    f.timerCallback();
    EXPECT_EQ (rig.hud.hoverName, "Zoom");
    under = &f.driveSlider;   // hidden in the WAV view
    f.timerCallback();
    // The probe reports the drive slider, but it is hidden in view 2, so it is passed over and the
    // hover is cleared.
    EXPECT_FALSE (rig.hud.hoverActive);
}
}  // namespace finalizer_fullpanel_test
