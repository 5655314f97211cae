#include <gtest/gtest.h>

#include "dsp/VectorMath.h"
#include "FloatBits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vector_math_test
{

namespace
{
    using floatbits::fromBits;
    using floatbits::sameResult;

    using ArrayForm = void (*) (const float*, float*, int);

    /** Every input whose result differs from the library's, as a message naming the first few. */
    std::string mismatches (const char* name, ArrayForm form, const std::function<float (float)>& library,
                            const std::vector<float>& in)
    {
        std::vector<float> out (in.size());
        form (in.data(), out.data(), (int) in.size());

        std::string report;
        int count = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const float expected = library (in[i]);
            if (! sameResult (expected, out[i]) && count++ < 5)
                report += juce::String::formatted ("%s (%a): %a, expected %a\n", name, in[i], out[i], expected).toStdString();
        }
        return report;
    }

    /** A stride through all 2^32 bit patterns, every float near the bit patterns where the
        library changes its path, and every fifth float of |x| in [lo, hi), where the effects'
        arguments live. */
    std::vector<float> sweep (std::initializer_list<std::uint32_t> edges, float lo, float hi)
    {
        std::vector<float> in;
        for (std::uint64_t u = 0; u <= 0xffffffffu; u += 251)
            in.push_back (fromBits ((std::uint32_t) u));

        for (auto edge : edges)
            for (std::uint32_t sign : { 0u, 0x80000000u })
                for (std::uint32_t d = 0; d < 4096; ++d)
                    in.push_back (fromBits (((edge - 2048 + d) & 0x7fffffffu) | sign));

        std::uint32_t from, to;
        std::memcpy (&from, &lo, sizeof from);
        std::memcpy (&to, &hi, sizeof to);
        for (std::uint32_t u = from; u < to; u += 5)
            for (std::uint32_t sign : { 0u, 0x80000000u })
                in.push_back (fromBits (u | sign));

        for (float special : { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() })
            in.push_back (special);
        return in;
    }
    /** Runs `check` at each lane width this processor allows (eight and four where it has
        them; as chosen at start-up where it has neither), naming the width in any failure,
        and leaves the start-up choice as it was. */
    template <typename Check>
    void atEachWidth (Check&& check)
    {
        const int chosen = dsp::vectorMathLanes();
        bool ran = false;
        for (const int lanes : { 8, 4 })
            if (dsp::useVectorMathLanes (lanes))
            {
                SCOPED_TRACE (std::to_string (lanes) + " lanes");
                check();
                ran = true;
            }
        dsp::useVectorMathLanes (chosen);
        if (! ran)
            check();
    }
}

/** The sweeps run once per lane width (a test process each, as each sweep is long), skipped
    where the processor or the start-up check does not allow that width. */
class VectorMathAtWidth : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        chosen = dsp::vectorMathLanes();
        if (! dsp::useVectorMathLanes (GetParam()))
            GTEST_SKIP() << GetParam() << " lanes are not in use on this processor";
    }

    void TearDown() override { dsp::useVectorMathLanes (chosen); }

private:
    int chosen = 1;
};

INSTANTIATE_TEST_SUITE_P (Lanes, VectorMathAtWidth, ::testing::Values (8, 4),
                          [] (const ::testing::TestParamInfo<int>& info) { return std::to_string (info.param); });

TEST_P (VectorMathAtWidth, SinMatchesTheLibraryBitForBitWithAndWithoutFlushToZero)
{
    // 2^-12, pi/4 and 120 (where the library's paths change) and multiples of pi/4, where the
    // quadrant turns.
    const auto in = sweep ({ 0x39800000, 0x3f490fdb, 0x3f500000, 0x40490fdb, 0x40c90fdb, 0x41490fdb, 0x42f00000 }, 0.25f, 8.0f);
    const auto library = [] (float x) { return std::sin (x); };
    EXPECT_EQ (mismatches ("sin", dsp::sinEach, library, in), "");

    juce::ScopedNoDenormals noDenormals;
    EXPECT_EQ (mismatches ("sin", dsp::sinEach, library, in), "") << "under flush-to-zero";
}

TEST_P (VectorMathAtWidth, CosMatchesTheLibraryBitForBitWithAndWithoutFlushToZero)
{
    // The same path changes as sin; the windows' arguments live in [0, 2 pi).
    const auto in = sweep ({ 0x39800000, 0x3f490fdb, 0x3f500000, 0x3fc90fdb, 0x40490fdb, 0x4096cbe4, 0x40c90fdb, 0x42f00000 }, 0.25f, 8.0f);
    const auto library = [] (float x) { return std::cos (x); };
    EXPECT_EQ (mismatches ("cos", dsp::cosEach, library, in), "");

    juce::ScopedNoDenormals noDenormals;
    EXPECT_EQ (mismatches ("cos", dsp::cosEach, library, in), "") << "under flush-to-zero";
}

// From 120 up the library reduces by an exact integer product with the bits of 2 / pi. The
// ring bank's arguments reach about 5e4: every seventh float of |x| in [120, 65536) of either
// sign, then a stride through every larger finite float, where the table's other entries
// and the shifts serve.
TEST_P (VectorMathAtWidth, SinAndCosOfLargeArgumentsMatchTheLibraryBitForBit)
{
    std::vector<float> in;
    const auto bitsOf = [] (float v) { std::uint32_t b; std::memcpy (&b, &v, sizeof b); return b; };
    for (std::uint32_t u = bitsOf (120.0f) - 64; u < bitsOf (65536.0f); u += 7)
        for (std::uint32_t sign : { 0u, 0x80000000u })
            in.push_back (fromBits (u | sign));
    for (std::uint32_t u = bitsOf (65536.0f); u < 0x7f800000u; u += 997)
        for (std::uint32_t sign : { 0u, 0x80000000u })
            in.push_back (fromBits (u | sign));

    struct Form { const char* name; ArrayForm form; float (*library) (float); };
    const Form forms[] = { { "sin", dsp::sinEach, [] (float x) { return std::sin (x); } },
                           { "cos", dsp::cosEach, [] (float x) { return std::cos (x); } } };
    for (const auto& f : forms)
        EXPECT_EQ (mismatches (f.name, f.form, f.library, in), "");
}

TEST_P (VectorMathAtWidth, PowersOfTenMatchTheLibraryBitForBitWithAndWithoutFlushToZero)
{
    // Near 1 (tiny exponents), and where the results near overflow and underflow leave the
    // fast path (|y log2 10| = 126: y about 37.9).
    const auto in = sweep ({ 0x33000000, 0x3f800000, 0x4217a000, 0x42180000, 0x42340000 }, 0.25f, 16.0f);
    const auto library = [] (float x) { return std::pow (10.0f, x); };
    EXPECT_EQ (mismatches ("pow10", dsp::exp10Each, library, in), "");

    juce::ScopedNoDenormals noDenormals;
    EXPECT_EQ (mismatches ("pow10", dsp::exp10Each, library, in), "") << "under flush-to-zero";
}

TEST_P (VectorMathAtWidth, CommonLogarithmsMatchTheLibraryBitForBitWithAndWithoutFlushToZero)
{
    // The smallest normal, where the exponent turns negative (the mantissa then taken in
    // [0.5, 1)), the table's subinterval bounds near 1, 1e-10 (the detectors' floor) and the
    // largest float; in full where the detectors' levels mostly live.
    const auto in = sweep ({ 0x00800000, 0x3f000000, 0x3f330000, 0x3f800000, 0x3f880000, 0x3fb30000, 0x2edbe6ff, 0x7f7fffff },
                           0.25f, 4.0f);
    const auto library = [] (float x) { return std::log10 (x); };
    EXPECT_EQ (mismatches ("log10", dsp::log10Each, library, in), "");

    juce::ScopedNoDenormals noDenormals;
    EXPECT_EQ (mismatches ("log10", dsp::log10Each, library, in), "") << "under flush-to-zero";
}

TEST_P (VectorMathAtWidth, PowersOfOneExponentMatchTheLibraryBitForBitWithAndWithoutFlushToZero)
{
    // The bases the effects raise (levels and ratios between 0 and a few hundred) in full, the
    // logarithm's table bounds, the smallest normal and the largest float; exponents of both
    // signs, whole and fractional, small and large enough to reach the ends of the float range,
    // and those the library alone takes (zero, infinities, NaN).
    const auto all = sweep ({ 0x00800000, 0x3f330000, 0x3f800000, 0x3fb30000, 0x7f7fffff }, 0.25f, 4.0f);
    std::vector<float> in;   // a third of the sweep: eleven exponents, some twice
    for (size_t i = 0; i < all.size(); i += 3)
        in.push_back (all[i]);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float exponent; bool flushToo; };
    const Case cases[] = { { -0.75f, true }, { 0.5f, false }, { 2.0f, false }, { 7.5f, false }, { -40.0f, true },
                           { 150.0f, false }, { 0.0f, false }, { inf, false }, { std::numeric_limits<float>::quiet_NaN(), false } };
    for (const auto& c : cases)
    {
        const float exponent = c.exponent;
        const auto form = [exponent] (const float* x, float* out, int n) { dsp::powEach (x, exponent, out, n); };
        const auto library = [exponent] (float x) { return std::pow (x, exponent); };

        std::vector<float> out (in.size());
        const auto check = [&] (const char* mode)
        {
            form (in.data(), out.data(), (int) in.size());
            int wrong = 0;
            for (size_t i = 0; i < in.size() && wrong < 5; ++i)
                if (! sameResult (library (in[i]), out[i]))
                {
                    ++wrong;
                    ADD_FAILURE() << "pow (" << in[i] << ", " << exponent << ") " << mode << ": " << out[i]
                                  << ", expected " << library (in[i]);
                }
        };

        check ("");
        if (c.flushToo)
        {
            juce::ScopedNoDenormals noDenormals;
            check ("under flush-to-zero");
        }
    }
}

TEST (VectorMath, ArraysOfAnyLengthInPlaceAndTheFastFormsInUseWhereTheProcessorHasThem)
{
    atEachWidth ([]
    {
        // Lengths around the four- and eight-lane steps, lanes that leave the fast path (200 for
        // sin, 50 for the power) among fast ones in the first step and in a later one, the
        // arrays overwritten in place and nothing past n touched.
        for (int n = 0; n < 19; ++n)
        {
            std::vector<float> original ((size_t) n);
            for (int i = 0; i < n; ++i)
                original[(size_t) i] = i == 2 || i == 13 ? 200.0f : (i == 3 || i == 9 ? 50.0f : 0.37f * (float) (i - 5));
            original.push_back (1.0e9f);

            auto sines = original, cosines = original, powers = original, logs = original, roots = original;
            dsp::sinEach (sines.data(), sines.data(), n);
            dsp::cosEach (cosines.data(), cosines.data(), n);
            dsp::exp10Each (powers.data(), powers.data(), n);
            dsp::log10Each (logs.data(), logs.data(), n);
            dsp::powEach (roots.data(), 0.5f, roots.data(), n);

            for (int i = 0; i < n; ++i)
            {
                EXPECT_TRUE (sameResult (sines[(size_t) i], std::sin (original[(size_t) i]))) << n << " values, lane " << i;
                EXPECT_TRUE (sameResult (cosines[(size_t) i], std::cos (original[(size_t) i]))) << n << " values, lane " << i;
                EXPECT_TRUE (sameResult (powers[(size_t) i], std::pow (10.0f, original[(size_t) i]))) << n << " values, lane " << i;
                EXPECT_TRUE (sameResult (logs[(size_t) i], std::log10 (original[(size_t) i]))) << n << " values, lane " << i;
                EXPECT_TRUE (sameResult (roots[(size_t) i], std::pow (original[(size_t) i], 0.5f))) << n << " values, lane " << i;
            }
            EXPECT_EQ (sines.back(), 1.0e9f);
            EXPECT_EQ (cosines.back(), 1.0e9f);
            EXPECT_EQ (powers.back(), 1.0e9f);
            EXPECT_EQ (logs.back(), 1.0e9f);
            EXPECT_EQ (roots.back(), 1.0e9f);
        }
    });

   #if defined (__x86_64__)
    // Not a correctness condition (the plain calls are exact too), but the speed of every
    // chain that calls these depends on it: a library whose algorithm changed shows up here.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq"))
    {
        EXPECT_EQ (dsp::vectorMathLanes(), 8) << "the C library's sin, cos, pow or log10 no longer agrees with the eight-lane forms";
    }
    else if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
    {
        EXPECT_EQ (dsp::vectorMathLanes(), 4) << "the C library's sin, cos, pow or log10 no longer agrees with the four-lane forms";
    }
   #endif

    const int chosen = dsp::vectorMathLanes();
    EXPECT_FALSE (dsp::useVectorMathLanes (3));
    EXPECT_EQ (dsp::vectorMathLanes(), chosen) << "a width that does not exist changes nothing";
}
}  // namespace vector_math_test
