#include <gtest/gtest.h>

#include "dsp/VectorAtan2.h"
#include "FloatBits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vector_atan2_test
{

namespace
{
    using floatbits::fromBits;
    using floatbits::sameResult;

    /** How many results differ from the library's, with the first one reported. */
    int mismatches (const std::vector<float>& y, const std::vector<float>& x)
    {
        std::vector<float> out (y.size());
        dsp::atan2Each (y.data(), x.data(), out.data(), (int) y.size());

        int count = 0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            const float expected = std::atan2 (y[i], x[i]);
            if (! sameResult (expected, out[i]) && count++ == 0)
                ADD_FAILURE() << std::hexfloat << "atan2 (" << y[i] << ", " << x[i] << ") = " << out[i]
                              << ", expected " << expected;
        }
        return count;
    }
}

namespace
{
    void allQuadrantsSpecialValuesAndOddLengths();
}

TEST (VectorAtan2, TheLanesAreInUseOnThisMachine)
{
    // Not a correctness condition (the plain calls are exact too), but the speed of the phase
    // vocoder depends on it: a library whose algorithm changed shows up here first.
    EXPECT_TRUE (dsp::vectorAtan2Active());

    __builtin_cpu_init();
    EXPECT_EQ (dsp::vectorAtan2Lanes(), __builtin_cpu_supports ("avx512f") ? 16 : (__builtin_cpu_supports ("avx2") ? 8 : 4));

    const int chosen = dsp::vectorAtan2Lanes();
    EXPECT_FALSE (dsp::useAtan2Lanes (6));
    EXPECT_EQ (dsp::vectorAtan2Lanes(), chosen);
}

TEST (VectorAtan2, EveryQuotientOfTheCommonPathGivesTheLibrarysAngle)
{
    // Within the common path the angle depends only on the float |y| / |x|: a stride through
    // every such quotient, with the neighbours of each interval bound in full.
    std::vector<float> t, out;
    for (std::uint32_t u = 0x34800000u; u < 0x4a000000u; u += 61)
        t.push_back (fromBits (u));
    for (std::uint32_t bound : { 0x3ee00000u, 0x3f300000u, 0x3f800000u, 0x3f980000u, 0x401c0000u })
        for (std::uint32_t u = bound - 4096; u < bound + 4096; ++u)
            t.push_back (fromBits (u));

    out.resize (t.size());
    dsp::atanOfQuotientEach (t.data(), out.data(), (int) t.size());

    int count = 0;
    for (size_t i = 0; i < t.size(); ++i)
    {
        const float expected = std::atan2 (t[i], 1.0f);
        if (! sameResult (expected, out[i]) && count++ == 0)
            ADD_FAILURE() << std::hexfloat << "atan (" << t[i] << ") = " << out[i] << ", expected " << expected;
    }
    EXPECT_EQ (count, 0);
}

TEST (VectorAtan2, AllQuadrantsSpecialValuesAndOddLengthsMatchTheLibrary)
{
    // Each width this processor has, the four lanes included.
    const int chosen = dsp::vectorAtan2Lanes();
    for (const int lanes : { 16, 8, 4 })
        if (dsp::useAtan2Lanes (lanes))
        {
            SCOPED_TRACE (std::to_string (lanes) + " lanes");
            allQuadrantsSpecialValuesAndOddLengths();
        }
    dsp::useAtan2Lanes (chosen);
}

namespace
{
void allQuadrantsSpecialValuesAndOddLengths()
{
    juce::Random random (33);
    const auto anyFloat = [&random] { return fromBits ((std::uint32_t) random.nextInt()); };

    std::vector<float> y, x;

    // Quotients near one in every quadrant, arbitrary bit patterns (mostly far apart or
    // special), and x exactly 1.
    for (int i = 0; i < 200000; ++i)
    {
        const float a = anyFloat();
        y.push_back (a);
        switch (i % 4)
        {
            case 0:  x.push_back (a * (random.nextFloat() * 3.0f - 1.5f)); break;
            case 1:  x.push_back (anyFloat()); break;
            case 2:  x.push_back (1.0f); break;
            default: x.push_back (std::ldexp (random.nextFloat() - 0.5f, random.nextInt ({ -23, 24 })) * (a != 0.0f ? a : 1.0f)); break;
        }
    }

    // Spectrum-like pairs: bins of a frame, with exact zeros and a silent frame's signed zeros.
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = { 0.0f, -0.0f, inf, -inf, nan, 1.0e-40f, -1.0e-40f, 1.0f, -1.0f, 3.0e38f, -3.0e38f, 1.0e-30f };
    for (float a : specials)
        for (float b : specials)
        {
            y.push_back (a);
            x.push_back (b);
        }

    EXPECT_EQ (mismatches (y, x), 0);
    {
        juce::ScopedNoDenormals noDenormals;
        EXPECT_EQ (mismatches (y, x), 0) << "under flush-to-zero";
    }

    // Every length up to a few vectors of the widest lanes, and results written over an input.
    for (int n = 0; n < 35; ++n)
    {
        std::vector<float> ys (y.begin(), y.begin() + n), xs (x.begin(), x.begin() + n);
        EXPECT_EQ (mismatches (ys, xs), 0) << n;

        auto inPlace = ys;
        dsp::atan2Each (inPlace.data(), xs.data(), inPlace.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE (sameResult (inPlace[(size_t) i], std::atan2 (ys[(size_t) i], xs[(size_t) i]))) << i;
    }
}

}

//==============================================================================
namespace
{
    /** Every input where atanEach or the four-lane form differs from std::atan, as a message
        naming the first few. */
    std::string atanMismatches (const std::vector<float>& in)
    {
        std::vector<float> wide (in.size()), narrow (in.size());
        dsp::atanEach (in.data(), wide.data(), (int) in.size());
        dsp::atanEachFourLanes (in.data(), narrow.data(), (int) in.size());

        std::string report;
        int count = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float expected = std::atan (in[i]);
            for (const auto* form : { &wide, &narrow })
                if (! sameResult (expected, (*form)[i]) && count++ < 5)
                    report += juce::String::formatted ("%s lanes, atan (%a): %a, expected %a\n",
                                                       form == &wide ? "all" : "four", in[i], (*form)[i], expected).toStdString();
        }
        return report;
    }

    /** A stride through all 2^32 bit patterns; every float around each bound the library's
        reduction tells apart; every float of the tube drive's busiest range; and the edges. */
    std::vector<float> atanSweep()
    {
        std::vector<float> in;
        for (std::uint64_t u = 0; u <= 0xffffffffu; u += 509)
            in.push_back (fromBits ((std::uint32_t) u));

        const std::uint32_t bounds[] = { 0x00000001, 0x00800000, 0x31000000, 0x3ee00000, 0x3f300000, 0x3f980000,
                                         0x401c0000, 0x4c000000, 0x4c800000, 0x7f800000 };
        for (auto bound : bounds)
            for (std::uint32_t sign : { 0u, 0x80000000u })
                for (std::uint32_t d = 0; d < 4096; ++d)
                    in.push_back (fromBits (((bound - 2048 + d) & 0x7fffffffu) | sign));

        // A band's drive input: |x| in [1/16, 16), every third float.
        for (std::uint32_t u = 0x3d800000; u < 0x41800000; u += 3)
            in.push_back (fromBits (u));

        constexpr float inf = std::numeric_limits<float>::infinity();
        const float edges[] = { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                                1.0e-40f, -3.0e-39f, std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max(), 1.0e30f, -1.0e30f, inf, -inf,
                                std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::signaling_NaN() };
        in.insert (in.end(), std::begin (edges), std::end (edges));
        return in;
    }
}

TEST (VectorAtan, TheWidestLanesAreInUseOnThisMachine)
{
    // As for atan2: not a correctness condition, but the tube drive's speed depends on it.
    __builtin_cpu_init();
    EXPECT_EQ (dsp::vectorAtanLanes(), __builtin_cpu_supports ("avx512f") ? 16 : (__builtin_cpu_supports ("avx2") ? 8 : 4));

    const int chosen = dsp::vectorAtanLanes();
    EXPECT_FALSE (dsp::useAtanLanes (6));
    EXPECT_EQ (dsp::vectorAtanLanes(), chosen);
}

namespace
{
    /** Runs `check` with each lane width of atanEach this processor has (sixteen, eight; the
        four-lane form is compared in every check), naming the width in any failure, and
        leaves the start-up choice as it was. */
    template <typename Check>
    void atEachAtanWidth (Check&& check)
    {
        const int chosen = dsp::vectorAtanLanes();
        bool ran = false;
        for (const int lanes : { 16, 8 })
            if (dsp::useAtanLanes (lanes))
            {
                SCOPED_TRACE (std::to_string (lanes) + " lanes");
                check();
                ran = true;
            }
        dsp::useAtanLanes (chosen);
        if (! ran)
            check();
    }
}

TEST (VectorAtan, MatchesTheLibraryAtanBitForBitWithAndWithoutFlushToZero)
{
    const auto in = atanSweep();
    atEachAtanWidth ([&in]
    {
        EXPECT_EQ (atanMismatches (in), "");

        // The audio thread runs with flush-to-zero and denormals-are-zero.
        juce::ScopedNoDenormals noDenormals;
        EXPECT_EQ (atanMismatches (in), "") << "under flush-to-zero";
    });
}

TEST (VectorAtan, ArraysOfAnyLengthAndInPlaceKeepTheEdgeValues)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float pattern[] = { 0.3f, -0.0f, 1.0e-40f, inf, -2.5f, std::numeric_limits<float>::quiet_NaN(), 7.0e8f, -0.6f, 1.1f };

    atEachAtanWidth ([&pattern]
    {
        // Lengths around each lane step, up to two sixteen-lane steps and a tail.
        for (int n = 0; n < 36; ++n)
        {
            std::vector<float> values ((size_t) n);
            for (int i = 0; i < n; ++i)
                values[(size_t) i] = pattern[i % 9] * ((i / 9) % 2 == 0 ? 1.0f : -1.0f);

            const auto original = values;
            dsp::atanEach (values.data(), values.data(), n);
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE (sameResult (values[(size_t) i], std::atan (original[(size_t) i]))) << n << " values, lane " << i;
        }
    });
}
}  // namespace vector_atan2_test
