#include <gtest/gtest.h>

#include "effects/finalizer/FinalizerPanel.h"
#include "effects/smarteq/SmartEQHeadsUpDisplay.h"
#include "main/MainComponentTestAccess.h"
#include "support/AudioFixtures.h"
#include "support/PixelProbe.h"
#include "support/TextContrast.h"
#include "support/TextSweep.h"

#include <functional>
#include <limits>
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

    // The displays take a column of their own right of the panels, from the panels' top down.
    EXPECT_EQ (access.child ("effectsViewport").getBounds(), Rect (15, 341, 1170 - 205, 444));
    EXPECT_EQ (panels[0].panel->getBounds(), Rect (2, 2, 949, 161));
    EXPECT_EQ (panels[4].panel->getBounds(), Rect (2, 167, 949, 231));
    EXPECT_EQ (panels[7].panel->getBounds(), Rect (2, 402, 949, 491));
    EXPECT_EQ (panels[8].panel->getBounds(), Rect (2, 897, 949, 491));
    EXPECT_EQ (access.effectsContent().getHeight(), 165 + 235 + 495 + 495);

    EXPECT_EQ (panels[0].hud->getBounds(), Rect (985, 341, 210, 100));
    EXPECT_EQ (panels[4].hud->getBounds(), Rect (985, 446, 210, 100));

    // Hiding the imager closes both gaps; hidden panels keep their old bounds.
    *panels[4].state = MainComponent::panelHidden;
    mc->resized();
    EXPECT_EQ (panels[7].panel->getBounds(), Rect (2, 167, 949, 491));
    EXPECT_EQ (panels[4].panel->getBounds(), Rect (2, 167, 949, 231));
    EXPECT_EQ (access.effectsContent().getHeight(), 165 + 495 + 495);

    // Only the Smart EQ and the finalizer open: they have no display in the column and take the width.
    *panels[0].state = MainComponent::panelHidden;
    mc->resized();
    EXPECT_EQ (panels[7].panel->getBounds(), Rect (2, 2, 1154, 491));

    // With everything hidden again the content is as tall as the viewport.
    for (auto& p : panels)
        *p.state = MainComponent::panelHidden;
    mc->resized();
    EXPECT_EQ (access.effectsContent().getHeight(), 444);
}

TEST (MainWindowLayout, DisplaysStandClearOfTheWindowsControlsAndOverlapOnlyWhenTheColumnIsFull)
{
    for (const auto& [w, h] : { std::pair { 1200, 800 }, std::pair { MainComponent::minimumWidth, MainComponent::minimumHeight } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        auto mc = makeAt (w, h);
        MainComponentTestAccess access (*mc);
        auto panels = access.panels();

        for (int i = 1; i <= 6; ++i)
            access.togglePanel (i);
        *panels[0].state = 0;
        panels[0].hud->setVisible (true);
        mc->resized();

        const auto viewport = access.child ("effectsViewport").getBounds();
        std::vector<Rect> huds;
        for (auto& p : panels)
        {
            if (p.hud == nullptr)
                continue;

            const auto hud = p.hud->getBounds();
            huds.push_back (hud);

            // No display stands there as an empty box: before any knob is hovered it names its panel.
            juce::Image image (juce::Image::ARGB, hud.getWidth(), hud.getHeight(), true);
            text_sweep::Recorder words (image, *p.hud);
            {
                juce::Graphics g (words);
                p.hud->paintEntireComponent (g, true);
            }
            EXPECT_GT (words.glyphs.size(), 8u) << text_sweep::describe (p.hud);
            EXPECT_TRUE (mc->getLocalBounds().contains (hud)) << hud.toString();
            EXPECT_GE (hud.getY(), viewport.getY()) << hud.toString();
            EXPECT_GT (hud.getX(), viewport.getRight()) << hud.toString();

            // Nothing of the window's own lies under a display.
            for (auto* child : mc->getChildren())
            {
                if (child != p.hud && child->isVisible() && dynamic_cast<ColourHeadsUpDisplay*> (child) == nullptr)
                {
                    EXPECT_FALSE (child->getBounds().intersects (hud)) << text_sweep::describe (child);
                }
            }
        }

        // Seven displays do not fit a column 444 px (or less) high: each still shows its title strip.
        for (size_t i = 1; i < huds.size(); ++i)
            EXPECT_GE (huds[i].getY() - huds[i - 1].getY(), 26);
    }
}

// F9 with the Smart EQ open opens the finalizer below it, out of the view: the view moves to it.
TEST (MainWindowLayout, APanelOpenedIsScrolledIntoView)
{
    auto mc = makeAt (1200, 800);
    MainComponentTestAccess access (*mc);
    auto panels = access.panels();
    auto& viewport = dynamic_cast<juce::Viewport&> (access.child ("effectsViewport"));

    access.togglePanel (7);
    access.togglePanel (8);
    ASSERT_TRUE (panels[8].panel->isVisible());

    // The finalizer is taller than the view: its top comes first, and the view is all finalizer.
    const auto finalizer = panels[8].panel->getBounds();
    EXPECT_TRUE (viewport.getViewArea().contains (finalizer.getTopLeft())) << viewport.getViewArea().toString();
    EXPECT_EQ (viewport.getViewArea().getIntersection (finalizer).getHeight(), viewport.getViewHeight());

    // Opening one above it brings the view back up to the new panel; one already in view does not move it.
    access.togglePanel (1);
    EXPECT_TRUE (viewport.getViewArea().contains (panels[1].panel->getBounds())) << viewport.getViewArea().toString();
    const auto before = viewport.getViewPosition();
    access.togglePanel (2);
    EXPECT_TRUE (viewport.getViewArea().contains (panels[2].panel->getBounds()));
    EXPECT_EQ (viewport.getViewPosition(), before);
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

namespace
{
    /** Pixels of `c` alone (children included) that are not see-through, in `c`'s parent's
        coordinates within `area`. */
    std::vector<bool> inkOf (juce::Component& c, juce::Rectangle<int> area)
    {
        const auto image = pixel_probe::render (c);
        std::vector<bool> ink ((size_t) (area.getWidth() * area.getHeight()), false);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink[(size_t) ((y - area.getY()) * area.getWidth() + x - area.getX())]
                    = image.getPixelAt (x - c.getX(), y - c.getY()).getAlpha() > 64;
        return ink;
    }

    /** Every shown control of `container` lies whole inside it, and none paints over what a
        control before it paints. `overlapsByDesign` names the pairs laid over each other on purpose. */
    void expectControlsWholeAndUncovered (juce::Component& container, const juce::String& where,
                                          const std::function<bool (juce::Component&, juce::Component&)>& overlapsByDesign,
                                          std::vector<juce::String>& findings)
    {
        std::vector<juce::Component*> shown;
        for (auto* child : container.getChildren())
            if (child->isVisible())
                shown.push_back (child);

        for (size_t i = 0; i < shown.size(); ++i)
        {
            // A control a mode sets aside has no size: it is not shown.
            auto& a = *shown[i];
            if (a.getBounds().isEmpty())
                continue;
            if (! container.getLocalBounds().contains (a.getBounds()))
                findings.push_back (where + ": " + text_sweep::describe (&a) + " (" + a.getBounds().toString()
                                    + ") is not wholly on " + container.getLocalBounds().toString());

            for (size_t j = i + 1; j < shown.size(); ++j)
            {
                // A neighbour's shadow or glow on a control's outermost pixels hides nothing.
                auto& b = *shown[j];
                const auto common = a.getBounds().reduced (3).getIntersection (b.getBounds());
                if (common.isEmpty() || overlapsByDesign (a, b))
                    continue;

                const auto under = inkOf (a, common), above = inkOf (b, common);
                int both = 0;
                for (size_t k = 0; k < under.size(); ++k)
                    both += under[k] && above[k] ? 1 : 0;

                // A knob's soft shadow may brush its neighbour's; a control hidden is more.
                if (both > 6)
                    findings.push_back (where + ": " + text_sweep::describe (&b) + " covers " + juce::String (both)
                                        + " px of " + text_sweep::describe (&a));
            }
        }
    }

    struct SweepResult
    {
        std::vector<text_sweep::Finding> text;      // cut, shortened, overlaid or covered words
        std::vector<text_sweep::Finding> contrast;  // words below 4.5:1 against what lies behind them
        std::vector<juce::String> placement;        // controls off their container or covered
    };

    /** Opens each panel in turn in a window of the given size and sweeps the window, the panel,
        its displays and the capture panel. */
    SweepResult sweepEveryPanel (int width, int height)
    {
        auto mc = std::make_unique<MainComponent>();
        mc->setSize (width, height);
        MainComponentTestAccess access (*mc);

        // A quiet file loaded, so the waveform views show their markers' names over the wave.
        const auto wav = juce::File::createTempFile (".wav");
        EXPECT_TRUE (audiofixtures::writeWav (wav, 48000.0, 2, 2 * 48000, audiofixtures::sine (440.0, 48000.0, 0.05f)));
        mc->shutdownAudio();
        mc->prepareToPlay (256, 48000.0);
        access.loadAndWait (wav);
        wav.deleteFile();
        auto panels = access.panels();
        SweepResult result;

        const auto sweep = [&result] (juce::Component& root, const juce::String& where)
        {
            for (auto& f : text_sweep::sweep (root))
                result.text.push_back ({ where + ": " + f.what, f.painter });
            // MathControl's rotors carry the alphabet round them in letters three pixels high, which
            // turn with the dial: a pattern of its face like the strip's stars, not words to read.
            // The one standing upright at the moment is the one the renderer draws unturned.
            for (auto& f : text_contrast::check (root))
            {
                const auto text = f.what.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
                const bool rotorLetter = dynamic_cast<MathControlKnob*> (f.painter) != nullptr && text.length() == 1
                                      && juce::CharacterFunctions::isLetter (text[0]);
                if (! rotorLetter)
                    result.contrast.push_back ({ where + ": " + f.what, f.painter });
            }
        };

        // Laid over each other on purpose: the finalizer's image knobs over its scope, the
        // imager's full-screen button in its picture's corner, and the line that says why nothing
        // can play over the waveform it leaves empty.
        const auto byDesign = [] (juce::Component& under, juce::Component& above)
        {
            const juce::String u = typeid (under).name(), a = typeid (above).name();
            return dynamic_cast<FinalizerPanel::StereoWidthScope*> (&under) != nullptr
                || (u.contains ("ImageDisplayComponent") && dynamic_cast<juce::Button*> (&above) != nullptr)
                || (a.contains ("NoticeLine") && dynamic_cast<WaveformView*> (&under) != nullptr);
        };

        sweep (*mc, "window");
        expectControlsWholeAndUncovered (*mc, "window", byDesign, result.placement);

        for (size_t i = 0; i < panels.size(); ++i)
        {
            // The Distortion Suite opens from its menu; the others from their buttons.
            auto& p = panels[i];
            const auto open = [&] (bool shown)
            {
                if (i > 0)
                {
                    access.togglePanel ((int) i);
                    return;
                }
                *p.state = shown ? 0 : MainComponent::panelHidden;
                p.panel->setVisible (shown);
                p.hud->setVisible (shown);
                mc->resized();
            };
            open (true);

            const auto where = "panel " + juce::String ((int) i) + " at " + juce::String (width) + " x " + juce::String (height);
            sweep (*p.panel, where);
            if (p.hud != nullptr)
                sweep (*p.hud, where + ", its display");
            expectControlsWholeAndUncovered (*mc, where + ", window", byDesign, result.placement);
            expectControlsWholeAndUncovered (*p.panel, where, byDesign, result.placement);

            // Every panel's heads-up display stands clear of the window's controls and of the panels.
            if (p.hud != nullptr && ! juce::Rectangle<int> (0, 0, width, height).contains (p.hud->getBounds()))
                result.placement.push_back (where + ": its display is off the window");

            // The Smart EQ's two displays of its own.
            if (auto* eq = dynamic_cast<SmartEQ*> (p.panel))
            {
                eq->toggleHud();
                eq->toggleHud2();
                if (eq->getHud() != nullptr && eq->getHud2() != nullptr)
                {
                    sweep (*eq->getHud(), "Smart EQ HUD");
                    sweep (*eq->getHud2(), "Smart EQ HUD 2");
                }
                eq->toggleHud();
                eq->toggleHud2();
            }

            open (false);
        }

        auto& finalizerHud = access.finalizerHud();
        finalizerHud.setVisible (true);
        sweep (finalizerHud, "finalizer display");
        finalizerHud.setVisible (false);

        auto& capture = access.child ("recordingWindow");
        capture.setVisible (true);
        sweep (capture, "capture");

        return result;
    }

    void expectNoFindings (const SweepResult& result)
    {
        // The button strip's ornament, a row of stars and sparkles, lies behind the panel buttons by
        // design and shows in the gaps between them: it is no text to read.
        for (const auto& f : result.text)
            if (! (f.what.startsWith ("window") && f.what.contains ("lies under") && f.what.contains ("'FINALIZER'")))
                ADD_FAILURE() << f.what;
        for (const auto& f : result.contrast)
            ADD_FAILURE() << f.what;
        for (const auto& f : result.placement)
            ADD_FAILURE() << f;
    }
}

// Every text the window, its nine panels, their displays and the capture panel paint is read
// whole and reads against what lies behind it: none is cut at its control's edge or shortened
// with dots, none lies under another control, none falls short of 4.5:1 contrast; every control
// lies wholly on the window or its panel and none covers another. At the start size and at the
// smallest size the window allows.
TEST (MainWindowLayout, NoTextIsCutCoveredOrFaintAndNoControlHiddenOnAnyPanel)
{
    for (const auto& [w, h] : { std::pair { 1200, 800 }, std::pair { MainComponent::minimumWidth, MainComponent::minimumHeight } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        expectNoFindings (sweepEveryPanel (w, h));
    }
}

TEST (MainWindowLayout, ADisplayDraggedAsideStaysWhereItWasLeftWhenAnotherPanelOpens)
{
    auto mc = makeAt (1200, 800);
    MainComponentTestAccess access (*mc);
    auto panels = access.panels();

    access.togglePanel (1);   // STEREO UTILITY MAX and its display at the top of the column
    auto& hud = dynamic_cast<ColourHeadsUpDisplay&> (*panels[1].hud);
    ASSERT_TRUE (hud.isVisible());
    ASSERT_EQ (hud.getBounds(), Rect (985, 341, 210, 100));

    const auto now = juce::Time::getCurrentTime();
    const auto mouse = [&] (juce::Point<float> at, juce::Point<float> downAt)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &hud, &hud, now, downAt, now, 1, at != downAt);
    };
    hud.mouseDown (mouse ({ 50.0f, 50.0f }, { 50.0f, 50.0f }));
    hud.mouseDrag (mouse ({ -350.0f, 250.0f }, { 50.0f, 50.0f }));
    const Rect left (585, 541, 210, 100);
    ASSERT_EQ (hud.getBounds(), left);

    // Another panel opens and closes, the window is laid out again: the dragged display stays,
    // the new one takes the first place in the column.
    access.togglePanel (3);
    EXPECT_EQ (hud.getBounds(), left);
    EXPECT_EQ (panels[3].hud->getBounds(), Rect (985, 341, 210, 100));
    access.togglePanel (3);
    mc->setSize (1250, 800);
    EXPECT_EQ (hud.getBounds(), left);

    // A window made smaller than the place keeps the display inside it.
    mc->setSize (700, 250);
    EXPECT_EQ (hud.getBounds(), Rect (490, 150, 210, 100));
}
}  // namespace main_component_layout_test

namespace main_component_layout_test
{
namespace
{
    /** A label alone on a plain ground, as a caption stands on its panel. */
    struct Caption : juce::Component
    {
        Caption (const juce::String& text, const juce::Font& font, juce::Colour colour, juce::Colour ground)
            : background (ground)
        {
            label.setText (text, juce::dontSendNotification);
            label.setFont (font);
            label.setColour (juce::Label::textColourId, colour);
            label.setJustificationType (juce::Justification::centred);
            addAndMakeVisible (label);
            setSize ((int) font.getStringWidthFloat (text) + 20, (int) font.getHeight() + 10);
            label.setBounds (getLocalBounds());
        }

        void paint (juce::Graphics& g) override { g.fillAll (background); }

        juce::Label label;
        juce::Colour background;
    };
}

// The contrast measure reads letters as the renderer draws them: a bold label's strokes reach
// their colour and read at it, while the knobs' thin italic captions, whose smoothed strokes
// never reach their grey or brown, read well under it though their colours pass on their own.
TEST (TextContrastMeasure, ThinLettersReadAtWhatTheirPixelsReachAndBoldOnesAtTheirColour)
{
    const auto caption = juce::Font ("Times New Roman", 12.0f, juce::Font::italic).withExtraKerningFactor (-0.06f);
    struct Case { const char* text; juce::Font font; juce::uint32 colour, ground; bool reads; };
    const Case cases[] = {
        { "RECORD", juce::Font (13.0f, juce::Font::bold), 0xff767676, 0xffffffff, true },
        { "FREEZE", juce::Font (13.0f, juce::Font::bold), 0xffb0b0b0, 0xff2a2a2a, true },
        { "MetaControl (0%)", caption, 0xff767676, 0xffffffff, false },
        { "MathControl (0%)", caption, 0xff8f6e3f, 0xffffffff, false },
        { "MathControl (0%)", caption, 0xff4d3b22, 0xffffffff, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " in " + juce::Colour (c.colour).toDisplayString (false));
        ASSERT_GE (text_contrast::ratio (juce::Colour (c.colour), juce::Colour (c.ground)), 4.5) << "each colour passes flat";

        Caption label (c.text, c.font, juce::Colour (c.colour), juce::Colour (c.ground));
        const text_contrast::Rendering rendering (label);
        ASSERT_EQ (rendering.runs.size(), 1u);
        const auto m = text_contrast::measureDrawn (rendering.runs[0], rendering.drawn, rendering.behind);
        EXPECT_GT (m.pixels, 100);
        EXPECT_EQ (m.contrast >= 4.5, c.reads) << m.contrast << ":1 as drawn";
        EXPECT_EQ (text_contrast::check (label).empty(), c.reads);
    }
}
}  // namespace main_component_layout_test

namespace main_component_layout_test
{
namespace
{
    /** How a self-drawn knob's caption stands from the rest of its face, on the pixels the knob
        draws: the caption's are every pixel its letters changed, the face's every pixel it draws
        with its letters left out that is more than faintly covered. `gap` counts the clear
        pixels between the nearest two of them (0: they touch, -1: they share a pixel). */
    struct CaptionClearance
    {
        int gap = std::numeric_limits<int>::max();
        int captionPixels = 0;
        juce::Point<int> nearest;   // the caption's pixel nearest the face
    };

    CaptionClearance captionClearance (juce::Component& knob)
    {
        text_sweep::dropKeptImages (knob);
        const auto canvas = [&knob] { return juce::Image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true); };

        auto face = canvas();
        {
            text_sweep::Recorder noWords (face, knob, false);
            juce::Graphics g (noWords);
            knob.paintEntireComponent (g, true);
        }

        auto drawn = canvas();
        text_sweep::Recorder words (drawn, knob, true, true);
        {
            juce::Graphics g (words);
            knob.paintEntireComponent (g, true);
        }

        std::vector<juce::Point<int>> faceInk;
        for (int y = 0; y < face.getHeight(); ++y)
            for (int x = 0; x < face.getWidth(); ++x)
                if (face.getPixelAt (x, y).getAlpha() > 24)
                    faceInk.push_back ({ x, y });

        // The name's letters stand under the dial's centre; the pitch knob's length badge writes
        // its LP on a badge of its own above.
        CaptionClearance c;
        for (const auto& glyph : words.glyphs)
            for (const auto p : glyph.ink.getCentreY() > 0.5f * (float) knob.getHeight() ? glyph.marked
                                                                                       : std::vector<juce::Point<int>>())
            {
                ++c.captionPixels;
                for (const auto f : faceInk)
                {
                    const auto apart = juce::jmax (std::abs (p.x - f.x), std::abs (p.y - f.y)) - 1;
                    if (apart < c.gap)
                    {
                        c.gap = apart;
                        c.nearest = p;
                    }
                }
            }
        return c;
    }
}

// The volume, pitch and pan knobs write their names under their dials. Each name stands clear of
// everything else its knob draws (scale, track, ring, shadow, pointer), with at least one untouched
// pixel between, at the smallest window the layout allows and at larger ones, with the pointers
// at either end and the pitch knob's length badge and ranges.
TEST (MainWindowLayout, TheKnobsNamesStandClearOfTheirDials)
{
    const std::pair<int, int> sizes[] = { { MainComponent::minimumWidth, MainComponent::minimumHeight },
                                          { 1200, 800 }, { 1920, 1080 }, { 3840, 2160 } };
    for (const auto& [w, h] : sizes)
    {
        auto mc = makeAt (w, h);
        MainComponentTestAccess access (*mc);
        auto& volume = dynamic_cast<VolumeKnob&> (access.child ("volumeKnob"));
        auto& pitch = dynamic_cast<PitchKnob&> (access.child ("pitchKnob"));
        auto& pan = dynamic_cast<PanKnob&> (access.child ("panKnob"));
        volume.stopTimer();

        struct Face { const char* name; juce::Component& knob; std::function<void()> set; };
        const Face faces[] = {
            { "VOL at 0", volume, [&] { volume.setValue (0.0f); } },
            { "VOL at 200, its lamp lit", volume, [&] { volume.setValue (200.0f); volume.timerCallback(); } },
            { "PITCH at -4 octaves", pitch, [&] { pitch.setRange (48); pitch.setValue (-4.0f); } },
            { "PITCH at +1 octave of 1, length kept", pitch, [&] { pitch.setRange (12); pitch.setValue (1.0f); pitch.setPreserveLength (true); } },
            { "PITCH at 0 of 2 octaves", pitch, [&] { pitch.setRange (24); pitch.setValue (0.0f); } },
            { "PAN hard left", pan, [&] { pan.setPan (-1.0f); } },
            { "PAN centre", pan, [&] { pan.setPan (0.0f); } },
            { "PAN hard right", pan, [&] { pan.setPan (1.0f); } },
        };

        for (const auto& f : faces)
        {
            SCOPED_TRACE (juce::String (f.name) + " in a window of " + juce::String (w) + " x " + juce::String (h));
            f.set();
            const auto c = captionClearance (f.knob);
            EXPECT_GT (c.captionPixels, 20) << "the name was not drawn";
            EXPECT_GE (c.gap, 1) << "the name's pixel at " << c.nearest.toString() << " of the knob at "
                                 << f.knob.getBounds().toString() << " is " << c.gap << " px from the dial's drawing";
        }
    }
}
}  // namespace main_component_layout_test
