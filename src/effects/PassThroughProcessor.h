#pragma once

#include "effects/EffectProcessor.h"

#include <atomic>
#include <cmath>

/** The processor of an effect whose sound is not built yet: it keeps the rate it was prepared
    at and passes every block through untouched. An effect's own processor derives from it and
    adds its parameters and activity test, so the effect's issue only fills `process` in. */
class PassThroughProcessor : public EffectProcessor
{
public:
    void prepare (double sampleRate, int) override   { rate.store (sampleRate, std::memory_order_relaxed); }
    void reset() override                            {}

    /** Leaves finite samples as they are; a NaN or infinite one is read as silence, as every
        built effect reads it, so an effect that reports itself active never hands one on. */
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept override
    {
        const juce::ScopedNoDenormals noDenormals;

        if (numSamples <= 0)
            return;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* samples = buffer.getWritePointer (ch, startSample);
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
        }
    }

    double getSampleRate() const noexcept            { return rate.load (std::memory_order_relaxed); }

private:
    std::atomic<double> rate { 44100.0 };
};
