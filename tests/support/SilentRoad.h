#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace test_support
{
    /** A road for a device manager that plays nothing: for tests about which device opens, not
        what it plays. */
    struct SilentRoad final : juce::AudioIODeviceCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int i = 0; i < numOutputs; ++i)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    };
}
