/*
 * Tests a recording panel by driving its timer by hand through RecordingWindowRig, which stands in
 * for the audio device, pushes audio frames, collects alerts, answers question boxes and reads the
 * record button and status line. Each count step of the start or stop countdown lasts 30 ticks, so
 * a full five-step count takes 150 ticks. Audio goes in through pushFrames and is counted in
 * frames at the take's sample rate; the panel redraws its text only on the next tick. Each test
 * builds its own rig, so no state carries from one test to the next.
 */
#include "RecordingWindowRig.h"

#include "support/MessagePump.h"
#include "support/PixelProbe.h"
#include "support/RealtimeTrap.h"
#include "support/StandInReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace recording_states_test
{

// The record, stop and play states, the status and format lines, driven tick by tick.

TEST (RecordingStates, StartCountdownThenRecordingThenAStopCountdownThatResumesTheSameTake)
{
    // A fresh rig starts idle on the App Audio source, with its device at 44100 Hz unless a test
    // changes it.
    RecordingWindowRig rig;
    auto& w = *rig.window;

    // Pressing the button starts the count-in at once; the first digit shows before any tick.
    w.toggleRecording();
    EXPECT_EQ (rig.recordText(), "5...");

    const char* const counts[] = { "4...", "3...", "2...", "1..." };
    for (const auto* expected : counts)
    {
        // Twenty-nine ticks are not enough to move the count, and the thirtieth is; this pins the
        // step length to exactly 30 ticks.
        rig.ticks (29);
        EXPECT_NE (rig.recordText(), expected);
        rig.ticks (1);
        EXPECT_EQ (rig.recordText(), expected);
    }

    // 4 × 30 + 29 = 149 ticks, one short of the 150 that end the count.
    rig.ticks (29);
    EXPECT_FALSE (w.isRecording.load()) << "149 ticks: still counting in";
    // These frames arrive before the tick that starts recording, so the take must stay at zero
    // length.
    rig.pushFrames (1000);
    rig.ticks (1);
    EXPECT_TRUE (w.isRecording.load()) << "recording from tick 150";
    EXPECT_EQ (w.capture.takeLength(), 0u) << "nothing from the count-in";

    rig.ticks (1);
    EXPECT_EQ (rig.recordText(), "REC 00:00.00");

    // 44100 frames at 44100 Hz is one second, which shows as 00:01.00 once the next tick redraws.
    rig.pushFrames (44100, 0.25f);
    rig.ticks (1);
    EXPECT_EQ (rig.recordText(), "REC 00:01.00");

    // Pressing during the stop countdown goes back to the same take; nothing came in meanwhile.
    w.toggleRecording();
    EXPECT_EQ (rig.recordText(), "STOPPING 5...");
    // Sixty ticks are two count steps, so the stop count goes from 5 to 3.
    rig.ticks (60);
    EXPECT_EQ (rig.recordText(), "STOPPING 3...");
    rig.pushFrames (5000);
    // While the stop count runs, incoming frames are dropped, so the take keeps its 44100 frames
    // rather than growing by 5000.
    w.toggleRecording();
    EXPECT_EQ (rig.recordText(), "STOP");
    EXPECT_TRUE (w.isRecording.load());
    EXPECT_EQ (w.capture.takeLength(), 44100u);
    rig.pushFrames (22050, 0.5f);
    EXPECT_EQ (w.capture.takeLength(), 66150u);

    // A full stop: the take is kept, the alert gives the duration with two decimals.
    w.toggleRecording();
    // The full 150-tick stop count ends the take; 44100 + 22050 = 66150 frames at 44100 Hz gives
    // the 1.50 seconds in the alert.
    rig.ticks (150);
    EXPECT_FALSE (w.isRecording.load());
    EXPECT_EQ (rig.recordText(), "START RECORDING");
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Recording Complete");
    EXPECT_EQ (rig.alerts[0].message,
               "Recording complete!\n\nDuration: 1.50 seconds\nSample Rate: 44100 Hz\nChannels: Stereo\n\n"
               "Click 'PLAY' to preview or 'EXPORT WAV' to save.");
    EXPECT_TRUE (w.hasTake);
    EXPECT_TRUE (w.playButton.isEnabled());
    EXPECT_TRUE (w.exportButton.isEnabled());
    ASSERT_EQ (w.takeFrames, 66150u);
    // The first frame holds the 0.25 level and the last holds the 0.5 level, so both pushes landed
    // in order and nothing was cut.
    EXPECT_FLOAT_EQ (w.capture.monoSpan (0, 1).hi, 0.25f);
    EXPECT_FLOAT_EQ (w.capture.monoSpan (66149, 66150).hi, 0.5f);

    // Played to its end, the take puts "PLAY" back at the next tick.
    w.togglePlayback();
    EXPECT_EQ (w.playButton.getButtonText(), "STOP");
    EXPECT_EQ (rig.status(), "PLAYING RECORDING...");

    std::vector<float> left (8192, 0.0f), right (8192, 0.0f);
    // Nine blocks of 8192 frames make 73728, more than the 66150 in the take, so playback must
    // reach the end inside this loop.
    for (int i = 0; i < 9 && w.isPlayingTake.load(); ++i)
        w.mixTakePlayback (left.data(), right.data(), 8192);

    EXPECT_FALSE (w.isPlayingTake.load());
    // Playback ends on the audio thread, but the button text changes only when the next tick
    // handles the notice.
    EXPECT_EQ (w.playButton.getButtonText(), "STOP") << "the audio thread leaves only a notice";
    rig.ticks (1);
    EXPECT_EQ (w.playButton.getButtonText(), "PLAY");
    EXPECT_FALSE (w.playButton.isColourSpecified (juce::TextButton::buttonColourId));
    EXPECT_EQ (rig.status(), "READY: Recording App Audio");
}

TEST (RecordingStates, RecTimeAndFormatLineUpToTheCapAtEitherRate)
{
    // The rig starts at 44100 Hz, so the format line and REC time here follow that rate.
    RecordingWindowRig rig;
    auto& w = *rig.window;

    rig.ticks (1);
    EXPECT_EQ (w.infoLabel.getText(), "32-bit float | 44100 Hz | Stereo");

    w.beginRecording();
    // 2,888,550 frames / 44100 = 65.5 s; stereo 32-bit float is 8 bytes a frame, and 23,108,400
    // bytes / 1,048,576 gives 22.0 MB.
    rig.pushFrames (2'888'550);
    rig.ticks (1);
    EXPECT_EQ (rig.recordText(), "REC 01:05.50");
    EXPECT_EQ (w.infoLabel.getText(), "32-bit float | 44100 Hz | Stereo | 65.5s | 22.0 MB");

    // The device changes rate under a running take: the take keeps its own.
    rig.device.sampleRate = 48000.0;
    // 14,398,650 frames / 44100 = 326.5 s, and 115,189,200 bytes gives 109.9 MB. The cap is
    // counted in frames, so at 44100 Hz a take can run past five minutes.
    rig.pushFrames (14'398'650 - 2'888'550);   // 326.5 s, just below the cap
    rig.ticks (1);
    EXPECT_TRUE (w.isRecording.load());
    EXPECT_EQ (rig.recordText(), "REC 05:26.50");
    EXPECT_EQ (w.infoLabel.getText(), "32-bit float | 44100 Hz | Stereo | 326.5s | 109.9 MB");

    w.finishRecording();
    // The next take picks up the device's new 48000 Hz rate, and the status line names the App
    // Audio source.
    w.beginRecording();
    EXPECT_EQ (rig.status(), "RECORDING: App Audio (Play a WAV file!)");
    // At 48000 Hz, being 24000 frames short of the cap gives 299.5 s, so the cap is 300 s × 48000
    // = 14,400,000 frames.
    rig.pushFrames (TakeCapture::maxTakeFrames - 24000);
    rig.ticks (1);
    EXPECT_EQ (rig.recordText(), "REC 04:59.50");
    EXPECT_EQ (w.infoLabel.getText(), "32-bit float | 48000 Hz | Stereo | 299.5s | 109.7 MB");
}

// Runs three times, with the panel shown, hidden, or in its stop count, and checks that each run
// ends the same way.
TEST (RecordingStates, AFullTakeEndsWithTheLightOffAndSaysTakeFullInPlaceOfTheRecTime)
{
    // At the cap nothing more is recorded: the take ends there as STOP ends it, at the panel's
    // next tick, shown or hidden, and with a stop count running too; the button says the take is
    // full until the next take begins, and a box says why it stopped.
    enum class Case { shown, hidden, stopCounting };

    for (const auto c : { Case::shown, Case::hidden, Case::stopCounting })
    {
        SCOPED_TRACE ((int) c);
        RecordingWindowRig rig;
        auto& w = *rig.window;
        rig.device.sampleRate = 48000.0;
        w.toggleRecording();
        rig.ticks (150);
        ASSERT_TRUE (w.isRecording.load());

        rig.pushFrames (TakeCapture::maxTakeFrames - 24000);
        rig.ticks (1);
        EXPECT_EQ (rig.recordText(), "REC 04:59.50");

        if (c == Case::hidden)
            w.setVisible (false);

        // 24000 frames reach the cap and 48000 more are one second past it; none of them may be
        // stored.
        rig.pushFrames (24000 + 48000);   // a second past the cap

        if (c == Case::stopCounting)
            w.toggleRecording();

        rig.ticks (1);
        EXPECT_FALSE (w.isRecording.load());
        EXPECT_FALSE (w.countdownActive.load());
        EXPECT_EQ (rig.recordText(), "TAKE FULL 5:00");
        EXPECT_FALSE (w.recordButton.isColourSpecified (juce::TextButton::buttonColourId)) << "the REC light is off";
        ASSERT_EQ (rig.alerts.size(), 1u);
        EXPECT_EQ (rig.alerts[0].title, "Take Full");
        EXPECT_TRUE (rig.alerts[0].message.startsWith ("The take is full: 5:00 is the most one take can hold, so recording "
                                                       "stopped there. Nothing after it was recorded.\n\nDuration: 300.00 seconds"))
            << rig.alerts[0].message;
        EXPECT_EQ (w.takeFrames, TakeCapture::maxTakeFrames);
        // A take that was stopped by the cap still counts as unsaved, so starting another take
        // asks about it first.
        EXPECT_TRUE (w.takeIsUnsaved());

        // More frames and 200 more ticks change neither the take length, the button text nor the
        // number of alerts.
        rig.pushFrames (1000);
        w.setVisible (true);
        rig.ticks (200);
        EXPECT_EQ (w.capture.takeLength(), TakeCapture::maxTakeFrames);
        EXPECT_EQ (rig.recordText(), "TAKE FULL 5:00") << "said until the next take";
        EXPECT_EQ (rig.alerts.size(), 1u);

        // The button still begins the next take, asking first about the full one.
        w.toggleRecording();
        // Picking this answer in the unsaved-take question lets the new count-in begin.
        rig.answer ("Discard and Record");
        EXPECT_EQ (rig.recordText(), "5...");
    }
}

// Runs every device case for sources 2 and 3, the external inputs, which check the device before
// any count starts.
TEST (RecordingStates, StartingFromTheInputChecksTheDeviceFirst)
{
    struct Case
    {
        const char* name;
        bool hasManager, hasDevice;
        int inputs;
        bool throws;
        // When alertTitle is null, no alert is expected and the countdown should start.
        const char* alertTitle;   // nullptr: the countdown starts
        const char* alertStart;
    };

    const Case cases[] = {
        { "no inputs", true, true, 0, false, "Cannot Record - No Input", "No input channels are enabled.\n\nTO FIX:\n" },
        { "no device", true, false, 0, false, "Cannot Record - No Device", "No audio device is selected.\n\n" },
        { "no manager", false, false, 0, false, "Audio Device Error", "Audio device manager not initialized." },
        { "device throws", true, true, 2, true, "Audio Device Error",
          "Error accessing audio device - device may be in use by another application." },
        { "two inputs", true, true, 2, false, nullptr, nullptr },
    };

    for (const auto source : { 2, 3 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " / source " + juce::String (source));
            RecordingWindowRig rig;
            // Selecting the source with a synchronous notification makes the panel switch sources
            // before the device fields are set.
            rig.window->sourceBox.setSelectedId (source, juce::sendNotificationSync);
            rig.device.hasManager = c.hasManager;
            rig.device.hasDevice = c.hasDevice;
            rig.device.activeInputs = c.inputs;
            // probeThrows makes the rig's device probe throw, which the panel must report as a
            // device error rather than let escape.
            rig.probeThrows = c.throws;

            rig.window->toggleRecording();

            if (c.alertTitle == nullptr)
            {
                EXPECT_TRUE (rig.alerts.empty());
                EXPECT_TRUE (rig.window->countdownActive.load());
                EXPECT_EQ (rig.recordText(), "5...");
                continue;
            }

            ASSERT_EQ (rig.alerts.size(), 1u);
            EXPECT_EQ (rig.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
            EXPECT_EQ (rig.alerts[0].title, c.alertTitle);
            EXPECT_TRUE (rig.alerts[0].message.startsWith (c.alertStart)) << rig.alerts[0].message;
            EXPECT_FALSE (rig.window->countdownActive.load());
            EXPECT_FALSE (rig.window->isRecording.load());
            EXPECT_EQ (rig.recordText(), "START RECORDING");
        }
    }
}

// App Audio records the app's own output, so an open device is enough and the number of inputs
// does not matter.
TEST (RecordingStates, AppAudioNeedsAnOpenDeviceButNoInput)
{
    struct Case
    {
        const char* name;
        bool hasManager, hasDevice;
        int inputs;
        bool throws;
        // When this is empty the alert falls back to the general no-device text; when it is set,
        // it opens the alert.
        const char* words;        // what the main window knows of the missing device
        const char* alertStart;   // nullptr: the countdown starts
    };

    const Case cases[] = {
        { "no device", true, false, 0, false, "", "No audio device is selected.\n\nApp Audio records what TavroFx plays" },
        { "the server is down", true, false, 0, false, "No audio device is open: the sound server is not running.",
          "No audio device is open: the sound server is not running.\n\nApp Audio records what TavroFx plays" },
        { "no manager", false, false, 0, false, "", "No audio device is selected.\n\n" },
        { "an output with no inputs", true, true, 0, false, "", nullptr },
        { "the probe throws", true, true, 0, true, "", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingWindowRig rig;
        auto& w = *rig.window;
        ASSERT_TRUE (w.isAppAudioSource.load());
        // The fields are hasManager, hasDevice, device name, active inputs and sample rate, in
        // that order; the name is "Out" only when a device exists.
        rig.device = { c.hasManager, c.hasDevice, c.hasDevice ? "Out" : "", c.inputs, 48000.0 };
        rig.probeThrows = c.throws;
        // The lambda holds its own copy of the case's words, so it stays valid after the case
        // variable goes out of scope.
        w.noDeviceWords = [words = juce::String (c.words)] { return words; };

        w.toggleRecording();

        if (c.alertStart == nullptr)
        {
            EXPECT_TRUE (rig.alerts.empty());
            EXPECT_EQ (rig.recordText(), "5...");
            continue;
        }

        ASSERT_EQ (rig.alerts.size(), 1u);
        EXPECT_EQ (rig.alerts[0].title, "Cannot Record - No Device");
        EXPECT_TRUE (rig.alerts[0].message.startsWith (c.alertStart)) << rig.alerts[0].message;
        EXPECT_TRUE (rig.alerts[0].message.contains ("red line")) << rig.alerts[0].message;

        // No countdown, no take counting its time on a waveform that never fills.
        rig.ticks (200);
        EXPECT_FALSE (w.countdownActive.load());
        EXPECT_FALSE (w.isRecording.load());
        EXPECT_EQ (rig.recordText(), "START RECORDING");
    }
}

TEST (RecordingStates, TheDevicesAlertOpensOverThePanel)
{
    // Away from the screen's middle, where an alert with no place of its own goes.
    RecordingWindow window;
    // Stopping the timer keeps ticks from changing the panel while the alert's position is
    // checked.
    window.stopTimer();
    window.setBounds (30, 40, 560, 320);
    window.addToDesktop (0);
    window.setVisible (true);

    const auto alertsShown = []
    {
        std::vector<juce::AlertWindow*> shown;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                shown.push_back (alert);

        return shown;
    };

    window.showAlert (juce::MessageBoxIconType::WarningIcon, "Cannot Record - No Device", "No audio device is selected.");
    // The alert appears asynchronously, so messages are pumped until a desktop AlertWindow exists.
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! alertsShown().empty(); }));

    auto* alert = alertsShown().front();
    // The alert's centre must fall inside the panel's screen bounds, which are set away from the
    // screen's middle.
    EXPECT_TRUE (window.getScreenBounds().contains (alert->getScreenBounds().getCentre()))
        << alert->getScreenBounds().toString() << " over " << window.getScreenBounds().toString();

    // Closing the alert and pumping again leaves no alert window behind for later tests.
    alert->exitModalState (0);
    EXPECT_TRUE (test_support::pumpUntil ([&] { return alertsShown().empty(); }));
}

// The status text and its colour are checked together: green 0xff66ff66 for ready, orange
// 0xffffaa00 for something missing, red 0xffff6666 for an error.
TEST (RecordingStates, InputStatusLineNamesTheDeviceOrWhatIsMissing)
{
    struct Case
    {
        bool appAudio, hasManager, hasDevice;
        const char* name;
        int inputs;
        bool throws;
        const char* text;
        juce::uint32 colour;
    };

    // The external input (SETTINGS... on screen) names the device; App Audio records the app's
    // own stereo output, so the device's inputs do not matter to it.
    const Case cases[] = {
        { false, true, true, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 2, false, "INPUT: ABCDEFGHIJKLMNOPQRSTUV... (2 ch) READY", 0xff66ff66 },
        { false, true, true, "ABCDEFGHIJKLMNOPQRSTUVWXY", 1, false, "INPUT: ABCDEFGHIJKLMNOPQRSTUVWXY (1 ch) READY", 0xff66ff66 },
        { false, true, true, "Dev", 0, false, "INPUT: Not enabled - SETTINGS... > select Input", 0xffffaa00 },
        { false, true, false, "", 0, false, "INPUT: No Device - SETTINGS... or ? for help", 0xffffaa00 },
        { false, false, false, "", 0, false, "INPUT: Click SETTINGS... to configure", 0xffffaa00 },
        { false, true, true, "Dev", 2, true, "INPUT: Error - Click ? for troubleshooting", 0xffff6666 },
        { true, true, true, "Dev", 0, false, "INPUT: App Audio (2 ch) READY", 0xff66ff66 },
        { true, true, true, "Dev", 1, false, "INPUT: App Audio (2 ch) READY", 0xff66ff66 },
        { true, true, false, "", 0, false, "INPUT: No Device - External Input > SETTINGS...", 0xffffaa00 },
    };

    for (const auto& c : cases)
    {
        RecordingWindowRig rig;
        rig.device = { c.hasManager, c.hasDevice, c.name, c.inputs, 48000.0 };
        rig.probeThrows = c.throws;
        // The panel passes through source 2 before being set to 1 for App Audio cases, so each
        // case goes through a real change of selection.
        rig.window->sourceBox.setSelectedId (2, juce::sendNotificationSync);
        if (c.appAudio)
            rig.window->sourceBox.setSelectedId (1, juce::sendNotificationSync);
        rig.ticks (1);

        EXPECT_EQ (rig.status(), c.text);
        EXPECT_EQ (rig.window->statusLabel.findColour (juce::Label::textColourId), juce::Colour (c.colour)) << c.text;
    }

    // With no take, the idle format line follows the device's rate.
    RecordingWindowRig rig;
    rig.device.sampleRate = 48000.0;
    rig.ticks (1);
    EXPECT_EQ (rig.window->infoLabel.getText(), "32-bit float | 48000 Hz | Stereo");

    // A device that reports no rate leaves the last one: the REC time divides by it.
    rig.device.sampleRate = 0.0;
    rig.ticks (1);
    rig.window->beginRecording();
    rig.ticks (1);
    EXPECT_EQ (rig.window->infoLabel.getText(), "32-bit float | 48000 Hz | Stereo | 0.0s | 0.0 MB");
    EXPECT_EQ (rig.recordText(), "REC 00:00.00");
}

TEST (RecordingStates, PlayStopsAndStartsOnlyWithATakeAndCancellingTheStartCountdownIsIdle)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;

    w.togglePlayback();
    EXPECT_FALSE (w.isPlayingTake.load()) << "no take: PLAY does nothing";

    // Cancelling 40 ticks into the count returns to idle, and 200 more ticks start nothing.
    w.toggleRecording();
    rig.ticks (40);
    w.toggleRecording();
    EXPECT_FALSE (w.countdownActive.load());
    EXPECT_FALSE (w.isRecording.load());
    EXPECT_EQ (rig.recordText(), "START RECORDING");
    rig.ticks (200);
    EXPECT_FALSE (w.isRecording.load());

    // A stop with an empty take: no alert, PLAY stays off.
    w.beginRecording();
    w.finishRecording();
    EXPECT_TRUE (rig.alerts.empty());
    EXPECT_FALSE (w.playButton.isEnabled());
    EXPECT_FALSE (w.hasTake);

    // Setting takeFrames by hand is enough for togglePlayback to start, even with hasTake still
    // false.
    w.takeFrames = 10;
    w.togglePlayback();
    EXPECT_TRUE (w.isPlayingTake.load());
    w.togglePlayback();
    EXPECT_FALSE (w.isPlayingTake.load());
    EXPECT_EQ (w.playButton.getButtonText(), "PLAY");
    EXPECT_EQ (rig.status(), "READY: Recording App Audio");
}

TEST (RecordingStates, AHiddenPanelFreezesItsCountdownAndTheMeterRepaintsFromTheTick)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;

    w.toggleRecording();
    w.setVisible (false);
    // While the panel is hidden, 300 ticks, two full counts, leave the countdown at its first
    // digit.
    rig.ticks (300);
    EXPECT_EQ (rig.recordText(), "5...");
    EXPECT_TRUE (w.countdownActive.load());

    // A clipping block from the audio thread only marks the meter; the panel's next frame, within
    // four ticks, repaints it.
    w.setVisible (true);
    const std::vector<float> loud (64, 1.0f);
    // Sixty-four samples at full scale on both channels count as clipping; the audio thread only
    // sets the dirty and clip flags.
    w.pushSamples (loud.data(), loud.data(), 64);
    EXPECT_TRUE (w.inputLevelMeter.dirty.load());
    rig.ticks (4);
    EXPECT_FALSE (w.inputLevelMeter.dirty.load());
    EXPECT_TRUE (w.inputLevelMeter.clipLeft.load());
    const auto meter = pixel_probe::render (w.inputLevelMeter);
    // Reads one pixel 24 from the right edge, 9 down, and accepts red within a tolerance of 3 per
    // channel.
    EXPECT_TRUE (pixel_probe::nearRgb (meter.getPixelAt (w.inputLevelMeter.getWidth() - 24, 9), juce::Colour (0xffff0000), 3))
        << "the left lamp is lit";

    // Past ten silent ticks the meter falls by 0.7 a tick.
    rig.ticks (9);
    const float before = w.inputLevelMeter.levelLeft.load();
    rig.ticks (1);
    EXPECT_FLOAT_EQ (w.inputLevelMeter.levelLeft.load(), before * 0.7f);
}
TEST (RecordingStates, TheTakesRoomIsMadeOffTheWindowWhichAnswersWhileItIsMade)
{
    // The first take's 2 x 57.6 MB are made on a worker while the count runs. Here the making is
    // held: the count ends, the panel says it is preparing and keeps answering, and the take
    // begins with the tick after the room arrives. START while it prepares cancels, as it
    // cancels the count.
    for (const bool cancel : { false, true })
    {
        SCOPED_TRACE (cancel ? "cancelled" : "waited for");
        RecordingWindowRig rig;
        auto& w = *rig.window;
        auto gate = std::make_shared<standin::Gate>();
        auto makerThread = std::make_shared<std::atomic<std::thread::id>>();
        // The replacement maker records the thread it runs on and blocks at the gate, so the test
        // can hold the take's memory unmade as long as it needs.
        w.capture.makeStore = [gate, makerThread] (std::size_t frames)
        {
            makerThread->store (std::this_thread::get_id());
            gate->pass();
            return std::make_shared<TakeStore> (frames);
        };

        {
            // The scope counts allocations made on this thread while the count runs; the size
            // check runs only where the trap is available.
            testing_rt::RealtimeScope scope;
            w.toggleRecording();
            rig.ticks (200, false);

            if (testing_rt::trapAvailable())
            {
                // One MiB is far below one channel of a full take, 14,400,000 frames × 4 bytes =
                // 57.6 MB, so a take-sized block here would fail the check.
                EXPECT_LT (scope.counts().largestAllocation, 1u << 20) << "take-sized memory on the window's thread";
            }
        }

        ASSERT_TRUE (gate->waitForReader (60000));
        // The maker must have run on a thread other than the test's own.
        EXPECT_NE (makerThread->load(), std::this_thread::get_id());
        EXPECT_EQ (rig.recordText(), "PREPARING...");
        EXPECT_TRUE (w.countdownActive.load()) << "nothing is appended meanwhile";
        EXPECT_FALSE (w.isRecording.load());

        // The window's messages go on being handled while the room is made.
        bool answered = false;
        juce::MessageManager::callAsync ([&answered] { answered = true; });
        // A message posted while the maker is blocked still runs, and the gate stays shut, so the
        // window is not waiting on the maker.
        EXPECT_TRUE (test_support::runPendingMessages());
        EXPECT_TRUE (answered);
        EXPECT_TRUE (gate->stillShut());

        if (cancel)
            w.toggleRecording();

        gate->open();
        // After the maker returns, the take starts only on the next tick, not when the memory
        // arrives.
        ASSERT_TRUE (rig.waitUntilRoomIsMade());
        rig.ticks (1);

        if (cancel)
        {
            EXPECT_FALSE (w.countdownActive.load());
            EXPECT_FALSE (w.isRecording.load());
            EXPECT_EQ (rig.recordText(), "START RECORDING");
            continue;
        }

        EXPECT_TRUE (w.isRecording.load());
        EXPECT_EQ (rig.recordText(), "REC 00:00.00");
        rig.pushFrames (1000);
        EXPECT_EQ (w.capture.takeLength(), 1000u);
    }
}

TEST (RecordingStates, NoMemoryForTheTakeIsSaidAndTheNextStartTriesAgain)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;
    auto refuse = std::make_shared<std::atomic<bool>> (true);
    // The maker throws std::bad_alloc while refuse is true, and builds a normal TakeStore once it
    // is cleared.
    w.capture.makeStore = [refuse] (std::size_t frames)
    {
        if (refuse->load())
            throw std::bad_alloc();
        return std::make_shared<TakeStore> (frames);
    };

    w.toggleRecording();
    // The failure surfaces when the count ends at tick 150, as one out-of-memory alert, with the
    // panel back at idle.
    rig.ticks (150);
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Cannot Record - Out of Memory");
    EXPECT_FALSE (w.countdownActive.load());
    EXPECT_FALSE (w.isRecording.load());
    EXPECT_EQ (rig.recordText(), "START RECORDING");

    refuse->store (false);
    // The second start calls the maker again, now succeeding, so recording begins and no new alert
    // is added.
    w.toggleRecording();
    rig.ticks (150);
    EXPECT_TRUE (w.isRecording.load());
    EXPECT_EQ (rig.alerts.size(), 1u);
}
}  // namespace recording_states_test
