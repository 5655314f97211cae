#include <gtest/gtest.h>

#include "KorruptTestEngine.h"

#include "engines/KorruptPhaseSines.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace korrupt_phase_sines_test
{

namespace
{
    constexpr float twoPi = 6.283185307179586f;

    std::uint32_t bitsOf (float v)
    {
        std::uint32_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    }

    /** One LFO run the way a corruption steps it: the rate may change at given samples and the
        phase may be reset, so the looked-up sines must still be the library's, bit for bit. */
    struct LfoRun
    {
        const char* name;
        float startPhase;
        std::vector<float> rates;   // per-sample frequency in Hz
        int resetAt;                // sample whose phase is set back to 0 (-1: none)
    };

    std::vector<float> steady (float hz, int n) { return std::vector<float> ((size_t) n, hz); }

    std::vector<float> switching (int n)
    {
        std::vector<float> r ((size_t) n);
        for (int i = 0; i < n; ++i)
            r[(size_t) i] = (i / 37) % 2 == 0 ? 0.3f : 11.0f + (float) (i / 100);
        return r;
    }
}

TEST (KorruptPhaseSines, GivesTheLibrarySineOfEveryPhaseWhateverTheRateDoes)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    const float sr = 48000.0f;
    const LfoRun runs[] = {
        { "slow steady rate", 0.0f, steady (0.3f, 5000), -1 },
        { "fast rate, many wraps", 0.9f, steady (9000.0f, 3000), -1 },
        { "rate switching mid-run", 0.25f, switching (4000), -1 },
        { "reset mid-run", 0.5f, steady (7.0f, 2000), 777 },
        { "phase just under the wrap", 0.99999994f, steady (0.01f, 300), -1 },
    };

    for (const auto& run : runs)
    {
        SCOPED_TRACE (run.name);
        KorruptPhaseSines<2> cache;
        float phase = run.startPhase;
        for (size_t i = 0; i < run.rates.size(); ++i)
        {
            phase += run.rates[i] / sr;
            if (phase > 1.0f)
                phase -= 1.0f;
            if ((int) i == run.resetAt)
                phase = 0.0f;

            float got[2];
            cache.sines (phase, run.rates[i] / sr, [] (float p, float (&v)[2]) { const float a = twoPi * p; v[0] = a; v[1] = 2.3f * a + 0.7f; }, got);
            const float a = twoPi * phase;
            ASSERT_EQ (bitsOf (got[0]), bitsOf (std::sin (a))) << "sample " << i;
            ASSERT_EQ (bitsOf (got[1]), bitsOf (std::sin (2.3f * a + 0.7f))) << "sample " << i;
        }
    }
}

// The run form's sines: the phases stepped as the per-sample forms step them (wrapping past 1)
// and the library's sines of each argument, for runs of any length and several arguments.
TEST (KorruptPhaseSines, RunSinesAreTheLibrarySinesOfThePerSampleSteps)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    for (const int count : { 64, 1, 17, 0 })
        for (const float increment : { 0.013f, 1.0e-5f, 0.31f })
        {
            float a[64], b[64];
            float* const out[2] = { a, b };
            const float start = 0.97f;
            const float end = korruptRunSines<2> (start, increment, count, [] (float p, float (&v)[2])
                                                  { v[0] = twoPi * p; v[1] = twoPi * 0.37f * p + 1.3f; }, out);
            float phase = start;
            for (int j = 0; j < count; ++j)
            {
                phase += increment;
                if (phase > 1.0f)
                    phase -= 1.0f;
                ASSERT_EQ (bitsOf (a[j]), bitsOf (std::sin (twoPi * phase))) << count << ", " << j;
                ASSERT_EQ (bitsOf (b[j]), bitsOf (std::sin (twoPi * 0.37f * phase + 1.3f))) << count << ", " << j;
            }
            EXPECT_EQ (bitsOf (end), bitsOf (phase)) << count;
        }
}

// The gate's place in the beat takes the fraction without the library's fmod where it can: every
// float from 0 to 2^23 that a phase sum may give, with a stride through the bit patterns, and
// the edges (whole numbers, the largest floats below a whole, 2^23 and past it, zeros, negatives,
// infinity) must give fmod's bits.
TEST (KorruptPhaseSines, PhaseFractionIsTheLibraryFmod)
{
    const auto same = [] (float y) { return bitsOf (korruptPhaseFraction (y)) == bitsOf (std::fmod (y, 1.0f)); };
    for (std::uint32_t bits = 1; bits < 0x4b000000u; bits += 97)
    {
        float y;
        std::memcpy (&y, &bits, sizeof y);
        ASSERT_TRUE (same (y)) << y;
    }
    for (const float y : { 0.0f, -0.0f, 1.0f, 10.0f, 11.0f, std::nextafter (11.0f, 0.0f), std::nextafter (10.0f, 20.0f),
                           8388607.5f, 8388608.0f, 8388609.0f, 3.0e9f, -0.25f, -10.5f, -3.0f, 1.0e-40f,
                           std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() })
        EXPECT_TRUE (same (y)) << y;
}
}  // namespace korrupt_phase_sines_test
