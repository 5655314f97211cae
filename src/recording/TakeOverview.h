#pragma once

#include <array>
#include <cstddef>
#include <vector>

/** The take's summary for drawing: the minimum and maximum of its mono mix (left + right) / 2,
    over blocks of 16 samples, of 64, of 256 and so on up to blocks of four million, kept as the
    take is appended. Any stretch of the take gets its exact minimum and maximum from a few dozen
    of these numbers, whatever the take's length, so a paint never walks the take.

    Threads. The capture's audio thread is the only writer (`reset`, `append`); the storage is
    sized once, with the take's room, on the thread that makes it (`reserve`) and never moves. A block
    is written before the take length that covers it is published, so a reader that has read a
    length may read every block that ends at or below it. A reader on the message thread is never
    overtaken by a new take: new takes are begun on that same thread. */
class TakeOverview
{
public:
    static constexpr std::size_t baseBlock = 16;   // samples per block of the finest level
    static constexpr std::size_t fanOut = 4;       // blocks of one level in a block of the next
    static constexpr int numLevels = 10;           // 16, 64, ... 4,194,304 samples

    struct Span
    {
        float lo = 0.0f, hi = 0.0f;
        bool empty = true;

        void add (float v) noexcept
        {
            lo = empty || v < lo ? v : lo;
            hi = empty || v > hi ? v : hi;
            empty = false;
        }

        void add (const Span& s) noexcept
        {
            if (s.empty)
                return;
            lo = empty || s.lo < lo ? s.lo : lo;
            hi = empty || s.hi > hi ? s.hi : hi;
            empty = false;
        }

        float peak() const noexcept { return empty ? 0.0f : (hi > -lo ? hi : -lo); }
    };

    /** Samples in one block of `level`. */
    static constexpr std::size_t blockSize (int level) noexcept
    {
        std::size_t b = baseBlock;
        for (int k = 0; k < level; ++k)
            b *= fanOut;
        return b;
    }

    /** The sample of the mono mix the take's views draw. */
    static float mono (float left, float right) noexcept { return (left + right) * 0.5f; }

    /** Before any take, on the thread that makes the take's room: room for `frames` frames. */
    void reserve (std::size_t frames);

    //==============================================================================
    // Audio thread.

    /** Back to an empty take. */
    void reset() noexcept;

    /** The take's next `count` frames. */
    void append (const float* left, const float* right, std::size_t count) noexcept;

    //==============================================================================
    // Readers of a published length.

    /** Minimum and maximum of the mono mix over frames [from, to), where `to` is at most a
        length read from the capture; `left` and `right` are the take, of which at most
        2 × 15 samples are read (the ends that no whole block covers). */
    Span span (std::size_t from, std::size_t to, const float* left, const float* right) const noexcept;

    /** Block `index` of `level`; valid while the block ends at or below a length read. */
    Span block (int level, std::size_t index) const noexcept
    {
        const auto& s = levels[(std::size_t) level][index];
        return { s.lo, s.hi, false };
    }

private:
    struct MinMax
    {
        float lo, hi;
    };

    std::array<std::vector<MinMax>, numLevels> levels;

    // Audio thread: the block of each level being filled, and how many of its parts it has.
    std::array<MinMax, numLevels> open {};
    std::array<std::size_t, numLevels> openParts {};
    std::array<std::size_t, numLevels> written {};
};
