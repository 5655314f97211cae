#pragma once

#include <functional>
#include <vector>

/** The small shared pieces of offline tempo detection: folding into one octave of tempi,
    the prior that favours common tempi, and the lag-autocorrelation stage two methods share. */
namespace tempo
{
    /** Asked now and then during long analysis; true means the result is no longer wanted. */
    struct StopCheck
    {
        std::function<bool()> shouldStop;

        bool operator()() const { return shouldStop != nullptr && shouldStop(); }
    };

    /** Doubles a positive tempo below 60 and halves one above 180; 0 or less stays. */
    float foldTempo (float bpm) noexcept;

    /** How plausible a tempo is: the first matching band's weight, lowered at the extremes. */
    float tempoPriorWeight (float bpm) noexcept;

    /** Nearest integer, halves away from zero. */
    int roundHalfAway (double value) noexcept;

    struct LagPeak
    {
        int lag = 0;
        float value = 0.0f;
    };

    /** c(L) for L = minLag .. maxLag: the sum of o[j + L] o[j] over every pair, divided by the
        number of products. Long curves go through blocked FFT correlation (same sums within
        float rounding); `stop` is asked between blocks or lags. Empty when stopped. */
    std::vector<double> lagCorrelation (const std::vector<float>& onset, int minLag, int maxLag,
                                        const StopCheck& stop = {});

    /** The same sums computed one product at a time (the reference for the fast path). */
    std::vector<double> lagCorrelationDirect (const std::vector<float>& onset, int minLag, int maxLag);

    /** Tempo of an onset curve sampled at `framesPerSecond`: local maxima of
        (c(L) - mean^2) / c(0) above the threshold, strongest first; of the best five, the one
        with the highest prior-weighted value. 0 when the lag range is empty, the curve is all
        zeros or no peak clears the threshold. */
    float lagAutocorrelationTempo (const std::vector<float>& onset, double framesPerSecond, float threshold,
                                   const StopCheck& stop = {});
}
