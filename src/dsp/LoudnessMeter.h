#pragma once

#include "dsp/WideBiquad.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** Programme loudness of a stereo signal as broadcasters measure it: momentary (400 ms),
    short-term (3 s) and gated integrated loudness in LUFS, and the loudness range in LU.

    The signal is K-weighted (a high shelf for the head's effect, then a 38 Hz high-pass), its
    squares summed per channel and collected into 100 ms steps. Every step closes a 400 ms
    block (four steps, so blocks overlap by 75 %) and a 3 s window (thirty steps). Integrated
    loudness gates the blocks absolutely at -70 LUFS and then 10 LU below the mean of what
    passed; the range takes the short-term values, gates them at -70 LUFS and 20 LU below
    their mean, and spans their 10th to 95th percentile.

    The gates move as the programme goes on, so every block that ever passed -70 LUFS has to
    stay available. They are kept in histograms of 0.01 LU bins from -70 to +30 LUFS, sized
    once at construction: the running thread never allocates, and the gated mean adds up the
    blocks' exact energies, so only a block within 0.01 LU of the relative gate can be counted
    on the wrong side of it.

    Threads: `process` and `restart` on the audio thread (or the one thread that feeds it);
    `prepare` where no block is in flight; the four readings from any thread. A reading that
    has no value yet, or lies below the absolute gate, is `floorLufs` (the range: 0). */
namespace dsp
{
    /** Both stages of the K-weighting for one rate. */
    struct KWeighting
    {
        WideSectionCoefficients shelf, highpass;

        static KWeighting design (double sampleRate) noexcept;
    };

    class LoudnessMeter
    {
    public:
        static constexpr float floorLufs = -100.0f;
        static constexpr double absoluteGateLufs = -70.0;
        static constexpr double histogramTopLufs = 30.0;
        static constexpr int binsPerLu = 100;
        static constexpr int histogramBins = (int) ((histogramTopLufs - absoluteGateLufs) * binsPerLu);

        LoudnessMeter();

        /** Designs the weighting for `sampleRate` and starts every measurement over. */
        void prepare (double sampleRate);

        /** Forgets the integrated loudness, the range and both windows; the weighting filters
            keep their history, so the signal is not disturbed by the restart. */
        void restart() noexcept;

        /** Measures `numSamples` frames. A stretch holding a non-finite sample, or one loud
            enough to carry its 100 ms step past the histograms' top (+30 LUFS, far beyond any
            real signal: a finite spike of a million), counts as silence and the filters start
            again from rest, so one bad sample cannot own the programme's loudness. */
        void process (const float* left, const float* right, int numSamples) noexcept;

        float momentaryLufs() const noexcept     { return momentary.load (std::memory_order_relaxed); }
        float shortTermLufs() const noexcept     { return shortTerm.load (std::memory_order_relaxed); }
        float integratedLufs() const noexcept    { return integrated.load (std::memory_order_relaxed); }
        float loudnessRangeLu() const noexcept   { return range.load (std::memory_order_relaxed); }

        /** Samples per 100 ms step at the prepared rate. */
        int stepLength() const noexcept { return stepSamples; }

        /** Loudness of a mean-square energy (summed over the channels), floored as the readings. */
        static float lufsOf (double meanSquare) noexcept;

    private:
        static constexpr int blockSteps = 4, shortTermSteps = 30;

        void finishStep() noexcept;
        void addBlock (double energy) noexcept;
        void addShortTerm (double energy) noexcept;
        float gatedIntegrated() const noexcept;
        float gatedRange() const noexcept;
        static int binOf (double lufs) noexcept;
        double windowEnergy (int steps) const noexcept;

        KWeighting weighting;
        WideSection<2> shelf, highpass;

        int stepSamples = 4800;
        double stepCeiling = 0.0;   // the summed squares of a step at the histograms' top
        int stepFill = 0;
        double stepSum = 0.0;

        std::array<double, shortTermSteps> stepSums {};
        int nextStep = 0;
        int stepsSinceStart = 0;

        // Gated 400 ms blocks: how many fell into each bin and their energies, plus the totals
        // over every bin (for the relative gate) and the highest bin used.
        std::vector<std::uint32_t> blockCounts;
        std::vector<double> blockEnergies;
        std::uint64_t blockTotal = 0;
        double blockEnergyTotal = 0.0;
        int highestBlockBin = -1;

        // Gated short-term values, for the range.
        std::vector<std::uint32_t> shortTermCounts;
        std::uint64_t shortTermTotal = 0;
        double shortTermEnergyTotal = 0.0;
        int highestShortTermBin = -1;

        std::atomic<float> momentary { floorLufs }, shortTerm { floorLufs }, integrated { floorLufs };
        std::atomic<float> range { 0.0f };
    };
}
