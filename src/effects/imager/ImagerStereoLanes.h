#pragma once

#include "dsp/VectorTanh.h"

#include <cstdint>

/** Left and right side by side in the lanes of one 128-bit register.

    Most of the image effect's chain runs the same filter structure on both channels, each with
    its own state (and sometimes its own coefficients). Held as a pair, one multiply or add does
    both channels: lane 0 is the left channel, lane 1 the right, lanes 2 and 3 stay 0. Every
    lane sees the same float operations in the same order as the scalar form it replaces, on the
    baseline instruction set (no fused multiply-add), so each lane gives that form's bits.

    Only 16-byte vectors are used, which the x86-64 calling convention passes in one register;
    none crosses a call that is not inlined. */
#if ! TAVRO_VECTOR_TANH
 #error "The image effect's channel lanes need the compiler's generic vectors (GCC or Clang)."
#endif

namespace imagerlanes
{
    using Lanes = dsp::vectortanh::Lanes<4>::F;
    using Mask = dsp::vectortanh::Lanes<4>::I;

    inline Lanes pair (float left, float right) noexcept { return Lanes { left, right, 0.0f, 0.0f }; }

    /** The same value in every lane (so a division by it leaves the idle lanes 0). */
    inline Lanes both (float value) noexcept { return Lanes { value, value, value, value }; }

    inline Lanes select (const Mask& mask, const Lanes& a, const Lanes& b) noexcept
    {
        return dsp::vectortanh::select (mask, a, b);
    }

    /** std::clamp (x, lo, hi) per lane: lo below, hi above, x itself otherwise (and for NaN). */
    inline Lanes clampLanes (const Lanes& x, float lo, float hi) noexcept
    {
        const Lanes low = both (lo), high = both (hi);
        return select (x < low, low, select (high < x, high, x));
    }

    /** std::tanh of each lane, bit for bit. */
    inline Lanes tanhLanes (const Lanes& x) noexcept { return dsp::vectortanh::tanhLanes<4> (x); }

    //==============================================================================
    /** Two ImagerBiquad sections, one per lane: direct form I, the products summed in the
        scalar form's order, and outputs below 1e-15 in magnitude flushed to 0 in the result and
        in the history (NaN is kept, as there). */
    struct BiquadPair
    {
        Lanes b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
        Lanes x1 {}, x2 {}, y1 {}, y2 {};

        /** Takes each lane's coefficients from a designed section (its history stays here). */
        template <typename Section>
        void setCoefficients (const Section& left, const Section& right) noexcept
        {
            b0 = pair (left.b0, right.b0);
            b1 = pair (left.b1, right.b1);
            b2 = pair (left.b2, right.b2);
            a1 = pair (left.a1, right.a1);
            a2 = pair (left.a2, right.a2);
        }

        inline Lanes process (const Lanes& x) noexcept
        {
            Lanes y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            const Lanes magnitude = (Lanes) ((Mask) y & 0x7fffffff);
            y = (Lanes) ((Mask) y & ~(Mask) (magnitude < 1.0e-15f));
            x2 = x1; x1 = x;
            y2 = y1; y1 = y;
            return y;
        }

        void clearHistory() noexcept { x1 = x2 = y1 = y2 = Lanes {}; }
    };

    /** Two adjacent floats (left, right) as a pair, and back. */
    inline Lanes load (const float* p) noexcept { return pair (p[0], p[1]); }

    inline void store (float* p, const Lanes& v) noexcept
    {
        p[0] = v[0];
        p[1] = v[1];
    }
}
