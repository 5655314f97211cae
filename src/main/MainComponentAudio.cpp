#include "main/MainComponent.h"

#include "platform/LoadedCode.h"

// The audio-source callbacks and the device: the road itself lives in AudioEngine.

void MainComponent::openAudio()
{
    if (const auto file = RoadProbeLog::fileFromEnvironment(); file != juce::File())
        probeLog = std::make_unique<RoadProbeLog> (audioEngine.probe, file);

    // The framework's player and its device manager would each take a lock in every callback
    // that the message thread takes too; the devices call our own callback directly instead,
    // and it holds this component for the device's whole life. No device is not an error here:
    // the window still works, says that nothing can be heard and why, and keeps looking.
    roadDeviceManager.setRoad (&deviceCallback);

    addChildComponent (audioNotice);
    audioNotice.setJustificationType (juce::Justification::centred);
    audioNotice.setFont (juce::Font ("Times New Roman", 15.0f, juce::Font::bold));
    audioNotice.setColour (juce::Label::textColourId, juce::Colours::white);
    audioNotice.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The line says no output plays: the dialog opens to choose one.
    audioNotice.onClick = [this] { recordingWindow.showAudioSettings (RecordingWindow::SettingsPurpose::output); };
    recordingWindow.noDeviceWords = [this] { return deviceChoice.noDeviceWords(); };

    deviceChoice.open();
    showAudioNotice();

    // The program's and its libraries' pages (the device's library among them, loaded just
    // now), so that the audio thread's first run of any code maps nothing. Once a process is
    // enough: the pages stay mapped.
    static const auto mappedBytes = platform::mapLoadedCode();
    juce::ignoreUnused (mappedBytes);
}

void MainComponent::shutdownAudio()
{
    deviceChoice.close();
    probeLog.reset();
    showAudioNotice();
}

void MainComponent::serviceAudioDevice()
{
    deviceChoice.tick (juce::Time::getMillisecondCounterHiRes());

    // A JACK server's buffer size can change under a running client; the settings window
    // follows the device, not the size it was opened with.
    roadDeviceManager.noticeOutsideChanges();

    // An output that went away takes playing with it: PLAY must not read PAUSE over silence.
    // The position stays, so PLAY carries on from there once a device is back. A look due in a
    // moment (a JACK server given time to be gone) may find another device to play on.
    if (deviceChoice.lacksOutput() && ! deviceChoice.aboutToLookAgain() && transport.isPlaying())
    {
        transportHalted (true, true);
        transport.stop();
        playButton.setButtonText ("PLAY");
    }

    // Also a device the user picked in the settings window, between two ticks.
    if (audioNotice.getText() != deviceChoice.notice())
        showAudioNotice();
    else
        placeAudioNotice();   // the capture panel opened or closed since
}

void MainComponent::showAudioNotice()
{
    const auto text = deviceChoice.notice();
    audioNotice.setText (text, juce::dontSendNotification);
    audioNotice.setColour (juce::Label::backgroundColourId,
                           juce::Colour (deviceChoice.noticeIsWarning() ? 0xe0a01c1c : 0xe0806010));
    audioNotice.setVisible (text.isNotEmpty());
    placeAudioNotice();
}

void MainComponent::placeAudioNotice()
{
    // Over the waveform, where the eye goes after loading a file; while the capture panel
    // covers that, in the same width just below the panel (or above it, where below is off
    // the window), so that it is read whole and hides none of the panel.
    auto line = waveformView.getBounds().removeFromTop (noticeHeight);

    if (recordingWindow.isVisible() && recordingWindow.getBounds().intersects (line))
    {
        const auto panel = recordingWindow.getBounds();
        line.setY (panel.getBottom() + noticeHeight <= getHeight() ? panel.getBottom()
                                                                  : juce::jmax (0, panel.getY() - noticeHeight));
    }

    audioNotice.setBounds (line);

    if (audioNotice.isVisible() && getIndexOfChildComponent (&audioNotice) != getNumChildComponents() - 1)
        audioNotice.toFront (false);
}

void MainComponent::childBoundsChanged (juce::Component* child)
{
    // The capture panel is dragged by its title bar.
    if (child == &recordingWindow)
        placeAudioNotice();
}

bool MainComponent::rewordDeviceFailure (juce::String& title, juce::String& message) const
{
    // The framework's settings raise this box over their own reason when a device does not open.
    if (title != "Error when trying to open audio device!")
        return false;

    const auto words = deviceChoice.lastFailureInPlainWords (message);
    title = RecordingWindow::deviceFailedTitle;
    message = words.substring (0, 1).toUpperCase() + words.substring (1) + ".\n\n" + RecordingWindow::noDeviceHelpText();
    return true;
}

void MainComponent::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Whether the device delivers input decides the capture and the input-through-chain road;
    // the audio thread must not ask the device itself.
    int inputs = 0;
    if (auto* device = deviceManager.getCurrentAudioDevice())
        inputs = device->getActiveInputChannels().countNumberOfSetBits();

    audioEngine.prepare (samplesPerBlockExpected, sampleRate, inputs);
}

void MainComponent::releaseResources()
{
    audioEngine.release();
}

void MainComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    audioEngine.process (bufferToFill);
}
