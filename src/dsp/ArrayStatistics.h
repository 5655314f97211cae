#pragma once

namespace dsp
{
    struct MeanAndVariance { float mean = 0.0f, variance = 0.0f; };

    /** The mean and the population variance of a fixed array of floats (at least one value),
        summed in index order in float: a ring of recent values judged as a whole. */
    template <typename Array>
    MeanAndVariance meanAndVariance (const Array& values) noexcept
    {
        const float count = (float) values.size();
        float mean = 0.0f;
        for (const float v : values)
            mean += v;
        mean /= count;

        float variance = 0.0f;
        for (const float v : values)
            variance += (v - mean) * (v - mean);
        return { mean, variance / count };
    }
}
