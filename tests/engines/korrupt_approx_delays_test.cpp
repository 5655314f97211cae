#include <gtest/gtest.h>

#include "KorruptTestEngine.h"

#include "engines/KorruptTempoTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace korrupt_approx_delays_test
{

// The close forms of the Korrupt engine's delay, groove and tempo half against their literal
// forms (the same engine or tracker with dsp::approx::useLibraryForms on, which the tests' literal
// chain takes).
namespace korruptapproxdelays
{
    /** The tempo tracker's autocorrelation search as written: each lag's direct sum over the
        2048-sample frame, the first lag with the largest. Returns every lag's sum (by lag) and
        the chosen lag. */
    struct DirectSearch
    {
        std::vector<double> sums;
        int bestLag = 0;
        double best = -1.0;
    };

    DirectSearch directSearch (const std::vector<float>& frame, double sr)
    {
        const int first = std::max (1, (int) (sr / 180.0)), last = std::min ((int) (sr / 60.0), 1024);
        DirectSearch out;
        out.sums.assign ((size_t) last + 1, 0.0);
        out.bestLag = first;
        for (int lag = first; lag <= last; ++lag)
        {
            double sum = 0.0;
            for (int i = 0; i + lag < 2048; ++i)
                sum += (double) frame[(size_t) i] * (double) frame[(size_t) (i + lag)];
            out.sums[(size_t) lag] = sum;
            if (sum > out.best)
            {
                out.best = sum;
                out.bestLag = lag;
            }
        }
        return out;
    }

    KorruptTempoTracker trackerAfter (const std::vector<float>& frame, double sr)
    {
        KorruptTempoTracker tracker;
        tracker.prepare (sr, 512);
        tracker.reset();
        for (const float v : frame)
            tracker.pushAutocorrelation (v);
        return tracker;
    }

    std::vector<float> drawnFrame (int kind, std::uint32_t seed)
    {
        std::vector<float> frame (2048);
        for (size_t i = 0; i < frame.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float u = (float) (seed >> 8) / 16777216.0f;
            frame[i] = kind == 0 ? std::abs (std::sin (0.0123f * (float) i)) + 0.1f * u       // a rectified tone
                     : kind == 1 ? (i % 97 < 3 ? 1000.0f * u : 1.0e-3f * u)                // sparse loud spikes
                     : kind == 2 ? 0.3f * u + ((int) i % 409 < 3 ? 4.0f + u : 0.0f)         // a pulse train
                     : kind == 3 ? u * u * (float) (1 + i % 7)                              // noise
                                 : 0.0f;                                                    // silence
        }
        return frame;
    }
}

// The lag sums come from one transform of the padded frame and its inverse; every sum is within
// float rounding of the direct sum, so the lag the search keeps carries a direct sum within a
// millionth of the largest (on these frames, the same lag), and the peak and the hypothesis
// follow it. With the literal forms on, the search takes the direct sums again.
TEST (KorruptApproximation, TempoLagSumsThroughTheTransformAreTheDirectSumsWithinFloatRounding)
{
    using namespace korruptapproxdelays;
    for (const double sr : { 44100.0, 48000.0, 96000.0, 22050.0 })
        for (int kind = 0; kind < 5; ++kind)
        {
            const auto frame = drawnFrame (kind, 7u + (std::uint32_t) kind);
            const auto direct = directSearch (frame, sr);
            const auto tracker = trackerAfter (frame, sr);

            const double scale = std::max (direct.best, 1.0e-30);
            if (kind == 4)
            {
                EXPECT_EQ (tracker.bestLag, direct.bestLag) << sr;
                EXPECT_LE (std::abs (tracker.autocorrPeak), 1.0e-9f) << sr;
                continue;
            }
            EXPECT_EQ (tracker.bestLag, direct.bestLag) << sr << " " << kind;
            EXPECT_NEAR (direct.sums[(size_t) tracker.bestLag], direct.best, 1.0e-6 * scale) << sr << " " << kind;
            EXPECT_NEAR ((double) tracker.autocorrPeak, direct.best, 1.0e-5 * scale) << sr << " " << kind;
            EXPECT_FLOAT_EQ (tracker.hypotheses[0].bpm, (float) (60.0 * sr / tracker.bestLag)) << sr << " " << kind;
            EXPECT_FLOAT_EQ (tracker.hypotheses[0].weight, tracker.autocorrPeak / 2048.0f) << sr << " " << kind;
        }
}

// A value that is not a number reaches every lag's sum, through either form: no lag is kept
// (the first stands, with no peak), as the direct sums give.
TEST (KorruptApproximation, TempoLagSumsOfAFrameWithANaNKeepNoLagAsTheDirectSums)
{
    using namespace korruptapproxdelays;
    auto frame = drawnFrame (3, 5u);
    frame[1000] = std::numeric_limits<float>::quiet_NaN();

    const auto close = trackerAfter (frame, 48000.0);
    KorruptTempoTracker literal;
    {
        const LiteralKorruptMath literalMath;
        literal = trackerAfter (frame, 48000.0);
    }
    EXPECT_EQ (close.bestLag, literal.bestLag);
    EXPECT_EQ (close.bestLag, (int) (48000.0 / 180.0));
    EXPECT_EQ (close.autocorrPeak, literal.autocorrPeak);
}

// The springs' recursion multiplies by stiffness / mass in the close form: over ten seconds of
// full-scale signal, with the springs alone sounding at ordinary and extreme levels, every output
// sample stays within a millionth of the literal steps' (the gains' differences do not grow: the
// springs are damped), and the generator is drawn exactly as often.
TEST (KorruptApproximation, SpringGainsWithinAMillionthOfTheLiteralSteps)
{
    for (const float x : { 0.6f, 1.0f, 1.7f })
    {
        auto literal = preparedKorrupt (21);
        auto close = preparedKorrupt (21);
        for (auto* e : { literal.get(), close.get() })
        {
            e->safeMode = false;
            e->levels = {};
            e->levels.groove[6] = x;
            e->grooveEffectOn.fill (true);
            e->glitchActive = false;
        }

        std::uint32_t seed = 3;
        float worst = 0.0f;
        constexpr int block = 512;
        std::vector<float> l1 (block), r1 (block);
        for (int b = 0; b < (int) (10.0 * 48000.0 / block); ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const float noise = (float) (seed >> 8) / 8388608.0f - 1.0f;
                l1[(size_t) i] = 0.7f * noise + 0.3f * std::sin (0.01f * (float) (b * block + i));
                r1[(size_t) i] = -l1[(size_t) i];
            }
            auto l2 = l1, r2 = r1;
            {
                const LiteralKorruptMath literalMath;
                literal->runCorruptions (l1.data(), r1.data(), block);
            }
            close->runCorruptions (l2.data(), r2.data(), block);
            for (size_t i = 0; i < (size_t) block; ++i)
                worst = std::max ({ worst, std::abs (l1[i] - l2[i]), std::abs (r1[i] - r2[i]) });
        }
        EXPECT_LE (worst, 1.0e-6f) << x;
        EXPECT_EQ (close->pcgState, literal->pcgState) << x;
        for (size_t k = 0; k < close->grooveState.springs.size(); ++k)
            EXPECT_EQ (close->grooveState.springs[k].target, literal->grooveState.springs[k].target) << x << ", spring " << k;
    }
}
}  // namespace korrupt_approx_delays_test
