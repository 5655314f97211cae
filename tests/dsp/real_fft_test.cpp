/*
 * Tests dsp::RealFft against a DFT summed directly in double, in both the full layout and the
 * non-negative-bins layout. The magnitudes are checked against std::hypot of the forward bins, bit
 * for bit. Further tests check that the inverse recovers the samples, that no transform allocates
 * or locks, that objects built on several threads at once agree, and that out-of-range orders are
 * refused. Every buffer holds 2n floats because the forward transform writes interleaved real and
 * imaginary pairs.
 */
#include <gtest/gtest.h>

#include "dsp/RealFft.h"
#include "support/RealtimeTrap.h"
#include "FloatBits.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <memory>
#include <thread>
#include <vector>

namespace real_fft_test
{

namespace
{
    /** A reproducible signal with a DC offset and content up to the last bin. */
    std::vector<float> signal (int n, int seed)
    {
        juce::Random random (seed);
        // Only the first n floats are samples; the zeroed upper half is room for the interleaved
        // bins. The 0.25 offset puts energy in bin 0.
        std::vector<float> x ((size_t) (2 * n), 0.0f);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.25f + random.nextFloat() * 2.0f - 1.0f;
        return x;
    }

    /** The transform summed directly in double: bins 0..n-1. */
    std::vector<std::complex<double>> directDft (const std::vector<float>& x, int n)
    {
        std::vector<std::complex<double>> out ((size_t) n);
        for (int k = 0; k < n; ++k)
        {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
            {
                // Reducing k·i modulo n keeps the angle within one turn, so cos and sin get small
                // arguments. For example, n=8, k=3, i=5 gives 15%8=7 and an angle of -7π/4.
                const double angle = -2.0 * juce::MathConstants<double>::pi * (double) ((long long) k * i % n) / n;
                sum += (double) x[(size_t) i] * std::complex<double> (std::cos (angle), std::sin (angle));
            }
            out[(size_t) k] = sum;
        }
        return out;
    }

    /** The tolerance for a float transform of n points of values near 1. */
    double tolerance (int n) { return 2.0e-6 * n * std::log2 ((double) n + 1.0) + 1.0e-5; }

    // These orders give sizes from 2 to 2048 points.
    constexpr int orders[] = { 1, 2, 3, 6, 9, 11 };
}

TEST (RealFft, ForwardLayoutsMatchTheDirectSum)
{
    for (int order : orders)
    {
        const int n = 1 << order;
        const auto x = signal (n, order);
        const auto expected = directDft (x, n);

        for (bool onlyNonNegative : { false, true })
        {
            dsp::RealFft fft (order);
            auto data = x;
            fft.performRealOnlyForwardTransform (data.data(), onlyNonNegative);

            // The non-negative layout writes bins 0..n/2 only. For n=8 that is 5 bins, or 10
            // floats.
            const int written = onlyNonNegative ? n / 2 + 1 : n;
            for (int k = 0; k < written; ++k)
            {
                EXPECT_NEAR (data[(size_t) (2 * k)], expected[(size_t) k].real(), tolerance (n)) << "order " << order << " bin " << k;
                EXPECT_NEAR (data[(size_t) (2 * k + 1)], expected[(size_t) k].imag(), tolerance (n)) << "order " << order << " bin " << k;
            }

            // Past the bins asked for, the caller's data stays as it was.
            for (int i = 2 * written; i < 2 * n; ++i)
                EXPECT_EQ (data[(size_t) i], x[(size_t) i]) << "order " << order << " index " << i;
        }
    }
}

TEST (RealFft, MagnitudesMatchTheDirectSumAndZeroTheRest)
{
    for (int order : orders)
    {
        const int n = 1 << order;
        const auto x = signal (n, 100 + order);
        const auto expected = directDft (x, n);

        for (bool onlyNonNegative : { false, true })
        {
            dsp::RealFft fft (order);
            auto data = x;
            // Filling the upper half with 7 shows whether the magnitude transform really zeroes
            // everything past the bins it writes.
            std::fill (data.begin() + n, data.end(), 7.0f);
            fft.performFrequencyOnlyForwardTransform (data.data(), onlyNonNegative);

            const int written = onlyNonNegative ? n / 2 + 1 : n;
            for (int k = 0; k < written; ++k)
                EXPECT_NEAR (data[(size_t) k], std::abs (expected[(size_t) k]), tolerance (n)) << "order " << order << " bin " << k;
            // Magnitudes are packed one float per bin at index k, not interleaved.
            for (int i = written; i < 2 * n; ++i)
                EXPECT_EQ (data[(size_t) i], 0.0f) << "order " << order << " index " << i;
        }
    }
}

TEST (RealFft, MagnitudesAreTheLibrarysHypotOfTheBinsBitForBit)
{
    // Loud, quiet, huge (squares past the float range) and non-finite inputs: the magnitudes
    // must be exactly what the library's hypot gives for the bins the forward transform writes.
    struct Case { const char* name; float scale; float poison; };
    const Case cases[] = {
        { "program", 1.0f, 0.0f },
        { "quiet", 1.0e-20f, 0.0f },
        { "huge", 3.0e34f, 0.0f },
        { "infinity", 1.0f, INFINITY },
        { "nan", 1.0f, NAN },
    };

    for (const auto& c : cases)
        for (int order : { 3, 11 })
        {
            const int n = 1 << order;
            auto x = signal (n, 300 + order);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] *= c.scale;
            // A single non-finite sample at index n/3 (index 2 when n=8) spreads into every bin.
            if (c.poison != 0.0f)
                x[(size_t) n / 3] = c.poison;

            dsp::RealFft fft (order);
            auto bins = x;
            // Full-layout bins are computed once per case and serve as the hypot reference for
            // both magnitude layouts.
            fft.performRealOnlyForwardTransform (bins.data());

            for (bool onlyNonNegative : { false, true })
            {
                auto data = x;
                fft.performFrequencyOnlyForwardTransform (data.data(), onlyNonNegative);

                const int written = onlyNonNegative ? n / 2 + 1 : n;
                for (int k = 0; k < written; ++k)
                {
                    const float expected = std::hypot (bins[(size_t) (2 * k)], bins[(size_t) (2 * k + 1)]);
                    ASSERT_TRUE (floatbits::sameResult (data[(size_t) k], expected))
                        << c.name << " order " << order << " bin " << k << ": " << data[(size_t) k] << " vs " << expected;
                }
            }
        }
}

TEST (RealFft, InverseUndoesTheForwardScaledByTheSize)
{
    for (int order : orders)
    {
        const int n = 1 << order;
        const auto x = signal (n, 200 + order);

        dsp::RealFft fft (order);
        auto data = x;
        fft.performRealOnlyForwardTransform (data.data(), true);

        // The upper bins and the imaginary parts of DC and Nyquist are not read.
        for (int i = n + 2; i < 2 * n; ++i)
            data[(size_t) i] = 1000.0f;
        // data[1] is the imaginary part of DC and data[n+1] is the imaginary part of the Nyquist
        // bin, which sits at indices n and n+1.
        data[1] = 55.0f;
        data[(size_t) n + 1] = -55.0f;

        fft.performRealOnlyInverseTransform (data.data());

        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (data[(size_t) i], x[(size_t) i], 1.0e-5 * order) << "order " << order << " sample " << i;
        for (int i = n; i < 2 * n; ++i)
            EXPECT_EQ (data[(size_t) i], 0.0f) << "order " << order << " index " << i;
    }
}

TEST (RealFft, TransformsAllocateAndLockNothing)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "allocation trap not available in this build";

    // The sizes the audio thread uses, and larger ones where the library might choose
    // buffered plans.
    for (int order : { 9, 10, 11, 13, 16 })
    {
        const int n = 1 << order;
        dsp::RealFft fft (order);
        auto data = signal (n, order);

        // The object and the buffer are created before the scope opens, so only allocations and
        // locks inside the transforms are counted.
        testing_rt::RealtimeScope scope;
        fft.performRealOnlyForwardTransform (data.data());
        fft.performRealOnlyInverseTransform (data.data());
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        // The buffer's contents are not checked here; the calls run back to back only to see
        // whether any of them allocates or locks.
        fft.performRealOnlyForwardTransform (data.data(), true);

        const auto counts = scope.counts();
        EXPECT_TRUE (counts.clean()) << "order " << order << ": " << counts.allocations << " allocations, "
                                     << counts.locks << " locks";
    }
}

TEST (RealFft, ObjectsMadeOnSeveralThreadsAtOnceGiveTheSameBins)
{
    constexpr int order = 11, n = 1 << order, threads = 6;
    const auto x = signal (n, 5);

    dsp::RealFft reference (order);
    auto expected = x;
    reference.performRealOnlyForwardTransform (expected.data());

    std::vector<std::vector<float>> results ((size_t) threads);
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            for (int round = 0; round < 20; ++round)
            {
                // Every thread creates and destroys objects of orders 11, 10 and 9 in turn, all at
                // the same time. Only the order-11 rounds store results, and the last of those,
                // round 18, is the one kept.
                auto fft = std::make_unique<dsp::RealFft> (order - round % 3);
                if (round % 3 == 0)
                {
                    // Each thread writes only its own slot, and the results are read only after
                    // every join.
                    results[(size_t) t] = x;
                    fft->performRealOnlyForwardTransform (results[(size_t) t].data());
                }
            }
        });

    for (auto& w : workers)
        w.join();

    for (const auto& r : results)
        EXPECT_EQ (r, expected);
}

TEST (RealFft, RefusesOrdersOutsideItsRange)
{
    // Orders 0 and 25 and above throw, while 1 and 12 succeed below.
    for (int order : { -1, 0, 25, 64 })
        EXPECT_THROW (dsp::RealFft { order }, std::invalid_argument) << order;

    // The size is 1 << order.
    EXPECT_EQ (dsp::RealFft (1).getSize(), 2);
    EXPECT_EQ (dsp::RealFft (12).getSize(), 4096);
}
}  // namespace real_fft_test
