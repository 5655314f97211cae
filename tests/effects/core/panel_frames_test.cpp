/*
 * Checks that each effect panel's timer frames repaint exactly what changed: after every scripted
 * outside change, the area the frames ask to repaint, painted over the previous image, must equal
 * a fresh render of the whole panel, and an idle frame must ask for nothing. Each test sizes a
 * panel, defines `frame` as the timer callbacks one frame runs, and passes a list of `Change`s to
 * `expectFramesDrawTheWholePanel`. `LampClock` stands in for time so lamp blinking is
 * deterministic, and `feed` pushes a synthetic chord into a spectrum analyser.
 */
#include <gtest/gtest.h>

#include "controls/BlinkingLamp.h"
#include "effects/atomizer/Atomizer.h"
#include "effects/delayverb/DelayVerb.h"
#include "effects/dictionary/DictionaryReader.h"
#include "effects/distortion/DistortionSuite.h"
#include "effects/stereoutility/StereoUtilityMax.h"
#include "effects/timepro/HeightAndWeight.h"
#include "support/MessagePump.h"
#include "support/RepaintRecorder.h"

#include <cmath>
#include <functional>
#include <vector>

namespace panel_frames_test
{

using test_support::RepaintRecorder;

namespace
{
    /** Half a second of a chord, so the analyser hands over a couple of dozen spectra. */
    void feed (StereoSpectralAnalyzer& analyser, int blocks)
    {
        std::vector<float> left (512), right (512);
        // Static, so each call continues the waveform where the last one stopped instead of
        // restarting at zero; every call advances `t` by 512 per block, e.g. 4096 for `feed (...,
        // 8)`.
        static int t = 0;
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t i = 0; i < left.size(); ++i, ++t)
            {
                // Left mixes two sines (peak at most 0.4) and right carries one slower sine (peak
                // 0.2), so the two channels give different spectra.
                left[i] = 0.3f * std::sin (0.05f * (float) t) + 0.1f * std::sin (0.31f * (float) t);
                right[i] = 0.2f * std::sin (0.013f * (float) t);
            }
            analyser.pushSamples (left.data(), right.data(), (int) left.size());
        }
    }

    /** The silver knobs' lamps blink by this clock while it lives. */
    struct LampClock
    {
        double ms = 5000.0;
        // The installed lambda captures `this`, so the clock must outlive every lamp that reads
        // it; the destructor removes it. Time starts at 5000 ms.
        LampClock() { BlinkingLamp::setClock ([this] { return ms; }); }
        ~LampClock() { BlinkingLamp::setClock (nullptr); }
    };

    /** A change made from outside the panel, as the audio side, a preset or the macro knobs
        make it, and whether the panel's next frames must draw anything for it (1), nothing (0),
        either (-1: the lamps' blinking decides), or something at every frame from then on (2: it
        moves by itself). */
    struct Change
    {
        const char* what;
        std::function<void()> make;
        int shows;
    };

    /** A second of frames, 33 ms apart, with the lamps blinking. */
    std::vector<Change> timePasses (LampClock& clock)
    {
        std::vector<Change> steps;
        for (int i = 0; i < 30; ++i)
            steps.push_back ({ "time passed", [&clock] { clock.ms += 33.0; }, -1 });
        return steps;
    }

    // The left list is taken by value and extended, so a braced list can be written directly as `{
    // ... } + timePasses (clock)`.
    std::vector<Change> operator+ (std::vector<Change> a, const std::vector<Change>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    /** After each change, the panel's timer frames (and the messages they post) paint what they
        asked for over the frame before; that must be the whole panel painted afresh, pixel for
        pixel, and a frame with nothing new asks for nothing. */
    int expectFramesDrawTheWholePanel (juce::Component& panel, const std::function<void()>& frame,
                                       const std::vector<Change>& changes)
    {
        int blinks = 0;
        RepaintRecorder window (panel);
        // One frame and a message pump settle the panel first; the baseline image is then rendered
        // whole and `takeArea` discards whatever area had built up, so the loop starts with
        // nothing pending.
        frame();
        EXPECT_TRUE (test_support::runPendingMessages());
        auto shown = window.renderWhole();
        window.takeArea();

        for (const auto& change : changes)
        {
            change.make();
            frame();
            EXPECT_TRUE (test_support::runPendingMessages());
            juce::RectangleList<int> area;
            // Paints only the area the frames asked for over the previous image and reports that
            // area in `area`, so a missing repaint leaves stale pixels behind.
            shown = window.repaintAsked (shown, area);
            // (-1, -1) is the result expected when the patched image matches a fresh render of the
            // whole panel.
            EXPECT_EQ (window.differenceFromWhole (shown), juce::Point<int> (-1, -1)) << change.what;
            if (change.shows >= 0)
            {
                // `shows` 0 requires an empty area; 1 and 2 require a non-empty one.
                EXPECT_EQ (! area.isEmpty(), change.shows >= 1) << change.what;
            }
            else if (! area.isEmpty())
            {
                // For lamp-decided changes a repaint counts as a blink and must be a strip shorter
                // than the panel, not a full redraw.
                ++blinks;
                EXPECT_LT (area.getBounds().getHeight(), panel.getHeight()) << change.what << ": a lamp's strip";
            }

            // A second frame with no change in between may only ask for something when the change
            // keeps moving by itself (`shows` 2).
            frame();
            EXPECT_EQ (window.takeArea().isEmpty(), change.shows != 2) << change.what << ": the frame after";
        }
        return blinks;
    }
}

TEST (PanelFrames, DelayVerbDrawsWhatOthersWroteAndNothingElse)
{
    LampClock clock;
    DelayVerb panel (nullptr);
    panel.setSize (1134, 161);
    panel.spectrumAnalyzer.activate();
    // The analyser has its own timer, so a frame ticks both it and the panel.
    const auto frame = [&] { panel.timerCallback(); panel.spectrumAnalyzer.timerCallback(); };

    // A knob three quarters up blinks its lamp about six times a second.
    panel.feedbackKnob.setValue (panel.feedbackKnob.proportionOfLengthToValue (0.75), juce::dontSendNotification);
    // "the same pad again" writes the value the pad already holds, so it must draw nothing.
    const auto blinks = expectFramesDrawTheWholePanel (panel, frame, std::vector<Change> {
        { "nothing", [] {}, 0 },
        { "the pad moved by the randomiser", [&] { panel.delayPan = 0.6f; panel.pingPong = 0.8f; }, 1 },
        { "bypassed by a preset", [&] { panel.bypassed = true; }, 1 },
        { "a knob set silently", [&] { panel.timeKnob.setValue (panel.timeKnob.getValue() * 0.5, juce::dontSendNotification); }, 1 },
        { "spectra arrived", [&] { feed (panel.spectrumAnalyzer, 8); }, 1 },
        { "the same pad again", [&] { panel.delayPan = 0.6f; }, 0 },
    } + timePasses (clock));
    // About six blinks a second over about a second of 33 ms frames should give at least six
    // frames with a lamp strip to draw.
    EXPECT_GE (blinks, 6);
}

TEST (PanelFrames, StereoUtilityAtomizerAndDistortionDrawWhatOthersWroteAndNothingElse)
{
    // One clock serves all three panels; each panel is destroyed at the end of its block before
    // the next is built, and the clock keeps advancing.
    LampClock clock;
    {
        StereoUtilityMax panel (nullptr);
        panel.setSize (1134, 170);
        panel.spectrumAnalyzer.activate();
        const auto frame = [&] { panel.timerCallback(); panel.spectrumAnalyzer.timerCallback(); };
        expectFramesDrawTheWholePanel (panel, frame, std::vector<Change> {
            { "nothing", [] {}, 0 },
            { "spectra arrived", [&] { feed (panel.spectrumAnalyzer, 8); }, 1 },
            { "a knob set silently", [&] { panel.widthKnob.setValue (150.0, juce::dontSendNotification); }, 1 },
            { "the rate changed", [&] { panel.spectrumAnalyzer.setSampleRate (96000.0); }, 1 },
        } + timePasses (clock));
    }
    {
        Atomizer panel (nullptr);
        panel.setSize (1134, 170);
        const auto frame = [&] { panel.timerCallback(); };
        expectFramesDrawTheWholePanel (panel, frame, std::vector<Change> {
            { "nothing", [] {}, 0 },
            { "a knob set silently", [&] { panel.feedbackKnob.setValue (80.0, juce::dontSendNotification); }, 1 },
        } + timePasses (clock));
    }
    {
        DistortionSuite panel (nullptr);
        panel.setSize (1134, 170);
        const auto frame = [&] { panel.timerCallback(); };
        // Bypass is written straight into the processor's parameters, not through the button, so
        // only the timer can notice it.
        expectFramesDrawTheWholePanel (panel, frame, std::vector<Change> {
            { "nothing", [] {}, 0 },
            { "bypassed from outside", [&] { panel.getProcessor().parameters.bypassed = true; }, 1 },
            { "another mode", [&] { panel.setMode (DistortionSuite::bitcrushMode); }, 1 },
            { "a knob set silently", [&] { panel.driveKnob.setValue (12.0, juce::dontSendNotification); }, 1 },
        } + timePasses (clock));
    }
}
TEST (PanelFrames, TimeProAndTheReaderDrawWhatOthersWroteAndNothingElse)
{
    LampClock clock;
    {
        HeightAndWeight panel (nullptr);
        panel.setSize (1134, 170);
        const auto frame = [&] { panel.timerCallback(); };
        // Starting from mode -1, `(getMode() + 3) % 12` gives 2, a real mode change.
        expectFramesDrawTheWholePanel (panel, frame, std::vector<Change> {
            { "nothing", [] {}, 0 },
            { "another mode from the macro knobs", [&] { panel.setMode ((panel.getMode() + 3) % 12); }, 1 },
        } + timePasses (clock));
    }
    {
        DictionaryReader panel (nullptr);
        panel.setSize (1134, 170);
        const auto frame = [&] { panel.timerCallback(); };
        // No `timePasses` here: while `reading` is true every frame must redraw (`shows` 2), even
        // on the empty "tick" change, and after stopping one redraw is expected, then none.
        expectFramesDrawTheWholePanel (panel, frame, std::vector<Change> {
            { "nothing", [] {}, 0 },
            { "a text's words", [&] { panel.tokenize ("cat dog fox"); }, 1 },
            { "typed into the box", [&] { panel.typeButton.setToggleState (true, juce::sendNotificationSync);
                                          // `false` keeps the text editor from sending its change
                                          // message, so the panel must notice the text through its
                                          // timer.
                                          panel.textInput.setText ("ab", false); }, 1 },
            { "reading", [&] { panel.reading = true; }, 2 },
            { "a tick of reading", [] {}, 2 },
            { "stopped", [&] { panel.reading = false; }, 1 },
            { "nothing more", [] {}, 0 },
        });
    }
}
}  // namespace panel_frames_test
