#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

/** The inner loops of a granular grain over a stretch of samples, apart from the grain pools
    of the effects that play grains (TimePro's Granular mode, the dictionary reader's engine), so
    that each can be checked against the plain loop it replaces.

    They give exactly the floats of that plain loop: the phase walk is the same running sum, and
    the reads add the same products in the same order. */
namespace dsp::grains
{
    /** Walks a grain's phase from `phase` by `increment` for at most `limit` samples, writing the
        phase each sample plays at to `out`, as the running sum `phase += increment` does. It stops
        after the sample whose step takes the phase to `end` or beyond (`finished` true then).
        `phase` leaves as the phase after the last step; returns the samples walked. */
    int walkPhases (float& phase, float increment, float end, int limit, float* out, bool& finished) noexcept;

    /** A grain's Hann window at each phase of a run: out[j] = (1 - cos (2 pi phase[j] / length)) / 2
        (float 2 pi, the product, the quotient and the half as written), the cosine the close one
        of dsp::approx::cosEach, or the C library's to the bit while the library forms are in use.
        `in == out` is allowed. */
    void hannWindows (const float* phase, float length, float* out, int n) noexcept;

    /** Where a stretch reads its grains from: the ring of interleaved stereo frames, and the
        frames the stretch overwrote (`written` of them from `firstWrite`) as they were before. */
    struct Source
    {
        const float* ring = nullptr;
        int frames = 0;
        const float* oldLeft = nullptr;
        const float* oldRight = nullptr;
        int firstWrite = 0, written = 0;
    };

    /** What the grains of one stretch of up to N samples share: the sums they add to, and the
        frames the stretch overwrote in the ring, as they were before it. */
    template <int N>
    struct Stretch
    {
        float sumLeft[N], sumRight[N];
        float oldLeft[N], oldRight[N];
        int firstWrite = 0, written = 0;

        /** Writes n frames into the ring (interleaved stereo, `frames` long) from `writeIndex`,
            keeping the ones they replace, and clears the sums; returns the next write index. */
        int record (float* ring, int frames, int writeIndex, const float* left, const float* right, int n) noexcept
        {
            firstWrite = writeIndex;
            written = n;
            for (int i = 0; i < n; ++i)
            {
                oldLeft[i] = ring[2 * writeIndex];
                oldRight[i] = ring[2 * writeIndex + 1];
                ring[2 * writeIndex] = left[i];
                ring[2 * writeIndex + 1] = right[i];
                if (++writeIndex == frames)
                    writeIndex = 0;
            }
            std::fill (sumLeft, sumLeft + n, 0.0f);
            std::fill (sumRight, sumRight + n, 0.0f);
            return writeIndex;
        }

        /** The same with nothing written (a frozen ring): the stretch reads the ring as it is. */
        void standStill (int writeIndex, int n) noexcept
        {
            firstWrite = writeIndex;
            written = 0;
            std::fill (sumLeft, sumLeft + n, 0.0f);
            std::fill (sumRight, sumRight + n, 0.0f);
        }

        Source source (const float* ring, int frames) const noexcept
        {
            return { ring, frames, oldLeft, oldRight, firstWrite, written };
        }
    };

    /** Adds `count` samples of one grain, from sample `from` of the stretch: the frame at the
        integer part of each phase past `start`, times its window and the pan's share. A frame
        the stretch writes after the sample reads as it was before the stretch. `start` and
        every phase must be below `src.frames`, and the phases must not fall (a walk's never do). */
    void addGrain (const Source& src, const float* phase, const float* window, int count, int from,
                   int start, float panLeft, float panRight, float* sumLeft, float* sumRight) noexcept;

    /** Asks the cache for the frames a grain's run will read (from the phase of its first
        sample to that of its last), so that they are on their way while its windows are worked
        out. Changes no value. */
    void prefetchRun (const Source& src, int start, float firstPhase, float lastPhase) noexcept;

    /** Samples per step of the reads above: 16 where the processor has AVX-512F (a clear run,
        one that neither crosses the ring's end nor meets the frames the stretch records, takes
        sixteen at a time and its rest eight), 8 with AVX2, 1 for the plain loop. */
    int readLanes() noexcept;

    /** For the tests: the reads take the given lanes from now on. Returns false, changing
        nothing, where the processor does not have that width. */
    bool useReadLanes (int lanes) noexcept;

    /** The same reads, each channel's frame times its own weight (window and pan already taken
        together): sumLeft[from + j] += weightLeft[j] * left frame, and so for the right. */
    void addWeightedGrain (const Source& src, const float* phase, const float* weightLeft, const float* weightRight,
                           int count, int from, int start, float* sumLeft, float* sumRight) noexcept;

    /** One stretch of a grain pool: the grains in flight play first (they started before any
        of the stretch's), then a clock counting up by one a sample starts a grain at each
        sample it reaches `interval` at (the walk's float sums), which plays on from there. A
        grain that played its last sample before a new one starts has left the pool by then;
        the pool is compacted in place, in order. `play (grain, from)` returns the sample the
        grain played its last at (`n`: it plays on); `start (i)` adds a grain at the pool's end
        for sample i, or none when the pool is full. `Stretch` bounds n. */
    template <int Stretch, typename Grain, std::size_t Capacity, typename Play, typename Start>
    void runPool (std::array<Grain, Capacity>& pool, int& live, float& clock, float interval, int n,
                  Play&& play, Start&& start) noexcept
    {
        std::array<int, Capacity> lastSample;
        for (int k = 0; k < live; ++k)
            lastSample[(std::size_t) k] = play (pool[(std::size_t) k], 0);

        const auto dropFinishedBefore = [&pool, &live, &lastSample] (int sample)
        {
            int kept = 0;
            for (int k = 0; k < live; ++k)
                if (lastSample[(std::size_t) k] >= sample)
                {
                    pool[(std::size_t) kept] = pool[(std::size_t) k];
                    lastSample[(std::size_t) kept++] = lastSample[(std::size_t) k];
                }
            live = kept;
        };

        float counts[Stretch];
        for (int next = 0; next < n; )
        {
            bool reached = false;
            next += walkPhases (clock, 1.0f, interval, n - next, counts, reached);
            if (! reached)
                break;

            const int i = next - 1;
            clock -= interval;

            dropFinishedBefore (i);
            const int before = live;
            start (i);
            if (live > before)
                lastSample[(std::size_t) before] = play (pool[(std::size_t) before], i);
        }

        dropFinishedBefore (n);
    }
}
