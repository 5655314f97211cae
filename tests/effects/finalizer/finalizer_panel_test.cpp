#include <gtest/gtest.h>

#include "FinalizerFixture.h"
#include "effects/finalizer/FinalizerPanel.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

#include <map>
#include <type_traits>

namespace finalizer_panel_test
{

// The compact finalizer panel over a prepared finalizer: where its controls sit, what each one
// writes, and what its 33 ms timer shows.

namespace
{
    // The shared controls the panel relies on, with the shapes it calls them by.
    static_assert (std::is_same_v<decltype (&WaveformView::addAnalysisDot), void (WaveformView::*) (double, float, int, float)>);
    static_assert (std::is_same_v<decltype (&WaveformView::addAnalysisTick), void (WaveformView::*) (double, float, int, float)>);
    static_assert (std::is_same_v<decltype (&WaveformView::setPlayPosition), void (WaveformView::*) (double, double)>);
    static_assert (std::is_invocable_v<decltype (static_cast<void (WaveformView::*) (const juce::File&)> (&WaveformView::loadFile)),
                                       WaveformView&, const juce::File&>);
    static_assert (std::is_base_of_v<juce::LookAndFeel_V4, SilverKnobLookAndFeel>);

    struct PanelRig
    {
        FinalizerRig rig;
        TavroFinalizer& fin = rig.fin;
        FinalizerPanel panel { &fin };

        PanelRig()
        {
            panel.setSize (1100, 491);
            panel.setVisible (true);
        }

        /** Runs blocks of a constant stereo value through the finalizer so its meters hold it. */
        void feed (float left, float right, int blocks = 20)
        {
            rig.makeNeutral();
            fin.dcFilterButton.setToggleStateAndMirror (false, juce::dontSendNotification);
            for (int i = 0; i < blocks; ++i)
                rig.run (512, [=] (int) { return std::pair<float, float> { left, right }; });
        }
    };

    bool hasMark (const WaveformView& view, int type, int style)
    {
        for (const auto& m : view.getAnalysisMarks())
            if (m.type == type && m.style == style)
                return true;
        return false;
    }
}

TEST (FinalizerPanel, WorkedLayoutAt1100By491)
{
    PanelRig r;
    auto& p = r.panel;

    struct Case { juce::Component* component; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { &p.subKnob, { 7, 39, 40, 50 } },             { &p.tiltKnob, { 217, 39, 40, 50 } },
        { &p.waveformView, { 4, 92, 1092, 150 } },
        { &p.widthScope, { 10, 248, 233, 233 } },      { &p.messagePanel, { 255, 248, 240, 233 } },
        { &p.bandWidthKnobs[0], { 596, 248, 42, 42 } }, { &p.aboveKnob, { 896, 248, 42, 42 } },
        { &p.belowKnob, { 946, 248, 42, 42 } },        { &p.widthLabel, { 550, 248, 42, 42 } },
        { &p.bandDriveKnobs[0], { 646, 302, 42, 42 } }, { &p.bandDriveKnobs[5], { 896, 302, 42, 42 } },
        { &p.distLabel, { 600, 302, 42, 42 } },
        { &p.bandModeBoxes[0], { 650, 350, 34, 20 } }, { &p.bandModeBoxes[5], { 900, 350, 34, 20 } },
        { &p.densityKnob, { 696, 382, 42, 42 } },      { &p.motionKnob, { 846, 382, 42, 42 } },
        { &p.atomizeLabel, { 642, 382, 50, 42 } },
        { &p.leftMixKnob, { 746, 436, 42, 42 } },      { &p.rightMixKnob, { 796, 436, 42, 42 } },
        { &p.hudButton, { 1016, 421, 72, 26 } },       { &p.bypassButton, { 1016, 453, 72, 26 } },
        { &p.widthKnob, { 61, 431, 42, 42 } },         { &p.asymKnob, { 105, 431, 42, 42 } },
        { &p.rotateKnob, { 149, 431, 42, 42 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.component->getName() << " " << c.component->getBounds().toString();

    // The title is as wide as its longest form needs (at least 100); the status follows 10 px on.
    const auto title = p.titleLabel.getBounds();
    EXPECT_EQ (title.getPosition(), juce::Point<int> (4, 4));
    EXPECT_EQ (title.getHeight(), 28);
    EXPECT_GE (title.getWidth(), 100);
    EXPECT_EQ (p.statusLabel.getBounds(), juce::Rectangle<int> (title.getRight() + 10, 4, 1096 - title.getRight() - 10, 28));

    // The image knobs lie over the scope and above it.
    EXPECT_GT (p.getIndexOfChildComponent (&p.rotateKnob), p.getIndexOfChildComponent (&p.widthScope));
}

TEST (FinalizerPanel, BuildingThePanelWritesOnlyTheStartValuesAwayFromZero)
{
    // Values the finalizer holds before its panel exists. The knobs whose start value is not 0
    // put that start into the sound once the message loop has run (not during construction);
    // every other knob leaves the sound's value alone, and the knobs sharing their parameter
    // show it.
    FinalizerRig rig;
    auto& fin = rig.fin;

    struct Case { const char* name; std::atomic<float>* parameter; float before, after; };
    const Case cases[] = {
        { "L MIX", &fin.leftMix, 0.2f, 1.0f },         { "R MIX", &fin.rightMix, 0.0f, 1.0f },
        { "WIDTH", &fin.width, 2.0f, 1.0f },           { "DENSITY", &fin.densityAmount, 0.9f, 0.3f },
        { "ARTIC", &fin.articAmount, 0.0f, 0.25f },    { "RESIDUE", &fin.residueAmount, 0.6f, 0.2f },
        { "MOTION", &fin.motionAmount, 0.1f, 0.1f },   { "ABOVE", &fin.aboveAmount, 0.4f, 0.4f },
        { "BELOW", &fin.belowAmount, 0.7f, 0.7f },     { "ASYM", &fin.asymmetryDeg, 12.0f, 12.0f },
        { "ROTATE", &fin.rotateDeg, -10.0f, -10.0f },  { "SUB", &fin.subDb, 2.0f, 2.0f },
        { "TAME", &fin.tameDb, -1.5f, -1.5f },         { "drive 3", &fin.bandDrive[3], 1.25f, 1.25f },
        { "width 1", &fin.bandWidth[1], 0.5f, 0.5f },
    };
    for (const auto& c : cases)
        c.parameter->store (c.before);

    FinalizerPanel panel { &fin };
    for (const auto& c : cases)
        EXPECT_EQ (c.parameter->load(), c.before) << c.name << " written during construction";

    EXPECT_TRUE (test_support::runPendingMessages());
    for (const auto& c : cases)
        EXPECT_EQ (c.parameter->load(), c.after) << c.name;

    struct Shown { ParamSlider* knob; double value; };
    const Shown shown[] = {
        { &panel.leftMixKnob, 1.0 },   { &panel.widthKnob, 1.0 },      { &panel.densityKnob, 30.0 },
        { &panel.motionKnob, 0.0 },    { &panel.rotateKnob, -10.0 },   { &panel.subKnob, 2.0 },
        { &panel.tameKnob, -1.5 },     { &panel.bandDriveKnobs[3], 1.25 }, { &panel.bandWidthKnobs[1], 0.5 },
    };
    for (const auto& s : shown)
        EXPECT_EQ (s.knob->getValue(), s.value) << s.knob->getName();
    EXPECT_EQ (panel.widthScope.targetValues[FinalizerPanel::StereoWidthScope::width], 1.0f);

    // From then on the knobs write as before.
    panel.subKnob.setValue (-3.0, juce::sendNotificationSync);
    EXPECT_EQ (fin.subDb.load(), -3.0f);
}

TEST (FinalizerPanel, KnobsWriteTheFinalizerThroughItsParameters)
{
    PanelRig r;
    auto& p = r.panel;
    auto& fin = r.fin;

    // Shown, the panel says what it hears before its first tick: silence here.
    EXPECT_EQ (p.messagePanel.text, "Waiting for audio...");

    // Start: the sound's own defaults, band widths included, once the start values are in.
    EXPECT_TRUE (test_support::runPendingMessages());
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ (p.bandWidthKnobs[k].getValue(), 1.0);
        EXPECT_EQ (p.bandWidthKnobs[k].getDoubleClickReturnValue(), 1.0);
        EXPECT_EQ (p.bandDriveKnobs[k].getDoubleClickReturnValue(), 1.0);
        EXPECT_EQ (p.bandModeBoxes[k].getSelectedId(), 2);
    }
    EXPECT_FLOAT_EQ (fin.densityAmount.load(), 0.3f);
    EXPECT_FLOAT_EQ (fin.articAmount.load(), 0.25f);
    EXPECT_FLOAT_EQ (fin.residueAmount.load(), 0.2f);

    struct Case { juce::Slider* knob; double value; std::atomic<float>* parameter; float expected; };
    const Case cases[] = {
        { &p.tameKnob, -6.0, &fin.tameDb, -6.0f },       { &p.subKnob, 4.5, &fin.subDb, 4.5f },
        { &p.tiltKnob, -2.0, &fin.tiltDb, -2.0f },       { &p.motionKnob, 20.0, &fin.motionAmount, 0.2f },
        { &p.densityKnob, 55.0, &fin.densityAmount, 0.55f }, { &p.belowKnob, 100.0, &fin.belowAmount, 1.0f },
        { &p.leftMixKnob, 0.25, &fin.leftMix, 0.25f },   { &p.widthKnob, 2.5, &fin.width, 2.5f },
        { &p.asymKnob, -30.0, &fin.asymmetryDeg, -30.0f }, { &p.rotateKnob, 12.0, &fin.rotateDeg, 12.0f },
        { &p.bandDriveKnobs[4], 0.7, &fin.bandDrive[4], 0.7f }, { &p.bandWidthKnobs[2], 1.5, &fin.bandWidth[2], 1.5f },
    };
    for (const auto& c : cases)
    {
        c.knob->setValue (c.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (c.parameter->load(), c.expected) << c.knob->getName();
    }

    // Moving other knobs left the untouched band widths where the sound starts them.
    for (size_t k : { 0u, 1u, 3u, 4u, 5u })
        EXPECT_EQ (fin.bandWidth[k].load(), 1.0f) << k;

    // The tone gains reach the equaliser at once: the next block runs the new sections.
    r.rig.run (64, [] (int) { return std::pair<float, float> { 0.0f, 0.0f }; });
    const auto expected = dsp::peaking<double> (FinalizerRig::rate, 7000.0, std::pow (10.0, -6.0 / 40.0), 0.7);
    const auto& tame = fin.audioState().eqBands[3].coefficients;
    EXPECT_EQ (tame.b0, expected.b0);
    EXPECT_EQ (tame.a2, expected.a2);

    // The scope follows the image knobs.
    EXPECT_EQ (p.widthScope.targetValues[FinalizerPanel::StereoWidthScope::width], 2.5f);
    EXPECT_EQ (p.widthScope.targetValues[FinalizerPanel::StereoWidthScope::asymmetry], -30.0f);
    EXPECT_EQ (p.widthScope.targetValues[FinalizerPanel::StereoWidthScope::rotation], 12.0f);

    // A mode change writes the item id and takes the scope's levels from the meters.
    r.feed (0.5f, 0.1f);
    p.bandModeBoxes[1].setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (fin.bandMode[1].load(), 3);
    const auto meters = fin.readMeters();
    EXPECT_GT (meters.midRms, 0.0f);
    EXPECT_EQ (p.widthScope.targetValues[0], juce::jlimit (0.0f, 1.0f, meters.midRms));
    EXPECT_EQ (p.widthScope.targetValues[1], juce::jlimit (0.0f, 1.5f, meters.sideRms));

    p.bypassButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (fin.bypassed.load());
}

TEST (FinalizerPanel, WithoutAFinalizerOnlyTheScopeMoves)
{
    FinalizerPanel panel (nullptr);
    panel.setSize (1100, 491);
    panel.setVisible (true);
    panel.widthKnob.setValue (2.0, juce::sendNotificationSync);
    panel.tameKnob.setValue (-3.0, juce::sendNotificationSync);
    panel.bandModeBoxes[0].setSelectedId (1, juce::sendNotificationSync);
    panel.timerCallback();
    EXPECT_EQ (panel.widthScope.targetValues[2], 2.0f);
    EXPECT_NEAR (panel.widthScope.displayValues[2], 1.15f, 1.0e-6f);
    EXPECT_EQ (panel.messagePanel.text, "Analyzing...");
}

TEST (FinalizerPanel, AHiddenPanelWritesItsWordsWhenShownAndItsScopeStandsAtItsTargets)
{
    PanelRig r;
    auto& p = r.panel;
    p.setVisible (false);
    const int changes = p.messagePanel.textChanges;

    r.feed (1.0f, 1.0f);
    p.timerCallback();
    EXPECT_EQ (p.messagePanel.textChanges, changes);
    EXPECT_TRUE (hasMark (p.waveformView, 2, 0)) << "markers still fall while it is hidden";
    EXPECT_EQ (p.widthScope.displayValues, p.widthScope.targetValues);

    p.setVisible (true);
    EXPECT_EQ (p.messagePanel.text, TavroFinalizer::describeSignalCharacter (r.fin.readMeters().features, r.fin.shortTermLufs));
}

TEST (FinalizerPanel, TimerShowsPlayHeadMarkersAndTextOnlyWhenChanged)
{
    PanelRig r;
    auto& p = r.panel;
    auto& fin = r.fin;

    fin.loadWavePlayerFile (juce::File(), SharedDecodedAudio (audiofixtures::decoded (2, 96000, 48000.0, audiofixtures::sine (440.0, 48000.0))));
    fin.playPosition = 24000.0;

    // Silence: no markers, the waiting text, painted once.
    p.timerCallback();
    EXPECT_DOUBLE_EQ (p.waveformView.getPlayPosition(), 0.5);
    EXPECT_DOUBLE_EQ (p.waveformView.getTotalLength(), 2.0);
    EXPECT_EQ (p.messagePanel.text, "Waiting for audio...");
    EXPECT_EQ (p.messagePanel.textChanges, 1);
    EXPECT_TRUE (p.waveformView.getAnalysisMarks().empty());
    p.timerCallback();
    EXPECT_EQ (p.messagePanel.textChanges, 1);

    // A full-scale positive constant clips, carries DC and has no crest to speak of.
    r.feed (1.0f, 1.0f);
    const auto f = fin.readMeters().features;
    ASSERT_TRUE (f.clipping && f.dcOffset);
    p.timerCallback();
    EXPECT_TRUE (hasMark (p.waveformView, 2, 0));
    EXPECT_TRUE (hasMark (p.waveformView, 5, 1));
    EXPECT_EQ (hasMark (p.waveformView, 4, 0), f.overCompressed && f.crestDb < 5.0f);
    EXPECT_EQ (p.messagePanel.text, TavroFinalizer::describeSignalCharacter (f, fin.shortTermLufs));
    EXPECT_EQ (p.messagePanel.textChanges, 2);

    const auto marks = p.waveformView.getAnalysisMarks().size();
    p.timerCallback();   // same place, same kinds: the view keeps one of each
    EXPECT_EQ (p.waveformView.getAnalysisMarks().size(), marks);
    EXPECT_EQ (p.messagePanel.textChanges, 2);
}

TEST (FinalizerPanel, ScopeColoursBadgesAndPixels)
{
    using Scope = FinalizerPanel::StereoWidthScope;
    const juce::Colour fillStart (0x9026c6ff), outline (0xff6ee0ff);

    struct Case { float width; juce::Colour start, line; };
    const Case cases[] = {
        { 2.1f, fillStart.interpolatedWith (juce::Colour (0xff00ffff), 0.35f), outline.interpolatedWith (juce::Colour (0xff00ffff), 0.4f) },
        { 0.4f, fillStart.interpolatedWith (juce::Colour (0xffff8800), 0.35f), outline.interpolatedWith (juce::Colour (0xffffaa00), 0.4f) },
        { 1.0f, fillStart, outline },
    };
    for (const auto& c : cases)
    {
        const auto colours = Scope::coloursFor ({ 0.5f, 0.5f, c.width, 0.0f, 0.0f });
        EXPECT_EQ (colours.fillStart, c.start) << c.width;
        EXPECT_EQ (colours.outline, c.line) << c.width;
        EXPECT_EQ (colours.fillEnd, juce::Colour (0x5033ffaa));
    }

    const auto silent = Scope::badgesFor ({ 0.0f, 0.0f, 1.0f, 0.0f, 0.0f });
    EXPECT_EQ (silent[3].label + silent[3].value, "S:0.0");
    EXPECT_TRUE (silent[3].highlighted);
    EXPECT_FALSE (silent[0].highlighted);
    EXPECT_EQ (silent[0].value, "1.00");
    const auto turned = Scope::badgesFor ({ 0.5f, 0.3f, 1.0f, -30.7f, 10.0f });
    EXPECT_EQ (turned[1].value, "-30" + juce::String::fromUTF8 ("\xc2\xb0"));
    EXPECT_TRUE (turned[1].highlighted && turned[2].highlighted);
    EXPECT_EQ (turned[3].value, "0.6");
    EXPECT_FALSE (turned[3].highlighted);

    // Rendered: the narrow image's outline is pulled toward orange (red above blue), the wide
    // one's toward cyan; measured clear of the corner badges. The background stays the scope's own.
    const juce::Rectangle<int> inside (30, 30, 173, 173);
    const auto orange = [] (juce::Colour c) { return c.getRed() > c.getBlue() + 10 && c.getRed() > 120; };
    const auto cyan = [] (juce::Colour c) { return c.getBlue() > 150 && c.getRed() < 100; };
    std::map<float, std::pair<int, int>> found;
    for (float width : { 2.1f, 0.4f })
    {
        Scope scope;
        scope.setSize (233, 233);
        scope.displayValues = { 0.5f, 0.5f, width, 0.0f, 0.0f };
        const auto image = pixel_probe::render (scope);
        found[width] = { pixel_probe::count (image, inside, orange), pixel_probe::count (image, inside, cyan) };
        EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (30, 200), juce::Colour (0xff0a0e14), 2));
    }
    EXPECT_EQ (found[2.1f].first, 0);
    EXPECT_GT (found[0.4f].first, 20);
    EXPECT_GT (found[2.1f].second, found[0.4f].second + 100);
}

TEST (FinalizerPanel, MetallicSwitchesDarkenWhenOn)
{
    PanelRig r;
    auto& button = r.panel.bypassButton;
    const auto off = pixel_probe::render (button);
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = pixel_probe::render (button);
    EXPECT_GT (off.getPixelAt (8, 8).getBrightness(), on.getPixelAt (8, 8).getBrightness() + 0.3f);
    EXPECT_GT (pixel_probe::count (on, [] (juce::Colour c) { return pixel_probe::nearRgb (c, juce::Colour (0xffff6644), 40); }), 0);
}

TEST (FinalizerPanel, TheSlavedTitleShowsWholeWithinItsPlace)
{
    PanelRig r;
    auto& p = r.panel;
    p.titleLabel.setText (FinalizerPanel::slavedTitle, juce::dontSendNotification);

    // The title's blue ink in the header band, inside the panel's frame.
    const auto image = pixel_probe::render (p);
    const auto isTitleInk = [] (juce::Colour c) { return c.getBlue() - c.getRed() > 40; };
    int leftmost = -1, rightmost = -1;
    for (int x = 2; x < 600; ++x)
        if (pixel_probe::count (image, { x, 4, 1, 28 }, isTitleInk) > 0)
            rightmost = x, leftmost = leftmost < 0 ? x : leftmost;

    const auto title = p.titleLabel.getBounds();
    const auto textWidth = p.titleLabel.getFont().getStringWidthFloat (FinalizerPanel::slavedTitle);
    ASSERT_GE (leftmost, title.getX());
    EXPECT_LT (rightmost, title.getRight());
    EXPECT_LT (rightmost, p.statusLabel.getX());
    // Cut short, the words would end in dots well before the whole title's width.
    EXPECT_GE (rightmost - leftmost + 1, (int) textWidth - 4);
}

TEST (FinalizerPanel, TheSignalCharacterShowsTheDisplaysLoudnessAndHoldsWithItUnderBypass)
{
    // A 1 kHz sine at -6 dBFS in both channels reads -6.0 LUFS; white noise has no such
    // figure to hand, so the display's own reading is the reference for both.
    juce::Random random (114);
    const float sineAmplitude = std::pow (10.0f, -6.0f / 20.0f);
    struct Case { const char* name; std::function<std::pair<float, float> (int)> frame; float expectedLufs; };
    const Case cases[] = {
        { "sine", [=] (int i) { const float v = sineFrame (i, 1000.0f, sineAmplitude).first; return std::pair (v, v); }, -6.0f },
        { "noise", [&] (int) { return std::pair (random.nextFloat() * 0.5f - 0.25f, random.nextFloat() * 0.5f - 0.25f); }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PanelRig r;
        auto& p = r.panel;
        auto& fin = r.fin;
        r.rig.makeNeutral();
        r.rig.hud.setSize (260, 280);
        r.rig.hud.setVisible (true);

        // 4 s, past the 3 s window.
        for (int block = 0; block < 375; ++block)
            r.rig.run (512, c.frame, block * 512);
        fin.timerCallback();
        p.timerCallback();

        const auto& text = p.messagePanel.text;
        const auto shown = text.fromLastOccurrenceOf ("Short-term: ", false, false).upToFirstOccurrenceOf (" LUFS", false, false);
        EXPECT_EQ (shown, juce::String (r.rig.hud.shortTermLufs, 1)) << text;
        if (c.expectedLufs != 0.0f)
        {
            EXPECT_NEAR (r.rig.hud.shortTermLufs, c.expectedLufs, 0.2f);
        }
        EXPECT_GT (r.rig.hud.shortTermLufs, -20.0f);

        // The stereo figures are named as such, and nothing else claims LUFS.
        EXPECT_TRUE (text.contains ("Stereo narrow/medium/wide:\n")) << text;
        for (const auto* wrong : { "Lo:", "Mid:", "Hi:", "Level:" })
            EXPECT_FALSE (text.contains (wrong)) << text;
        EXPECT_EQ (text.indexOf ("LUFS"), text.lastIndexOf ("LUFS"));

        // BYPASS: nothing passes through to be measured, so every readout holds, the true peak
        // as the loudness, and both the box and the display say so.
        const auto before = r.rig.hud.shortTermLufs;
        const auto peak = fin.peakLeft.load();
        p.bypassButton.setToggleState (true, juce::sendNotificationSync);
        ASSERT_TRUE (fin.bypassed.load());
        for (int block = 0; block < 100; ++block)
            r.rig.run (512, [] (int) { return std::pair (0.0f, 0.0f); });
        for (int tick = 0; tick < 1000; ++tick)
            fin.timerCallback();
        p.timerCallback();

        EXPECT_EQ (fin.peakLeft.load(), peak);
        EXPECT_EQ (r.rig.hud.shortTermLufs, before);
        EXPECT_TRUE (r.rig.hud.readingsHeld);
        EXPECT_TRUE (p.messagePanel.text.startsWith ("BYPASSED: readings held\n")) << p.messagePanel.text;
        const auto face = pixel_probe::render (r.rig.hud);
        EXPECT_GT (pixel_probe::count (face, { 12, 258, 236, 12 },
                                       [] (juce::Colour px) { return pixel_probe::nearRgb (px, juce::Colour (0xffff4444), 40); }), 10);

        // Back on, the readings move again.
        p.bypassButton.setToggleState (false, juce::sendNotificationSync);
        fin.timerCallback();
        EXPECT_LT (fin.peakLeft.load(), peak);
        EXPECT_FALSE (r.rig.hud.readingsHeld);
    }
}
}  // namespace finalizer_panel_test
