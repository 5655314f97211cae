// The recording panel's tick, its record / stop / play states and its status and format lines.

#include "recording/RecordingWindow.h"

#include <cmath>

namespace
{
    constexpr int ticksPerCount = 30;
    constexpr int countdownStart = 5;
    constexpr int longestDeviceName = 25;

    constexpr juce::uint32 recordingColour = 0xffff4444, readyColour = 0xff00ff00, playingColour = 0xff44ff44,
                           deviceReadyColour = 0xff66ff66, deviceWarningColour = 0xffffaa00,
                           deviceErrorColour = 0xffff6666;

    const char* const noDeviceSelected = "No audio device is selected.";

    const char* const noDeviceMessage =
        "TO FIX:\n"
        "1. Click 'SETTINGS...'\n"
        "2. Select an 'Audio device type' ('ALSA', or 'JACK' while a JACK server runs)\n"
        "3. Select your microphone from the 'Input' dropdown\n\n"
        "If you get errors, click '?' for troubleshooting tips.";

    // App Audio records what the app plays: its lack is the output, chosen in the main window.
    const char* const noOutputMessage =
        "App Audio records what TavroFx plays, and nothing plays while no audio device is open.\n\n"
        "TO FIX:\n"
        "Click the red line in the main window and choose an output device.";

    const char* const noInputMessage =
        "No input channels are enabled.\n\n"
        "TO FIX:\n"
        "1. Click 'SETTINGS...'\n"
        "2. Under 'Input', select your microphone\n"
        "   (choosing it turns its first pair of channels on)\n"
        "3. Under 'Active input channels', tick the pair ending in 1 + 2\n\n"
        "If the device does not open ('Audio Device Did Not Open'):\n"
        "- Another program may hold the card: close it\n"
        "- Or choose ALSA's 'default' device (your sound server)\n\n"
        "Click '?' for more troubleshooting tips.";
}

RecordingWindow::InputDeviceReport RecordingWindow::probeInputDevice() const
{
    if (inputDeviceProbe)
        return inputDeviceProbe();

    InputDeviceReport report;
    report.hasManager = deviceManager != nullptr;

    if (auto* device = report.hasManager ? deviceManager->getCurrentAudioDevice() : nullptr)
    {
        report.hasDevice = true;
        report.name = device->getName();
        report.activeInputs = device->getActiveInputChannels().countNumberOfSetBits();
        report.sampleRate = device->getCurrentSampleRate();
    }

    return report;
}

void RecordingWindow::setStatus (const juce::String& text, juce::uint32 colour)
{
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (colour));
    statusLabel.setText (text, juce::dontSendNotification);
}

void RecordingWindow::showReadyStatus()
{
    setStatus (isAppAudioSource.load (std::memory_order_relaxed) ? "READY: Recording App Audio"
                                                                 : "READY: External Input",
               readyColour);
}

//==============================================================================
void RecordingWindow::timerCallback()
{
    capture.releaseOldRooms();

    // A full take ends here, shown or hidden, a stop count running or not: nothing more is
    // recorded, and a lit REC must not say otherwise.
    if (isRecording.load (std::memory_order_relaxed) && capture.takeIsFull())
    {
        countdownActive.store (false, std::memory_order_release);
        finishRecording (true);
    }

    // The end of playback is taken even while hidden: it is the answer to an earlier PLAY.
    if (! isVisible())
        return takePlaybackEnd();

    if (countdownActive.load (std::memory_order_relaxed))
        stepCountdown();

    analysis->takeAudio();
    const int silent = silentTicks.fetch_add (1, std::memory_order_relaxed) + 1;

    if (silent > 10)
        analysis->decayDisplays();

    analysis->updateSpectrumHistories();

    if (silent > 10)
        inputLevelMeter.setLevels (inputLevelMeter.levelLeft.load (std::memory_order_relaxed) * 0.7f,
                                   inputLevelMeter.levelRight.load (std::memory_order_relaxed) * 0.7f);

    spectrumDisplay.tickPassed();
    repaintChangedDisplays();

    inputGain.store (std::pow (10.0f, (float) inputGainSlider.getValue() / 20.0f), std::memory_order_relaxed);
    refreshInputStatus();
    updateFormatLine();

    if (isRecording.load (std::memory_order_relaxed) && ! countdownActive.load (std::memory_order_relaxed))
        updateRecordTime();

    // Last, so that its READY text stands until the next tick's input-status refresh.
    takePlaybackEnd();
}

bool RecordingWindow::DisplayInputs::operator== (const DisplayInputs& o) const noexcept
{
    return hasTake == o.hasTake && recording == o.recording && countingIn == o.countingIn
        && takeFrames == o.takeFrames && recordedFrames == o.recordedFrames && sampleRate == o.sampleRate
        && zoom == o.zoom && scroll == o.scroll && options == o.options;
}

RecordingWindow::DisplayInputs RecordingWindow::displayInputs() const
{
    const auto& o = displayOptions;
    DisplayInputs in;
    in.hasTake = hasTake;
    in.recording = isRecording.load (std::memory_order_relaxed);
    in.countingIn = countdownActive.load (std::memory_order_relaxed);
    in.takeFrames = takeFrames;
    in.recordedFrames = in.recording ? capture.takeLength() : 0;
    in.sampleRate = sampleRate;
    in.zoom = waveformZoom;
    in.scroll = waveformScroll;
    in.options = { o.waveformDisplayMode, o.showClippingHighlight, o.showWaveformGrid, o.showTimeRuler,
                   o.stereoViewMode, o.waveformColourScheme, o.spectrumDisplayMode, o.spectrumColourScheme,
                   o.showPeakHoldLine, o.showSpectrumGrid, o.showDbScale, o.showFrequencyLabels, o.spectrumSmoothing };
    return in;
}

void RecordingWindow::repaintChangedDisplays()
{
    // The 8-ms tick is the panel's clock (the decay, the histories' rows, the meter's fall, the
    // count-in); the displays and the meter are drawn at the window's frame rate, every fourth
    // tick, and only when what they show changed: silence on silence, or a finished take on
    // screen while the input runs, draws nothing. The meter drawn at every tick cost a frame of
    // its own each time, more often than a screen shows them; drawn with the displays, it joins
    // their frame.
    constexpr int ticksPerFrame = 4;

    if (++ticksSinceDisplayFrame < ticksPerFrame)
        return;

    bool asked = false;

    if (inputLevelMeter.takeDirty())
    {
        inputLevelMeter.repaint();
        asked = true;
    }

    const auto inputs = displayInputs();
    const bool settingsMoved = ! displaysAsked || ! (inputs == paintedInputs);
    const bool levelsMoved = analysis->shownStamp() != paintedStamp;
    const bool waveformIsLive = ! waveformDisplay.takeShown() || inputs.recording || inputs.countingIn
                             || displayOptions.waveformDisplayMode == 3;
    const bool holdFalls = displayOptions.showPeakHoldLine && spectrumDisplay.holdIsFalling();

    if (settingsMoved || (levelsMoved && waveformIsLive))
    {
        waveformDisplay.repaint();
        asked = true;
    }

    if (settingsMoved || levelsMoved || holdFalls)
    {
        spectrumDisplay.repaint();
        asked = true;
    }

    // Nothing asked for: the next change is drawn at its own tick.
    if (asked)
        ticksSinceDisplayFrame = 0;

    paintedInputs = inputs;
    paintedStamp = analysis->shownStamp();
    displaysAsked = true;
}

void RecordingWindow::takePlaybackEnd()
{
    if (capture.takePlaybackEndedNotice())
        finishPlayback();
}

int RecordingWindow::formatLineRate() const
{
    // A running take shows the rate it records at; otherwise the rate the next take gets, the
    // device's, from the panel's first tick on and through any change of device or rate. The
    // device may have no inputs at all: App Audio records what it plays.
    if (isRecording.load (std::memory_order_relaxed))
        return sampleRate;

    try
    {
        if (const auto device = probeInputDevice(); device.hasManager && device.hasDevice && device.sampleRate >= 1.0)
            return (int) device.sampleRate;
    }
    catch (...) {}

    return sampleRate;
}

void RecordingWindow::updateFormatLine()
{
    juce::String text = "32-bit float | " + juce::String (formatLineRate()) + " Hz | Stereo";

    if (isRecording.load (std::memory_order_relaxed))
    {
        const auto n = (double) capture.takeLength();
        text << " | " << juce::String (n / sampleRate, 1) << "s | " << juce::String (n * 8.0 / 1048576.0, 1) << " MB";
    }

    // The newest write: the one the user asked for last (an older one may be held by its disk).
    if (! writes.empty())
    {
        const auto& newest = *writes.back();
        text << (newest.kind == WriteKind::bounce ? " | BOUNCING " : " | SAVING ")
             << juce::String (juce::roundToInt (newest.job.getProgress() * 100.0f)) << "%";

        if (writes.size() > 1)
            text << " (" << juce::String ((int) writes.size()) << " files)";
    }

    infoLabel.setText (text, juce::dontSendNotification);
}

void RecordingWindow::updateRecordTime()
{
    const double seconds = (double) capture.takeLength() / sampleRate;
    const auto whole = (int) seconds;
    const auto hundredths = (int) ((seconds - whole) * 100.0);
    recordButton.setButtonText (juce::String::formatted ("REC %02d:%02d.%02d", whole / 60, whole % 60, hundredths));
}

void RecordingWindow::refreshInputStatus()
{
    try
    {
        const auto device = probeInputDevice();

        // SETTINGS... and "?" are on screen only for the external sources: with App Audio the
        // way to them starts at the source box.
        const auto settingsShown = settingsButton.isVisible();

        if (! device.hasManager)
            return setStatus (settingsShown ? "INPUT: Click SETTINGS... to configure"
                                            : "INPUT: External Input > SETTINGS... to configure", deviceWarningColour);

        if (! device.hasDevice)
            return setStatus (settingsShown ? "INPUT: No Device - SETTINGS... or ? for help"
                                            : "INPUT: No Device - External Input > SETTINGS...", deviceWarningColour);

        // App Audio records the program's own stereo output, whatever the device's inputs.
        const auto appAudio = isAppAudioSource.load (std::memory_order_relaxed);

        if (device.activeInputs == 0 && ! appAudio)
            return setStatus (settingsShown ? "INPUT: Not enabled - SETTINGS... > select Input"
                                            : "INPUT: Not enabled - External Input > SETTINGS...", deviceWarningColour);

        auto name = appAudio ? juce::String ("App Audio") : device.name;

        if (name.length() > longestDeviceName)
            name = name.substring (0, 22) + "...";

        setStatus ("INPUT: " + name + " (" + juce::String (appAudio ? 2 : device.activeInputs) + " ch) READY", deviceReadyColour);

        // A take keeps the rate it began with; the device's rate is for the next one.
        if (! isRecording.load (std::memory_order_relaxed) && ! hasTake && device.sampleRate >= 1.0)
            sampleRate = (int) device.sampleRate;
    }
    catch (...)
    {
        setStatus ("INPUT: Error - Click ? for troubleshooting", deviceErrorColour);
    }
}

//==============================================================================
void RecordingWindow::startCountdown (bool startsRecording)
{
    countdownValue = countdownStart;
    countdownTicks = ticksPerCount;
    countdownStartsRecording = startsRecording;
    countdownActive.store (true, std::memory_order_release);

    // The take's room (125 MB at the cap) is made on a worker while the count runs.
    if (startsRecording)
        capture.prepareTake();

    recordButton.setButtonText (startsRecording ? "5..." : "STOPPING 5...");
    repaint();
}

void RecordingWindow::toggleRecording()
{
    if (countdownActive.load (std::memory_order_relaxed))
    {
        countdownActive.store (false, std::memory_order_release);
        recordButton.setButtonText (isRecording.load (std::memory_order_relaxed) ? "STOP" : "START RECORDING");
        recordButton.removeColour (juce::TextButton::buttonColourId);
        repaint();
        return;
    }

    if (isRecording.load (std::memory_order_relaxed))
        return startCountdown (false);

    // Space is PLAY/PAUSE in the main window: a user reaching for it here must not lose a take.
    if (takeIsUnsaved())
        return askBeforeNewTake();

    startNewTake();
}

void RecordingWindow::askBeforeNewTake()
{
    if (takeQuestionOpen)
        return;

    takeQuestionOpen = true;
    const platform::Question question {
        "Keep This Recording?",
        "The last recording has not been saved to a file yet. A new recording replaces it.\n\n"
        "Save it first, discard it and record, or cancel.",
        { "Save Take...", "Discard and Record", "Cancel" } };

    juce::Component::SafePointer<RecordingWindow> safe (this);
    askQuestion (question, [safe] (int button)
    {
        if (safe == nullptr)
            return;

        safe->takeQuestionOpen = false;

        // The answer may come after a recording was begun some other way: only a panel still at
        // rest starts one.
        const bool atRest = ! safe->isRecording.load (std::memory_order_relaxed)
                         && ! safe->countdownActive.load (std::memory_order_relaxed);

        if (button == 0)
            safe->saveRecording();
        else if (button == 1 && atRest)
            safe->startNewTake();
    });
}

void RecordingWindow::saveBeforeQuit()
{
    // The take as it stands: a running recording, or its stopping count-in, ends here.
    if (isRecording.load (std::memory_order_relaxed))
    {
        countdownActive.store (false, std::memory_order_release);
        finishRecording();
    }

    saveRecording();
}

RecordingWindow::TakeInMemory RecordingWindow::unsavedTake() noexcept
{
    if (! hasUnsavedRecording())
        return {};

    // The audio thread appends only past the length it published: below the length read after
    // this, the take no longer changes.
    capture.endTake();
    const auto frames = capture.takeLength();

    if (frames == 0)
        return {};

    return { capture.leftSamples(), capture.rightSamples(), frames, sampleRate };
}

void RecordingWindow::startNewTake()
{
    // A device chosen that does not open is not "none selected": say which and why.
    const auto noDevice = [this] (const char* toFix)
    {
        const auto words = noDeviceWords ? noDeviceWords() : juce::String();
        showAlert (juce::MessageBoxIconType::WarningIcon, "Cannot Record - No Device",
                   (words.isNotEmpty() ? words : juce::String (noDeviceSelected)) + "\n\n" + toFix);
    };

    // App Audio hears what the device's callbacks play: without a device a take would count
    // its time for ever and hold nothing. It needs no input, and the device's errors are the
    // external sources' to explain, next to their SETTINGS...
    if (isAppAudioSource.load (std::memory_order_relaxed))
    {
        try
        {
            if (const auto device = probeInputDevice(); ! device.hasManager || ! device.hasDevice)
                return noDevice (noOutputMessage);
        }
        catch (...) {}

        return startCountdown (true);
    }

    try
    {
        const auto device = probeInputDevice();

        if (! device.hasManager)
            return showDeviceError ("Audio device manager not initialized.");

        if (! device.hasDevice)
            return noDevice (noDeviceMessage);

        if (device.activeInputs == 0)
            return showAlert (juce::MessageBoxIconType::WarningIcon, "Cannot Record - No Input", noInputMessage);
    }
    catch (...)
    {
        return showDeviceError ("Error accessing audio device - device may be in use by another application.");
    }

    startCountdown (true);
}

void RecordingWindow::stepCountdown()
{
    if (--countdownTicks > 0)
        return;

    countdownTicks = ticksPerCount;

    if (--countdownValue > 0)
    {
        recordButton.setButtonText (countdownStartsRecording ? juce::String (countdownValue) + "..."
                                                             : "STOPPING " + juce::String (countdownValue) + "...");
        return;
    }

    if (countdownStartsRecording)
    {
        // Recording begins once the take's room is made; until then the count waits at its end
        // (START cancels it as it cancels the count).
        const auto room = capture.prepareTake();

        if (room == TakeCapture::Room::preparing)
        {
            countdownValue = 0;
            countdownTicks = 1;
            recordButton.setButtonText ("PREPARING...");
            return;
        }

        countdownActive.store (false, std::memory_order_release);

        if (room == TakeCapture::Room::failed)
        {
            recordButton.setButtonText ("START RECORDING");
            recordButton.removeColour (juce::TextButton::buttonColourId);
            return showAlert (juce::MessageBoxIconType::WarningIcon, "Cannot Record - Out of Memory",
                              "There is not enough free memory for a recording (up to 5 minutes, about 125 MB).\n\n"
                              "Close other programs and try again.");
        }

        return beginRecording();
    }

    countdownActive.store (false, std::memory_order_release);
    finishRecording();
}

void RecordingWindow::beginRecording()
{
    // The rate is the device's when the take begins and stays with the take.
    try
    {
        const auto device = probeInputDevice();

        if (device.hasManager && device.hasDevice && device.sampleRate >= 1.0)
            sampleRate = (int) device.sampleRate;
    }
    catch (...) {}

    hasTake = false;
    capture.beginTake();
    exportButton.setEnabled (false);
    recordButton.setButtonText ("STOP");
    recordButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcc4444));
    setStatus (isAppAudioSource.load (std::memory_order_relaxed) ? "RECORDING: App Audio (Play a WAV file!)"
                                                                 : "RECORDING: External Input",
               recordingColour);
}

void RecordingWindow::finishRecording (bool full)
{
    capture.endTake();
    const auto n = capture.takeLength();
    const auto seconds = (int) ((double) n / sampleRate);
    const auto length = juce::String::formatted ("%d:%02d", seconds / 60, seconds % 60);

    // A full take keeps saying so on the button until the next take begins; the button still
    // starts one.
    recordButton.setButtonText (full ? "TAKE FULL " + length : juce::String ("START RECORDING"));
    recordButton.removeColour (juce::TextButton::buttonColourId);
    showReadyStatus();

    if (n > 0)
    {
        // The views draw the take from the overview the capture kept as it recorded: nothing
        // here walks the take.
        hasTake = true;
        takeFrames = n;

        exportButton.setEnabled (true);   // a write still running does not stand in the way of another
        playButton.setEnabled (true);

        const auto details = "Duration: " + juce::String ((double) n / sampleRate, 2) + " seconds\n"
                             + "Sample Rate: " + juce::String (sampleRate) + " Hz\n" + "Channels: Stereo\n\n"
                             + "Click 'PLAY' to preview or 'EXPORT WAV' to save.";

        if (full)
            showAlert (juce::MessageBoxIconType::WarningIcon, "Take Full",
                       "The take is full: " + length + " is the most one take can hold, so recording stopped there. "
                       "Nothing after it was recorded.\n\n" + details);
        else
            showAlert (juce::MessageBoxIconType::InfoIcon, "Recording Complete", "Recording complete!\n\n" + details);
    }

    repaint();
}

//==============================================================================
void RecordingWindow::togglePlayback()
{
    if (takeFrames == 0)
        return;

    // An end notice still on its way belongs to the playback being replaced here.
    capture.takePlaybackEndedNotice();

    if (! isPlayingTake.load (std::memory_order_acquire))
    {
        capture.startPlayback();
        playButton.setButtonText ("STOP");
        playButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff44cc44));
        setStatus ("PLAYING RECORDING...", playingColour);
        return;
    }

    capture.stopPlayback();
    finishPlayback();
}

void RecordingWindow::finishPlayback()
{
    playButton.setButtonText ("PLAY");
    playButton.removeColour (juce::TextButton::buttonColourId);
    showReadyStatus();
}
