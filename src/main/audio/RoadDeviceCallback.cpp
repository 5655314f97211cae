#include "main/audio/RoadDeviceCallback.h"

#include "dsp/ResidentBuffer.h"

void RoadDeviceCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
             device->getActiveInputChannels().countNumberOfSetBits());
}

void RoadDeviceCallback::prepare (double sampleRate, int blockSize, int inputChannels)
{
    // The device's own blocks; some backends hand over a longer one now and then, and a
    // longer block than this only loses its spare inputs.
    const int frames = juce::jmax (blockSize, 8192);
    spareInputs.setSize (juce::jlimit (1, maxChannels, inputChannels), frames, false, true, false);
    dsp::makeResident (spareInputs);

    source.prepareToPlay (blockSize, sampleRate);
    stackMapped = false;   // a restarted device may call from another thread
    prepared = true;
}

void RoadDeviceCallback::audioDeviceStopped()
{
    source.releaseResources();
    prepared = false;
}

namespace
{
    // Well within any audio thread's stack (the smallest the backends make is 512 KiB), and
    // well beyond the road's deepest call.
    constexpr int stackToMap = 128 * 1024;

    [[gnu::noinline]] void mapStackBelowHere() noexcept
    {
        unsigned char area[stackToMap];
        volatile unsigned char* const bytes = area;

        for (int i = stackToMap - 1; i >= 0; i -= 4096)
            bytes[i] = 0;

        bytes[0] = 0;
    }
}

void RoadDeviceCallback::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                           float* const* outputChannelData, int numOutputChannels,
                                                           int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    if (! prepared || numSamples <= 0)
    {
        for (int i = 0; i < numOutputChannels; ++i)
            if (outputChannelData[i] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[i], juce::jmax (0, numSamples));
        return;
    }

    if (! stackMapped)
    {
        mapStackBelowHere();
        stackMapped = true;
    }

    // The source sees the device's outputs, each starting as the matching input (as the
    // framework's player does), then any further inputs in spare channels.
    int numActive = 0, inputsUsed = 0;

    for (int i = 0; i < numOutputChannels && numActive < maxChannels; ++i)
        if (outputChannelData[i] != nullptr)
            channels[(size_t) numActive++] = outputChannelData[i];

    const int numOutputs = numActive;
    const bool spareFits = numSamples <= spareInputs.getNumSamples();

    for (int i = 0; i < numInputChannels; ++i)
    {
        const float* in = inputChannelData[i];

        if (in == nullptr)
            continue;

        if (inputsUsed < numOutputs)
        {
            juce::FloatVectorOperations::copy (channels[(size_t) inputsUsed++], in, numSamples);
        }
        else if (spareFits && inputsUsed - numOutputs < spareInputs.getNumChannels() && numActive < maxChannels)
        {
            auto* spare = spareInputs.getWritePointer (inputsUsed++ - numOutputs);
            juce::FloatVectorOperations::copy (spare, in, numSamples);
            channels[(size_t) numActive++] = spare;
        }
    }

    for (int i = inputsUsed; i < numOutputs; ++i)
        juce::FloatVectorOperations::clear (channels[(size_t) i], numSamples);

    juce::AudioBuffer<float> buffer (channels.data(), numActive, numSamples);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, numSamples));
}
