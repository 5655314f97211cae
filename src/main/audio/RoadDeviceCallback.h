#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>

/** Hands the device's callback to an audio source with nothing in between that could wait.

    The framework's own player takes a lock in every callback that the message thread also
    takes; this one holds its source from construction to destruction, so the callback reads
    no shared pointer and takes no lock. What it needs per callback (the channel tables and the
    spare channels for inputs beyond the outputs) is sized and made resident when the device
    starts, on the thread that starts it. Inputs beyond what was prepared are left out rather
    than allocated for.

    The device's own thread is only known once it calls: its first callback after a start maps
    the stack the road can reach, before the road has anything to play, so that a first visit
    to a deep call later costs no fault. */
class RoadDeviceCallback : public juce::AudioIODeviceCallback
{
public:
    explicit RoadDeviceCallback (juce::AudioSource& source) noexcept : source (source) {}

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    /** Device thread, no callback in flight: the sizes the callback may see. Public for tests
        that drive the callback without a device. */
    void prepare (double sampleRate, int blockSize, int inputChannels);

private:
    // A buffer over outside channels keeps its table inside itself up to 31 channels, and
    // allocates one beyond that.
    static constexpr int maxChannels = 31;

    juce::AudioSource& source;
    juce::AudioBuffer<float> spareInputs;   // inputs beyond the outputs, copied so none is written
    std::array<float*, maxChannels> channels {};
    bool prepared = false;
    bool stackMapped = false;   // the device's thread has mapped the stack the road may reach

    JUCE_DECLARE_NON_COPYABLE (RoadDeviceCallback)
};
