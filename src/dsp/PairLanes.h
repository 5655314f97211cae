#pragma once

#include "dsp/Biquad.h"

#include <cstdint>

/** Two channels that run the same recursion side by side in one register: left in lane 0, right
    in lane 1, the other two lanes zero. Each operator works lane by lane with the same IEEE
    rounding as the scalar one, so every lane holds the bits the scalar form would give; one
    instruction then does the work of two. */
namespace dsp
{
    typedef float PairLanes __attribute__ ((vector_size (16)));

    inline PairLanes pairOf (float left, float right) noexcept { return PairLanes { left, right, 0.0f, 0.0f }; }
    inline PairLanes pairSplat (float v) noexcept { return PairLanes { v, v, v, v }; }

    /** A direct-form section of `BiquadState<BiquadForm::direct>` over both lanes, its history
        (x1, x2, y1, y2) one register each, the sum taken in the scalar form's order. */
    struct PairBiquad
    {
        PairLanes x1 {}, x2 {}, y1 {}, y2 {};

        void load (const BiquadState<BiquadForm::direct>& l, const BiquadState<BiquadForm::direct>& r) noexcept
        {
            x1 = pairOf (l.s[0], r.s[0]);
            x2 = pairOf (l.s[1], r.s[1]);
            y1 = pairOf (l.s[2], r.s[2]);
            y2 = pairOf (l.s[3], r.s[3]);
        }

        void store (BiquadState<BiquadForm::direct>& l, BiquadState<BiquadForm::direct>& r) const noexcept
        {
            l.s = { x1[0], x2[0], y1[0], y2[0] };
            r.s = { x1[1], x2[1], y1[1], y2[1] };
        }

        struct Coefficients { PairLanes b0, b1, b2, a1, a2; };

        static Coefficients spread (const BiquadCoefficients& c) noexcept
        {
            return { pairSplat (c.b0), pairSplat (c.b1), pairSplat (c.b2), pairSplat (c.a1), pairSplat (c.a2) };
        }

        /** Each lane with its own section (the idle lanes get zeros). */
        static Coefficients perChannel (const BiquadCoefficients& l, const BiquadCoefficients& r) noexcept
        {
            return { pairOf (l.b0, r.b0), pairOf (l.b1, r.b1), pairOf (l.b2, r.b2), pairOf (l.a1, r.a1), pairOf (l.a2, r.a2) };
        }

        inline PairLanes process (const Coefficients& c, PairLanes x) noexcept
        {
            const PairLanes y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }

        /** `BiquadState<BiquadForm::directFlushed>` over both lanes: the same sum, then every
            lane whose magnitude is below 1e-15 becomes 0, in the result and in the history.
            The test is on the bits, as the scalar comparison decides (NaN is kept). */
        inline PairLanes processFlushed (const Coefficients& c, PairLanes x) noexcept
        {
            typedef std::int32_t Bits __attribute__ ((vector_size (16)));
            PairLanes y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            const PairLanes magnitude = (PairLanes) ((Bits) y & 0x7fffffff);
            y = (PairLanes) ((Bits) y & ~(Bits) (magnitude < 1.0e-15f));
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }
    };

    /** A flushed direct-form section per channel, both run at once: its coefficients (one
        section per lane) and its history. */
    struct FlushedPairBiquad
    {
        PairBiquad::Coefficients coefficients {};   // silent until designed
        PairBiquad state;

        void setCoefficients (const BiquadCoefficients& left, const BiquadCoefficients& right) noexcept
        {
            coefficients = PairBiquad::perChannel (left, right);
        }

        inline PairLanes process (PairLanes x) noexcept { return state.processFlushed (coefficients, x); }

        void clear() noexcept { state = {}; }
    };
}
