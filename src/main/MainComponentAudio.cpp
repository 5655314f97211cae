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
    audioNotice.onClick = [this] { recordingWindow.showAudioSettings(); };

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
    // The position stays, so PLAY carries on from there once a device is back.
    if (deviceChoice.lacksOutput() && transport.isPlaying())
    {
        transportHalted (true, true);
        transport.stop();
        playButton.setButtonText ("PLAY");
    }

    // Also a device the user picked in the settings window, between two ticks.
    if (audioNotice.getText() != deviceChoice.notice())
        showAudioNotice();
}

void MainComponent::showAudioNotice()
{
    const auto text = deviceChoice.notice();
    audioNotice.setText (text, juce::dontSendNotification);
    audioNotice.setColour (juce::Label::backgroundColourId,
                           juce::Colour (deviceChoice.noticeIsWarning() ? 0xe0a01c1c : 0xe0806010));
    audioNotice.setVisible (text.isNotEmpty());

    if (text.isNotEmpty())
        audioNotice.toFront (false);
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
