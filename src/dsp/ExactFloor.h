#pragma once

#include <cmath>

namespace dsp
{
    /** std::floor of a float, the same value and sign, without the library call the baseline
        instruction set needs (it has no rounding instruction), so loops around it can stay in
        registers or be vectorised. Below 2^23 in magnitude the conversion to int is exact; from
        there on every float is already whole, and NaN and infinities come back unchanged. */
    inline float floorExact (float v) noexcept
    {
        if (! (std::abs (v) < 8388608.0f))
            return v;

        const float t = (float) (int) v;
        return std::copysign (t > v ? t - 1.0f : t, v);
    }

    /** std::trunc of a float, the same value and sign, on the same grounds. */
    inline float truncExact (float v) noexcept
    {
        if (! (std::abs (v) < 8388608.0f))
            return v;

        return std::copysign ((float) (int) v, v);
    }

    /** std::round of a float (halves away from zero), the same value and sign, without the
        library call, on the same grounds as floorExact: below 2^23 the conversion to int is
        exact and so is the fraction v - t; from there on every float is already whole. */
    inline float roundExact (float v) noexcept
    {
        if (! (std::abs (v) < 8388608.0f))
            return v;

        const float t = (float) (int) v;
        return std::copysign (std::abs (v - t) >= 0.5f ? t + std::copysign (1.0f, v) : t, v);
    }
}
