#pragma once

#include <cmath>

// Constants and a guard that many sources use. A source names what it uses with a using-declaration
// in its own anonymous namespace: that may repeat when the library compiles several sources as
// one, where a copy of its own in each source could not.
namespace dsp
{
    // The nearest floats, as the framework's MathConstants<float> has them.
    inline constexpr float pi = 3.1415927f;
    inline constexpr float halfPi = 1.5707964f;
    inline constexpr float twoPi = 6.2831855f;

    /** A value from outside (a parameter, another stage's output) that must not latch a filter's
        or a smoother's state. */
    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
}
