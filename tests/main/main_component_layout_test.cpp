#include <gtest/gtest.h>

#include "effects/finalizer/FinalizerPanel.h"
#include "effects/smarteq/SmartEQHeadsUpDisplay.h"
#include "main/MainComponentTestAccess.h"
#include "support/AudioFixtures.h"
#include "support/PixelProbe.h"
#include "support/TextSweep.h"

#include <memory>

namespace main_component_layout_test
{

namespace
{
    using Rect = juce::Rectangle<int>;

    struct Expected
    {
        const char* child;
        Rect bounds;
    };

    // Everything in the header and second row that does not depend on the width.
    const Expected fixedBounds[] = {
        { "loadButton", { 15, 15, 100, 55 } },       { "playButton", { 123, 15, 80, 55 } },
        { "stopButton", { 211, 15, 80, 55 } },       { "loopButton", { 299, 15, 80, 40 } },
        { "volumeKnob", { 389, 15, 55, 55 } },       { "captureButton", { 452, 15, 100, 55 } },
        { "orderButton", { 557, 15, 55, 55 } },      { "keysButton", { 612, 15, 50, 55 } },
        { "midiButton", { 672, 15, 55, 55 } },       { "midiActivityLabel", { 729, 23, 8, 39 } },
        { "syncButton", { 739, 15, 50, 55 } },       { "revButton", { 794, 15, 45, 55 } },
        { "playRevButton", { 844, 15, 70, 55 } },    { "bpmDetectButton", { 15, 75, 120, 40 } },
        { "bpmEditor", { 145, 79, 80, 32 } },        { "bpmLabel", { 232, 79, 36, 32 } },
        { "presetButton", { 290, 75, 150, 40 } },    { "revertButton", { 445, 75, 65, 40 } },
        { "pitchKnob", { 515, 67, 55, 55 } },        { "panKnob", { 575, 67, 55, 55 } },
        { "meterButton", { 635, 75, 55, 40 } },      { "freezeButton", { 695, 75, 55, 40 } },
        { "learnButton", { 755, 75, 50, 40 } },      { "recButton", { 808, 75, 35, 40 } },
        { "autoButton", { 846, 75, 45, 40 } },       { "tapButton", { 894, 75, 25, 40 } },
    };

    const char* const macroKnobs[] = { "toneMaxKnob", "masterProKnob", "metaControlKnob",
                                       "spatialMaxKnob", "textureProKnob", "mathControlKnob" };

    std::unique_ptr<MainComponent> makeAt (int width, int height)
    {
        auto mc = std::make_unique<MainComponent>();
        mc->setSize (width, height);
        return mc;
    }
}

TEST (MainWindowLayout, ReferenceTableAtStartSizeAndOnePixelNarrower)
{
    for (const int width : { 1200, 1199 })
    {
        SCOPED_TRACE (width);
        auto mc = makeAt (width, 800);
        MainComponentTestAccess access (*mc);

        for (const auto& e : fixedBounds)
            EXPECT_EQ (access.child (e.child).getBounds(), e.bounds) << e.child;

        EXPECT_EQ (access.child ("recordingWindow").getBounds(), Rect (width - 920, 40, 900, 500));
        // The file's label ends 6 px left of the macro knobs' second row, which reaches down beside it.
        EXPECT_EQ (access.child ("fileLabel").getBounds(), Rect (15, 115, 922 - 6 - 15, 25));
        EXPECT_EQ (access.child ("waveformView").getBounds(), Rect (15, 150, width - 30, 150));
        EXPECT_EQ (access.buttonRowArea(), Rect (15, 305, width - 30, 36));
        EXPECT_EQ (access.child ("effectsViewport").getBounds(), Rect (15, 341, width - 30, 444));
        EXPECT_EQ (access.effectsContent().getBounds(), Rect (0, 0, width - 30, 444));
    }

    // The panel-button row at the start size: eight buttons of (1158 - 48) / 9 = 123 and the
    // finalizer button taking the rest.
    auto mc = makeAt (1200, 800);
    MainComponentTestAccess access (*mc);
    const char* buttons[] = { "distortionSuiteButton", "stereoUtilityButton", "delayVerbButton", "atomizerButton",
                              "imagerButton", "timeProButton", "dictionaryButton", "smartEqButton" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (access.child (buttons[i]).getBounds(), Rect (21 + 129 * i, 309, 123, 28)) << buttons[i];
    EXPECT_EQ (access.child ("finalizerButton").getBounds(), Rect (1053, 309, 126, 28));
}

TEST (MainWindowLayout, MacroKnobsTakeOneRowOnlyWhenAllSixFit)
{
    const auto twoRows = [] (int) -> std::array<Rect, 6>
    {
        return { Rect (922, 11, 65, 65), Rect (991, 11, 65, 65), Rect (1060, 11, 65, 65),
                 Rect (922, 83, 65, 65), Rect (991, 83, 65, 65), Rect (1060, 83, 65, 65) };
    };
    const std::array<Rect, 6> oneRow { Rect (922, 11, 90, 90), Rect (1018, 11, 90, 90), Rect (1114, 11, 90, 90),
                                       Rect (1210, 11, 90, 90), Rect (1306, 11, 90, 90), Rect (1402, 11, 90, 90) };

    struct Case { int width; std::array<Rect, 6> knobs; };
    const Case cases[] = { { 1199, twoRows (1199) }, { 1200, twoRows (1200) }, { 1506, twoRows (1506) },
                           { 1507, oneRow }, { 1920, oneRow } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto mc = makeAt (c.width, 800);
        MainComponentTestAccess access (*mc);

        for (size_t i = 0; i < 6; ++i)
        {
            const auto bounds = access.child (macroKnobs[i]).getBounds();
            EXPECT_EQ (bounds, c.knobs[i]) << macroKnobs[i];
            EXPECT_GT (bounds.getWidth(), 0) << macroKnobs[i];
        }

        // TAP has a place of its own that no other control covers.
        const auto tap = access.child ("tapButton").getBounds();
        EXPECT_EQ (tap, Rect (894, 75, 25, 40));
        for (auto* other : mc->getChildren())
        {
            if (other != &access.child ("tapButton") && other->isVisible())
            {
                EXPECT_FALSE (other->getBounds().intersects (tap)) << other->getBounds().toString();
            }
        }
    }
}

TEST (MainWindowLayout, ShownPanelsStackInTheContentAndTheirDisplaysOnTheRight)
{
    auto mc = makeAt (1200, 800);
    MainComponentTestAccess access (*mc);
    auto panels = access.panels();

    // Show the distortion suite, the imager, the Smart EQ and the finalizer panel.
    for (int index : { 0, 4, 7, 8 })
        *panels[(size_t) index].state = 0;
    mc->resized();

    EXPECT_EQ (panels[0].panel->getBounds(), Rect (2, 2, 1154, 161));
    EXPECT_EQ (panels[4].panel->getBounds(), Rect (2, 167, 1154, 231));
    EXPECT_EQ (panels[7].panel->getBounds(), Rect (2, 402, 1154, 491));
    EXPECT_EQ (panels[8].panel->getBounds(), Rect (2, 897, 1154, 491));
    EXPECT_EQ (access.effectsContent().getHeight(), 165 + 235 + 495 + 495);

    EXPECT_EQ (panels[0].hud->getBounds(), Rect (985, 2, 210, 100));
    EXPECT_EQ (panels[4].hud->getBounds(), Rect (985, 107, 210, 100));

    // Hiding the imager closes both gaps; hidden panels keep their old bounds.
    *panels[4].state = MainComponent::panelHidden;
    mc->resized();
    EXPECT_EQ (panels[7].panel->getBounds(), Rect (2, 167, 1154, 491));
    EXPECT_EQ (panels[4].panel->getBounds(), Rect (2, 167, 1154, 231));
    EXPECT_EQ (access.effectsContent().getHeight(), 165 + 495 + 495);

    // With everything hidden again the content is as tall as the viewport.
    for (auto& p : panels)
        *p.state = MainComponent::panelHidden;
    mc->resized();
    EXPECT_EQ (access.effectsContent().getHeight(), 444);
}

TEST (MainWindowPainting, ButtonStripIsDrawnOnWhiteAndVanishesWhenThereIsNoRoom)
{
    auto mc = makeAt (1200, 800);
    MainComponentTestAccess access (*mc);

    juce::Image image (juce::Image::ARGB, 1200, 800, true);
    {
        juce::Graphics g (image);
        mc->paint (g);
    }

    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (600, 200), juce::Colours::white);

    // Inside the strip the grey body gradient shows, darker toward the bottom.
    const auto upper = image.getPixelAt (600, 305 + 14);
    const auto lower = image.getPixelAt (600, 305 + 30);
    EXPECT_NE (upper, juce::Colours::white);
    EXPECT_GT (upper.getBrightness(), lower.getBrightness());
    EXPECT_GT (upper.getBrightness(), 0.6f);

    // The drop shadow falls below and to the right of the strip.
    EXPECT_NE (image.getPixelAt (1186, 325), juce::Colours::white);

    // Too small to lay anything out: no strip, nothing but white.
    mc->setSize (20, 20);
    EXPECT_TRUE (access.buttonRowArea().isEmpty());
    for (const auto& e : fixedBounds)
        EXPECT_TRUE (access.child (e.child).getBounds().isEmpty()) << e.child;

    auto snapshot = mc->createComponentSnapshot (mc->getLocalBounds());
    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
            ASSERT_EQ (snapshot.getPixelAt (x, y), juce::Colours::white) << x << "," << y;
}

TEST (MainWindowPainting, ALongRefusalShowsWholeBesideTheMacroKnobsOrWholeOnHover)
{
    const juce::String refusal = "the-long-awaited-final-master-of-the-album-opener-2026-12-14.wav not loaded: its header "
                                 "promises more than the file's 84 bytes hold (at byte 12): it is cut short or damaged";
    const auto inked = [] (juce::Colour c) { return c.getAlpha() > 0; };

    for (const int width : { 1000, 1200, 1600 })
    {
        SCOPED_TRACE (width);
        auto mc = makeAt (width, 800);
        MainComponentTestAccess access (*mc);
        auto& label = dynamic_cast<FittedLabel&> (access.fileLabel());
        const auto bounds = label.getBounds();

        for (const auto* name : macroKnobs)
            EXPECT_FALSE (access.child (name).getBounds().intersects (bounds)) << name;

        // What the label draws is what the window shows in its place: nothing covers the words.
        label.setText ({}, juce::dontSendNotification);
        const auto without = pixel_probe::render (*mc);
        label.setText (refusal, juce::dontSendNotification);
        const auto with = pixel_probe::render (*mc);
        const auto own = pixel_probe::render (label);
        const int ownInk = pixel_probe::count (own, inked);
        ASSERT_GT (ownInk, 500);
        EXPECT_GE (pixel_probe::differences (with, without, bounds), ownInk * 97 / 100);

        // Every word is drawn: as much ink as the whole text on one line at the size chosen.
        ASSERT_TRUE (label.showsWhole());
        EXPECT_TRUE (label.getTooltip().isEmpty());
        EXPECT_GE (label.getFittedFont().getHeight(), 11.0f);
        const auto whole = pixel_probe::draw (2000, 40, [&] (juce::Graphics& g)
        {
            g.setFont (label.getFittedFont());
            g.setColour (juce::Colours::black);
            g.drawSingleLineText (refusal, 0, 25);
        });
        EXPECT_NEAR (ownInk, pixel_probe::count (whole, inked), ownInk * 3 / 100);
    }

    // Words that cannot fit even small end short, and rest whole in the tooltip.
    auto mc = makeAt (1200, 800);
    MainComponentTestAccess access (*mc);
    auto& label = dynamic_cast<FittedLabel&> (access.fileLabel());
    const auto tooLong = refusal + " " + refusal + " " + refusal + " " + refusal + " " + refusal;
    label.setText (tooLong, juce::dontSendNotification);
    EXPECT_FALSE (label.showsWhole());
    EXPECT_EQ (label.getTooltip(), tooLong);
    EXPECT_LE (label.getFittedLines().size(), 2);

    label.setText ("song.wav", juce::dontSendNotification);
    EXPECT_TRUE (label.showsWhole());
    EXPECT_EQ (label.getFittedFont().getHeight(), label.getFont().getHeight());
    EXPECT_TRUE (label.getTooltip().isEmpty());
}

TEST (MainWindowPanels, TheFinalizerViewShowsTheMainPlayHeadAndLoopMarkers)
{
    const auto wav = juce::File::createTempFile (".wav");
    ASSERT_TRUE (audiofixtures::writeWav (wav, 48000.0, 2, 3 * 48000, audiofixtures::sine (440.0, 48000.0)));

    {
        MainComponent mc;
        mc.setSize (1200, 800);
        mc.shutdownAudio();
        mc.prepareToPlay (256, 48000.0);
        MainComponentTestAccess access (mc);
        access.loadAndWait (wav);
        access.togglePanel (8);

        auto& panel = dynamic_cast<FinalizerPanel&> (*access.panels()[8].panel);
        auto& mainView = dynamic_cast<WaveformView&> (access.child ("waveformView"));
        auto& view = panel.waveformView;

        access.clickPlay();
        ASSERT_TRUE (access.isPlaying());

        // Both timers tick while the main transport plays: the finalizer's own player stands at
        // 0 the whole time, and its view must not show that.
        double last = 0.0;
        for (int step = 0; step < 5; ++step)
        {
            SCOPED_TRACE (step);
            juce::AudioBuffer<float> block (2, 256);
            for (int i = 0; i < 40; ++i)
            {
                block.clear();
                mc.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 256));
            }

            access.timerTick();
            panel.timerCallback();
            EXPECT_GT (mainView.getPlayPosition(), last);
            EXPECT_EQ (view.getPlayPosition(), mainView.getPlayPosition());
            EXPECT_EQ (view.getTotalLength(), mainView.getTotalLength());
            last = mainView.getPlayPosition();
        }

        // STOP rewinds both.
        access.clickStop();
        access.timerTick();
        panel.timerCallback();
        EXPECT_EQ (view.getPlayPosition(), 0.0);

        // A marker dragged on the main view moves the finalizer's, and one dragged there moves the main one.
        mainView.setMarkerTime (WaveformView::loopInMarker, 0.5);
        mainView.setMarkerTime (WaveformView::loopOutMarker, 1.5);
        mainView.onMarkerMoved (WaveformView::loopOutMarker, 1.5);
        EXPECT_EQ (view.getMarker (WaveformView::loopInMarker).time, 0.5);
        EXPECT_EQ (view.getMarker (WaveformView::loopOutMarker).time, 1.5);

        view.setMarkerTime (WaveformView::loopOutMarker, 2.25);
        view.onMarkerMoved (WaveformView::loopOutMarker, 2.25);
        EXPECT_EQ (mainView.getMarker (WaveformView::loopInMarker).time, 0.5);
        EXPECT_EQ (mainView.getMarker (WaveformView::loopOutMarker).time, 2.25);
    }

    wav.deleteFile();
}

// Every text the window, its nine panels, their displays and the capture panel paint is read
// whole: none is cut at its control's edge or shortened with dots, and none lies under another
// control.
TEST (MainWindowLayout, NoTextIsCutOrCoveredOnAnyPanel)
{
    auto mc = makeAt (1200, 800);
    MainComponentTestAccess access (*mc);
    auto panels = access.panels();

    std::vector<text_sweep::Finding> findings;
    const auto sweep = [&findings] (juce::Component& root, const juce::String& where)
    {
        for (auto& f : text_sweep::sweep (root))
            findings.push_back ({ where + ": " + f.what, f.painter });
    };

    sweep (*mc, "window");

    for (size_t i = 0; i < panels.size(); ++i)
    {
        auto& p = panels[i];
        *p.state = 0;
        p.panel->setVisible (true);
        if (p.hud != nullptr)
            p.hud->setVisible (true);
        mc->resized();

        sweep (*p.panel, "panel " + juce::String ((int) i));
        if (p.hud != nullptr)
            sweep (*p.hud, "display " + juce::String ((int) i));

        // The Smart EQ's two displays of its own.
        if (auto* eq = dynamic_cast<SmartEQ*> (p.panel))
        {
            eq->toggleHud();
            eq->toggleHud2();
            ASSERT_TRUE (eq->getHud() != nullptr && eq->getHud2() != nullptr);
            sweep (*eq->getHud(), "Smart EQ HUD");
            sweep (*eq->getHud2(), "Smart EQ HUD 2");
            eq->toggleHud();
            eq->toggleHud2();
        }

        *p.state = MainComponent::panelHidden;
        p.panel->setVisible (false);
        if (p.hud != nullptr)
            p.hud->setVisible (false);
    }

    auto& finalizerHud = access.finalizerHud();
    finalizerHud.setVisible (true);
    sweep (finalizerHud, "finalizer display");

    auto& capture = access.child ("recordingWindow");
    capture.setVisible (true);
    sweep (capture, "capture");

    // The button strip's ornament, a row of stars and sparkles, lies behind the panel buttons by
    // design and shows in the gaps between them: it is no text to read.
    for (const auto& f : findings)
        if (! (f.painter == mc.get() && f.what.contains ("lies under") && f.what.contains ("'FINALIZER'")))
            ADD_FAILURE() << f.what;
}

TEST (MainWindowLayout, ADisplayDraggedAsideStaysWhereItWasLeftWhenAnotherPanelOpens)
{
    auto mc = makeAt (1200, 800);
    MainComponentTestAccess access (*mc);
    auto panels = access.panels();

    access.togglePanel (1);   // STEREO UTILITY MAX and its display at the top right
    auto& hud = dynamic_cast<ColourHeadsUpDisplay&> (*panels[1].hud);
    ASSERT_TRUE (hud.isVisible());
    ASSERT_EQ (hud.getBounds(), Rect (985, 2, 210, 100));

    const auto now = juce::Time::getCurrentTime();
    const auto mouse = [&] (juce::Point<float> at, juce::Point<float> downAt)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &hud, &hud, now, downAt, now, 1, at != downAt);
    };
    hud.mouseDown (mouse ({ 50.0f, 50.0f }, { 50.0f, 50.0f }));
    hud.mouseDrag (mouse ({ -350.0f, 250.0f }, { 50.0f, 50.0f }));
    const Rect left (585, 202, 210, 100);
    ASSERT_EQ (hud.getBounds(), left);

    // Another panel opens and closes, the window is laid out again: the dragged display stays,
    // the new one takes the first place at the top right.
    access.togglePanel (3);
    EXPECT_EQ (hud.getBounds(), left);
    EXPECT_EQ (panels[3].hud->getBounds(), Rect (985, 2, 210, 100));
    access.togglePanel (3);
    mc->setSize (1250, 800);
    EXPECT_EQ (hud.getBounds(), left);

    // A window made smaller than the place keeps the display inside it.
    mc->setSize (700, 250);
    EXPECT_EQ (hud.getBounds(), Rect (490, 150, 210, 100));
}
}  // namespace main_component_layout_test
