/*
 * These tests each build a fresh RecordingWindowRig and drive its RecordingWindow directly. They
 * set fields, call key, mouse and recording methods, and step the rig's ticks, then read back
 * bounds, flags, label text, rendered pixels or the repainted area. The rig's `device` record is
 * what the window reads as its audio device, and the window picks up changes to it on the
 * following tick or show. Message-loop work queued at construction runs only when
 * test_support::runPendingMessages is called. One test uses a real MainComponent instead, because
 * the panel's placement comes from the main layout.
 */
#include "RecordingWindowRig.h"

#include "main/MainComponentTestAccess.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"
#include "support/RepaintRecorder.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace recording_window_test
{

// The panel itself: layout, painting, keys, zoom, the source rule, dragging and closing.

namespace
{
    using Rect = juce::Rectangle<int>;

    // When no text character is given, the key code doubles as the text, so key ('r') carries 'r'
    // both ways; keys whose text differs from their code, like space or an uppercase letter under
    // Ctrl, pass it explicitly.
    juce::KeyPress key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
    {
        return juce::KeyPress (code, mods, text != 0 ? text : (juce::juce_wchar) code);
    }

    // Builds a left-button event aimed at and coming from `target`, with one click, `downAt` as
    // the press position and `dragged` as the moved-since-press flag that the close button looks
    // at.
    juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt,
                              bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &target, &target, juce::Time::getCurrentTime(), downAt,
                                 juce::Time::getCurrentTime(), 1, dragged);
    }
}

TEST (RecordingWindow, LayoutAt900By500)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;

    // Expected bounds of each child with the panel at 900 by 500; a failure prints the child's
    // name and the bounds it should have had.
    const std::pair<juce::Component*, Rect> expected[] = {
        { &w.titleBar, { 4, 4, 892, 28 } },           { &w.closeButton, { 870, 6, 24, 24 } },
        { &w.waveformDisplay, { 4, 36, 443, 225 } },  { &w.spectrumDisplay, { 453, 36, 443, 225 } },
        { &w.displayButton, { 12, 275, 70, 24 } },    { &w.recordButton, { 87, 275, 95, 24 } },
        { &w.playButton, { 187, 275, 55, 24 } },      { &w.exportButton, { 247, 275, 80, 24 } },
        { &w.monitorButton, { 332, 275, 70, 24 } },   { &w.zoomOutButton, { 788, 275, 28, 24 } },
        { &w.fitButton, { 818, 275, 38, 24 } },       { &w.zoomInButton, { 858, 275, 28, 24 } },
        { &w.zoomLabel, { 751, 279, 35, 16 } },       { &w.statusLabel, { 407, 277, 200, 20 } },
        { &w.sourceBox, { 57, 307, 160, 20 } },       { &w.settingsButton, { 222, 307, 70, 20 } },
        { &w.helpButton, { 297, 307, 22, 20 } },      { &w.channelBox, { 402, 307, 100, 20 } },
        { &w.inputGainSlider, { 87, 333, 200, 22 } }, { &w.inputLevelMeter, { 302, 331, 359, 50 } },
        { &w.smartGainKnob, { 671, 331, 42, 42 } },   { &w.stereoMaxHighKnob, { 815, 331, 42, 42 } },
        { &w.highLabel, { 815, 375, 42, 12 } },       { &w.infoLabel, { 12, 478, 876, 14 } },
    };

    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " at " << bounds.toString();

    // The control panel starts at y 267: the window's background above it, the panel's fill below.
    const auto image = pixel_probe::render (w);
    // Rows 266 and 269 straddle the panel's top edge at 267, each compared with a tolerance of 2.
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (600, 266), juce::Colour (0xff1a1a2e), 2));
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (600, 269), juce::Colour (0xff2a3040), 2));
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (600, 303), juce::Colour (0xff4a5a6a), 2)) << "divider";
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (450, 0), juce::Colour (0xff4682b4), 2)) << "border";
    // The title strip must hold more than 20 near-white pixels, each channel above 240, showing
    // the title text was drawn.
    EXPECT_GT (pixel_probe::count (image, { 300, 4, 300, 28 },
                                   [] (juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240; }),
               20) << "the white title";
}

TEST (RecordingWindow, ZoomStepsAndArrowKeys)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;

    // Already at full view, zooming out leaves zoom at its floor of 1 and scroll at 0.
    w.zoomOut();
    EXPECT_FLOAT_EQ (w.waveformZoom, 1.0f);
    EXPECT_FLOAT_EQ (w.waveformScroll, 0.0f);

    // Each step multiplies by 1.5, so eight steps give 1.5^8 ≈ 25.63; one more would be 38.4,
    // which the 32 ceiling clamps.
    for (int i = 0; i < 8; ++i)
        w.keyPressed (key ('='));
    EXPECT_NEAR (w.waveformZoom, 25.63f, 0.005f);
    w.keyPressed (key (juce::KeyPress::numberPadAdd));
    EXPECT_FLOAT_EQ (w.waveformZoom, 32.0f);

    // '0' goes straight back to full view.
    w.keyPressed (key ('0'));
    EXPECT_FLOAT_EQ (w.waveformZoom, 1.0f);

    // At full view the arrows pass to the main window.
    EXPECT_FALSE (w.keyPressed (key (juce::KeyPress::leftKey)));
    EXPECT_FALSE (w.keyPressed (key (juce::KeyPress::rightKey)));

    // At zoom 2 half the take shows, so scroll runs 0 to 0.5 and an arrow moves a quarter of the
    // view, 0.125. Right from 0.45 would reach 0.575 and is clamped to 0.5; left from 0.5 gives
    // 0.375.
    w.waveformZoom = 2.0f;
    w.waveformScroll = 0.45f;
    EXPECT_TRUE (w.keyPressed (key (juce::KeyPress::rightKey)));
    EXPECT_FLOAT_EQ (w.waveformScroll, 0.5f);
    EXPECT_TRUE (w.keyPressed (key (juce::KeyPress::leftKey)));
    EXPECT_FLOAT_EQ (w.waveformScroll, 0.375f);

    // Zooming out keeps the scroll inside what can be shown.
    w.waveformScroll = 0.5f;
    // From zoom 2, one step out gives 2 / 1.5 ≈ 1.333, whose largest scroll is 1 − 0.75 = 0.25, so
    // the 0.5 set above is pulled down to that.
    w.keyPressed (key ('-'));
    EXPECT_FLOAT_EQ (w.waveformScroll, 1.0f - 1.0f / w.waveformZoom);
}

TEST (RecordingWindow, KeysActOnlyWithoutModifiers)
{
    // Each case records whether keyPressed consumes the key and whether it starts the recording
    // countdown.
    struct Case
    {
        const char* name;
        juce::KeyPress press;
        bool consumed, countdownStarts;
    };

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    // Shift+R is refused while plain 'R' with uppercase text is taken, so the rule rests on the
    // modifiers, not the letter's case.
    const Case cases[] = {
        { "Shift+R", key ('R', shift, 'R'), false, false },
        { "Ctrl+P", key ('P', ctrl, 'p'), false, false },
        { "Ctrl+R", key ('R', ctrl, 'r'), false, false },
        { "R", key ('R', {}, 'R'), true, true },
        { "r", key ('r'), true, true },
        { "space", key (juce::KeyPress::spaceKey, {}, ' '), true, true },
        { "x", key ('x'), false, false },
    };

    for (const auto& c : cases)
    {
        // A fresh rig per case, so a countdown started by one case is not seen by the next.
        RecordingWindowRig rig;
        EXPECT_EQ (rig.window->keyPressed (c.press), c.consumed) << c.name;
        EXPECT_EQ (rig.window->countdownActive.load(), c.countdownStarts) << c.name;
    }

    RecordingWindowRig rig;
    auto& w = *rig.window;
    // 'm' turns monitoring on, and the button's toggle state follows the flag.
    EXPECT_TRUE (w.keyPressed (key ('m')));
    EXPECT_TRUE (w.monitorEnabled);
    EXPECT_TRUE (w.monitorButton.getToggleState());

    // Up raises SMART GAIN to 5; two presses down from there land on 0 and no lower.
    EXPECT_TRUE (w.keyPressed (key (juce::KeyPress::upKey)));
    EXPECT_DOUBLE_EQ (w.smartGainKnob.getValue(), 5.0);
    w.keyPressed (key (juce::KeyPress::downKey));
    w.keyPressed (key (juce::KeyPress::downKey));
    EXPECT_DOUBLE_EQ (w.smartGainKnob.getValue(), 0.0);
}

TEST (RecordingWindow, SourceKeysAndTheFirstMessageLoopPass)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;
    // Made visible by hand, so the check below shows the first message-loop pass hides it again.
    w.settingsButton.setVisible (true);   // as after a pass through another source

    // The queued setup runs here and selects App Audio, which hides the device settings and help
    // buttons.
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_FALSE (w.settingsButton.isVisible());
    EXPECT_FALSE (w.helpButton.isVisible());
    EXPECT_TRUE (w.isAppAudioSource.load());

    // '2' selects the device input: both source flags drop, the device buttons show and the status
    // reports the rig's device and channel count.
    EXPECT_TRUE (w.keyPressed (key ('2')));
    EXPECT_FALSE (w.isAppAudioSource.load());
    EXPECT_FALSE (w.isExInFxSource.load());
    EXPECT_TRUE (w.settingsButton.isVisible());
    EXPECT_TRUE (w.helpButton.isVisible());
    EXPECT_EQ (rig.status(), "INPUT: Test Input (2 ch) READY") << "the device status replaces the source text";

    // '3' selects External Input. The first toggle starts a recording and the second cancels it,
    // so beginRecording then starts from idle.
    w.keyPressed (key ('3'));
    EXPECT_TRUE (w.isExInFxSource.load());
    w.toggleRecording();
    w.toggleRecording();   // cancelled: idle again
    w.beginRecording();
    EXPECT_EQ (rig.status(), "RECORDING: External Input");
    w.finishRecording();
    EXPECT_EQ (rig.status(), "READY: External Input");

    // '1' returns to App Audio, bringing back its own status text and hiding the device buttons.
    EXPECT_TRUE (w.keyPressed (key ('1')));
    EXPECT_TRUE (w.isAppAudioSource.load());
    EXPECT_FALSE (w.isExInFxSource.load());
    EXPECT_EQ (rig.status(), "Recording app's audio output");
    EXPECT_FALSE (w.settingsButton.isVisible());
    EXPECT_FALSE (w.helpButton.isVisible());
}

TEST (RecordingWindow, CloseButtonEscapeAndCloseKeepTheRecording)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;
    int closes = 0;
    // Counts onClose calls so each way of closing can be checked to fire it once.
    w.onClose = [&] { ++closes; };

    // A release after a drag does not close.
    w.closeButton.mouseUp (mouseAt (w.closeButton, { 12, 12 }, { 2, 2 }, true));
    EXPECT_TRUE (w.isVisible());

    // A running recording and a playing take of 10 frames, so the close can be seen to stop only
    // the playback.
    w.beginRecording();
    w.takeFrames = 10;
    w.togglePlayback();
    // Released at its press point with no drag, the button closes the panel.
    w.closeButton.mouseUp (mouseAt (w.closeButton, { 12, 12 }, { 12, 12 }, false));
    EXPECT_FALSE (w.isVisible());
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (w.isPlayingTake.load()) << "closing stops playback only";
    EXPECT_TRUE (w.isRecording.load());

    w.setVisible (true);
    // Escape is consumed and closes like the button, again leaving the recording running.
    EXPECT_TRUE (w.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (w.isVisible());
    EXPECT_EQ (closes, 2);
    EXPECT_TRUE (w.isRecording.load());
}

TEST (RecordingWindow, FormatLineSaysTheDevicesRateFromTheFirstMoment)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;
    const auto line = [&w] { return w.infoLabel.getText(); };

    // A device with outputs only, as App Audio records from, at 48 kHz: the line says so as soon
    // as the panel shows, before any tick or take.
    rig.device = { true, true, "Outputs Only", 0, 48000.0 };
    // Hiding then showing makes the panel read the device at show time, so the line is right
    // before any tick has run.
    w.setVisible (false);
    w.setVisible (true);
    EXPECT_EQ (line(), "32-bit float | 48000 Hz | Stereo");

    // Another rate or device shows at the next tick.
    rig.device = { true, true, "Other Card", 2, 96000.0 };
    // A changed device or rate reaches the line on the next tick.
    rig.ticks (1);
    EXPECT_EQ (line(), "32-bit float | 96000 Hz | Stereo");

    // A running take keeps the rate it records at; after it the device's rate shows again, and
    // with no device the take's.
    w.beginRecording();
    // 9600 frames give the take a length, which the line reports after the rate while recording.
    rig.pushFrames (9600);
    // The device's rate changes mid-take, yet the line keeps the take's 96000.
    rig.device.sampleRate = 44100.0;
    rig.ticks (1);
    EXPECT_TRUE (line().startsWith ("32-bit float | 96000 Hz | Stereo | ")) << line();
    w.finishRecording();
    rig.ticks (1);
    EXPECT_EQ (line(), "32-bit float | 44100 Hz | Stereo");
    // With no device the line falls back to the last take's rate.
    rig.device.hasDevice = false;
    rig.ticks (1);
    EXPECT_EQ (line(), "32-bit float | 96000 Hz | Stereo");
}

TEST (RecordingWindow, TitleBarDragMovesThePanelUntilTheNextMainLayout)
{
    // A real MainComponent, since the panel's placement comes from the main layout, not from the
    // panel itself.
    auto mc = std::make_unique<MainComponent>();
    mc->setSize (1200, 800);
    MainComponentTestAccess access (*mc);
    auto& w = dynamic_cast<RecordingWindow&> (access.child ("recordingWindow"));
    w.setVisible (true);
    // At a main width of 1200 the panel sits at x 280, and at 1201 at x 281: in both, the main
    // width minus 920.
    ASSERT_EQ (w.getBounds(), Rect (280, 40, 900, 500));

    w.titleBar.mouseDown (mouseAt (w.titleBar, { 100, 10 }, { 100, 10 }, false));
    // The pointer moves by (−400, +400) from the press, so the panel goes from (280, 40) to (−120,
    // 440) with no clamp to the parent.
    w.titleBar.mouseDrag (mouseAt (w.titleBar, { -300, 410 }, { 100, 10 }, true));
    EXPECT_EQ (w.getBounds(), Rect (-120, 440, 900, 500)) << "free to leave the main window's area";

    // Any main resize reruns the layout and drops the dragged position.
    mc->setSize (1201, 800);
    EXPECT_EQ (w.getBounds(), Rect (281, 40, 900, 500));
}

TEST (RecordingWindow, LookAndFeelHooksReachSixButtonsAndFourKnobsAndClearOnlyTheButtons)
{
    // Declared before the rig, so both looks are destroyed after the panel that points at them.
    juce::LookAndFeel_V4 buttonLook, knobLook;   // outlive the panel
    RecordingWindowRig rig;
    auto& w = *rig.window;

    w.setButtonLookAndFeel (&buttonLook);
    w.setKnobLookAndFeel (&knobLook);

    juce::Button* const styled[] = { &w.displayButton, &w.recordButton, &w.exportButton,
                                     &w.monitorButton, &w.settingsButton, &w.helpButton };
    juce::Slider* const knobs[] = { &w.smartGainKnob, &w.stereoMaxLowKnob, &w.stereoMaxMidKnob, &w.stereoMaxHighKnob };

    for (auto* b : styled)
        EXPECT_EQ (&b->getLookAndFeel(), &buttonLook) << b->getButtonText();
    EXPECT_NE (&w.playButton.getLookAndFeel(), &buttonLook) << "PLAY keeps the default look";
    for (auto* k : knobs)
        EXPECT_EQ (&k->getLookAndFeel(), &knobLook);

    // Only the six button hooks are cleared; the knobs keep their look.
    w.clearLookAndFeels();
    for (auto* b : styled)
        EXPECT_NE (&b->getLookAndFeel(), &buttonLook) << b->getButtonText();
    for (auto* k : knobs)
        EXPECT_EQ (&k->getLookAndFeel(), &knobLook);

    // The knob hook, left in place by clearLookAndFeels, is cleared here.
    w.setKnobLookAndFeel (nullptr);
}

TEST (RecordingWindow, IsOpaqueAndDrawsEveryPixelOfItsBoundsWhateverLiesUnder)
{
    // Said opaque, the window leaves out what lies under the panel at each of its frames; that
    // holds only while the panel itself covers every pixel.
    RecordingWindowRig rig;
    auto& w = *rig.window;
    EXPECT_TRUE (w.isOpaque());

    // Rendered over black and over white, any pixel the panel left undrawn would differ between
    // the two, so zero differences means full cover.
    const auto onBlack = pixel_probe::render (w, juce::Colours::black);
    EXPECT_EQ (pixel_probe::differences (onBlack, pixel_probe::render (w, juce::Colours::white), onBlack.getBounds()), 0);
}

TEST (RecordingWindow, ItsDisplaysAreOpaqueAndTheirCornersShowThePanel)
{
    // Said opaque, the panel is not drawn under them at their frames; their own pixels, corners
    // and the spectrum's scale margins included, hold what it would have shown there.
    RecordingWindowRig rig;
    auto& w = *rig.window;
    for (juce::Component* display : { (juce::Component*) &w.waveformDisplay, (juce::Component*) &w.spectrumDisplay })
    {
        SCOPED_TRACE (display == &w.waveformDisplay ? "waveform" : "spectrum");
        EXPECT_TRUE (display->isOpaque());

        const auto onBlack = pixel_probe::render (*display, juce::Colours::black);
        EXPECT_EQ (pixel_probe::differences (onBlack, pixel_probe::render (*display, juce::Colours::white), onBlack.getBounds()), 0);
        // Both corners must hold exactly the panel's background colour.
        EXPECT_EQ (onBlack.getPixelAt (0, 0), juce::Colour (RecordingWindow::backgroundArgb));
        EXPECT_EQ (onBlack.getPixelAt (display->getWidth() - 1, display->getHeight() - 1), juce::Colour (RecordingWindow::backgroundArgb));
    }
}

// The displays and the meter ask for a frame only when what they show changed, at most every
// fourth tick (the window's frame) and the meter with the displays: silence on silence asks for
// nothing, and a finished take on screen is not drawn again while the input runs.
TEST (RecordingWindow, TheDisplaysAskForFramesOnlyWhenWhatTheyShowChanged)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;
    test_support::RepaintRecorder recorder (w);
    // With the timer stopped, the only ticks are the ones rig.ticks runs, so repaints can be
    // counted per tick.
    w.stopTimer();

    // Each tick receives one 384-sample block, the same for both channels.
    std::vector<float> tone (384), silence (384, 0.0f);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin (0.05f * (float) i);

    struct Asked
    {
        int frames = 0, meterFrames = 0, meterAlone = 0;
        bool waveform = false, spectrum = false, meter = false;
    };

    const auto run = [&] (const std::vector<float>& block, int ticks)
    {
        // Discards the area gathered before this run, so the first tick is not charged with
        // earlier repaints.
        recorder.takeArea();
        Asked asked;

        for (int t = 0; t < ticks; ++t)
        {
            w.pushSamples (block.data(), block.data(), (int) block.size());
            rig.ticks (1);
            // The area asked for during this one tick.
            const auto area = recorder.takeArea();
            const bool waveform = area.intersectsRectangle (w.waveformDisplay.getBounds());
            const bool spectrum = area.intersectsRectangle (w.spectrumDisplay.getBounds());
            asked.frames += (waveform || spectrum) ? 1 : 0;
            asked.waveform = asked.waveform || waveform;
            asked.spectrum = asked.spectrum || spectrum;
            const bool meter = area.intersectsRectangle (w.inputLevelMeter.getBounds());
            asked.meter = asked.meter || meter;
            asked.meterFrames += meter ? 1 : 0;
            asked.meterAlone += meter && ! waveform && ! spectrum ? 1 : 0;
        }

        return asked;
    };

    // Forty ticks of moving input give ten frames, one every fourth tick, and the meter only ever
    // shares those frames.
    const auto playing = run (tone, 40);
    EXPECT_TRUE (playing.waveform && playing.spectrum && playing.meter);
    EXPECT_EQ (playing.frames, 10) << "a frame every fourth tick while the input moves";
    EXPECT_EQ (playing.meterFrames, 10);
    EXPECT_EQ (playing.meterAlone, 0) << "the meter is drawn in the displays' frame, not in one of its own";

    // Long enough for every level, history, ring and meter peak to reach the floor.
    run (silence, 1500);
    // After the long silence everything sits at its floor, and 80 more silent ticks ask for
    // nothing.
    const auto still = run (silence, 80);
    EXPECT_EQ (still.frames, 0);
    EXPECT_FALSE (still.meter);

    // Four ticks, one frame period, are enough for the first sound to be drawn in both displays.
    const auto waking = run (tone, 4);
    EXPECT_TRUE (waking.waveform && waking.spectrum) << "the first sound after rest is drawn at once";

    // With a take on screen the waveform shows the take rather than the input. The eight ticks
    // before counting let the switch itself be drawn first.
    w.hasTake = true;
    w.takeFrames = 48000;
    run (tone, 8);
    const auto withTake = run (tone, 40);
    EXPECT_FALSE (withTake.waveform) << "the take on screen does not change with the input";
    EXPECT_TRUE (withTake.spectrum);

    // A zoom change alone makes the waveform ask for a frame during silence.
    w.waveformZoom = 2.0f;
    EXPECT_TRUE (run (silence, 4).waveform) << "a zoom is drawn even when nothing sounds";
}
}  // namespace recording_window_test
