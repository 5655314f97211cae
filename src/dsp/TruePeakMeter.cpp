#include "dsp/TruePeakMeter.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
    void TruePeakMeter::prepare (double sampleRate) noexcept
    {
        factor = sampleRate < 96000.0 ? 4 : sampleRate < 192000.0 ? 2 : 1;

        // A windowed sinc that passes everything below the original Nyquist frequency, taken
        // apart by output phase: phase p of the oversampled signal is the input filtered by
        // every factor-th coefficient from p on. Coefficients that vanish (the sinc's zeros,
        // the window's ends) are left out, so the phase on the samples themselves is the
        // sample alone.
        constexpr double pi = 3.14159265358979323846;
        constexpr int centre = (interpolatorTaps - 1) / 2;
        phases = {};

        for (int j = 0; j < interpolatorTaps; ++j)
        {
            const double m = (double) (j - centre) / (double) factor;
            const double sinc = j == centre ? 1.0 : std::sin (pi * m) / (pi * m);
            const double window = 0.5 * (1.0 - std::cos (2.0 * pi * j / (interpolatorTaps - 1)));
            const double c = sinc * window;

            if (std::abs (c) < 1.0e-9)
                continue;

            auto& phase = phases[(size_t) (j % factor)];
            phase.taps[(size_t) phase.count++] = { j / factor, (float) c };
        }

        phaseGain = 0.0f;
        for (int p = 0; p < factor; ++p)
        {
            float sum = 0.0f;
            for (int t = 0; t < phases[(size_t) p].count; ++t)
                sum += std::abs (phases[(size_t) p].taps[(size_t) t].coefficient);
            phaseGain = std::max (phaseGain, sum);
        }

        for (auto& channel : history)
            channel.fill (0.0f);

        peak = 0.0f;
        published.store (0.0f, std::memory_order_relaxed);
    }

    void TruePeakMeter::restart() noexcept
    {
        peak = 0.0f;
        published.store (0.0f, std::memory_order_relaxed);
    }

    float TruePeakMeter::chunkPeak (const float* x, int n) const noexcept
    {
        // x points at the chunk's first sample, with `historyLength` earlier ones before it.
        // No value of the chunk can be louder than its loudest input (its history included)
        // times the largest sum of a phase's magnitudes, so a chunk that cannot raise the held
        // peak is not interpolated: after the first loud moment, most of a programme. The
        // margin covers the sums' rounding. A value that is not finite never passes the test.
        float inputPeak = 0.0f;
        for (int i = -historyLength; i < n; ++i)
            inputPeak = std::max (inputPeak, std::abs (x[i]));
        if (inputPeak * phaseGain * 1.0001f <= peak)
            return 0.0f;

        // Eight outputs at a time, their sums held in registers while the taps go by; each sum
        // takes its taps in the same order as one output alone would.
        constexpr int lanes = 8;
        float loudest = 0.0f;

        for (int p = 0; p < factor; ++p)
        {
            const auto& phase = phases[(size_t) p];
            int i = 0;

            for (; i + lanes <= n; i += lanes)
            {
                float sums[lanes] {};
                for (int t = 0; t < phase.count; ++t)
                {
                    const float c = phase.taps[(size_t) t].coefficient;
                    const float* from = x + i - phase.taps[(size_t) t].delay;
                    for (int k = 0; k < lanes; ++k)
                        sums[k] += c * from[k];
                }
                for (int k = 0; k < lanes; ++k)
                    loudest = std::max (loudest, std::abs (sums[k]));
            }

            for (; i < n; ++i)
            {
                float sum = 0.0f;
                for (int t = 0; t < phase.count; ++t)
                    sum += phase.taps[(size_t) t].coefficient * x[i - phase.taps[(size_t) t].delay];
                loudest = std::max (loudest, std::abs (sum));
            }
        }

        return loudest;
    }

    void TruePeakMeter::process (const float* left, const float* right, int numSamples) noexcept
    {
        const float* inputs[2] = { left, right };

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int n = std::min (chunk, numSamples - start);
            float loudest = 0.0f;

            for (size_t c = 0; c < 2; ++c)
            {
                auto& h = history[c];
                std::copy (inputs[c] + start, inputs[c] + start + n, h.begin() + historyLength);
                loudest = std::max (loudest, chunkPeak (h.data() + historyLength, n));
                std::copy (h.begin() + n, h.begin() + n + historyLength, h.begin());
            }

            // A stretch that was not finite (or whose history still holds such a value) has no
            // true peak to offer; the history clears it within a few dozen samples.
            if (loudest > peak && std::isfinite (loudest))
                peak = loudest;
        }

        published.store (peak, std::memory_order_relaxed);
    }

    float TruePeakMeter::toDecibels (float linear) noexcept
    {
        return linear > 0.0f && std::isfinite (linear) ? std::max (20.0f * std::log10 (linear), -100.0f) : -100.0f;
    }
}
