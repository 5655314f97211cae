#include <gtest/gtest.h>

#include "dsp/ExactFloor.h"
#include "FloatBits.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace exact_floor_test
{

namespace
{
    using floatbits::fromBits;
    using floatbits::sameResult;

    /** Counts the inputs whose result differs from the library's, and reports the first. */
    struct Mismatches
    {
        const char* name;
        float (*library) (float);
        float (*exact) (float) noexcept;
        int count = 0;

        void check (float x)
        {
            const float expected = library (x), got = exact (x);
            if (! sameResult (expected, got) && count++ == 0)
                ADD_FAILURE() << name << " (" << std::hexfloat << x << ") = " << got << ", expected " << expected;
        }
    };

    float libraryFloor (float x) { return std::floor (x); }

    /** floorExactVector's first lane, its neighbours holding values of other kinds, so a lane
        that leaked into another would show. */
    float floorFirstLane (float x) noexcept
    {
        typedef float F __attribute__ ((vector_size (16)));
        typedef std::int32_t I __attribute__ ((vector_size (16)));
        const F lanes { x, -x, 0.5f, std::numeric_limits<float>::quiet_NaN() };
        const F floors = dsp::floorExactVector<F, I> (lanes);
        return floors[0];
    }
    float libraryTrunc (float x) { return std::trunc (x); }
    float libraryRound (float x) { return std::round (x); }
}

namespace
{
    /** A stride through every bit pattern (both signs, subnormals, infinities and NaN), every
        float near each centre, and the special values. */
    void sweepFloats (Mismatches& m, std::initializer_list<float> centres)
    {
        for (std::uint64_t u = 0; u <= 0xffffffffull; u += 4099)
            m.check (fromBits ((std::uint32_t) u));

        for (float centre : centres)
            for (float sign : { 1.0f, -1.0f })
            {
                float x = sign * centre;
                for (int i = 0; i < 5000; ++i)
                    x = std::nextafter (x, -std::numeric_limits<float>::infinity());
                for (int i = 0; i < 10000; ++i, x = std::nextafter (x, std::numeric_limits<float>::infinity()))
                    m.check (x);
            }

        for (float special : { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::lowest() })
            m.check (special);
    }
}

TEST (ExactFloor, FloorAndTruncMatchTheLibraryBitForBit)
{
    // Every float near each whole number that small phases meet, near 2^23 where the
    // conversion hands over, and at the edges of the int range.
    // truncExactLanes is the same truncation with selects in place of the branch, and
    // floorExactVector the floor in vector lanes.
    for (Mismatches m : { Mismatches { "floorExact", libraryFloor, dsp::floorExact },
                          Mismatches { "truncExact", libraryTrunc, dsp::truncExact },
                          Mismatches { "truncExactLanes", libraryTrunc, dsp::truncExactLanes },
                          Mismatches { "floorExactVector", libraryFloor, floorFirstLane } })
    {
        sweepFloats (m, { 0.0f, 1.0f, 2.0f, 3.0f, 1000.0f, 8388607.0f, 8388608.0f, 16777216.0f, 2147483648.0f });
        EXPECT_EQ (m.count, 0);
    }
}

TEST (ExactFloor, RoundMatchesTheLibraryBitForBit)
{
    // The halves too, where the rounding goes away from zero, and the signed zeros it gives
    // for small negative values.
    // roundExactLanes is the same rounding with selects in place of the branch.
    for (Mismatches m : { Mismatches { "roundExact", libraryRound, dsp::roundExact },
                          Mismatches { "roundExactLanes", libraryRound, dsp::roundExactLanes } })
    {
        sweepFloats (m, { 0.0f, 0.5f, 1.0f, 1.5f, 2.5f, 1000.5f, 8388607.5f, 8388608.0f, 16777216.0f, 2147483648.0f });
        EXPECT_EQ (m.count, 0);
    }
}
}  // namespace exact_floor_test
