#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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

    /** floorExact in the lanes of the compiler's generic vectors (F of floats, I of 32-bit ints
        as wide), every lane the same value and sign as std::floor. The truncation keeps the
        value's sign, which the comparison and the step down do not see and the final sign puts
        back; out of range, NaN and infinities keep their lane. */
    template <typename F, typename I>
    inline F floorExactVector (F v) noexcept
    {
        const I bits = (I) v;
        const I signBit = I {} + (std::int32_t) 0x80000000u;
        const F magnitude = (F) (bits & ~signBit);
        const I inRange = magnitude < 8388608.0f;
        const F whole = __builtin_convertvector (__builtin_convertvector ((F) ((I) magnitude & inRange), I), F);
        const F t = (F) ((((I) whole | (bits & signBit)) & inRange) | (bits & ~inRange));
        const I down = t > v;
        const F stepped = (F) (((I) (t - 1.0f) & down) | ((I) t & ~down));
        return (F) (((I) stepped & ~signBit) | (bits & signBit));
    }

    /** std::trunc of a float, the same value and sign, on the same grounds. */
    inline float truncExact (float v) noexcept
    {
        if (! (std::abs (v) < 8388608.0f))
            return v;

        return std::copysign ((float) (int) v, v);
    }

    namespace exactlanes
    {
        inline std::uint32_t bitsOf (float f) noexcept { std::uint32_t b; std::memcpy (&b, &f, sizeof b); return b; }
        inline float floatOf (std::uint32_t b) noexcept { float f; std::memcpy (&f, &b, sizeof f); return f; }

        /** The lane forms' frame: `wholeOf` makes a magnitude below 2^23 whole (out of range it
            sees 0), the sign goes back on, and out of range, NaN and infinities the mask keeps
            the value. Only bit operations and one conversion, so loops around it vectorise. */
        template <typename WholeOf>
        inline float onMagnitude (float v, WholeOf wholeOf) noexcept
        {
            const std::uint32_t bits = bitsOf (v);
            const float magnitude = floatOf (bits & 0x7fffffffu);
            const std::uint32_t inRange = 0u - (std::uint32_t) (magnitude < 8388608.0f);   // all ones in range
            const float whole = wholeOf (floatOf (bitsOf (magnitude) & inRange));
            return floatOf (((bitsOf (whole) | (bits & 0x80000000u)) & inRange) | (bits & ~inRange));
        }
    }

    /** truncExact for loops over arrays (why the scalar forms cannot serve there: see
        roundExactLanes); small negatives give -0, as std::trunc does. */
    inline float truncExactLanes (float v) noexcept
    {
        return exactlanes::onMagnitude (v, [] (float w) { return (float) (int) w; });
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

    /** roundExact for loops over arrays, in bit operations the compiler vectorises (the early
        return and the conversion it guards keep roundExact scalar; under the default trapping
        floating-point rules the compiler will not turn those selects into lane masks either).
        The magnitude is rounded and the sign put back, so small negatives give -0 as
        std::round does; out of range, NaN and infinities the conversion sees 0 and the mask
        keeps the value. */
    inline float roundExactLanes (float v) noexcept
    {
        return exactlanes::onMagnitude (v, [] (float w)
        {
            const float t = (float) (int) w;
            const std::uint32_t up = 0u - (std::uint32_t) (w - t >= 0.5f);
            return t + exactlanes::floatOf (exactlanes::bitsOf (1.0f) & up);
        });
    }
}
