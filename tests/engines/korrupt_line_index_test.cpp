#include <gtest/gtest.h>

#include "engines/KorruptLineIndex.h"

#include <climits>
#include <cstdint>

namespace korrupt_line_index_test
{

// The comparison-first index steps give what the remainder forms give, inside the line, one
// length out on either side and far beyond it.
TEST (KorruptLineIndex, StepsAgreeWithTheRemainderForms)
{
    const int lengths[] = { 1, 2, 3, 4, 441, 96000 };
    for (const int n : lengths)
    {
        const std::int64_t n64 = n;
        const std::int64_t wide[] = { 0, 1, n64 - 1, n64, n64 + 1, 2 * n64 - 1, 2 * n64, 7 * n64 + 3,
                                      -1, -n64 + 1, -n64, -n64 - 1, -2 * n64, -7 * n64 - 3,
                                      (std::int64_t) INT_MAX, (std::int64_t) INT_MIN, 5000000000ll, -5000000000ll };
        for (const auto i : wide)
        {
            const auto m = (int) (i % n);
            EXPECT_EQ (korruptline::wrap (i, n), m < 0 ? m + n : m) << i << " in " << n;
        }

        const int narrow[] = { 0, 1, n - 2, n - 1, n, n + 1, 3 * n, -1, -n + 1, -n, -n - 1, -3 * n - 2, INT_MIN + 1 };
        for (const int i : narrow)
        {
            EXPECT_EQ (korruptline::remainder (i, n), i % n) << i << " in " << n;
            EXPECT_EQ (korruptline::next (i, n), (i + 1) % n) << i << " in " << n;
        }
    }
}

// The delayed read of an index within the line by a delay shorter than it: the wrap of the
// difference, at both ends of both ranges.
TEST (KorruptLineIndex, DelayedReadWithinTheLineIsTheWrap)
{
    for (const int n : { 2, 3, 441, 96000 })
        for (const int w : { 0, 1, n / 2, n - 2, n - 1 })
            for (const int d : { 1, 2, n / 2, n - 2, n - 1 })
            {
                if (w < 0 || d < 1 || d > n - 1)
                    continue;
                EXPECT_EQ (korruptline::back (w, d, n), korruptline::wrap ((std::int64_t) w - d, n)) << w << " - " << d << " in " << n;
            }
}
}  // namespace korrupt_line_index_test
