#include "main/tempo/TempoMath.h"

#include "dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tempo
{
    float foldTempo (float bpm) noexcept
    {
        if (! (bpm > 0.0f) || ! std::isfinite (bpm))
            return bpm;

        while (bpm > 0.0f && bpm < 60.0f)
            bpm *= 2.0f;

        while (bpm > 180.0f)
            bpm *= 0.5f;

        return bpm;
    }

    float tempoPriorWeight (float bpm) noexcept
    {
        float weight = 1.0f;

        if (bpm >= 118.0f && bpm <= 132.0f)       weight = 1.5f;
        else if (bpm >= 78.0f && bpm <= 102.0f)   weight = 1.3f;
        else if (bpm >= 168.0f && bpm <= 178.0f)  weight = 1.4f;
        else if (bpm >= 135.0f && bpm <= 150.0f)  weight = 1.2f;
        else if (bpm >= 125.0f && bpm <= 140.0f)  weight = 1.25f;

        if (bpm < 65.0f || bpm > 175.0f)
            weight *= 0.7f;

        return weight;
    }

    int roundHalfAway (double value) noexcept
    {
        return (int) std::lround (value);
    }

    //==============================================================================
    std::vector<double> lagCorrelationDirect (const std::vector<float>& onset, int minLag, int maxLag)
    {
        const int n = (int) onset.size();
        std::vector<double> c ((size_t) juce::jmax (0, maxLag - minLag + 1), 0.0);

        for (int lag = minLag; lag <= maxLag; ++lag)
        {
            double sum = 0.0;

            for (int j = 0; j + lag < n; ++j)
                sum += (double) onset[(size_t) j + (size_t) lag] * (double) onset[(size_t) j];

            c[(size_t) (lag - minLag)] = n - lag > 0 ? sum / (double) (n - lag) : 0.0;
        }

        return c;
    }

    namespace
    {
        // Cross-correlates the curve block by block: each block of B frames against itself and the
        // maxLag frames after it, in one FFT of at least B + maxLag points. The block sums add up
        // to the full sums, and a stop request is seen between blocks.
        std::vector<double> lagCorrelationBlocked (const std::vector<float>& onset, int minLag, int maxLag,
                                                   const StopCheck& stop)
        {
            const int n = (int) onset.size();
            const int order = juce::jlimit (12, 22, juce::roundToInt (std::ceil (std::log2 (2.0 * juce::jmax (maxLag, 2048)))));
            const int fftSize = 1 << order;
            const int block = fftSize - maxLag;
            dsp::RealFft fft (order);

            std::vector<float> x ((size_t) fftSize * 2), y ((size_t) fftSize * 2);
            std::vector<double> sums ((size_t) maxLag + 1, 0.0);

            for (int start = 0; start < n; start += block)
            {
                if (stop())
                    return {};

                const int blockLength = juce::jmin (block, n - start);
                const int tailLength = juce::jmin (block + maxLag, n - start);
                std::fill (x.begin(), x.end(), 0.0f);
                std::fill (y.begin(), y.end(), 0.0f);
                std::copy_n (onset.begin() + start, blockLength, x.begin());
                std::copy_n (onset.begin() + start, tailLength, y.begin());

                fft.performRealOnlyForwardTransform (x.data());
                fft.performRealOnlyForwardTransform (y.data());

                // conj (X) * Y gives r[L] = sum x[i] y[i + L] after the inverse transform.
                for (int k = 0; k <= fftSize / 2; ++k)
                {
                    const float xr = x[(size_t) 2 * k], xi = x[(size_t) 2 * k + 1];
                    const float yr = y[(size_t) 2 * k], yi = y[(size_t) 2 * k + 1];
                    y[(size_t) 2 * k]     = xr * yr + xi * yi;
                    y[(size_t) 2 * k + 1] = xr * yi - xi * yr;
                }

                for (int k = fftSize / 2 + 1; k < fftSize; ++k)
                {
                    y[(size_t) 2 * k]     = y[(size_t) 2 * (fftSize - k)];
                    y[(size_t) 2 * k + 1] = -y[(size_t) 2 * (fftSize - k) + 1];
                }

                fft.performRealOnlyInverseTransform (y.data());

                for (int lag = minLag; lag <= maxLag; ++lag)
                    sums[(size_t) lag] += (double) y[(size_t) lag];
            }

            std::vector<double> c ((size_t) (maxLag - minLag + 1), 0.0);

            for (int lag = minLag; lag <= maxLag; ++lag)
                c[(size_t) (lag - minLag)] = n - lag > 0 ? sums[(size_t) lag] / (double) (n - lag) : 0.0;

            return c;
        }
    }

    std::vector<double> lagCorrelation (const std::vector<float>& onset, int minLag, int maxLag, const StopCheck& stop)
    {
        if (maxLag < minLag || minLag < 0)
            return {};

        const double work = (double) onset.size() * (double) (maxLag - minLag + 1);

        if (work < 4.0e6)
            return lagCorrelationDirect (onset, minLag, maxLag);

        return lagCorrelationBlocked (onset, minLag, maxLag, stop);
    }

    //==============================================================================
    float lagAutocorrelationTempo (const std::vector<float>& onset, double framesPerSecond, float threshold,
                                   const StopCheck& stop)
    {
        const int n = (int) onset.size();
        const double f60 = framesPerSecond * 60.0;
        const int minLag = (int) (f60 / 200.0);
        const int maxLag = juce::jmin ((int) (f60 / 50.0), n / 2);

        if (minLag >= maxLag)
            return 0.0f;

        const auto c = lagCorrelation (onset, minLag, maxLag, stop);

        // The peaks are judged against c(0), the curve's own power: a sparse curve's raw products
        // are a few thousandths whatever its rhythm, while the share a lag keeps is what the
        // thresholds can mean. What any two unrelated entries give, the squared mean, is no
        // rhythm: without taking it off, a dense curve of small wobbles (a held chord) would pass
        // the thresholds at every lag. A curve without power has no rhythm at all.
        double power = 0.0, mean = 0.0;

        for (auto v : onset)
        {
            power += (double) v * (double) v;
            mean += (double) v;
        }

        power /= (double) n;
        mean /= (double) n;

        if (c.empty() || ! (power > 0.0))
            return 0.0f;

        std::vector<LagPeak> peaks;
        float c1 = 0.0f, c2 = 0.0f;

        for (int lag = minLag; lag <= maxLag; ++lag)
        {
            const float value = (float) ((c[(size_t) (lag - minLag)] - mean * mean) / power);

            if (lag > minLag + 1 && c1 > c2 && c1 > value && c1 > threshold)
                peaks.push_back ({ lag - 1, c1 });

            c2 = c1;
            c1 = value;
        }

        if (peaks.empty())
            return 0.0f;

        std::stable_sort (peaks.begin(), peaks.end(), [] (const LagPeak& a, const LagPeak& b) { return a.value > b.value; });

        float best = 0.0f, result = 0.0f;

        for (size_t i = 0; i < std::min<size_t> (5, peaks.size()); ++i)
        {
            const float bpm = foldTempo ((float) (f60 / peaks[i].lag));
            const float score = tempoPriorWeight (bpm) * peaks[i].value;

            if (score > best)
            {
                best = score;
                result = bpm;
            }
        }

        return result;
    }
}
