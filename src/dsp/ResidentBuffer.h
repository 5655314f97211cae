#pragma once

#include "platform/Residency.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace dsp
{
    /** Makes every sample of an audio buffer resident, keeping what it holds. The framework's
        buffer takes fresh memory without touching it (and a buffer that was clear when it grew
        takes it zeroed by the system, untouched as well), so the first block that reaches far
        into it would fault: call this where the buffer is sized, off the audio thread. */
    inline void makeResident (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto bytes = (size_t) buffer.getNumSamples() * sizeof (float);

        // Writing through the buffer's own pointers leaves it marked as holding samples; the
        // samples themselves are unchanged.
        const bool wasClear = buffer.hasBeenCleared();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            platform::makeResident (buffer.getWritePointer (c), bytes);

        if (wasClear)
            buffer.clear();
    }
}
