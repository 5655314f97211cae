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

    /** Two adjacent floats (left, right) as a pair, and back. */
    inline Lanes load (const float* p) noexcept { return pair (p[0], p[1]); }

    inline void store (float* p, const Lanes& v) noexcept
    {
        p[0] = v[0];
        p[1] = v[1];
    }
}
