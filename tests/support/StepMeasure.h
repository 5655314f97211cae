#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

// What a listener hears as grit in a sustained sound, in figures: the sample steps of a signal
// (its second difference, which a smooth waveform keeps small and a gain switched from one
// sample to the next does not) and its level above a frequency it has no notes at.
namespace step_measure
{
    /** A sustained chord of three sines (220, 277.18 and 329.63 Hz, nothing above them), each
        at a third of `peak`, so the chord peaks at about `peak`; the right channel's sines
        start `rightPhase` radians later. */
    inline float pad (int channel, int frame, float peak, double rate = 48000.0, double rightPhase = 0.0)
    {
        constexpr double twoPi = 6.283185307179586;
        const double phase = channel == 1 ? rightPhase : 0.0;
        double sum = 0.0;
        for (const double hz : { 220.0, 277.18, 329.63 })
            sum += std::sin (twoPi * hz * frame / rate - phase);
        return (float) (peak / 3.0 * sum);
    }

    /** The largest |x[i+1] - 2 x[i] + x[i-1]|. */
    inline float largestStep (const std::vector<float>& x)
    {
        float largest = 0.0f;
        for (size_t i = 1; i + 1 < x.size(); ++i)
            largest = std::max (largest, std::abs (x[i + 1] - 2.0f * x[i] + x[i - 1]));
        return largest;
    }

    /** How many samples have a second difference above `threshold`. */
    inline int stepsAbove (const std::vector<float>& x, float threshold)
    {
        int steps = 0;
        for (size_t i = 1; i + 1 < x.size(); ++i)
            steps += std::abs (x[i + 1] - 2.0f * x[i] + x[i - 1]) > threshold ? 1 : 0;
        return steps;
    }

    /** The RMS level in dB (re full scale) of `x` above `hz`: an eighth-order Butterworth
        high-pass (four sections, in double precision), measured after its first tenth of a
        second. A note an octave and more below loses over 48 dB per octave. */
    inline double levelAboveDb (const std::vector<float>& x, double hz, double rate = 48000.0)
    {
        constexpr double pi = 3.141592653589793;
        const double qs[] = { 0.50979558, 0.60134489, 0.89997622, 2.56291545 };
        std::vector<double> y (x.begin(), x.end());

        for (const double q : qs)
        {
            const double w = 2.0 * pi * hz / rate, alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
            const double a0 = 1.0 + alpha;
            const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
            const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            for (auto& v : y)
            {
                const double in = v;
                v = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1; x1 = in; y2 = y1; y1 = v;
            }
        }

        double sum = 0.0;
        size_t counted = 0;
        for (size_t i = (size_t) (rate / 10.0); i < y.size(); ++i, ++counted)
            sum += y[i] * y[i];
        const double rms = counted > 0 ? std::sqrt (sum / (double) counted) : 0.0;
        return rms > 0.0 ? 20.0 * std::log10 (rms) : -300.0;
    }
}
