#include <gtest/gtest.h>

#include "dsp/ApproxLanes.h"
#include "dsp/ApproxMath.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace approx_math_test
{

// The close forms against the library's own functions: over dense sweeps of the ranges the
// stages use and past them, every value within 2.5e-7 absolute; the values the fast paths hand
// to the library (non-finite ones, |x| of 2^24 or more) give the library's bits; signed zeros
// keep their sign; and the literal switch gives the exact forms' bits. The array calls run the
// widest lanes the processor has, the one-value calls the four-lane form.
namespace
{
    using Each = void (*) (const float*, float*, int) noexcept;
    using One = float (*) (float) noexcept;

    struct ApproxCase
    {
        const char* name;
        Each approx;
        One approxOne;
        float (*library) (float);
        float sweepLimit;
        bool libraryPast2To24;   // |x| of 2^24 and more goes to the library
    };

    float librarySin (float x)  { return std::sin (x); }
    float libraryCos (float x)  { return std::cos (x); }
    float libraryTanh (float x) { return std::tanh (x); }

    // sinCosEach as single forms: each of its outputs, the other one into a scratch array.
    void sineOfPair (const float* in, float* out, int n) noexcept
    {
        std::vector<float> other ((size_t) n);
        dsp::approx::sinCosEach (in, out, other.data(), n);
    }

    void cosineOfPair (const float* in, float* out, int n) noexcept
    {
        std::vector<float> other ((size_t) n);
        dsp::approx::sinCosEach (in, other.data(), out, n);
    }

    const ApproxCase approxCases[] = {
        // Past 2^17 the widest lanes reduce in double instead of float: the sweeps cross it.
        { "sin",  dsp::approx::sinEach,  dsp::approx::sin,  librarySin,  4.0e6f, true },
        { "cos",  dsp::approx::cosEach,  dsp::approx::cos,  libraryCos,  4.0e6f, true },
        { "tanh", dsp::approx::tanhEach, dsp::approx::tanh, libraryTanh, 40.0f, false },
        { "sinCos's sine",   sineOfPair,   dsp::approx::sin, librarySin, 1.0e5f, true },
        { "sinCos's cosine", cosineOfPair, dsp::approx::cos, libraryCos, 1.0e5f, true },
    };

    std::uint32_t approxBits (float v)
    {
        std::uint32_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    }

    /** Dense near zero, then geometrically wider up to the limit, both signs; odd lengths so
        the arrays end in a partial vector. */
    std::vector<float> approxSweep (float limit)
    {
        std::vector<float> v;
        for (int i = -200001; i <= 200001; ++i)
            v.push_back ((float) i * 3.3e-5f);
        for (float x = 1.0e-6f; x < limit; x *= 1.0001f)
        {
            v.push_back (x);
            v.push_back (-x * 1.00003f);
        }
        return v;
    }
}

TEST (ApproxMath, EveryValueIsWithinItsBoundOfTheLibrary)
{
    for (const auto& c : approxCases)
    {
        const auto in = approxSweep (c.sweepLimit);
        std::vector<float> out (in.size());
        c.approx (in.data(), out.data(), (int) in.size());

        double worst = 0.0;
        float worstAt = 0.0f;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const double error = std::abs ((double) out[i] - (double) c.library (in[i]));
            if (error > worst) { worst = error; worstAt = in[i]; }
        }
        EXPECT_LE (worst, 2.5e-7) << c.name << " at " << worstAt;

        // The one-value form (four lanes) on a thinned copy of the approxSweep.
        for (size_t i = 0; i < in.size(); i += 97)
            ASSERT_NEAR (c.approxOne (in[i]), c.library (in[i]), 2.5e-7) << c.name << " (" << in[i] << ")";
    }
}

TEST (ApproxMath, EdgeValuesBehaveAsTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float edges[] = { 0.0f, -0.0f, inf, -inf, nan, 16777216.0f, -3.0e9f, 1.0e30f, -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(), -1.0e-30f };

    for (const auto& c : approxCases)
    {
        // Inside an array of ordinary values, and in place.
        std::vector<float> values (37, 0.25f);
        for (size_t i = 0; i < std::size (edges); ++i)
            values[3 * i + 1] = edges[i];
        auto out = values;
        c.approx (out.data(), out.data(), (int) out.size());

        for (size_t i = 0; i < values.size(); ++i)
        {
            const float expected = c.library (values[i]);
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (out[i])) << c.name << " (" << values[i] << ")";
            else if (values[i] == 0.0f || ! std::isfinite (values[i]) || (c.libraryPast2To24 && std::abs (values[i]) >= 16777216.0f))
                EXPECT_EQ (approxBits (out[i]), approxBits (expected)) << c.name << " (" << values[i] << ")";
            else
                EXPECT_NEAR (out[i], expected, 2.5e-7) << c.name << " (" << values[i] << ")";
        }
    }
}

TEST (ApproxMath, TheLiteralSwitchGivesTheExactForms)
{
    const auto in = approxSweep (100.0f);
    std::vector<float> out (in.size()), exact (in.size());

    dsp::approx::useLibraryForms (true);
    ASSERT_TRUE (dsp::approx::libraryFormsInUse());
    dsp::approx::sinEach (in.data(), out.data(), (int) in.size());
    dsp::sinEach (in.data(), exact.data(), (int) in.size());
    EXPECT_EQ (std::memcmp (out.data(), exact.data(), out.size() * sizeof (float)), 0);
    dsp::approx::tanhEach (in.data(), out.data(), (int) in.size());
    dsp::tanhEach (in.data(), exact.data(), (int) in.size());
    EXPECT_EQ (std::memcmp (out.data(), exact.data(), out.size() * sizeof (float)), 0);
    EXPECT_EQ (approxBits (dsp::approx::cos (0.3f)), approxBits (std::cos (0.3f)));

    // The paired form, the input also an output.
    std::vector<float> sines = in, cosines (in.size());
    dsp::approx::sinCosEach (sines.data(), sines.data(), cosines.data(), (int) in.size());
    dsp::cosEach (in.data(), exact.data(), (int) in.size());
    EXPECT_EQ (std::memcmp (cosines.data(), exact.data(), out.size() * sizeof (float)), 0);
    dsp::sinEach (in.data(), exact.data(), (int) in.size());
    EXPECT_EQ (std::memcmp (sines.data(), exact.data(), out.size() * sizeof (float)), 0);
    dsp::approx::useLibraryForms (false);

    EXPECT_FALSE (dsp::approx::libraryFormsInUse());
}

// The tanh pieces a recursion takes one pair at a time: within the bound over the sweep, never
// past 1 in magnitude, zero to zero with its sign, and the non-finite pairs through the library
// (reported, so the caller can test what it fed back).
TEST (ApproxMath, TheTanhPiecesStayWithinTheBoundAndBelowOne)
{
    const auto in = approxSweep (40.0f);
    double worst = 0.0;
    float worstAt = 0.0f;
    for (size_t i = 0; i + 1 < in.size(); i += 2)
    {
        float a = in[i], b = in[i + 1];
        ASSERT_TRUE (dsp::approx::approxlanes::tanhTwo (a, b));
        for (const auto& [value, input] : { std::pair { a, in[i] }, std::pair { b, in[i + 1] } })
        {
            ASSERT_LE (std::abs (value), 1.0f) << input;
            const double error = std::abs ((double) value - (double) std::tanh (input));
            if (error > worst) { worst = error; worstAt = input; }
        }
    }
    EXPECT_LE (worst, 2.5e-7) << "at " << worstAt;

    float zero = 0.0f, minusZero = -0.0f;
    ASSERT_TRUE (dsp::approx::approxlanes::tanhTwo (zero, minusZero));
    EXPECT_EQ (approxBits (zero), approxBits (0.0f));
    EXPECT_EQ (approxBits (minusZero), approxBits (-0.0f));

    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    float a = -inf, b = 0.5f;
    EXPECT_FALSE (dsp::approx::approxlanes::tanhTwo (a, b));
    EXPECT_EQ (a, -1.0f);
    EXPECT_EQ (b, std::tanh (0.5f));
    a = 0.25f;
    b = nan;
    EXPECT_FALSE (dsp::approx::approxlanes::tanhTwo (a, b));
    EXPECT_EQ (a, std::tanh (0.25f));
    EXPECT_TRUE (std::isnan (b));
}
}  // namespace approx_math_test
