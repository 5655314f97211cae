#pragma once

#include <cmath>

// Constants, a guard and a phase step that many sources use. A source names what it uses with a
// using-declaration in its own anonymous namespace: that may repeat when the library compiles
// several sources as one, where a copy of its own in each source could not.
namespace dsp
{
    // The nearest floats, as the framework's MathConstants<float> has them.
    inline constexpr float pi = 3.1415927f;
    inline constexpr float halfPi = 1.5707964f;
    inline constexpr float twoPi = 6.2831855f;

    /** A value from outside (a parameter, another stage's output) that must not latch a filter's
        or a smoother's state. */
    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    /** One sample's step of a slow oscillator's phase, counted in cycles: wrapped once, and only
        when past 1 (a phase of exactly 1 is kept), as the engine's sounds were tuned with. */
    inline void advanceCyclePhase (float& phase, float frequency, float sr) noexcept
    {
        phase += frequency / sr;
        if (phase > 1.0f)
            phase -= 1.0f;
    }
}
