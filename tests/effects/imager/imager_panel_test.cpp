/*
 * Tests the imager panel through its public members. Buttons are clicked with triggerClick
 * followed by a message pump, and sliders and the shape box are changed with synchronous
 * notifications. The processor's parameters, the status label and the heads-up display's text are
 * then compared with expected values. The Panel fixture attaches a CyanHeadsUpDisplay and sizes
 * the panel to 600 by 231 so the layout runs. block() pushes one silent 64-sample block through
 * the processor so that rates the panel queued are applied. The layout tests pin exact rectangles
 * at that size.
 */
#include <gtest/gtest.h>

#include "controls/HeadsUpDisplay.h"
#include "effects/imager/MultiEffectImagerPro.h"
#include "support/MessagePump.h"

namespace imager_panel_test
{

// The imager's panel: its controls, what they write into the processor's parameters, and the
// status line.

namespace
{
    using P = MultiEffectImagerProParameters;

    struct Panel
    {
        Panel()
        {
            panel.setSize (600, 231);
            EXPECT_TRUE (test_support::runPendingMessages());
        }

        // triggerClick delivers its handling asynchronously, so the pump must run before anything
        // is checked.
        void click (juce::Button& b) { b.triggerClick(); EXPECT_TRUE (test_support::runPendingMessages()); }

        /** Runs one block through the chain, so the audio thread's rates are set. */
        void block()
        {
            // A cleared stereo block; process is called only so that it applies pending parameter
            // changes.
            juce::AudioBuffer<float> buffer (2, 64);
            buffer.clear();
            panel.getProcessor().process (buffer, 0, 64);
        }

        // Declared before the panel, so the display is built first and destroyed last, outliving
        // the panel that points to it.
        CyanHeadsUpDisplay hud;
        MultiEffectImagerPro panel { &hud };
    };
}

TEST (ImagerPanel, StartsWithTheMasterReadoutOnStatusAndDisplay)
{
    Panel p;
    EXPECT_EQ (p.panel.statusLabel.getText(), "Master: 50.0%");
    EXPECT_EQ (p.hud.knobName, "Master: 50.0%");
    EXPECT_EQ (p.panel.getProcessor().parameters.master.load(), 50.0f);
    // Step 2 is what quality 75 gives in the quality test's table.
    EXPECT_EQ (p.panel.analysisStep, 2);
    EXPECT_EQ (p.panel.getProcessor().parameters.analysisQuality.load(), 75);
    EXPECT_TRUE (p.panel.loopButton.getToggleState());
    EXPECT_FALSE (p.panel.isActive()) << "no picture yet";
}

TEST (ImagerPanel, EffectTogglesShowTheirStateAndSwitchTheirStage)
{
    Panel p;
    auto& params = p.panel.getProcessor().parameters;
    struct Case { juce::Button* b; const char* caption; P::Stage stage; };
    // Each toggle writes its caption with 100.0% when switched on and 0.0% when off, to both the
    // status line and the display.
    const Case cases[] = {
        { &p.panel.panButton, "PAN", P::panStage },           { &p.panel.distButton, "DIST", P::distortionStage },
        { &p.panel.delayButton, "DLY", P::delayStage },       { &p.panel.verbButton, "VERB", P::reverbStage },
        { &p.panel.exciterButton, "EXC", P::exciterStage },   { &p.panel.hrtfButton, "HRTF", P::hrtfStage },
        { &p.panel.midSideButton, "M/S", P::midSideStage },
    };

    for (const auto& c : cases)
    {
        p.click (*c.b);
        EXPECT_EQ (p.panel.statusLabel.getText(), juce::String (c.caption) + ": 100.0%");
        EXPECT_EQ (p.hud.knobName, juce::String (c.caption) + ": 100.0%");
        EXPECT_TRUE (params.stage (c.stage)) << c.caption;
        p.click (*c.b);
        EXPECT_EQ (p.panel.statusLabel.getText(), juce::String (c.caption) + ": 0.0%");
        EXPECT_FALSE (params.stage (c.stage)) << c.caption;
    }

    // C>F says nothing but switches its stage.
    p.click (p.panel.colourToFrequencyButton);
    EXPECT_TRUE (params.stage (P::colourToFrequencyStage));
    // The status still holds the last toggle's text, proving C>F wrote none.
    EXPECT_EQ (p.panel.statusLabel.getText(), "M/S: 0.0%");

    // REVERT switches stages off without a notification: the sound follows all the same.
    p.click (p.panel.panButton);
    // The stage follows the toggle state itself, not only the click handler, so a silent
    // setToggleState still switches it off.
    p.panel.panButton.setToggleState (false, juce::dontSendNotification);
    EXPECT_FALSE (params.stage (P::panStage));
}

TEST (ImagerPanel, ShapeBoxSetsTheOscillatorShapeOrChaos)
{
    Panel p;
    auto& params = p.panel.getProcessor().parameters;
    struct Step { int id; int shape; bool chaos; };
    // Ids do not map by one offset (id 4 gives shape 3, id 5 gives shape 5). Id 7 turns chaos on
    // and keeps the previous shape, and id 0, no selection, gives shape 0 without chaos.
    const Step steps[] = { { 4, 3, false }, { 7, 3, true }, { 1, 0, false }, { 5, 5, false }, { 6, 6, false },
                           { 7, 6, true }, { 2, 1, false }, { 3, 2, false }, { 0, 0, false } };

    for (const auto& s : steps)
    {
        p.panel.lfoShapeBox.setSelectedId (s.id, juce::sendNotificationSync);
        EXPECT_EQ (params.lfoShape.load(), s.shape) << s.id;
        EXPECT_EQ (params.chaosMode.load(), s.chaos) << s.id;
    }
}

TEST (ImagerPanel, QualitySetsTheAnalysisStepAndTheSoundsTier)
{
    Panel p;
    struct Case { double quality; int step; };
    // Each 25 points of quality halves the analysis step, from 16 at 0 to 1 at 100.
    const Case cases[] = { { 0, 16 }, { 25, 8 }, { 50, 4 }, { 75, 2 }, { 100, 1 } };

    for (const auto& c : cases)
    {
        p.panel.qualitySlider.setValue (c.quality, juce::sendNotificationSync);
        EXPECT_EQ (p.panel.analysisStep, c.step) << c.quality;
        EXPECT_EQ (p.panel.analysisQuality, (int) c.quality);
        EXPECT_EQ (p.panel.getProcessor().parameters.analysisQuality.load(), (int) c.quality);
    }
}

TEST (ImagerPanel, WebcamOnlyExplainsItselfAndSwitchesOff)
{
    Panel p;
    p.click (p.panel.webcamButton);
    EXPECT_EQ (p.panel.statusLabel.getText(), "Webcam requires juce_video module");
    EXPECT_FALSE (p.panel.webcamButton.getToggleState());
}

TEST (ImagerPanel, SyncTakesTheTempoOnlyWhenThereIsOne)
{
    struct Case { float bpm; float rates[3]; };
    // Without a positive tempo the three LFOs keep rates 1, 1.5 and 2. At 120 bpm they take 2, 4
    // and 1.
    const Case cases[] = { { 0.0f, { 1.0f, 1.5f, 2.0f } }, { -60.0f, { 1.0f, 1.5f, 2.0f } }, { 120.0f, { 2.0f, 4.0f, 1.0f } } };

    for (const auto& c : cases)
    {
        Panel p;
        auto& processor = p.panel.getProcessor();
        // Set so the block is not skipped for lack of a picture.
        processor.parameters.imageLoaded = true;
        p.panel.bpm = c.bpm;
        p.click (p.panel.syncButton);
        EXPECT_TRUE (p.panel.tempoSyncEnabled.load());
        // Rates are marked for the audio thread only when there is a positive tempo.
        EXPECT_EQ (processor.parameters.ratesDirty.load(), c.bpm > 0.0f) << c.bpm;

        p.block();
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ (processor.getLfoRate (i), c.rates[i]) << c.bpm << " lfo " << i;
    }
}

TEST (ImagerPanel, ActiveOnlyWithAPictureAndMasterAboveAHundredth)
{
    Panel p;
    auto& params = p.panel.getProcessor().parameters;

    p.click (p.panel.manualButton);
    EXPECT_TRUE (params.manualMode.load());
    EXPECT_FALSE (p.panel.isActive()) << "MANUAL without a picture is still skipped";

    params.imageLoaded = true;
    struct Case { double master; bool active; };
    // 0.1 is still above the hundredth threshold, so the panel stays active.
    const Case cases[] = { { 50.0, true }, { 0.0, false }, { 0.1, true } };
    for (const auto& c : cases)
    {
        p.panel.masterSlider.setValue (c.master, juce::sendNotificationSync);
        EXPECT_EQ (p.panel.isActive(), c.active) << c.master;
    }

    // The knob moves in tenths; the test itself is on the value, whoever wrote it.
    for (const auto& c : { Case { 0.01, false }, Case { 0.0101, true } })
    {
        params.master = (float) c.master;
        EXPECT_EQ (p.panel.isActive(), c.active) << c.master;
    }

    p.click (p.panel.bypassButton);
    p.panel.masterSlider.setValue (80.0, juce::sendNotificationSync);
    EXPECT_FALSE (p.panel.isActive()) << "bypassed";
    p.click (p.panel.bypassButton);
    EXPECT_TRUE (p.panel.isActive());

    // REVERT's order: MASTER to 0 asynchronously, the features back, the mutation stopped.
    p.panel.features.panX = 0.7f;
    p.panel.mutating = true;
    // The asynchronous master change is handled only at the pump. Its handler then overwrites the
    // reset message, so the status ends as "Master: 0.0%".
    p.panel.masterSlider.setValue (0.0, juce::sendNotificationAsync);
    p.panel.resetFeatures();
    p.panel.statusLabel.setText ("All effects reset to neutral", juce::dontSendNotification);
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_FALSE (p.panel.isActive());
    EXPECT_FALSE (p.panel.mutating);
    EXPECT_EQ (p.panel.features.panX, 0.0f);
    EXPECT_EQ (params.features.acquire().panX, 0.0f);
    EXPECT_EQ (p.panel.statusLabel.getText(), "Master: 0.0%");
}

TEST (ImagerPanel, ManualKnobsReachTheParametersAndShowOnlyInManualMode)
{
    Panel p;
    auto& params = p.panel.getProcessor().parameters;

    struct Case { juce::Slider* knob; P::Knob parameter; double start, value; };
    // Each knob's default value, then a new one that must reach its parameter unchanged.
    const Case cases[] = {
        { &p.panel.driveSlider, P::drive, 30, 64.5 },     { &p.panel.delaySlider, P::delay, 25, 12.25 },
        { &p.panel.feedbackSlider, P::feedback, 40, 95 }, { &p.panel.verbSlider, P::verb, 35, 0 },
        { &p.panel.widthSlider, P::width, 100, 150 },     { &p.panel.azimuthSlider, P::azimuth, 0, -90 },
        { &p.panel.exciterSlider, P::exciter, 20, 77 },   { &p.panel.panSlider, P::pan, 0, -33 },
        { &p.panel.lfoRateSlider, P::lfoRate, 1, 2 },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (params.knob (c.parameter), (float) c.start) << c.knob->getName();
        c.knob->setValue (c.value, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (params.knob (c.parameter), (float) c.value) << c.knob->getName();
    }

    // The rate knob is skewed so that 2 sits at the middle of its travel.
    EXPECT_NEAR (p.panel.lfoRateSlider.valueToProportionOfLength (2.0), 0.5, 1.0e-9);

    // Outside manual mode the knobs get empty bounds.
    for (auto* knob : p.panel.manualKnobs())
        EXPECT_TRUE (knob->getBounds().isEmpty());

    p.click (p.panel.manualButton);
    const auto knobs = p.panel.manualKnobs();
    EXPECT_EQ (p.panel.panSlider.getBounds(), juce::Rectangle<int> (6, 197, 38, 38));
    EXPECT_EQ (p.panel.panLabel.getBounds(), juce::Rectangle<int> (6, 235, 38, 10));
    // Manual knobs are 38 pixels wide on a 42-pixel pitch from x 6, so the eighth, azimuth, sits
    // at 6 + 7 × 42 = 300.
    EXPECT_EQ (p.panel.azimuthSlider.getBounds(), juce::Rectangle<int> (6 + 7 * 42, 197, 38, 38));
    for (auto* knob : knobs)
        EXPECT_TRUE (knob->isVisible());

    p.click (p.panel.manualButton);
    for (auto* knob : knobs)
        EXPECT_FALSE (knob->isVisible());
}

TEST (ImagerPanel, LayoutAtSixHundredPixels)
{
    Panel p;
    using R = juce::Rectangle<int>;
    struct Case { const char* what; juce::Component* c; R bounds; };
    const Case cases[] = {
        { "IMAGE", &p.panel.imageButton, R (6, 6, 50, 22) },        { "WEBCAM", &p.panel.webcamButton, R (110, 6, 60, 22) },
        { "BYPASS", &p.panel.bypassButton, R (544, 6, 50, 22) },    { "C>F", &p.panel.colourToFrequencyButton, R (438, 6, 32, 22) },
        { "status", &p.panel.statusLabel, R (304, 6, 130, 22) },    { "display", &p.panel.imageDisplay, R (6, 32, 448, 75) },
        { "[ ]", &p.panel.fullscreenButton, R (432, 34, 20, 16) },  { "SPEED", &p.panel.speedSlider, R (549, 111, 45, 35) },
        { "SPEED label", &p.panel.speedLabel, R (549, 146, 45, 10) }, { "FRAZZLE", &p.panel.frazzleButton, R (495, 138, 50, 22) },
        { "MUTATE", &p.panel.mutateButton, R (443, 138, 50, 22) },  { "PAN", &p.panel.panButton, R (6, 137, 38, 24) },
        { "M/S", &p.panel.midSideButton, R (246, 137, 38, 24) },    { "QUALITY", &p.panel.qualitySlider, R (290, 137, 40, 35) },
        { "MASTER", &p.panel.masterSlider, R (397, 137, 42, 38) },  { "shape", &p.panel.lfoShapeBox, R (6, 165, 70, 24) },
        { "MANUAL", &p.panel.manualButton, R (168, 165, 55, 24) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.what;
    // The analysis area starts 4 pixels right of the display's edge at 454 and ends at 594,
    // leaving the same 6-pixel margin as the left.
    EXPECT_EQ (p.panel.analysisArea, R (458, 32, 136, 75));
}
}  // namespace imager_panel_test
