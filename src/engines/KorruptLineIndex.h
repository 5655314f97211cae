#pragma once

#include <cstdint>

/** Index arithmetic of the Korrupt engine's delay lines.

    The effects step and wrap several indices per sample; a division per index costs more than
    the rest of most effects. Nearly every index is already within one length of the line, so
    these take the comparisons first and divide only for the rare index further out. The results
    are those of the remainder forms in every case. */
namespace korruptline
{
    /** i wrapped into 0..n-1 (n > 0): ((i % n) + n) % n. */
    inline int wrap (std::int64_t i, int n) noexcept
    {
        if (i >= 0 && i < n)
            return (int) i;
        if (i < 0 && i >= -(std::int64_t) n)
            return (int) (i + n);
        if (i >= n && i < 2 * (std::int64_t) n)
            return (int) (i - n);
        const auto m = (int) (i % n);
        return m < 0 ? m + n : m;
    }

    /** i % n, as C++ computes it (n > 0). */
    inline int remainder (int i, int n) noexcept
    {
        return i < n && i > -n ? i : i % n;
    }

    /** wrap (w - d, n) for an index within the line (0 <= w < n) and a delay shorter than it
        (0 < d < n): one comparison, which the compiler takes without a branch. */
    inline int back (int w, int d, int n) noexcept
    {
        const int i = w - d;
        return i < 0 ? i + n : i;
    }

    /** (i + 1) % n, as C++ computes it (n > 0): the step of a write or read index. */
    inline int next (int i, int n) noexcept
    {
        return remainder (i + 1, n);
    }
}
