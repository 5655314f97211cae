#include "main/device/RoadDeviceCallback.h"

#include "dsp/ResidentBuffer.h"

void RoadDeviceCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
             device->getActiveInputChannels().countNumberOfSetBits(),
             device->getActiveOutputChannels().countNumberOfSetBits());
}

void RoadDeviceCallback::prepare (double sampleRate, int blockSize, int inputChannels, int outputChannels)
{
    // Some backends hand over a longer block than their own now and then; one longer than
    // this runs in parts.
    const int frames = juce::jmax (blockSize, 8192);
    road.setSize (juce::jlimit (1, maxChannels, juce::jmax (inputChannels, outputChannels)), frames, false, true, false);
    dsp::makeResident (road);

    for (int c = 0; c < road.getNumChannels(); ++c)
        channels[(size_t) c] = road.getWritePointer (c);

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
    juce::ScopedNoDenormals noDenormals;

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

    const int part = road.getNumSamples();

    for (int offset = 0; offset < numSamples; offset += part)
        runPart (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                 offset, juce::jmin (part, numSamples - offset));
}

void RoadDeviceCallback::runPart (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                  int offset, int numSamples) noexcept
{
    // The source sees the device's outputs, each starting as the matching input (as the
    // framework's player does), then any further inputs in spare channels.
    const int room = road.getNumChannels();
    int numRoadOutputs = 0, inputsUsed = 0;

    for (int i = 0; i < numOutputs && numRoadOutputs < room; ++i)
        if (outputs[i] != nullptr)
            ++numRoadOutputs;

    for (int i = 0; i < numInputs && inputsUsed < room; ++i)
        if (inputs[i] != nullptr)
            juce::FloatVectorOperations::copy (channels[(size_t) inputsUsed++], inputs[i] + offset, numSamples);

    for (int i = inputsUsed; i < numRoadOutputs; ++i)
        juce::FloatVectorOperations::clear (channels[(size_t) i], numSamples);

    juce::AudioBuffer<float> buffer (channels.data(), juce::jmax (numRoadOutputs, inputsUsed), numSamples);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, numSamples));

    // The only write to the device's buffers: the finished block, or silence on an output
    // beyond the channels prepared.
    int next = 0;

    for (int i = 0; i < numOutputs; ++i)
    {
        if (outputs[i] == nullptr)
            continue;

        if (next < numRoadOutputs)
            juce::FloatVectorOperations::copy (outputs[i] + offset, channels[(size_t) next++], numSamples);
        else
            juce::FloatVectorOperations::clear (outputs[i] + offset, numSamples);
    }
}
