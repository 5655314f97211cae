/*
 * Measures stereo loudness. process K-weights both channels, sums their squares into steps of a
 * tenth of a second, and finishStep keeps those sums in a ring, from which it reads a block window
 * and a short-term window. Full windows that pass the absolute gate go into histograms, from which
 * the gated integrated loudness and the loudness range are worked out. prepare designs the filters
 * for the rate and calls restart. The readings are published as relaxed atomics.
 */
#include "dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
    // Each section comes from its analogue prototype by the bilinear transform, with t = tan (pi f
    // / rate) prewarping the frequency, and is divided through by a0 so that the leading feedback
    // term is one.
    KWeighting KWeighting::design (double sampleRate) noexcept
    {
        constexpr double pi = 3.14159265358979323846;

        // The analogue prototypes behind the published 48 kHz sections, so that every rate gets
        // the same curve: a +4 dB shelf centred near 1.68 kHz and a 38 Hz second-order high-pass.
        constexpr double shelfHz = 1681.974450955533, shelfGainDb = 3.999843853973347;
        constexpr double shelfQ = 0.7071752369554196, shelfBandShare = 0.4996667741545416;
        constexpr double highpassHz = 38.13547087602444, highpassQ = 0.5003270373238773;

        KWeighting k;

        {
            const double t = std::tan (pi * shelfHz / sampleRate);
            const double vh = std::pow (10.0, shelfGainDb / 20.0);
            // The band gain is a share of the shelf's gain: vh is about 1.585 for 4 dB, and vb
            // lies between one and vh.
            const double vb = std::pow (vh, shelfBandShare);
            const double a0 = 1.0 + t / shelfQ + t * t;
            k.shelf = { (vh + vb * t / shelfQ + t * t) / a0, 2.0 * (t * t - vh) / a0, (vh - vb * t / shelfQ + t * t) / a0,
                        2.0 * (t * t - 1.0) / a0, (1.0 - t / shelfQ + t * t) / a0 };
        }

        {
            const double t = std::tan (pi * highpassHz / sampleRate);
            const double a0 = 1.0 + t / highpassQ + t * t;
            // The high-pass numerator stays 1, -2, 1, not divided by a0, so its gain in the pass
            // band is not one.
            k.highpass = { 1.0, -2.0, 1.0, 2.0 * (t * t - 1.0) / a0, (1.0 - t / highpassQ + t * t) / a0 };
        }

        return k;
    }

    //==============================================================================
    LoudnessMeter::LoudnessMeter()
        : blockCounts ((size_t) histogramBins, 0u),
          blockEnergies ((size_t) histogramBins, 0.0),
          shortTermCounts ((size_t) histogramBins, 0u)
    {
        // The meter works at 48 kHz before any prepare call.
        prepare (48000.0);
    }

    void LoudnessMeter::prepare (double sampleRate)
    {
        // A NaN, infinite or sub-1 kHz rate falls back to 48 kHz, so the tangents and the step
        // length stay sensible.
        const double rate = std::isfinite (sampleRate) && sampleRate >= 1000.0 ? sampleRate : 48000.0;

        weighting = KWeighting::design (rate);
        shelf.coefficients = weighting.shelf;
        highpass.coefficients = weighting.highpass;
        shelf.clear();
        highpass.clear();

        // One step is a tenth of a second, for example 4410 samples at 44.1 kHz, and never less
        // than one sample.
        stepSamples = std::max (1, (int) std::lround (rate / 10.0));
        // The largest sum a step may hold: the mean square whose loudness is the histograms' top,
        // since L = -0.691 + 10 log10 (ms) gives ms = 10^((L + 0.691) / 10), times the samples in
        // a step.
        stepCeiling = std::pow (10.0, (histogramTopLufs + 0.691) / 10.0) * stepSamples;
        restart();
    }

    void LoudnessMeter::restart() noexcept
    {
        stepFill = 0;
        stepSum = 0.0;
        stepSums.fill (0.0);
        nextStep = 0;
        stepsSinceStart = 0;

        // Only the bins in use can hold anything.
        if (highestBlockBin >= 0)
        {
            std::fill (blockCounts.begin(), blockCounts.begin() + highestBlockBin + 1, 0u);
            std::fill (blockEnergies.begin(), blockEnergies.begin() + highestBlockBin + 1, 0.0);
        }
        if (highestShortTermBin >= 0)
            std::fill (shortTermCounts.begin(), shortTermCounts.begin() + highestShortTermBin + 1, 0u);

        blockTotal = shortTermTotal = 0;
        blockEnergyTotal = shortTermEnergyTotal = 0.0;
        // The highest bins are reset only after the fills above, because those fills need the old
        // values to know how far to clear.
        highestBlockBin = highestShortTermBin = -1;

        momentary.store (floorLufs, std::memory_order_relaxed);
        shortTerm.store (floorLufs, std::memory_order_relaxed);
        integrated.store (floorLufs, std::memory_order_relaxed);
        range.store (0.0f, std::memory_order_relaxed);
    }

    void LoudnessMeter::process (const float* left, const float* right, int numSamples) noexcept
    {
        // Left and right side by side in the two lanes of one register, each lane taking the
        // sections' operations in the same order, so both channels cost one channel's work.
        using Lanes = double __attribute__ ((vector_size (16)));

        auto load = [] (const WideSection<2>& section, size_t k)
        {
            return Lanes { section.channels[0][k], section.channels[1][k] };
        };
        auto store = [] (WideSection<2>& section, size_t k, Lanes v)
        {
            section.channels[0][k] = v[0];
            section.channels[1][k] = v[1];
        };

        const auto a = shelf.coefficients, b = highpass.coefficients;
        int i = 0;

        while (i < numSamples)
        {
            // A run never crosses the end of a step, so each step's sum holds only its own
            // samples.
            const int run = std::min (numSamples - i, stepSamples - stepFill);
            // Filter state is loaded into registers for the run and stored back at its end. Slots
            // 0 to 3 hold x[n-1], x[n-2], y[n-1] and y[n-2].
            Lanes ax1 = load (shelf, 0), ax2 = load (shelf, 1), ay1 = load (shelf, 2), ay2 = load (shelf, 3);
            Lanes bx1 = load (highpass, 0), bx2 = load (highpass, 1), by1 = load (highpass, 2), by2 = load (highpass, 3);
            Lanes squares {};

            for (int end = i + run; i < end; ++i)
            {
                const Lanes x { (double) left[i], (double) right[i] };
                const Lanes y = a.b0 * x + (a.b1 * ax1 - a.a1 * ay1) + (a.b2 * ax2 - a.a2 * ay2);
                ax2 = ax1; ax1 = x; ay2 = ay1; ay1 = y;
                const Lanes z = b.b0 * y + (b.b1 * bx1 - b.a1 * by1) + (b.b2 * bx2 - b.a2 * by2);
                bx2 = bx1; bx1 = y; by2 = by1; by1 = z;
                squares += z * z;
            }

            store (shelf, 0, ax1); store (shelf, 1, ax2); store (shelf, 2, ay1); store (shelf, 3, ay2);
            store (highpass, 0, bx1); store (highpass, 1, bx2); store (highpass, 2, by1); store (highpass, 3, by2);
            // The two channels' squares are added with equal weight.
            double sum = squares[0] + squares[1];

            // Anything that overflowed the filters is dropped with the run it came in, and the
            // filters start again from rest. So is a finite run no signal could make: once its
            // step lay past the histograms' top, its blocks would be clamped into the top bin
            // and outweigh the whole programme in every gated mean, and the filters would ring
            // with it into the next steps.
            if (! std::isfinite (sum) || stepSum + sum > stepCeiling || ! shelf.isFinite() || ! highpass.isFinite())
            {
                shelf.clear();
                highpass.clear();
                sum = 0.0;
            }

            stepSum += sum;
            stepFill += run;

            // run stops at the step's end, so stepFill reaches stepSamples exactly there.
            if (stepFill >= stepSamples)
                finishStep();
        }
    }

    // This gives the mean square over the last `steps` step sums, counted back from nextStep.
    // Adding shortTermSteps keeps the index non-negative: with nextStep 0, k = 1 reads the ring's
    // last slot. `steps` must not exceed shortTermSteps.
    double LoudnessMeter::windowEnergy (int steps) const noexcept
    {
        double sum = 0.0;
        for (int k = 1; k <= steps; ++k)
            sum += stepSums[(size_t) ((nextStep - k + shortTermSteps) % shortTermSteps)];
        return sum / ((double) steps * stepSamples);
    }

    void LoudnessMeter::finishStep() noexcept
    {
        stepSums[(size_t) nextStep] = stepSum;
        nextStep = (nextStep + 1) % shortTermSteps;
        stepSum = 0.0;
        stepFill = 0;
        // The count saturates at the ring's length, so it cannot overflow however long the meter
        // runs.
        stepsSinceStart = std::min (stepsSinceStart + 1, shortTermSteps);

        // Until a window is full its missing steps count as silence, as for a meter that was
        // fed silence before the programme began; only full windows join the gated sets.
        const double blockEnergy = windowEnergy (blockSteps);
        const double shortTermEnergy = windowEnergy (shortTermSteps);

        momentary.store (lufsOf (blockEnergy), std::memory_order_relaxed);
        shortTerm.store (lufsOf (shortTermEnergy), std::memory_order_relaxed);

        if (stepsSinceStart >= blockSteps)
        {
            addBlock (blockEnergy);
            integrated.store (gatedIntegrated(), std::memory_order_relaxed);
        }

        if (stepsSinceStart >= shortTermSteps)
        {
            addShortTerm (shortTermEnergy);
            range.store (gatedRange(), std::memory_order_relaxed);
        }
    }

    //==============================================================================
    namespace
    {
        double loudnessOf (double meanSquare) noexcept
        {
            // A mean square of zero gives minus infinity here, which is why callers gate first.
            return -0.691 + 10.0 * std::log10 (meanSquare);
        }

        bool passesAbsoluteGate (double meanSquare) noexcept
        {
            return meanSquare > 0.0 && loudnessOf (meanSquare) > LoudnessMeter::absoluteGateLufs;
        }
    }

    float LoudnessMeter::lufsOf (double meanSquare) noexcept
    {
        // Blocks at or below the absolute gate, and silence, read as floorLufs.
        return passesAbsoluteGate (meanSquare) ? (float) loudnessOf (meanSquare) : floorLufs;
    }

    int LoudnessMeter::binOf (double lufs) noexcept
    {
        // Bins count up from the absolute gate, binsPerLu to each LU. Loudness below the gate
        // clamps into bin 0 and loudness past the top clamps into the last bin.
        const double position = std::floor ((lufs - absoluteGateLufs) * binsPerLu);
        return (int) std::clamp (position, 0.0, (double) (histogramBins - 1));
    }

    void LoudnessMeter::addBlock (double energy) noexcept
    {
        if (! passesAbsoluteGate (energy))
            return;

        const int bin = binOf (loudnessOf (energy));
        ++blockCounts[(size_t) bin];
        // Exact energies are kept per bin, so the gated mean uses the true block energies and not
        // bin centres.
        blockEnergies[(size_t) bin] += energy;
        ++blockTotal;
        blockEnergyTotal += energy;
        highestBlockBin = std::max (highestBlockBin, bin);
    }

    void LoudnessMeter::addShortTerm (double energy) noexcept
    {
        if (! passesAbsoluteGate (energy))
            return;

        const int bin = binOf (loudnessOf (energy));
        ++shortTermCounts[(size_t) bin];
        ++shortTermTotal;
        shortTermEnergyTotal += energy;
        highestShortTermBin = std::max (highestShortTermBin, bin);
    }

    float LoudnessMeter::gatedIntegrated() const noexcept
    {
        if (blockTotal == 0)
            return floorLufs;

        // The relative gate sits 10 LU below the mean loudness of the absolute-gated blocks.
        // Summing from its whole bin also takes in blocks just under the gate that share that bin.
        const double relativeGate = loudnessOf (blockEnergyTotal / (double) blockTotal) - 10.0;

        std::uint64_t count = 0;
        double energy = 0.0;
        for (int bin = binOf (relativeGate); bin <= highestBlockBin; ++bin)
        {
            count += blockCounts[(size_t) bin];
            energy += blockEnergies[(size_t) bin];
        }

        return count > 0 ? lufsOf (energy / (double) count) : floorLufs;
    }

    float LoudnessMeter::gatedRange() const noexcept
    {
        if (shortTermTotal == 0)
            return 0.0f;

        // For the range, the relative gate is 20 LU below the mean of the short-term values.
        const int firstBin = binOf (loudnessOf (shortTermEnergyTotal / (double) shortTermTotal) - 20.0);

        std::uint64_t count = 0;
        for (int bin = firstBin; bin <= highestShortTermBin; ++bin)
            count += shortTermCounts[(size_t) bin];

        if (count < 2)
            return 0.0f;

        // The values at ranks round ((n - 1) p) of the sorted gated set, each read as its
        // bin's centre.
        const auto lowRank = (std::uint64_t) ((double) (count - 1) * 0.10 + 0.5);
        // Example: with count 11, lowRank is (int) (10 × 0.10 + 0.5) = 1 and highRank is (int) (10
        // × 0.95 + 0.5) = 10. That is the second and the eleventh values in zero-based order.
        const auto highRank = (std::uint64_t) ((double) (count - 1) * 0.95 + 0.5);
        int lowBin = -1, highBin = -1;
        std::uint64_t seen = 0;

        // The loop stops once the high rank is found. Since highRank ≥ lowRank, lowBin is always
        // set by then.
        for (int bin = firstBin; bin <= highestShortTermBin && highBin < 0; ++bin)
        {
            seen += shortTermCounts[(size_t) bin];
            if (lowBin < 0 && seen > lowRank)
                lowBin = bin;
            if (seen > highRank)
                highBin = bin;
        }

        // Both ranks are read as bin centres, so the half-bin offsets cancel and the range is
        // their bin distance in LU.
        return (float) (highBin - lowBin) / (float) binsPerLu;
    }
}
