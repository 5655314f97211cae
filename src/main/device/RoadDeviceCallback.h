#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>

/** Hands the device's callback to an audio source with nothing in between that could wait.

    The framework's own player takes a lock in every callback that the message thread also
    takes; this one holds its source from construction to destruction, so the callback reads
    no shared pointer and takes no lock.

    The source never works in the device's buffers. A server such as JACK hands the same output
    buffers to the next client once a cycle's time is up, whether or not this one has finished,
    so a road working in them could be heard half-done: before its last stage bounds it, a
    sample can be several times full scale. The callback reads the inputs into channels of its
    own, runs the source there, and copies the finished block to each device output once, as
    its last step; a block that is late is heard as the previous one or as silence. Those
    channels are sized and made resident when the device starts, on the thread that starts it;
    a longer block than that runs through the source in parts, and inputs beyond the channels
    prepared are left out rather than allocated for.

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
    void prepare (double sampleRate, int blockSize, int inputChannels, int outputChannels);

private:
    // A buffer over outside channels keeps its table inside itself up to 31 channels, and
    // allocates one beyond that.
    static constexpr int maxChannels = 31;

    void runPart (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                  int offset, int numSamples) noexcept;

    juce::AudioSource& source;
    juce::AudioBuffer<float> road;   // the outputs, each starting as its input, then the spare inputs
    std::array<float*, maxChannels> channels {};
    bool prepared = false;
    bool stackMapped = false;   // the device's thread has mapped the stack the road may reach

    JUCE_DECLARE_NON_COPYABLE (RoadDeviceCallback)
};
