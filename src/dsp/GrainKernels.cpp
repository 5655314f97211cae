#include "dsp/GrainKernels.h"

#include "dsp/ApproxMath.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__x86_64__) && defined (__GNUC__)
 #define TAVRO_GRAIN_WIDE 1
 #include <immintrin.h>
#else
 #define TAVRO_GRAIN_WIDE 0
#endif

// Sixteen lanes with GCC, whose pragmas below keep the products out of fused steps.
#if TAVRO_GRAIN_WIDE && ! defined (__clang__)
 #define TAVRO_GRAIN_SIXTEEN 1
#else
 #define TAVRO_GRAIN_SIXTEEN 0
#endif


namespace dsp::grains
{
    namespace
    {
        /** 2^e for the exponents of normal doubles, from its bits. */
        double powerOfTwo (int e) noexcept
        {
            const auto bits = (std::uint64_t) (e + 1023) << 52;
            double result;
            std::memcpy (&result, &bits, sizeof result);
            return result;
        }

        /** While the running sum stays in the binade of `p`, each step adds the same multiple of
            the binade's spacing (the increment rounded to it), so the k-th phase is p + k step
            exactly. True with that step and the steps that stay in the binade; false where a
            step would round a tie (it then depends on the phase's last bit), for phases near
            the bottom of the float range (the step could be subnormal and flushed), and for
            anything not positive and finite. */
        bool evenSteps (float p, float increment, float& step, int& steps) noexcept
        {
            if (! (p >= 0x1.0p-100f && p <= 0x1.0p100f && increment > 0.0f && increment <= 0x1.0p100f))
                return false;

            std::uint32_t bits;
            std::memcpy (&bits, &p, sizeof bits);
            const int exponent = (int) (bits >> 23);
            const std::int64_t units = (std::int64_t) ((bits & 0x7fffffu) | 0x800000u);

            // The increment in units of the spacing 2^(exponent - 150): exact in double, as is
            // rounding it to the nearest whole number by truncating it plus a half.
            const double scaled = (double) increment * powerOfTwo (150 - exponent);
            if (! (scaled < 16777216.0))
                return false;
            const auto multiple = (std::int64_t) (scaled + 0.5);
            const auto whole = (double) multiple;
            if (whole - scaled == 0.5)
                return false;

            step = (float) (whole * powerOfTwo (exponent - 150));
            steps = multiple == 0 ? INT_MAX : (int) std::min<std::int64_t> ((16777215 - units) / multiple, INT_MAX);
            return true;
        }
    }

    int walkPhases (float& phase, float increment, float end, int limit, float* out, bool& finished) noexcept
    {
        constexpr int shortestRun = 8;
        float p = phase;
        int count = 0;
        finished = false;

        while (count < limit)
        {
            float step = 0.0f;
            int steps = 0;
            if (evenSteps (p, increment, step, steps) && steps >= shortestRun)
            {
                const int take = std::min (steps, limit - count);

                // The first step that reaches the end, if one of these does (the phases rise).
                int stop = take + 1;
                if (p + (float) take * step >= end)
                {
                    int low = 1, high = take;
                    while (low < high)
                    {
                        const int middle = low + (high - low) / 2;
                        if (p + (float) middle * step >= end)
                            high = middle;
                        else
                            low = middle + 1;
                    }
                    stop = low;
                }

                const int played = std::min (stop, take);
                for (int j = 0; j < played; ++j)
                    out[count + j] = p + (float) j * step;
                count += played;
                p = p + (float) played * step;
                if (stop <= take)
                {
                    finished = true;
                    break;
                }
                continue;
            }

            out[count++] = p;
            p += increment;
            if (p >= end)
            {
                finished = true;
                break;
            }
        }

        phase = p;
        return count;
    }

    namespace
    {
        /** What a grain's frame is multiplied by. The panned form: (window times frame) times
            the channel's pan share. The weighted form: the channel's weight times the frame. */
        struct Terms
        {
            const float* first;      // the window, or the left weights
            const float* second;     // nothing, or the right weights
            float panLeft, panRight;
        };

        template <bool weighted>
        void readsPlain (const Source& src, const float* phase, const Terms& t, int begin, int count, int from,
                         int start, float* sumLeft, float* sumRight) noexcept
        {
            for (int j = begin; j < count; ++j)
            {
                const int i = from + j;

                // Both terms are below the ring's length, so one subtraction wraps the sum.
                int k = (int) phase[j] + start;
                if (k >= src.frames)
                    k -= src.frames;

                // A frame this stretch writes after sample i still held its old value at i.
                int ahead = k - src.firstWrite;
                if (ahead < 0)
                    ahead += src.frames;
                const bool old = ahead > i && ahead < src.written;
                const float l = old ? src.oldLeft[ahead] : src.ring[k * 2];
                const float r = old ? src.oldRight[ahead] : src.ring[k * 2 + 1];

                if constexpr (weighted)
                {
                    sumLeft[i] += t.first[j] * l;
                    sumRight[i] += t.second[j] * r;
                }
                else
                {
                    sumLeft[i] += t.first[j] * l * t.panLeft;
                    sumRight[i] += t.first[j] * r * t.panRight;
                }
            }
        }

       #if TAVRO_GRAIN_WIDE
        /** True where a run's frames neither cross the ring's end nor meet the frames the
            stretch records, so its reads need neither check. */
        inline bool runIsClear (const Source& src, const float* phase, int count, int start) noexcept
        {
            const int firstFrame = (int) phase[0] + start, lastFrame = (int) phase[count - 1] + start;
            int distance = firstFrame - src.firstWrite;
            if (distance < 0)
                distance += src.frames;
            return lastFrame < src.frames && firstFrame <= lastFrame && distance >= src.written
                   && distance + (lastFrame - firstFrame) < src.frames;
        }

        #define TAVRO_GRAIN_AVX2 __attribute__ ((target ("avx2")))

        /** The frames of eight samples at ring indices k: with two loads and a shuffle where all
            eight lie within eight frames of the first and before the ring's end (a grain at its
            own speed or slower), gathered otherwise. */
        TAVRO_GRAIN_AVX2 inline void frameLanes (const Source& src, __m256i k, int first, int last, __m256& l, __m256& r) noexcept
        {
            if (last - first <= 7 && last >= first && first <= src.frames - 8)
            {
                const __m256 low = _mm256_loadu_ps (src.ring + 2 * first);
                const __m256 high = _mm256_loadu_ps (src.ring + 2 * first + 8);
                const __m256i even = _mm256_slli_epi32 (_mm256_sub_epi32 (k, _mm256_set1_epi32 (first)), 1);
                const __m256i odd = _mm256_add_epi32 (even, _mm256_set1_epi32 (1));
                // Index 8 and up is the second load's: bit 3 moved to the sign picks it.
                l = _mm256_blendv_ps (_mm256_permutevar8x32_ps (low, even), _mm256_permutevar8x32_ps (high, even),
                                      _mm256_castsi256_ps (_mm256_slli_epi32 (even, 28)));
                r = _mm256_blendv_ps (_mm256_permutevar8x32_ps (low, odd), _mm256_permutevar8x32_ps (high, odd),
                                      _mm256_castsi256_ps (_mm256_slli_epi32 (odd, 28)));
            }
            else
            {
                const __m256i slot = _mm256_add_epi32 (k, k);
                l = _mm256_i32gather_ps (src.ring, slot, 4);
                r = _mm256_i32gather_ps (src.ring + 1, slot, 4);
            }
        }

        template <bool weighted>
        TAVRO_GRAIN_AVX2 inline void addLanes (const Terms& t, int j, __m256 l, __m256 r, float* outLeft, float* outRight) noexcept
        {
            __m256 termLeft, termRight;
            if constexpr (weighted)
            {
                termLeft = _mm256_mul_ps (_mm256_loadu_ps (t.first + j), l);
                termRight = _mm256_mul_ps (_mm256_loadu_ps (t.second + j), r);
            }
            else
            {
                const __m256 w = _mm256_loadu_ps (t.first + j);
                termLeft = _mm256_mul_ps (_mm256_mul_ps (w, l), _mm256_set1_ps (t.panLeft));
                termRight = _mm256_mul_ps (_mm256_mul_ps (w, r), _mm256_set1_ps (t.panRight));
            }
            _mm256_storeu_ps (outLeft, _mm256_add_ps (_mm256_loadu_ps (outLeft), termLeft));
            _mm256_storeu_ps (outRight, _mm256_add_ps (_mm256_loadu_ps (outRight), termRight));
        }

        /** Eight samples at a time: the frame indices in integer lanes, the frames loaded or
            gathered, the same products and sums as the plain loop, lane by lane. A run whose
            frames neither cross the ring's end nor meet the frames the stretch records goes
            without those checks; otherwise eight samples of which one reads a frame the stretch
            rewrites later take the plain loop. Returns the samples done. */
        template <bool weighted>
        TAVRO_GRAIN_AVX2 int readsWide (const Source& src, const float* phase, const Terms& t,
                                        int count, int from, int start, float* sumLeft, float* sumRight) noexcept
        {
            if (count < 8)
                return 0;

            const __m256i startLanes = _mm256_set1_epi32 (start);

            int j = 0;
            if (runIsClear (src, phase, count, start))
            {
                for (; j + 8 <= count; j += 8)
                {
                    const __m256i k = _mm256_add_epi32 (_mm256_cvttps_epi32 (_mm256_loadu_ps (phase + j)), startLanes);
                    __m256 l, r;
                    frameLanes (src, k, (int) phase[j] + start, (int) phase[j + 7] + start, l, r);
                    addLanes<weighted> (t, j, l, r, sumLeft + from + j, sumRight + from + j);
                }
                return j;
            }

            const __m256i frames = _mm256_set1_epi32 (src.frames);
            const __m256i lastIndex = _mm256_set1_epi32 (src.frames - 1);
            const __m256i firstWrite = _mm256_set1_epi32 (src.firstWrite);
            const __m256i written = _mm256_set1_epi32 (src.written);
            const __m256i laneOffsets = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
            for (; j + 8 <= count; j += 8)
            {
                __m256i k = _mm256_add_epi32 (_mm256_cvttps_epi32 (_mm256_loadu_ps (phase + j)), startLanes);
                k = _mm256_sub_epi32 (k, _mm256_and_si256 (_mm256_cmpgt_epi32 (k, lastIndex), frames));

                __m256i ahead = _mm256_sub_epi32 (k, firstWrite);
                ahead = _mm256_add_epi32 (ahead, _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), ahead), frames));
                const __m256i sample = _mm256_add_epi32 (_mm256_set1_epi32 (from + j), laneOffsets);
                const __m256i old = _mm256_and_si256 (_mm256_cmpgt_epi32 (ahead, sample), _mm256_cmpgt_epi32 (written, ahead));
                if (_mm256_movemask_epi8 (old) != 0)
                {
                    readsPlain<weighted> (src, phase, t, j, j + 8, from, start, sumLeft, sumRight);
                    continue;
                }

                alignas (32) int lanes[8];
                _mm256_store_si256 ((__m256i*) lanes, k);
                __m256 l, r;
                frameLanes (src, k, lanes[0], lanes[7], l, r);
                addLanes<weighted> (t, j, l, r, sumLeft + from + j, sumRight + from + j);
            }
            return j;
        }

       #if TAVRO_GRAIN_SIXTEEN
        // With FMA among AVX-512's instructions, the compiler must not fuse the products into
        // the sums, or the results would leave the plain loop's.
        #pragma GCC push_options
        #pragma GCC optimize ("fp-contract=off")
        // GCC's 512-bit intrinsics start some results from an undefined register, which its
        // uninitialised-read check reports once they are inlined here.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        #define TAVRO_GRAIN_AVX512 __attribute__ ((target ("avx2,avx512f")))

        /** Sixteen samples at a time over a clear run (the common case): the frames by two loads
            and two permutes where all sixteen lie within sixteen frames of the first, gathered
            otherwise; the same products and sums as the plain loop, lane by lane. Returns the
            samples done, a multiple of sixteen (none where the run is not clear). */
        template <bool weighted>
        TAVRO_GRAIN_AVX512 int readsSixteen (const Source& src, const float* phase, const Terms& t,
                                             int count, int from, int start, float* sumLeft, float* sumRight) noexcept
        {
            if (count < 16 || ! runIsClear (src, phase, count, start))
                return 0;

            const __m512i startLanes = _mm512_set1_epi32 (start);
            int j = 0;
            for (; j + 16 <= count; j += 16)
            {
                const __m512i k = _mm512_add_epi32 (_mm512_cvttps_epi32 (_mm512_loadu_ps (phase + j)), startLanes);
                const int first = (int) phase[j] + start, last = (int) phase[j + 15] + start;
                __m512 l, r;
                if (last - first <= 15 && last >= first && first <= src.frames - 16)
                {
                    // Frame f - first is at 2 (f - first) and one on within the 32 floats loaded.
                    const __m512 low = _mm512_loadu_ps (src.ring + 2 * first);
                    const __m512 high = _mm512_loadu_ps (src.ring + 2 * first + 16);
                    const __m512i even = _mm512_slli_epi32 (_mm512_sub_epi32 (k, _mm512_set1_epi32 (first)), 1);
                    l = _mm512_permutex2var_ps (low, even, high);
                    r = _mm512_permutex2var_ps (low, _mm512_add_epi32 (even, _mm512_set1_epi32 (1)), high);
                }
                else
                {
                    const __m512i slot = _mm512_add_epi32 (k, k);
                    l = _mm512_mask_i32gather_ps (_mm512_setzero_ps(), 0xffff, slot, src.ring, 4);
                    r = _mm512_mask_i32gather_ps (_mm512_setzero_ps(), 0xffff, slot, src.ring + 1, 4);
                }

                __m512 termLeft, termRight;
                if constexpr (weighted)
                {
                    termLeft = _mm512_mul_ps (_mm512_loadu_ps (t.first + j), l);
                    termRight = _mm512_mul_ps (_mm512_loadu_ps (t.second + j), r);
                }
                else
                {
                    const __m512 w = _mm512_loadu_ps (t.first + j);
                    termLeft = _mm512_mul_ps (_mm512_mul_ps (w, l), _mm512_set1_ps (t.panLeft));
                    termRight = _mm512_mul_ps (_mm512_mul_ps (w, r), _mm512_set1_ps (t.panRight));
                }
                float* outLeft = sumLeft + from + j;
                float* outRight = sumRight + from + j;
                _mm512_storeu_ps (outLeft, _mm512_add_ps (_mm512_loadu_ps (outLeft), termLeft));
                _mm512_storeu_ps (outRight, _mm512_add_ps (_mm512_loadu_ps (outRight), termRight));
            }
            return j;
        }

        #undef TAVRO_GRAIN_AVX512
        #pragma GCC diagnostic pop
        #pragma GCC pop_options
       #endif

        bool lanesAllowed (int lanes) noexcept
        {
            __builtin_cpu_init();
            switch (lanes)
            {
                case 16: return TAVRO_GRAIN_SIXTEEN && __builtin_cpu_supports ("avx512f") != 0;
                case 8:  return __builtin_cpu_supports ("avx2") != 0;
                case 1:  return true;
                default: return false;
            }
        }

        // Written only by the tests, through useReadLanes.
        std::atomic<int> readLanesInUse { lanesAllowed (16) ? 16 : (lanesAllowed (8) ? 8 : 1) };
       #endif

        template <bool weighted>
        void reads (const Source& src, const float* phase, const Terms& t, int count, int from, int start,
                    float* sumLeft, float* sumRight) noexcept
        {
            int done = 0;
           #if TAVRO_GRAIN_WIDE
            const int lanes = readLanesInUse.load (std::memory_order_relaxed);
           #if TAVRO_GRAIN_SIXTEEN
            if (lanes == 16)
                done = readsSixteen<weighted> (src, phase, t, count, from, start, sumLeft, sumRight);
           #endif
            if (lanes >= 8)
            {
                // The rest of a clear run, or all of one that is not, eight at a time.
                const Terms rest { t.first + done, t.second != nullptr ? t.second + done : nullptr, t.panLeft, t.panRight };
                done += readsWide<weighted> (src, phase + done, rest, count - done, from + done, start, sumLeft, sumRight);
            }
           #endif
            readsPlain<weighted> (src, phase, t, done, count, from, start, sumLeft, sumRight);
        }
    }

    int readLanes() noexcept
    {
       #if TAVRO_GRAIN_WIDE
        return readLanesInUse.load (std::memory_order_relaxed);
       #else
        return 1;
       #endif
    }

    bool useReadLanes (int lanes) noexcept
    {
       #if TAVRO_GRAIN_WIDE
        if (! lanesAllowed (lanes))
            return false;
        readLanesInUse.store (lanes, std::memory_order_relaxed);
        return true;
       #else
        return lanes == 1;
       #endif
    }

    void prefetchRun (const Source& src, int start, float firstPhase, float lastPhase) noexcept
    {
        // A cache line holds eight frames; a run longer than the cap is mostly read in order,
        // which the processor's own prefetching follows.
        constexpr int framesPerLine = 8, mostLines = 64;
        if (! (firstPhase >= 0.0f && lastPhase >= firstPhase && lastPhase < (float) src.frames))
            return;
        const int first = (int) firstPhase + start;
        const int lines = std::min ((int) lastPhase / framesPerLine - (int) firstPhase / framesPerLine + 1, mostLines);
        for (int line = 0; line <= lines; ++line)
        {
            int k = first + line * framesPerLine;
            k -= k >= src.frames ? src.frames : 0;
            if (k >= src.frames)
                break;
            __builtin_prefetch (src.ring + 2 * k);
        }
    }

    void addGrain (const Source& src, const float* phase, const float* window, int count, int from,
                   int start, float panLeft, float panRight, float* sumLeft, float* sumRight) noexcept
    {
        reads<false> (src, phase, { window, nullptr, panLeft, panRight }, count, from, start, sumLeft, sumRight);
    }

    void addWeightedGrain (const Source& src, const float* phase, const float* weightLeft, const float* weightRight,
                           int count, int from, int start, float* sumLeft, float* sumRight) noexcept
    {
        reads<true> (src, phase, { weightLeft, weightRight, 1.0f, 1.0f }, count, from, start, sumLeft, sumRight);
    }

    void hannWindows (const float* phase, float length, float* out, int n) noexcept
    {
        for (int j = 0; j < n; ++j)
            out[j] = 6.2831855f * phase[j] / length;
        dsp::approx::cosEach (out, out, n);
        for (int j = 0; j < n; ++j)
            out[j] = (1.0f - out[j]) * 0.5f;
    }
}
