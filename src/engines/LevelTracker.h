#pragma once

#include <algorithm>
#include <cmath>

/** Measures the level of the block an engine receives and, once the engine has processed the
    block in place, pulls the output level back towards it with a slowly moving gain. */
class LevelTracker
{
public:
    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    /** Stores the block's RMS over both channels; a non-finite sample counts as silence. */
    void measure (const float* left, const float* right, int n) noexcept
    {
        inputRms = rmsOf (left, right, n);
    }

    /** Moves the match gain 5 % of the way to input / output level (within 1/4..4) and applies
        it to the block. A silent input or output leaves the block and the gain alone. */
    void matchLevel (float* left, float* right, int n) noexcept
    {
        if (inputRms < 1.0e-12f)
            return;

        const float out = rmsOf (left, right, n);
        if (! (out >= 1.0e-12f) || ! std::isfinite (out))
            return;

        const float ratio = std::clamp (inputRms / out, 0.25f, 4.0f);
        matchGain = 0.95f * matchGain + 0.05f * ratio;

        for (int i = 0; i < n; ++i)
        {
            left[i] *= matchGain;
            right[i] *= matchGain;
        }
    }

    float inputRms = 0.0f;
    float matchGain = 1.0f;
    double sampleRate = 44100.0;

private:
    static float rmsOf (const float* left, const float* right, int n) noexcept
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float l = std::isfinite (left[i]) ? left[i] : 0.0f;
            const float r = std::isfinite (right[i]) ? right[i] : 0.0f;
            sum += (double) l * l + (double) r * r;
        }
        return (float) std::sqrt (sum / (double) std::max (2 * n, 1));
    }
};
