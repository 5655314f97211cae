#include "main/audio/OutputSafety.h"

#include "dsp/VectorTanh.h"

#include <cmath>

namespace outputsafety
{
    float usableVolume (float volumeGain) noexcept
    {
        return std::isfinite (volumeGain) && volumeGain >= 0.0f ? volumeGain : 0.0f;
    }

    void apply (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, float volumeGain) noexcept
    {
        if (numSamples <= 0)
            return;

        const float y = juce::jmin (usableVolume (volumeGain), 4.0f);
        const bool soft = y > 1.01f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* data = buffer.getWritePointer (c, startSample);

            if (soft)
            {
                // The curve's tanh over the whole block at once. A non-finite sample becomes 0
                // on the way in, which the curve keeps at 0, as it would be set directly. The
                // curve is 0.9 tanh (c / 0.9): its slope at 0 is 1, so a signal below the knee
                // gets the volume's gain and no more (a slope of 1.35 raised it 2.6 dB over the
                // knob's reading, in a jump from 100 to 101), and it still peaks at 0.9 tanh (3).
                constexpr float slope = 1.0f / 0.9f;

                for (int i = 0; i < numSamples; ++i)
                    data[i] = std::isfinite (data[i]) ? juce::jlimit (-3.0f, 3.0f, slope * (juce::jlimit (-10.0f, 10.0f, data[i]) * y))
                                                      : 0.0f;

                dsp::tanhEach (data, data, numSamples);

                for (int i = 0; i < numSamples; ++i)
                {
                    const float v = 0.9f * data[i];
                    data[i] = std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f;
                }
                continue;
            }

            // Without a branch the loop runs several samples at a time. A finite sample clamped
            // to +-10 times a gain of at most 4 stays finite, so only the input needs the check.
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = data[i];
                const float v = juce::jlimit (-1.0f, 1.0f, juce::jlimit (-10.0f, 10.0f, x) * y);
                data[i] = std::isfinite (x) ? v : 0.0f;
            }
        }
    }
}
