/*
 * Checks the finalizer's state from outside. It verifies the defaults after construction and after
 * one pass of pending messages, and that panel controls write only the atomics they own. It checks
 * that stop or play-off rewinds playback, and that a HUD, finalizer and panel can be built, used
 * and torn down repeatedly. Pending messages are pumped with runPendingMessages wherever an
 * asynchronous notification has to land before a check.
 */
#include <gtest/gtest.h>

#include "FinalizerFixture.h"
#include "effects/finalizer/FinalizerPanel.h"
#include "support/MessagePump.h"

#include <cmath>

namespace finalizer_state_test
{

TEST (FinalizerState, DefaultsAfterConstructionAndTheFirstMessagePass)
{
    TavroFinalizerHUD hud;
    TavroFinalizer fin (&hud);

    EXPECT_EQ (fin.hud, &hud);
    // The slope reads 12 until the message queue runs; the expectation at the next check depends
    // on pumping in between.
    EXPECT_EQ (fin.filterSlope, 12);
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_EQ (fin.filterSlope, 24);   // the slope box's asynchronous first notification

    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ (fin.bandWidth[k].load(), 1.0f);
        EXPECT_EQ (fin.bandDrive[k].load(), 0.0f);
        EXPECT_EQ (fin.bandMode[k].load(), 2);
    }
    const std::pair<const char*, float> processing[] = {
        { "input", fin.inputGainDb }, { "output", fin.outputGainDb }, { "ceiling", fin.ceilingDb },
        { "width", fin.width }, { "asym", fin.asymmetryDeg }, { "rotate", fin.rotateDeg },
        { "density", fin.densityAmount }, { "artic", fin.articAmount }, { "residue", fin.residueAmount },
        { "motion", fin.motionAmount }, { "above", fin.aboveAmount }, { "below", fin.belowAmount },
        { "left mix", fin.leftMix }, { "right mix", fin.rightMix }, { "peak L", fin.peakLeft }, { "peak R", fin.peakRight },
    };
    // Matched to the processing list by position, so an entry added to one array must be added to
    // the other at the same index.
    const float expected[] = { 0, 0, -1, 1, 0, 0, 0.3f, 0.25f, 0.2f, 0, 0, 0, 1, 1, 0, 0 };
    for (size_t i = 0; i < std::size (processing); ++i)
        EXPECT_EQ (processing[i].second, expected[i]) << processing[i].first;

    EXPECT_FALSE (fin.bypassed.load());
    EXPECT_TRUE (fin.dcFilterButton.getAtomicState());
    EXPECT_EQ (fin.getSampleRate(), 44100.0);
    // Before any prepare the device rate reads 44100 while processing runs at 48000.
    EXPECT_EQ (fin.getProcessSampleRate(), 48000.0);
    EXPECT_EQ (fin.integratedLufs, -100.0f);   // nothing measured yet
    EXPECT_EQ (fin.loudnessRange, 0.0f);
    // With the coefficient layout the subsonic check below reads, b0 of 1 and every other term 0
    // passes the signal unchanged.
    EXPECT_EQ (fin.subsonicFilter, (std::array<float, 5> { 1, 0, 0, 0, 0 }));
    EXPECT_EQ (fin.ditherType, 1);
    EXPECT_EQ (fin.bitDepth, 16);
    EXPECT_EQ (fin.oversampling, 1);
    EXPECT_FLOAT_EQ (fin.stereoWidthAmount, 1.0f);
    EXPECT_FLOAT_EQ (fin.eqSmoothing, 0.2f);

    EXPECT_EQ (fin.currentView, 2);
    EXPECT_TRUE (fin.viewTabs[2].getToggleState());
    EXPECT_FLOAT_EQ (fin.curvePoints[0].frequency, 20.0f);
    // Points step 9.6 to the octave from 20 Hz; point 95 is 20 * 2^(95/9.6), about 19 kHz.
    EXPECT_NEAR (fin.curvePoints[95].frequency, 20.0f * std::pow (2.0f, 95.0f / 9.6f), 0.01f);
    const float crossovers[] = { 120.0f, 500.0f, 4000.0f, 20000.0f };
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (fin.dynamicsBands[k].crossoverHz, crossovers[k]);

    const auto meters = fin.readMeters();
    EXPECT_EQ (meters.features.correlation, 1.0f);
    EXPECT_EQ (meters.features.crestDb, 12.0f);
    EXPECT_EQ (meters.features.centrePercent, 100.0f);
    EXPECT_EQ (meters.features.levelDb, -70.0f);
    EXPECT_EQ (meters.features.integratedLevelDb, -60.0f);
}

TEST (FinalizerState, FullPanelControlsWriteOnlyWhatTheyOwn)
{
    FinalizerRig rig (false);
    EXPECT_TRUE (test_support::runPendingMessages());

    // The subsonic design uses the device rate, 44100 before the first prepare, and changes no sound.
    rig.fin.subsonicBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (rig.fin.subsonicHz, 20);
    EXPECT_NE (rig.fin.subsonicFilter[0], 1.0f);
    // A 20 Hz design at the device rate of 44100; index 3 is the a1 term divided by a0 = 1 +
    // sin(w) / (2 * 0.707).
    const double w = juce::MathConstants<double>::twoPi * 20.0 / 44100.0;
    EXPECT_NEAR (rig.fin.subsonicFilter[3], -2.0 * std::cos (w) / (1.0 + std::sin (w) / 1.414), 1.0e-6);

    rig.fin.ceilingSlider.setValue (-3.0, juce::sendNotificationSync);
    rig.fin.inputGainSlider.setValue (6.0, juce::sendNotificationSync);
    rig.fin.outputGainSlider.setValue (-2.0, juce::sendNotificationSync);
    EXPECT_EQ (rig.fin.ceilingDb.load(), -3.0f);
    EXPECT_EQ (rig.fin.inputGainDb.load(), 6.0f);
    EXPECT_EQ (rig.fin.outputGainDb.load(), -2.0f);

    // The mirror is what the audio side reads, so it is checked rather than the button's toggle
    // state.
    rig.fin.dcFilterButton.setToggleStateAndMirror (false, juce::dontSendNotification);
    EXPECT_FALSE (rig.fin.dcFilterButton.getAtomicState());

    rig.fin.bypassButton.setToggleState (true, juce::dontSendNotification);
    // The toggle is set without notification and the handler called directly, so onClick reads the
    // new state exactly once.
    rig.fin.bypassButton.onClick();
    EXPECT_TRUE (rig.fin.bypassed.load());
}

TEST (FinalizerState, StopOrPlayOffReturnsToTheStart)
{
    FinalizerRig rig;
    for (bool viaStop : { true, false })
    {
        SCOPED_TRACE (viaStop);
        rig.fin.playing = true;
        rig.fin.playButton.setToggleState (true, juce::dontSendNotification);
        // Twelve seconds in at 44100, a position that must come back to 0 either way.
        rig.fin.playPosition = 12.0 * 44100.0;

        if (viaStop)
        {
            rig.fin.stopButton.onClick();
        }
        else
        {
            rig.fin.playButton.setToggleState (false, juce::dontSendNotification);
            rig.fin.playButton.onClick();
        }

        EXPECT_FALSE (rig.fin.playing.load());
        EXPECT_FALSE (rig.fin.playButton.getToggleState());
        EXPECT_EQ (rig.fin.playPosition.load(), 0.0);
    }
}

TEST (FinalizerState, ThreeFacesBuildAndGoInTheMainWindowsOrder)
{
    // Declared so that each member is built after what it points at and, in reverse, destroyed
    // before it.
    struct Faces
    {
        TavroFinalizerHUD hud;
        TavroFinalizer finalizer { &hud };
        FinalizerPanel panel { &finalizer };
    };

    for (int round = 0; round < 3; ++round)
    {
        auto faces = std::make_unique<Faces>();
        faces->panel.setSize (1100, 491);
        EXPECT_FALSE (faces->panel.slavedToMain);
        EXPECT_EQ (faces->panel.titleLabel.getText(), "FINALIZER");

        bool lastState = false;
        int calls = 0;
        // Counts calls, so a handler firing twice or not at all fails the check below.
        faces->panel.onHudToggle = [&] (bool state) { lastState = state; ++calls; };
        faces->panel.hudButton.setToggleState (true, juce::dontSendNotification);
        faces->panel.hudButton.onClick();
        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (lastState);

        faces->panel.bypassButton.setToggleState (true, juce::dontSendNotification);
        faces->panel.bypassButton.onClick();
        EXPECT_TRUE (faces->finalizer.bypassed.load());

        // Queued messages run while all three objects still exist, before the reset destroys them.
        EXPECT_TRUE (test_support::runPendingMessages());
        faces.reset();   // panel, finalizer (joining its worker), display
    }
}
}  // namespace finalizer_state_test
