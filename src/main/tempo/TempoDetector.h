#pragma once

#include "main/tempo/TempoMath.h"

#include <array>
#include <optional>
#include <vector>

namespace tempo
{
    /** The BPM menu's items. */
    enum BpmDetectionMethod
    {
        energyDifference = 1,
        autocorrelation = 2,
        spectralFlux = 3,
        beatHistogram = 4,
        consensus = 5,
        drumAnalysis = 6
    };

    /** The four offline tempo methods and their consensus over one mono analysis signal.

        Every method is deterministic and returns a tempo folded into 60..180, or 0 when it
        finds none. Methods that fall back to the Energy Difference result share one computation
        of it, so a consensus costs each method once. Any thread; one object per run. */
    class TempoDetector
    {
    public:
        TempoDetector (const std::vector<float>& monoSignal, double sampleRate, StopCheck stop = {});

        float detectTempoEnergyDifference();
        float detectTempoAutocorrelation();
        float detectTempoSpectralFlux();
        float detectTempoBeatHistogram();
        /** The four methods' vote, then the level of that pulse a listener taps (see
            MetricalLevel.h); the vote's answer when no level stands out as a steady beat. */
        float detectTempoConsensus();

        /** Runs a menu method 1..5; anything else gives 0. */
        float run (int method);

        const std::vector<float>& getSignal() const noexcept { return signal; }
        double getSampleRate() const noexcept { return sampleRate; }
        bool stopped() const { return stop(); }

        //==============================================================================
        // The decision steps on their own.

        /** Median interval between onsets at these sample positions, as a tempo; 0 when no
            interval lies strictly between 0.15 s and 240 s. */
        static float tempoFromOnsetIntervals (const std::vector<int>& onsets, double sampleRate);

        /** Histogram vote over successive peak intervals strictly between 0.15 s and 2 s;
            0 when none qualifies. */
        static float tempoFromPeakHistogram (const std::vector<int>& peaks, double sampleRate);

        /** The four results in menu order reduced to one: the mean of the largest cluster of
            candidates within 5 % of its smallest member; 0 when no method found a tempo. */
        static float consensusOf (const std::array<float, 4>& results);

    private:
        const std::vector<float>& signal;
        double sampleRate;
        StopCheck stop;
        std::optional<float> energyDifferenceResult;

        float computeEnergyDifference();
    };
}
