#pragma once

#include <array>
#include <cmath>

/** A second-order section held wholly in double precision, coefficients and histories, for
    filters whose poles sit so close to 1 that single precision cannot tell the filter from an
    integrator. A 5 Hz high-pass needs 1 + a1 + a2, about 2 (1 - cos w), to be resolved: that
    is 7e-7 at 48 kHz but 3e-8 at 192 kHz and 7e-9 at 384 kHz, below the spacing of floats
    near 1. In float the section then lets a constant through hundreds of times amplified, or
    grows without end; in double it keeps its response at every rate a device offers.

    Direct form I with each delay's feed-forward and feedback terms paired, as the float
    `pairedDirect` form pairs them. */
namespace dsp
{
    struct WideSectionCoefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** The classic second-order high-pass (b = (1 + c) / 2, -(1 + c), (1 + c) / 2 over
        a0 = 1 + alpha, alpha = sin w / (2 q)), designed in double and normalised by a0. */
    inline WideSectionCoefficients wideHighpass (double frequencyHz, double q, double sampleRate) noexcept
    {
        const double w = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        return { (1.0 + c) * 0.5 / a0, -(1.0 + c) / a0, (1.0 + c) * 0.5 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }

    template <int Channels>
    struct WideSection
    {
        WideSectionCoefficients coefficients {};
        std::array<std::array<double, 4>, (size_t) Channels> channels {};   // x1, x2, y1, y2

        inline float process (int channel, float input) noexcept
        {
            auto& s = channels[(size_t) channel];
            const auto& c = coefficients;
            const double x = (double) input;
            const double y = c.b0 * x + (c.b1 * s[0] - c.a1 * s[2]) + (c.b2 * s[1] - c.a2 * s[3]);
            s[1] = s[0]; s[0] = x; s[3] = s[2]; s[2] = y;
            return (float) y;
        }

        void clear() noexcept
        {
            for (auto& s : channels)
                s = {};
        }

        bool isFinite() const noexcept
        {
            for (auto& s : channels)
                for (double v : s)
                    if (! std::isfinite (v))
                        return false;
            return true;
        }
    };
}
