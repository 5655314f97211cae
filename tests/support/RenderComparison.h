#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

/** Energy in dB of a whole signal and of four bands (below 200 Hz, to 2 kHz, to 8 kHz, above),
    split by second-order filters: for comparing two renders whose single samples may wander
    apart (chaotic feedback, signal-dependent switches) by what a listener hears of them. */
inline std::array<double, 5> bandEnergies (const std::vector<float>& x, double rate)
{
    std::array<double, 5> e {};
    const auto design = [rate] (bool high, double f) { return high ? juce::IIRCoefficients::makeHighPass (rate, f) : juce::IIRCoefficients::makeLowPass (rate, f); };
    juce::IIRFilter low, lowMid[2], highMid[2], high;
    low.setCoefficients (design (false, 200.0));
    lowMid[0].setCoefficients (design (true, 200.0));
    lowMid[1].setCoefficients (design (false, 2000.0));
    highMid[0].setCoefficients (design (true, 2000.0));
    highMid[1].setCoefficients (design (false, 8000.0));
    high.setCoefficients (design (true, 8000.0));
    for (const float v : x)
    {
        const float b[] = { v, low.processSingleSampleRaw (v), lowMid[1].processSingleSampleRaw (lowMid[0].processSingleSampleRaw (v)),
                            highMid[1].processSingleSampleRaw (highMid[0].processSingleSampleRaw (v)), high.processSingleSampleRaw (v) };
        for (size_t k = 0; k < 5; ++k)
            e[k] += (double) b[k] * (double) b[k];
    }
    for (auto& v : e)
        v = 10.0 * std::log10 (v + 1.0e-30);
    return e;
}

/** The largest difference between two stereo renders (anything with `left` and `right` sample
    vectors) over the samples [from, to). */
template <typename Render>
float largestDifference (const Render& a, const Render& b, std::size_t from, std::size_t to)
{
    float worst = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        worst = std::max ({ worst, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
    return worst;
}

/** How a close form's render stands against the literal form's: the largest difference over
    the samples finite in both, the first sample (or -1) where only one of the two is finite,
    and the first where the close render is not within [-1, 1] (a non-finite one included). */
struct CloseRender
{
    float worst = 0.0f;
    std::ptrdiff_t finitenessDiffers = -1, outOfRange = -1;
};

inline CloseRender compareCloseRender (const float* literal, const float* close, std::size_t n)
{
    CloseRender c;
    for (std::size_t i = 0; i < n; ++i)
    {
        const bool finite = std::isfinite (literal[i]);
        if (finite != std::isfinite (close[i]) && c.finitenessDiffers < 0)
            c.finitenessDiffers = (std::ptrdiff_t) i;
        if (! (std::abs (close[i]) <= 1.0f) && c.outOfRange < 0)
            c.outOfRange = (std::ptrdiff_t) i;
        if (finite)
            c.worst = std::max (c.worst, std::abs (close[i] - literal[i]));
    }
    return c;
}
