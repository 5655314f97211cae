#include <gtest/gtest.h>

#include "engines/KorruptPhaseSines.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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
