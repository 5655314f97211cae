#include "main/MainComponent.h"

#include "main/DeviceSettingsPanel.h"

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
    deviceOwner.setRoad (deviceCallback);

    addChildComponent (audioNotice);
    audioNotice.setJustificationType (juce::Justification::centred);
    audioNotice.setFont (juce::Font ("Times New Roman", 15.0f, juce::Font::bold));
    audioNotice.setColour (juce::Label::textColourId, juce::Colours::white);
    audioNotice.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The line says no output plays: the dialog opens to choose one.
    audioNotice.onClick = [this] { recordingWindow.showAudioSettings (RecordingWindow::SettingsPurpose::output); };
    recordingWindow.noDeviceWords = [this] { return deviceOwner.view().noDeviceWords; };

    // The device is the device thread's: the settings and the capture panel read what it told.
    recordingWindow.makeDeviceSettings = [this]
    {
        auto panel = std::make_unique<DeviceSettingsPanel> (deviceOwner, [] { return RecordingWindow::noDeviceHelpText(); });

        // A device picked there that does not open is told in a box, in the line's words.
        panel->onFailure = [this] (const juce::String& words)
        {
            recordingWindow.showAlert (juce::MessageBoxIconType::WarningIcon, RecordingWindow::deviceFailedTitle,
                                       words.substring (0, 1).toUpperCase() + words.substring (1) + ".\n\n"
                                           + RecordingWindow::noDeviceHelpText());
        };
        return panel;
    };
    recordingWindow.inputDeviceProbe = [this]
    {
        const auto view = deviceOwner.view();
        RecordingWindow::InputDeviceReport report;
        report.hasManager = true;
        report.hasDevice = view.hasOutput || view.deviceName.isNotEmpty();
        report.name = view.deviceName;
        report.activeInputs = view.activeInputs;
        report.sampleRate = view.sampleRate;
        return report;
    };

    deviceOwner.open();
    showAudioNotice();

    // The program's and its libraries' pages (the device's library among them, loaded by the
    // first look on the device thread), so that the audio thread's first run of any code maps
    // nothing. Once a process is enough: the pages stay mapped.
    deviceOwner.post ([] (RoadDeviceManager&, DeviceChoice&)
    {
        static const auto mappedBytes = platform::mapLoadedCode();
        juce::ignoreUnused (mappedBytes);
    });
}

void MainComponent::shutdownAudio()
{
    // A device slow to let go (a server on its way out) is not waited for past a moment: the
    // road is cut off from it, and the window closes.
    deviceOwner.close (shutdownWaitMs);
    deviceView = deviceOwner.view();
    probeLog.reset();
    showAudioNotice();
}

void MainComponent::serviceAudioDevice()
{
    // The device thread looks and opens; the window takes its latest word.
    deviceOwner.service();
    deviceView = deviceOwner.view();

    // An output that went away takes playing with it: PLAY must not read PAUSE over silence.
    // The position stays, so PLAY carries on from there once a device is back. A look due in a
    // moment (a JACK server given time to be gone) may find another device to play on.
    if (deviceView.lacksOutput && ! deviceView.aboutToLookAgain && transport.isPlaying())
    {
        transportHalted (true, true);
        transport.stop();
        playButton.setButtonText ("PLAY");
    }

    // Also a device the user picked in the settings window, between two ticks.
    if (audioNotice.getText() != deviceView.notice)
        showAudioNotice();
    else
        placeAudioNotice();   // the capture panel opened or closed since
}

void MainComponent::showAudioNotice()
{
    const auto text = deviceView.notice;
    audioNotice.setText (text, juce::dontSendNotification);
    // Opaque: the marker names under it showed through a see-through line as faint ghosts.
    audioNotice.setColour (juce::Label::backgroundColourId,
                           juce::Colour (deviceView.noticeIsWarning ? 0xffa01c1c : 0xff806010));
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

    const auto words = DeviceChoice::inPlainWords (message, deviceView.typeName);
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
