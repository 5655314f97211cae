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
    // the window still works, and the recording panel explains what the system offers.
    roadDeviceManager.setRoad (&deviceCallback);
    juce::ignoreUnused (deviceManager.initialise (0, 2, nullptr, true));

    // The program's and its libraries' pages (the device's library among them, loaded just
    // now), so that the audio thread's first run of any code maps nothing. Once a process is
    // enough: the pages stay mapped.
    static const auto mappedBytes = platform::mapLoadedCode();
    juce::ignoreUnused (mappedBytes);
}

void MainComponent::shutdownAudio()
{
    deviceManager.closeAudioDevice();
    probeLog.reset();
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
