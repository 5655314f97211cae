#include <gtest/gtest.h>

#include "dsp/ExactFloor.h"
#include "FloatBits.h"

#include <cmath>
#include <cstdint>
#include <limits>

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
}

TEST (ExactFloor, FloorAndTruncMatchTheLibraryBitForBit)
{
    for (Mismatches m : { Mismatches { "floorExact", [] (float x) { return std::floor (x); }, dsp::floorExact },
                          Mismatches { "truncExact", [] (float x) { return std::trunc (x); }, dsp::truncExact } })
    {
        // A stride through every bit pattern, both signs, subnormals, infinities and NaN.
        for (std::uint64_t u = 0; u <= 0xffffffffull; u += 4099)
            m.check (fromBits ((std::uint32_t) u));

        // Every float near each whole number that small phases meet, near 2^23 where the
        // conversion hands over, and at the edges of the int range.
        for (float centre : { 0.0f, 1.0f, 2.0f, 3.0f, 1000.0f, 8388607.0f, 8388608.0f, 16777216.0f, 2147483648.0f })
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

        EXPECT_EQ (m.count, 0);
    }
}
