#pragma once

#include <algorithm>
#include <cstdint>

/** Single steps of the tone corruptions that both forms take: the per-sample one and the run over
    a stretch, which regroups the same steps. One expression each, so the two cannot drift apart
    by a bit. */
namespace korrupttone
{
    /** The sweep's new centre from a draw of the generator: 200 Hz to 8.2 kHz. */
    inline float sweepTarget (std::uint32_t draw) noexcept
    {
        return (float) ((draw >> 16) % 10000u) / 10000.0f * 8000.0f + 200.0f;
    }

    /** The sweep's centre glides towards its target; the band sits where the two LFO sines `a`
        and `b` move the centre, held within 80 Hz and 16 kHz. */
    inline float sweepFrequency (float& centre, float target, float x, float a, float b) noexcept
    {
        centre += (target - centre) * 0.001f;
        return std::clamp (centre * (1.0f + 0.5f * x * a + 0.3f * x * b), 80.0f, 16000.0f);
    }

    /** One channel's band filter over one sample (its two memories stepped), mixed with the dry. */
    inline float sweepBand (float& low, float& band, float in, float g, float x) noexcept
    {
        low = (1.0f - g) * low + g * in;
        band = low - g * band;
        return 2.0f * 0.6f * x * band + (1.0f - 0.18f * x) * in;
    }

    /** The step tremolo's gain before the quantiser, from its LFO's two sines. */
    inline float stepTremoloGain (float depth, float a, float b) noexcept
    {
        return 1.0f + depth * (0.5f * a + b);
    }
}
