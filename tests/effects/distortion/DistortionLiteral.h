/*
 * Reference processors against which the suite's processor is compared sample for sample. Each
 * class runs a per-sample kernel over one channel's block and keeps two channels of filter,
 * envelope and gain state between calls. It then mixes dry and wet in double, applies the output
 * gain and clamps the result to ±4. Because that state persists, each channel's blocks must be
 * passed in stream order, and channel must be 0 or 1.
 */
#pragma once

// The Distorter and the Kompressor written one sample at a time with every branch taken as
// written, the library's tanh, log10, pow and fmod called per value, and the recursions' guards
// as the processor keeps them (a high-pass that overflows is cleared, a non-finite presence
// value is remembered as 0, a Kompressor whose side chain or envelope overflows starts again
// from rest at that sample). The processor's passes over whole stretches must give the same
// floats. The knob values, the drive, the wet share and the output gain are given per block,
// already limited as the processor's block frame limits them.

#include "effects/distortion/DistortionSuiteProcessor.h"

#include <cmath>

namespace distortion_test
{
    class LiteralDistorter
    {
    public:
        using Id = DistortionSuiteProcessor::ParameterId;
        using Values = DistortionSuiteProcessor::Values;

        // channel indexes state[2], so only 0 and 1 are valid; the high-pass and presence memory
        // carry over from the previous call.
        void process (float* samples, int n, int channel, const Values& v, float drive, double wet, double outputGain,
                      double sampleRate)
        {
            auto& s = state[channel];
            for (int i = 0; i < n; ++i)
            {
                auto x = samples[i];
                if (! std::isfinite (x))
                    x = 0.0f;

                auto y = kernel (x, drive, v, sampleRate, s);
                if (! std::isfinite (y))
                    y = x;

                // Worked: with wet 0.25 the sample is 0.75·x + 0.25·y, times outputGain, limited
                // to [-4, 4].
                samples[i] = (float) juce::jlimit (-4.0, 4.0, outputGain * ((1.0 - wet) * (double) x + wet * (double) y));
            }
        }

    private:
        struct State
        {
            float hpIn = 0.0f, hpOut = 0.0f, presPrev = 0.0f;
        };
        State state[2];

        // Decibels to linear: −6 dB gives about 0.501 and +20 dB gives 10; −100 dB and below map
        // to silence.
        static float gain (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

        // Reflects values outside [-1, 1] back into it with period 4. For u = 1.5, t = 2.5 and the
        // result is 3 − 2.5 = 0.5; for u = −1.5, fmod gives −0.5, wrapped to 3.5, and the result
        // is −0.5.
        static float fold (float u)
        {
            if (u >= -1.0f && u <= 1.0f)
                return u;
            auto t = std::fmod (u + 1.0f, 4.0f);
            // std::fmod keeps the sign of u + 1, so negative remainders are moved into [0, 4).
            if (t < 0.0f)
                t += 4.0f;
            return t <= 2.0f ? t - 1.0f : 3.0f - t;
        }

        static float kernel (float x, float drive, const Values& v, double sr, State& s)
        {
            x *= gain (v[Id::in]);

            const auto hpf = v[Id::hpf];
            // One-pole high-pass, used only above 20 Hz and with a positive rate. Worked: hpf 1000
            // at 48000 Hz gives rc ≈ 1.59e-4 s and alpha ≈ 0.884.
            if (hpf > 20.0f && sr > 0.0)
            {
                const double rc = 1.0 / (juce::MathConstants<double>::twoPi * (double) hpf);
                const auto alpha = (float) (rc / (rc + 1.0 / sr));
                const auto out = alpha * (x + s.hpOut - s.hpIn);
                s.hpIn = x;
                s.hpOut = out;
                x = out;
                if (! std::isfinite (s.hpIn) || ! std::isfinite (s.hpOut))
                    s.hpIn = s.hpOut = 0.0f;
            }

            const auto sym = v[Id::sym];
            const auto vv = (x + 0.5f * v[Id::offs]) * 4.0f * drive;
            // Offset is added before drive, and symmetry then scales the two polarities apart;
            // with sym 0.2, positive values are multiplied by 1.3 and negative ones by 0.7.
            const auto u = vv > 0.0f ? vv * (1.0f + 1.5f * sym) : vv * (1.0f - 1.5f * sym);

            const auto hard = juce::jlimit (-1.0f, 1.0f, u);
            // edge / 10 gives e. At e = 0.25 the shaper is half tanh and half hard clip; at e =
            // 0.75 it is half hard clip and half fold.
            const auto e = v[Id::edge] / 10.0f;
            float a;
            if (e < 0.5f)
            {
                a = (1.0f - 2.0f * e) * std::tanh (1.5f * u) + 2.0f * e * hard;
            }
            else
            {
                const auto c = 2.0f * (e - 0.5f);
                a = (1.0f - c) * hard + c * fold (u);
            }

            // The knee window is centred on −6 dB and spans ±knee dB; t runs from 0 to 1 across
            // it. Worked: knee 0.5 gives 12 dB, a window from −18 to 6 dB, and at −6 dB t = 0.5,
            // so a is scaled by 0.925. The 0.0001 keeps log10 finite at zero.
            const auto knee = 24.0f * v[Id::knee];
            if (knee > 0.1f)
            {
                const auto level = 20.0f * std::log10 (std::abs (a) + 0.0001f);
                if (level > -6.0f - knee && level < knee - 6.0f)
                {
                    const auto t = (level + 6.0f + knee) / (2.0f * knee);
                    a *= 1.0f - 0.3f * t * t;
                }
            }

            // a·a − 0.5 and a³ − 0.75·a are half and a quarter of the Chebyshev polynomials T2 and
            // T3, so even and odd add second- and third-harmonic shapes.
            auto h = a + 0.8f * v[Id::even] * (a * a - 0.5f) + 0.8f * v[Id::odd] * (a * a * a - 0.75f * a);

            const auto pres = v[Id::pres];
            if (pres > 0.0f)
            {
                // The difference is taken against the previous value before its boost, so the
                // emphasis follows the change in h, not the boosted output.
                const auto d = h - s.presPrev;
                s.presPrev = std::isfinite (h) ? h : 0.0f;
                h += 2.0f * pres * d;
            }

            // Soft saturation whose gain of 1.2 can pass 1 for large h, hence the final clamp.
            return juce::jlimit (-1.0f, 1.0f, 1.2f * std::tanh (0.8f * h));
        }
    };

    /** Channel 0's block must be processed before channel 1's: a linked right channel reads
        the left one's gain as the left block left it. */
    class LiteralKompressor
    {
    public:
        using Id = DistortionSuiteProcessor::ParameterId;
        using Values = DistortionSuiteProcessor::Values;

        // Unlike the Distorter, kernel reads state[1] and state[0] together when linking, so the
        // order of channels between calls matters.
        void process (float* samples, int n, int channel, const Values& v, double wet, double outputGain, double sr)
        {
            for (int i = 0; i < n; ++i)
            {
                auto x = samples[i];
                if (! std::isfinite (x))
                    x = 0.0f;

                auto y = kernel (x, channel, v, sr);
                if (! std::isfinite (y))
                    y = x;

                samples[i] = (float) juce::jlimit (-4.0, 4.0, outputGain * ((1.0 - wet) * (double) x + wet * (double) y));
            }
        }

    private:
        struct State
        {
            float hpIn = 0.0f, hpOut = 0.0f, lp = 0.0f, env = 0.0f, gain = 1.0f;
        };
        State state[2];

        static float gain (float db) { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

        float kernel (float x, int channel, const Values& v, double sr)
        {
            auto& s = state[channel];
            x *= gain (v[Id::in]);
            // d is only the detector signal: the side-chain filters shape d, while the gain is
            // applied to x.
            auto d = x;

            if (v[Id::schp] > 20.0f)
            {
                const double rc = 1.0 / (juce::MathConstants<double>::twoPi * (double) v[Id::schp]);
                const auto alpha = (float) (rc / (rc + 1.0 / sr));
                const auto out = alpha * (d + s.hpOut - s.hpIn);
                s.hpIn = d;
                s.hpOut = out;
                d = out;
            }

            // One-pole low-pass with coefficient dt / (rc + dt), active only below 20 kHz.
            if (v[Id::sclp] < 20000.0f)
            {
                const double rc = 1.0 / (juce::MathConstants<double>::twoPi * (double) v[Id::sclp]);
                const double dt = 1.0 / sr;
                s.lp += (d - s.lp) * (float) (dt / (rc + dt));
                d = s.lp;
            }

            // Envelope follower with a 10 ms time constant: at 48000 Hz that is 480 samples, so c
            // ≈ 0.9979.
            const auto c = (float) std::exp (-1.0 / (0.01 * sr));
            s.env = (1.0f - c) * std::abs (d) + c * s.env;
            // The small offset keeps log10 finite at silence, and the level is floored at −100 dB.
            const auto sum = s.env + 0.00001f;
            const auto level = sum > 0.0f ? std::max (20.0f * std::log10 (sum), -100.0f) : -100.0f;

            const auto threshold = v[Id::thrs];
            auto target = 1.0f;
            if (level > threshold)
                target = gain ((level - threshold) / v[Id::rat] + threshold - level);

            float coef;
            // A gain above the target is attacking, with attack floored at 0.1 ms; otherwise it
            // releases, with release floored at 1 ms. Release shape 0 gives a coefficient of 1 −
            // 1/samples, 1 gives the exponential e, and 2 gives exp(−2 / samples), blending
            // linearly in between.
            if (s.gain > target)
            {
                coef = (float) std::exp (-1.0 / (sr * (double) std::max (v[Id::atk], 0.1f) / 1000.0));
            }
            else
            {
                const double samples = sr * (double) std::max (v[Id::rel], 1.0f) / 1000.0, e = std::exp (-1.0 / samples);
                const double shape = v[Id::shpe];
                coef = shape < 1.0 ? (float) ((1.0 - 1.0 / samples) * (1.0 - shape) + e * shape)
                                   : (float) (std::exp (-2.0 / samples) * (shape - 1.0) + e * (2.0 - shape));
            }
            s.gain = (1.0f - coef) * target + coef * s.gain;

            // The check runs after the gain update, so an overflowing sample already uses the rest
            // gain of 1.
            if (! std::isfinite (s.hpIn) || ! std::isfinite (s.hpOut) || ! std::isfinite (s.lp) || ! std::isfinite (s.env)
                || ! std::isfinite (s.gain))
                s = State {};

            auto g = s.gain;
            const auto link = v[Id::link];
            // With link 0.5 the right channel uses the average of its own gain and the left
            // channel's gain.
            if (link > 0.0f && channel == 1)
                g = (1.0f - link) * state[1].gain + link * state[0].gain;

            auto y = x * g;
            const auto sat = v[Id::sat];
            if (sat > 0.0f)
            {
                // Dividing by tanh(k) maps an input of 1 to 1; with sat 1, k is 4. The added term
                // is scaled by the sign of y.
                const auto k = 3.0f * sat + 1.0f;
                y = std::tanh (k * y) / std::tanh (k);
                y += 0.1f * sat * (y * y - 0.5f) * (y > 0.0f ? 1.0f : -1.0f);
            }

            y *= gain (v[Id::mkup]);

            // The ceiling engages only for a negative lim. At −6 dB the ceiling is about 0.501,
            // and louder samples are softened with tanh toward it.
            if (v[Id::lim] < 0.0f)
            {
                const auto ceiling = std::pow (10.0f, v[Id::lim] / 20.0f);
                if (std::abs (y) > ceiling)
                    y = ceiling * std::tanh (y / ceiling);
            }

            return juce::jlimit (-1.0f, 1.0f, y);
        }
    };
}
