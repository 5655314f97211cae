// The lane helpers pass vectors wider than the baseline's registers between functions compiled
// for the same wider target only; the ABI note about such calls does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/ApproxMath.h"
#include "dsp/ApproxLanes.h"

#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"

#include <atomic>
#include <immintrin.h>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dsp::approx
{
    namespace approxlanes
    {
        enum class Kind { sine, cosine, tanh };

        template <Kind K>
        float library (float x) noexcept
        {
            if constexpr (K == Kind::sine)        return std::sin (x);
            else if constexpr (K == Kind::cosine) return std::cos (x);
            else                                  return std::tanh (x);
        }

        template <int N, Kind K>
        TAVRO_APPROX_INLINE typename V<N>::F lanesOf (typename V<N>::F x) noexcept
        {
            if constexpr (K == Kind::sine)        return sinCos<N, false> (x);
            else if constexpr (K == Kind::cosine) return sinCos<N, true> (x);
            else                                  return tanhLanes<N> (x);
        }

        /** All ones in the lanes the fast path does not cover: |x| past the limit, infinities
            and NaN, whose magnitude bits exceed the limit's. */
        template <int N, Kind K>
        TAVRO_APPROX_INLINE typename V<N>::I outsideOf (typename V<N>::F x) noexcept
        {
            using I = typename V<N>::I;
            const I magnitude = (I) x & 0x7fffffff;
            const std::int32_t limit = K == Kind::tanh ? 0x7f61b1e6 /* 3e38 */ : 0x4b7fffff /* below 2^24 */;
            return (limit - magnitude) >> 31;
        }

        /** N values (or `count` of them, the rest padded) through the lanes, the lanes outside
            the fast path through the library. */
        template <int N, Kind K>
        TAVRO_APPROX_INLINE void chunk (const float* in, float* out, int count) noexcept
        {
            using F = typename V<N>::F;
            float lanes[N] = {};
            for (int k = 0; k < count; ++k)
                lanes[k] = in[k];
            F x;
            std::memcpy (&x, lanes, sizeof x);
            const F y = lanesOf<N, K> (x);
            const auto outside = outsideOf<N, K> (x);

            float result[N];
            std::int32_t outsideLanes[N];
            std::memcpy (result, &y, sizeof y);
            std::memcpy (outsideLanes, &outside, sizeof outside);
            for (int k = 0; k < count; ++k)
                out[k] = outsideLanes[k] != 0 ? library<K> (lanes[k]) : result[k];
        }

        template <int N, Kind K>
        TAVRO_APPROX_INLINE void run (const float* in, float* out, int n) noexcept
        {
            using F = typename V<N>::F;
            using I = typename V<N>::I;

            // Whole vectors straight through while every lane is inside; a vector with a lane
            // outside goes through the checked path.
            int i = 0;
            for (; i + N <= n; i += N)
            {
                F x;
                std::memcpy (&x, in + i, sizeof x);
                const I outside = outsideOf<N, K> (x);
                std::int64_t any = 0;
                for (int k = 0; k < N; ++k)
                    any |= outside[k];
                if (any != 0)
                {
                    chunk<N, K> (in + i, out + i, N);
                    continue;
                }
                const F y = lanesOf<N, K> (x);
                std::memcpy (out + i, &y, sizeof y);
            }
            if (i < n)
                chunk<N, K> (in + i, out + i, n - i);
        }

        /** Both of n values through the lanes; vectors with a lane outside the fast path go to
            the library whole. */
        template <int N>
        TAVRO_APPROX_INLINE void runSinCos (const float* in, float* sines, float* cosines, int n) noexcept
        {
            using F = typename V<N>::F;
            using I = typename V<N>::I;

            for (int i = 0; i < n; i += N)
            {
                const int count = n - i < N ? n - i : N;
                float lanes[N] = {};
                std::memcpy (lanes, in + i, sizeof (float) * (size_t) count);
                F x;
                std::memcpy (&x, lanes, sizeof x);
                const I outside = outsideOf<N, Kind::sine> (x);
                std::int64_t any = 0;
                for (int k = 0; k < N; ++k)
                    any |= outside[k];

                if (any != 0)
                {
                    for (int k = 0; k < count; ++k)
                    {
                        sines[i + k] = std::sin (lanes[k]);
                        cosines[i + k] = std::cos (lanes[k]);
                    }
                    continue;
                }

                F s, c;
                sinAndCos<N> (x, s, c);
                std::memcpy (sines + i, &s, sizeof (float) * (size_t) count);
                std::memcpy (cosines + i, &c, sizeof (float) * (size_t) count);
            }
        }

        using Form = void (*) (const float*, float*, int) noexcept;
        using PairForm = void (*) (const float*, float*, float*, int) noexcept;
        struct Forms { Form sine, cosine, tanh; PairForm sinCos; };

        void sinFour (const float* in, float* out, int n) noexcept  { run<4, Kind::sine> (in, out, n); }
        void cosFour (const float* in, float* out, int n) noexcept  { run<4, Kind::cosine> (in, out, n); }
        void tanhFour (const float* in, float* out, int n) noexcept { run<4, Kind::tanh> (in, out, n); }
        void sinCosFour (const float* in, float* s, float* c, int n) noexcept { runSinCos<4> (in, s, c, n); }

        #define TAVRO_APPROX_AVX2 __attribute__ ((target ("avx2,fma")))
        TAVRO_APPROX_AVX2 void sinEight (const float* in, float* out, int n) noexcept  { run<8, Kind::sine> (in, out, n); }
        TAVRO_APPROX_AVX2 void cosEight (const float* in, float* out, int n) noexcept  { run<8, Kind::cosine> (in, out, n); }
        TAVRO_APPROX_AVX2 void tanhEight (const float* in, float* out, int n) noexcept { run<8, Kind::tanh> (in, out, n); }
        TAVRO_APPROX_AVX2 void sinCosEight (const float* in, float* s, float* c, int n) noexcept { runSinCos<8> (in, s, c, n); }

        #define TAVRO_APPROX_AVX512 __attribute__ ((target ("avx2,fma,avx512f,avx512dq,avx512bw,avx512vl")))
       #if defined (__clang__)
        // clang will not pass a vector between functions built for different targets, and the
        // shared lane templates carry none of their own: its builds (the sanitizer and fuzz
        // trees) take the double reduction in sixteen lanes, within the same bound.
        namespace sixteen
        {
            TAVRO_APPROX_AVX512 void sine (const float* in, float* out, int n) noexcept    { run<16, Kind::sine> (in, out, n); }
            TAVRO_APPROX_AVX512 void cosine (const float* in, float* out, int n) noexcept  { run<16, Kind::cosine> (in, out, n); }
            TAVRO_APPROX_AVX512 void tanh (const float* in, float* out, int n) noexcept    { run<16, Kind::tanh> (in, out, n); }
            TAVRO_APPROX_AVX512 void sinCos (const float* in, float* s, float* c, int n) noexcept { runSinCos<16> (in, s, c, n); }
        }
       #else
        // Sixteen lanes: one register holds them all, and the processor has fused multiply-add.
        // While every lane of a vector is below 2^17 (the usual case by far: phases, angles of
        // a few hundred turns), sin and cos reduce in float: the quadrant k from x 2/pi, then
        // x - k pi/2 with pi/2 in three floats through fused multiply-adds. The first is exact
        // (x and k times the first part are both whole multiples of the first part's last bit,
        // their difference below 1), the others add at most 6e-8. A vector with a lane past
        // 2^17, infinite or NaN takes the double reduction and the library as before.
        namespace sixteen
        {
            using F = V<16>::F;
            using I = V<16>::I;

            TAVRO_APPROX_AVX512 TAVRO_APPROX_INLINE F fma (F a, F b, F c) noexcept
            {
                return (F) _mm512_fmadd_ps ((__m512) a, (__m512) b, (__m512) c);
            }

            // Below 2^17 the float reduction holds (above).
            constexpr float floatLimit = 131072.0f;

            /** True when every lane's magnitude is below the limit (NaN is not). */
            TAVRO_APPROX_AVX512 TAVRO_APPROX_INLINE bool allBelow (F x, float limit) noexcept
            {
                const __m512 magnitude = _mm512_abs_ps ((__m512) x);
                return _mm512_cmp_ps_mask (magnitude, _mm512_set1_ps (limit), _CMP_LT_OQ) == 0xffff;
            }

            /** x - k pi / 2 in r, and the quadrant k. */
            TAVRO_APPROX_AVX512 TAVRO_APPROX_INLINE void reduceFloat (F x, F& r, I& quadrant) noexcept
            {
                const F roundingShift = F {} + 12582912.0f;   // 1.5 * 2^23: adding it rounds to an integer
                const F k = (x * 0.636619772f + roundingShift) - roundingShift;
                const F minusK = -k;
                r = fma (minusK, F {} + 1.57079637050628662109375f, x);
                r = fma (minusK, F {} - 4.371138828673793e-08f, r);
                r = fma (minusK, F {} - 1.7151245100058819e-15f, r);
                quadrant = __builtin_convertvector (k, I);
            }

            template <bool Cosine>
            TAVRO_APPROX_AVX512 TAVRO_APPROX_INLINE F sinCosFloat (F x) noexcept
            {
                F r;
                I k;
                reduceFloat (x, r, k);
                return quadrantPolynomial<16, Cosine> (r, k);
            }

            template <Kind K>
            TAVRO_APPROX_AVX512 TAVRO_APPROX_INLINE void runSixteen (const float* in, float* out, int n) noexcept
            {
                constexpr float tanhLimit = 3.0e38f;
                int i = 0;
                for (; i + 16 <= n; i += 16)
                {
                    F x;
                    std::memcpy (&x, in + i, sizeof x);
                    F y;
                    if constexpr (K == Kind::tanh)
                    {
                        if (! allBelow (x, tanhLimit))
                        {
                            chunk<16, K> (in + i, out + i, 16);
                            continue;
                        }
                        y = tanhLanes<16> (x);
                    }
                    else
                    {
                        if (! allBelow (x, floatLimit))
                        {
                            chunk<16, K> (in + i, out + i, 16);
                            continue;
                        }
                        y = sinCosFloat<K == Kind::cosine> (x);
                    }
                    std::memcpy (out + i, &y, sizeof y);
                }
                if (i < n)
                    chunk<16, K> (in + i, out + i, n - i);
            }

            TAVRO_APPROX_AVX512 void sine (const float* in, float* out, int n) noexcept    { runSixteen<Kind::sine> (in, out, n); }
            TAVRO_APPROX_AVX512 void cosine (const float* in, float* out, int n) noexcept  { runSixteen<Kind::cosine> (in, out, n); }
            TAVRO_APPROX_AVX512 void tanh (const float* in, float* out, int n) noexcept    { runSixteen<Kind::tanh> (in, out, n); }
            // Both from one float reduction, so each is the bits sine and cosine give alone; the
            // vectors they would reduce in double, and the end, go the shared way.
            TAVRO_APPROX_AVX512 void sinCos (const float* in, float* s, float* c, int n) noexcept
            {
                int i = 0;
                for (; i + 16 <= n; i += 16)
                {
                    F x;
                    std::memcpy (&x, in + i, sizeof x);
                    if (! allBelow (x, floatLimit))
                    {
                        runSinCos<16> (in + i, s + i, c + i, 16);
                        continue;
                    }
                    F r;
                    I k;
                    reduceFloat (x, r, k);
                    const F sine = quadrantPolynomial<16, false> (r, k), cosine = quadrantPolynomial<16, true> (r, k);
                    std::memcpy (s + i, &sine, sizeof sine);
                    std::memcpy (c + i, &cosine, sizeof cosine);
                }
                if (i < n)
                    runSinCos<16> (in + i, s + i, c + i, n - i);
            }
        }
       #endif

        Forms chooseForms() noexcept
        {
            __builtin_cpu_init();
            if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl"))
                return { sixteen::sine, sixteen::cosine, sixteen::tanh, sixteen::sinCos };
            if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
                return { sinEight, cosEight, tanhEight, sinCosEight };
            return { sinFour, cosFour, tanhFour, sinCosFour };
        }

        const Forms forms = chooseForms();

        TanhSegments makeTanhSegments() noexcept
        {
            TanhSegments segments {};
            const double h = 1.0 / TanhSegments::perUnit;
            for (int j = 0; j < TanhSegments::count; ++j)
            {
                // The Hermite cubic over [a0, a1] = (j -+ 1/2) h, written in t = a / h - j.
                const double a0 = (j - 0.5) * h, a1 = (j + 0.5) * h;
                const double y0 = std::tanh (a0), y1 = std::tanh (a1);
                const double d0 = h * (1.0 - y0 * y0), d1 = h * (1.0 - y1 * y1);
                // In u = t + 1/2 over [0, 1]: y0 + d0 u + p u^2 + q u^3.
                const double p = 3.0 * (y1 - y0) - 2.0 * d0 - d1, q = 2.0 * (y0 - y1) + d0 + d1;
                auto& c = segments.c[j];
                c[0] = (float) (y0 + 0.5 * d0 + 0.25 * p + 0.125 * q);
                c[1] = (float) (d0 + p + 0.75 * q);
                c[2] = (float) (p + 1.5 * q);
                c[3] = (float) q;
            }
            // The first piece is odd, as tanh is: exactly so, so that zero gives zero.
            segments.c[0][0] = segments.c[0][2] = 0.0f;
            return segments;
        }
        std::atomic<bool> literalForms { false };

        bool literal() noexcept { return literalForms.load (std::memory_order_relaxed); }
    }

    namespace approxlanes
    {
        const TanhSegments tanhSegments = makeTanhSegments();
    }

    void sinEach (const float* in, float* out, int n) noexcept
    {
        if (approxlanes::literal())
            return dsp::sinEach (in, out, n);
        approxlanes::forms.sine (in, out, n);
    }

    void cosEach (const float* in, float* out, int n) noexcept
    {
        if (approxlanes::literal())
            return dsp::cosEach (in, out, n);
        approxlanes::forms.cosine (in, out, n);
    }

    void tanhEach (const float* in, float* out, int n) noexcept
    {
        if (approxlanes::literal())
            return dsp::tanhEach (in, out, n);
        approxlanes::forms.tanh (in, out, n);
    }

    void sinCosEach (const float* in, float* sines, float* cosines, int n) noexcept
    {
        if (approxlanes::literal())
        {
            // The output that is also the input is written last.
            if (in == sines)
            {
                dsp::cosEach (in, cosines, n);
                return dsp::sinEach (in, sines, n);
            }
            dsp::sinEach (in, sines, n);
            return dsp::cosEach (in, cosines, n);
        }
        approxlanes::forms.sinCos (in, sines, cosines, n);
    }

    float sin (float x) noexcept
    {
        if (approxlanes::literal())
            return std::sin (x);
        float y;
        approxlanes::sinFour (&x, &y, 1);
        return y;
    }

    float cos (float x) noexcept
    {
        if (approxlanes::literal())
            return std::cos (x);
        float y;
        approxlanes::cosFour (&x, &y, 1);
        return y;
    }

    float tanh (float x) noexcept
    {
        if (approxlanes::literal())
            return std::tanh (x);
        float y;
        approxlanes::tanhFour (&x, &y, 1);
        return y;
    }

    void useLibraryForms (bool literalOnes) noexcept
    {
        approxlanes::literalForms.store (literalOnes, std::memory_order_relaxed);
    }

    bool libraryFormsInUse() noexcept
    {
        return approxlanes::literal();
    }
}
