#pragma once

#include <array>
#include <atomic>

/** The true peak of a stereo signal as broadcasters define it: the highest magnitude of the
    signal between its samples as well as at them, found by oversampling (four times below
    96 kHz, twice below 192 kHz, not at all above) through a 49-tap windowed-sinc interpolator
    taken apart into its phases. The samples themselves are one of the phases, so the true
    peak is never below the sample peak.

    It holds the highest value since the last `restart`, not a moving figure.

    Threads: `process` and `restart` on the audio thread (or the one thread that feeds it);
    `prepare` where no block is in flight; `highest` from any thread. Nothing allocates. */
namespace dsp
{
    class TruePeakMeter
    {
    public:
        static constexpr int interpolatorTaps = 49;
        static constexpr int maxFactor = 4;
        /** The most taps one phase can have (at twice, 25). */
        static constexpr int maxPhaseTaps = (interpolatorTaps + 1) / 2;

        TruePeakMeter() { prepare (48000.0); }

        /** Chooses the oversampling for `sampleRate`, designs the phases, clears the history
            and the peak. */
        void prepare (double sampleRate) noexcept;

        /** Forgets the peak; the history stays, so the restart does not disturb the signal. */
        void restart() noexcept;

        /** Measures `numSamples` frames. Values that are not finite raise nothing. */
        void process (const float* left, const float* right, int numSamples) noexcept;

        /** The highest true peak since the last restart, as a linear magnitude (1 = full scale). */
        float highest() const noexcept { return published.load (std::memory_order_relaxed); }

        /** The same in dB relative to full scale, -100 for nothing above silence. */
        static float toDecibels (float linear) noexcept;

        int oversampling() const noexcept { return factor; }

    private:
        static constexpr int chunk = 64;
        static constexpr int historyLength = maxPhaseTaps - 1;

        struct Tap
        {
            int delay = 0;
            float coefficient = 0.0f;
        };

        struct Phase
        {
            std::array<Tap, maxPhaseTaps> taps {};
            int count = 0;
        };

        float chunkPeak (const float* x, int n) const noexcept;

        int factor = 4;
        std::array<Phase, maxFactor> phases {};
        /** The largest sum of a phase's coefficients' magnitudes: how far above its loudest
            input an interpolated value can reach. */
        float phaseGain = 1.0f;

        // Per channel: the last `historyLength` input samples, then the chunk being measured.
        std::array<std::array<float, historyLength + chunk>, 2> history {};

        float peak = 0.0f;
        std::atomic<float> published { 0.0f };
    };
}
