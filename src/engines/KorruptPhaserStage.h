#pragma once

#include <array>
#include <cstddef>
#include <cmath>

namespace korruptphaser
{
    /** One channel's six all-pass stages and their feedback tap for one sample, `a` the
        stages' coefficient and `x` the effect's amount. Shared by the per-sample and the run
        form, so both give the same floats. A chain that turns non-finite starts again from rest
        and lets the sample through unchanged. */
    inline void stage (std::array<float, 6>& m, float& feedback, float a, float x, float& io) noexcept
    {
        const auto old = m;
        const float u = io + 0.3f * x * feedback;
        float g = u;
        float h = a * (a * u + old[0]);
        m[0] = u - h;
        for (std::size_t k = 1; k <= 4; ++k)
        {
            g = a * g + old[k - 1];
            h = a * (h + old[k]);
            m[k] = g - h;
        }
        const float h5 = h + old[5];
        m[5] = a * g + old[4] - a * h5;
        feedback = h5;
        const float out = (1.0f - 0.5f * x) * io + 0.5f * x * h5;

        if (! std::isfinite (out + m[0] + m[1] + m[2] + m[3] + m[4] + m[5]))
        {
            m = {};
            feedback = 0.0f;
            return;
        }
        io = out;
    }
}
