#include "dsp/ApproxMath.h"

#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

// The lane helpers pass vectors wider than the baseline's registers between functions compiled
// for the same wider target only; the ABI note about such calls does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace dsp::approx
{
    namespace approxlanes
    {
        template <int N>
        struct V
        {
            typedef float F __attribute__ ((vector_size (4 * N)));
            typedef std::int32_t I __attribute__ ((vector_size (4 * N)));
            typedef double D __attribute__ ((vector_size (8 * N)));
        };

        #define TAVRO_APPROX_INLINE inline __attribute__ ((always_inline))

        template <typename F, typename I>
        TAVRO_APPROX_INLINE F pick (const I& mask, const F& a, const F& b) noexcept
        {
            return (F) (((I) a & mask) | ((I) b & ~mask));
        }

        constexpr float tanhSaturated = 9.0f;   // beyond it the library's float is 1 within 3e-8

        /** sin (cosine = false) or cos of x, for |x| < 2^24: reduction by pi/2 in double (the
            quadrant rounded to nearest, pi/2 in two parts), then the quadrant's polynomial over
            [-pi/4, pi/4] in float. The reduction's error stays below 2e-9 over the range. */
        template <int N, bool Cosine>
        TAVRO_APPROX_INLINE typename V<N>::F sinCos (typename V<N>::F x) noexcept
        {
            using F = typename V<N>::F;
            using I = typename V<N>::I;
            using D = typename V<N>::D;
            const D xd = __builtin_convertvector (x, D);
            const D roundingShift = D {} + 6755399441055744.0;   // 1.5 * 2^52: adding it rounds to an integer
            const D kd = (xd * 0.636619772367581343076 + roundingShift) - roundingShift;
            const F r = __builtin_convertvector ((xd - kd * 1.57079632673412561417) - kd * 6.07710050650619224932e-11, F);
            const I q = __builtin_convertvector (kd, I);

            // Quadrant 0..3: bit 0 takes the other polynomial; the sign flips in quadrants 2 and 3
            // for the sine, 1 and 2 for the cosine.
            const I otherPoly = -(q & 1);
            const I sign = (Cosine ? (((q + 1) >> 1) & 1) : ((q >> 1) & 1)) << 31;

            const F z = r * r;
            // r times its factor keeps the sign of a zero, as the library does.
            const F sinPoly = r * ((((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z) + 1.0f);
            const F cosPoly = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z
                              - 0.5f * z + 1.0f;
            const F value = Cosine ? pick (otherPoly, sinPoly, cosPoly) : pick (otherPoly, cosPoly, sinPoly);
            return (F) ((I) value ^ sign);
        }

        /** sin and cos of x together, from one reduction (the same steps as sinCos). */
        template <int N>
        TAVRO_APPROX_INLINE void sinAndCos (typename V<N>::F x, typename V<N>::F& sine, typename V<N>::F& cosine) noexcept
        {
            using F = typename V<N>::F;
            using I = typename V<N>::I;
            using D = typename V<N>::D;
            const D xd = __builtin_convertvector (x, D);
            const D roundingShift = D {} + 6755399441055744.0;
            const D kd = (xd * 0.636619772367581343076 + roundingShift) - roundingShift;
            const F r = __builtin_convertvector ((xd - kd * 1.57079632673412561417) - kd * 6.07710050650619224932e-11, F);
            const I q = __builtin_convertvector (kd, I);

            const I otherPoly = -(q & 1);
            const I sinSign = ((q >> 1) & 1) << 31;
            const I cosSign = (((q + 1) >> 1) & 1) << 31;

            const F z = r * r;
            const F sinPoly = r * ((((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z) + 1.0f);
            const F cosPoly = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z
                              - 0.5f * z + 1.0f;
            sine = (F) ((I) pick (otherPoly, cosPoly, sinPoly) ^ sinSign);
            cosine = (F) ((I) pick (otherPoly, sinPoly, cosPoly) ^ cosSign);
        }

        /** e^x for x in [0, 18]. */
        template <int N>
        TAVRO_APPROX_INLINE typename V<N>::F expSmall (typename V<N>::F x) noexcept
        {
            using F = typename V<N>::F;
            using I = typename V<N>::I;
            const I k = __builtin_convertvector (x * 1.44269504088896341f + 0.5f, I);
            const F fk = __builtin_convertvector (k, F);
            x = (x - fk * 0.693359375f) - fk * -2.12194440e-4f;
            const F z = x * x;
            F y = ((((1.9875691500e-4f * x + 1.3981999507e-3f) * x + 8.3334519073e-3f) * x + 4.1665795894e-2f) * x
                   + 1.6666665459e-1f) * x + 5.0000001201e-1f;
            y = y * z + x + 1.0f;
            return (F) ((I) y + (k << 23));
        }

        template <int N>
        TAVRO_APPROX_INLINE typename V<N>::F tanhLanes (typename V<N>::F x) noexcept
        {
            using F = typename V<N>::F;
            using I = typename V<N>::I;
            const I signBit = I {} + (std::int32_t) 0x80000000u;
            const I sign = (I) x & signBit;
            F a = (F) ((I) x & ~signBit);
            a = pick (a > tanhSaturated, F {} + tanhSaturated, a);

            const F z = a * a;
            const F small = ((((-5.70498872745e-3f * z + 2.06390887954e-2f) * z - 5.37397155531e-2f) * z
                              + 1.33314422036e-1f) * z - 3.33332819422e-1f) * z * a + a;
            const F large = 1.0f - 2.0f / (expSmall<N> (a + a) + 1.0f);
            const F value = pick (a < 0.625f, small, large);
            return (F) ((I) value | sign);
        }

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
        TAVRO_APPROX_AVX512 void sinSixteen (const float* in, float* out, int n) noexcept  { run<16, Kind::sine> (in, out, n); }
        TAVRO_APPROX_AVX512 void cosSixteen (const float* in, float* out, int n) noexcept  { run<16, Kind::cosine> (in, out, n); }
        TAVRO_APPROX_AVX512 void tanhSixteen (const float* in, float* out, int n) noexcept { run<16, Kind::tanh> (in, out, n); }
        TAVRO_APPROX_AVX512 void sinCosSixteen (const float* in, float* s, float* c, int n) noexcept { runSinCos<16> (in, s, c, n); }

        Forms chooseForms() noexcept
        {
            __builtin_cpu_init();
            if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl"))
                return { sinSixteen, cosSixteen, tanhSixteen, sinCosSixteen };
            if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
                return { sinEight, cosEight, tanhEight, sinCosEight };
            return { sinFour, cosFour, tanhFour, sinCosFour };
        }

        const Forms forms = chooseForms();
        std::atomic<bool> literalForms { false };

        bool literal() noexcept { return literalForms.load (std::memory_order_relaxed); }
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
