#include "effects/finalizer/FinalizerProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{
    template <std::size_t N>
    double halfTrend (const FloatRing<N>& history) noexcept
    {
        const std::size_t size = history.size();
        const std::size_t h = size / 2;
        double older = 0.0, newer = 0.0;

        // Each half summed oldest to newest, as indexing element by element would, with wrapping
        // indices instead of a division per element. The two sums do not read each other, so
        // they walk side by side, each in its own order: half as long a chain as one walk.
        std::size_t a = history.start, b = (history.start + h) % N;
        for (std::size_t i = 0; i < h; ++i)
        {
            older += history.data[a];
            newer += history.data[b];
            if (++a == N)
                a = 0;
            if (++b == N)
                b = 0;
        }
        if (size - h > h)
            newer += history.data[b];

        return newer / (double) (size - h) - older / (double) h;
    }

    using DoublePair = double __attribute__ ((vector_size (16)));
    using MaskPair = std::int64_t __attribute__ ((vector_size (16)));

    /** Both lanes of `value` where their `keep` lanes hold (all bits set), otherwise +0.0, by
        masking the bits. The classes below follow the signal too erratically for a branch to
        guess, so every class's sum takes a term each sample; adding +0.0 to a sum that starts at
        +0.0 and only grows leaves it as it was. */
    inline DoublePair kept (MaskPair keep, DoublePair value) noexcept
    {
        return (DoublePair) ((MaskPair) value & keep);
    }

    /** The block's sums, in double, each in the order the samples come. */
    struct BlockSums
    {
        double sumL = 0.0, sumR = 0.0, sumL2 = 0.0, sumR2 = 0.0, sumLR = 0.0;
        double narrow = 0.0, medium = 0.0, wide = 0.0;   // mid energy by how far the side reaches
        double panLeft = 0.0, panCentre = 0.0, panRight = 0.0;   // energy of the samples by where they sit
        float peakL = 0.0f, peakR = 0.0f;
        int signChanges = 0;
    };

    /** Every sum of the block in one pass. Each sum still takes its terms one sample after the
        other; sums that take the same kind of term sit side by side in the two lanes of one
        register (left and right; narrow and medium; panned left and right), and the pan
        ratios, which no sum feeds, are divided for a run of samples at once ahead of the sums. */
    BlockSums sumBlock (const float* left, const float* right, int numSamples) noexcept
    {
        constexpr int run = 64;
        DoublePair sums {}, squares {}, classes {}, pans {};
        double sumLR = 0.0, wide = 0.0, panCentre = 0.0;
        float peakL = 0.0f, peakR = 0.0f;
        int signChanges = 0;
        bool wasPositive = numSamples > 0 && left[0] > 0.0f;

        for (int start = 0; start < numSamples; start += run)
        {
            const int n = std::min (run, numSamples - start);
            const float* l0 = left + start;
            const float* r0 = right + start;

            double ratio[run];
            for (int i = 0; i < n; ++i)
            {
                const double al = std::abs ((double) l0[i]);
                const double ar = std::abs ((double) r0[i]);
                ratio[i] = (ar - al) / (ar + al + 0.0001);
            }

            for (int i = 0; i < n; ++i)
            {
                const double l = l0[i], r = r0[i];
                const DoublePair lr { l, r };
                sums += lr;
                squares += lr * lr;
                sumLR += l * r;
                peakL = juce::jmax (peakL, std::abs (l0[i]));
                peakR = juce::jmax (peakR, std::abs (r0[i]));

                const bool positive = l0[i] > 0.0f;
                signChanges += positive != wasPositive ? 1 : 0;
                wasPositive = positive;

                // The classes as lane masks, from comparisons made in the lanes: narrow is
                // below 0.01, medium below 0.1 and not narrow (below 0.1 minus below 0.01, as
                // below 0.01 implies below 0.1), wide neither (not below 0.1; a NaN is wide).
                const double mid = (l + r) / 2.0;
                const double sideMagnitude = std::abs (mid - l);
                const DoublePair energy = DoublePair {} + mid * mid;
                const MaskPair below = DoublePair {} + sideMagnitude < DoublePair { 0.01, 0.1 };
                classes += kept (below ^ MaskPair { 0, below[0] }, energy);
                wide += kept (~below, energy)[1];

                // Panned left below -0.3 (the negated ratio above 0.3, exactly), right above 0.3,
                // centred neither; the two cannot both hold.
                const double al = std::abs (l), ar = std::abs (r);
                const DoublePair panEnergy = DoublePair {} + ((ar + al) / 2.0) * ((ar + al) / 2.0);
                const MaskPair side = DoublePair { -ratio[i], ratio[i] } > 0.3;
                pans += kept (side, panEnergy);
                panCentre += kept (~(side | MaskPair { side[1], side[0] }), panEnergy)[0];
            }
        }

        BlockSums b;
        b.sumL = sums[0];
        b.sumR = sums[1];
        b.sumL2 = squares[0];
        b.sumR2 = squares[1];
        b.sumLR = sumLR;
        b.narrow = classes[0];
        b.medium = classes[1];
        b.wide = wide;
        b.panLeft = pans[0];
        b.panRight = pans[1];
        b.panCentre = panCentre;
        b.peakL = peakL;
        b.peakR = peakR;
        b.signChanges = signChanges;
        return b;
    }
}

void FinalizerProcessor::extractFeatures (const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples < 64)
        return;

    auto& f = dsp.features;
    const double n = (double) numSamples;

    const auto b = sumBlock (left, right, numSamples);
    const double sumL = b.sumL, sumR = b.sumR, sumL2 = b.sumL2, sumR2 = b.sumR2, sumLR = b.sumLR;
    const double narrow = b.narrow, medium = b.medium, wide = b.wide;
    const float peakL = b.peakL, peakR = b.peakR;

    const float k = FinalizerFeatures::rmsSmoothing;
    f.rmsLeft = k * (float) std::sqrt (sumL2 / n) + (1.0f - k) * f.rmsLeft;
    f.rmsRight = k * (float) std::sqrt (sumR2 / n) + (1.0f - k) * f.rmsRight;
    f.peakHoldLeft = juce::jmax (peakL, f.peakHoldLeft * 0.99f);
    f.peakHoldRight = juce::jmax (peakR, f.peakHoldRight * 0.99f);

    const double meanL = sumL / n, meanR = sumR / n;
    const double varL = sumL2 / n - meanL * meanL;
    const double varR = sumR2 / n - meanR * meanR;
    if (varL > 1e-10 && varR > 1e-10)
        f.correlation = (float) (0.1 * ((sumLR / n - meanL * meanR) / std::sqrt (varL * varR)) + 0.9 * f.correlation);

    if (dsp.midRms > 0.001f)
        f.sideToMidRatio = 0.05f * dsp.sideRms / dsp.midRms + 0.95f * f.sideToMidRatio;

    const float avgRms = (f.rmsLeft + f.rmsRight) / 2.0f;
    if (avgRms > 0.0001f)
        f.crestDb = 0.05f * 20.0f * std::log10 (((f.peakHoldLeft + f.peakHoldRight) / 2.0f) / avgRms)
                  + 0.95f * f.crestDb;

    f.dcLeft = (float) (0.01 * meanL + 0.99 * f.dcLeft);
    f.dcRight = (float) (0.01 * meanR + 0.99 * f.dcRight);

    const double total = narrow + medium + wide + 0.0001;
    f.narrowFraction = (float) (0.1 * narrow / total + 0.9 * f.narrowFraction);
    f.mediumFraction = (float) (0.1 * medium / total + 0.9 * f.mediumFraction);
    f.wideFraction = (float) (0.1 * wide / total + 0.9 * f.wideFraction);

    f.levelDb = 0.1f * (20.0f * std::log10 (avgRms + 1e-10f) - 10.0f) + 0.9f * f.levelDb;

    f.levelCount += 1;
    f.levelSum += avgRms;
    f.integratedLevelDb = (float) (20.0 * std::log10 (f.levelSum / f.levelCount + 1e-10));
    if (f.levelCount > 1000)
    {
        f.levelCount = 100;
        f.levelSum = 100.0 * avgRms;
    }

    auto energyDb = [n] (double sum) { return 20.0 * std::log10 (std::sqrt (sum / (n + 1.0)) + 1e-10); };
    f.narrowDb = (float) (0.1 * energyDb (narrow) + 0.9 * f.narrowDb);
    f.mediumDb = (float) (0.1 * energyDb (medium) + 0.9 * f.mediumDb);
    f.wideDb = (float) (0.1 * energyDb (wide) + 0.9 * f.wideDb);

    const double panLeft = b.panLeft, panCentre = b.panCentre, panRight = b.panRight;
    const double panTotal = panLeft + panCentre + panRight + 0.0001;
    f.leftPanPercent = (float) (0.1 * 100.0 * panLeft / panTotal + 0.9 * f.leftPanPercent);
    f.centrePercent = (float) (0.1 * 100.0 * panCentre / panTotal + 0.9 * f.centrePercent);
    f.rightPanPercent = (float) (0.1 * 100.0 * panRight / panTotal + 0.9 * f.rightPanPercent);

    f.levelHistory.push (avgRms);
    f.widthHistory.push (f.sideToMidRatio);

    if (f.levelHistory.size() >= 10)
        f.levelTrend = (float) (100.0 * halfTrend (f.levelHistory));
    if (f.widthHistory.size() >= 10)
        f.widthTrend = (float) (10.0 * halfTrend (f.widthHistory));

    f.clipping = peakL >= 0.99f || peakR >= 0.99f;
    f.overCompressed = f.crestDb < 6.0f && avgRms > 0.1f;
    f.phaseProblem = f.correlation < 0.0f;
    f.dcOffset = std::abs (f.dcLeft) > 0.01f || std::abs (f.dcRight) > 0.01f;
    f.mostlyMono = f.narrowFraction > 0.5f;
    f.noisyWide = f.wideFraction > 0.4f && b.signChanges > numSamples / 4;
}
