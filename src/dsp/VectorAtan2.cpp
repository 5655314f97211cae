#include "dsp/VectorAtan2.h"

#include "dsp/LaneChoice.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__GNUC__)
 #define TAVRO_VECTOR_ATAN2 1
 // The library's float steps are separate roundings; no product may be fused into a sum here.
 // (The baseline instruction set has no fused multiply-add; this keeps it so if that changes.)
 #if ! defined (__clang__)
  #pragma GCC optimize ("fp-contract=off")
 #endif
#else
 #define TAVRO_VECTOR_ATAN2 0
#endif

#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
 // Eight lanes where the processor has AVX2, sixteen with AVX-512F. The wide vectors live only
 // inside the one function built for each (everything they pass through is inlined into it), so
 // no vector crosses a call boundary whose convention the warning is about.
 #define TAVRO_WIDE_ATAN 1
 #pragma GCC diagnostic ignored "-Wpsabi"
#else
 #define TAVRO_WIDE_ATAN 0
#endif

namespace dsp
{
    namespace
    {
        using Atan2Form = void (*) (const float*, const float*, float*, int) noexcept;

        void atan2Plain (const float* y, const float* x, float* out, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                out[i] = std::atan2 (y[i], x[i]);
        }

       #if TAVRO_VECTOR_ATAN2
        #define TAVRO_ATAN_INLINE inline __attribute__ ((always_inline))

        template <int N>
        struct Lanes
        {
            typedef float F __attribute__ ((vector_size (4 * N)));
            typedef std::int32_t I __attribute__ ((vector_size (4 * N)));
        };

        typedef Lanes<4>::F F4;
        typedef Lanes<4>::I I4;

        inline F4 splat (float v) noexcept { return F4 { v, v, v, v }; }
        inline I4 splatInt (std::int32_t v) noexcept { return I4 { v, v, v, v }; }

        template <typename F, typename I>
        TAVRO_ATAN_INLINE F select (I mask, F a, F b) noexcept { return (F) (((I) a & mask) | ((I) b & ~mask)); }

        inline F4 load (const float* p) noexcept { F4 v; std::memcpy (&v, p, sizeof v); return v; }
        inline void store (float* p, F4 v) noexcept { std::memcpy (p, &v, sizeof v); }

        constexpr float fromBits (std::uint32_t u) noexcept { return __builtin_bit_cast (float, u); }

        // The interval angles atan (1/2), atan (1), atan (3/2), atan (inf) as high and low parts,
        // and the odd polynomial's coefficients, by their bits.
        constexpr float atanHigh[4] = { fromBits (0x3eed6338), fromBits (0x3f490fda), fromBits (0x3f7b985e), fromBits (0x3fc90fda) };
        constexpr float atanLow[4]  = { fromBits (0x31ac3769), fromBits (0x33222168), fromBits (0x33140fb4), fromBits (0x33a22168) };
        constexpr float aT[11] = { fromBits (0x3eaaaaab), fromBits (0xbe4ccccd), fromBits (0x3e124925), fromBits (0xbde38e38),
                               fromBits (0x3dba2e6e), fromBits (0xbd9d8795), fromBits (0x3d886b35), fromBits (0xbd6ef16b),
                               fromBits (0x3d4bda59), fromBits (0xbd15a221), fromBits (0x3c8569d7) };
        constexpr float pi = fromBits (0x40490fdb);
        constexpr float piLow = fromBits (0xb3bbbd2e);

        /** atan (t) for positive normal t below 2^25: the reduction to five intervals. Written
            over any lane count, so the four-lane atan2 and every width of atan share one body. */
        template <typename F, typename I>
        TAVRO_ATAN_INLINE F atanOfQuotient (F t) noexcept
        {
            const I bits = (I) t;
            const I beyond7of16 = bits >= 0x3ee00000;
            const I beyond11of16 = bits >= 0x3f300000;
            const I beyond19of16 = bits >= 0x3f980000;
            const I beyond39of16 = bits >= 0x401c0000;

            const F one = F {} + 1.0f;

            // Interval 0: (2t - 1) / (2 + t); 1: (t - 1) / (t + 1); 2: (t - 1.5) / (1 + 1.5 t);
            // 3: -1 / t; below 7/16 t itself (t / 1 is exact).
            F num = t, den = one;
            num = select (beyond7of16, 2.0f * t - one, num);
            den = select (beyond7of16, 2.0f + t, den);
            num = select (beyond11of16, t - one, num);
            den = select (beyond11of16, t + one, den);
            num = select (beyond19of16, t - 1.5f, num);
            den = select (beyond19of16, one + 1.5f * t, den);
            num = select (beyond39of16, F {} - 1.0f, num);
            den = select (beyond39of16, t, den);
            const F x = num / den;

            const F z = x * x;
            const F w = z * z;
            const F s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
            const F s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));

            const F small = x - x * (s1 + s2);

            F high = F {} + atanHigh[0], low = F {} + atanLow[0];
            high = select (beyond11of16, F {} + atanHigh[1], high);
            low = select (beyond11of16, F {} + atanLow[1], low);
            high = select (beyond19of16, F {} + atanHigh[2], high);
            low = select (beyond19of16, F {} + atanLow[2], low);
            high = select (beyond39of16, F {} + atanHigh[3], high);
            low = select (beyond39of16, F {} + atanLow[3], low);
            const F reduced = high - ((x * (s1 + s2) - low) - x);

            return select (beyond7of16, reduced, small);
        }

        /** atan of N floats of any value, each the library's atanf of its lane. The reduction
            runs on |x| and the sign goes back on at the end: every step is sign-symmetric under
            rounding to nearest, so that is the library's result for a negative x as well. */
        template <int N>
        TAVRO_ATAN_INLINE typename Lanes<N>::F atanLanes (typename Lanes<N>::F x) noexcept
        {
            using F = typename Lanes<N>::F;
            using I = typename Lanes<N>::I;

            const I ix = (I) x & 0x7fffffff;
            const I sign = (I) x & (std::int32_t) 0x80000000u;

            const F reduced = (F) ((I) atanOfQuotient<F, I> ((F) ix) ^ sign);
            const F quarterTurn = (F) ((I) ((F {} + atanHigh[3]) + atanLow[3]) ^ sign);

            // Below 2^-29 (zeros and subnormals too) the library returns x itself; from 2^25 up
            // the rounded quarter turn; a NaN comes back quiet through x + x.
            F result = select (ix < 0x31000000, x, reduced);
            result = select (ix >= 0x4c000000, quarterTurn, result);
            return select (ix > 0x7f800000, x + x, result);
        }

        template <int N>
        TAVRO_ATAN_INLINE void atanArray (const float* in, float* out, int n) noexcept
        {
            using F = typename Lanes<N>::F;

            int i = 0;
            for (; i + N <= n; i += N)
            {
                F x;
                std::memcpy (&x, in + i, sizeof x);
                const F y = atanLanes<N> (x);
                std::memcpy (out + i, &y, sizeof y);
            }

            for (; i < n; ++i)
                out[i] = std::atan (in[i]);
        }

        /** N values of atan2; `fallback` is not zero in the lanes the caller must compute itself. */
        template <int N>
        TAVRO_ATAN_INLINE typename Lanes<N>::F atan2Lanes (typename Lanes<N>::F y, typename Lanes<N>::F x,
                                                           typename Lanes<N>::I& fallback) noexcept
        {
            using F = typename Lanes<N>::F;
            using I = typename Lanes<N>::I;

            const I iy = (I) y & 0x7fffffff, ix = (I) x & 0x7fffffff;

            // Zero, subnormal, infinite or NaN (an exponent field of 0 or 255), or exponents more
            // than 20 apart. Shifts rather than comparisons: from masks ANDed together GCC 12 made
            // sixteen-lane code that worked every lane out in scalar registers, slower than eight.
            const I ey = iy >> 23, ex = ix >> 23;
            const I oddY = ((ey + 1) >> 8) | ((ey - 1) >> 31);
            const I oddX = ((ex + 1) >> 8) | ((ex - 1) >> 31);
            const I apart = (iy - ix) >> 23;
            const I far = ((apart + 20) | (20 - apart)) >> 31;
            fallback = oddY | oddX | far;

            const F t = (F) iy / (F) ix;
            const F z = atanOfQuotient<F, I> (t);

            const I yNegative = (I) y >> 31;
            const I xNegative = (I) x >> 31;

            const F zBelow = (F) ((I) z ^ (std::int32_t) 0x80000000u);
            const F left = pi - (z - piLow);
            const F leftBelow = (z - piLow) - pi;

            return select (xNegative, select (yNegative, leftBelow, left), select (yNegative, zBelow, z));
        }

        template <int N>
        TAVRO_ATAN_INLINE void atan2Array (const float* y, const float* x, float* out, int n) noexcept
        {
            using F = typename Lanes<N>::F;
            using I = typename Lanes<N>::I;

            int i = 0;

            for (; i + N <= n; i += N)
            {
                F yv, xv;
                std::memcpy (&yv, y + i, sizeof yv);
                std::memcpy (&xv, x + i, sizeof xv);
                I fallback;
                const F r = atan2Lanes<N> (yv, xv, fallback);

                std::int32_t any = 0;
                for (int lane = 0; lane < N; ++lane)
                    any |= fallback[lane];

                if (any == 0)
                {
                    std::memcpy (out + i, &r, sizeof r);
                    continue;
                }

                float lanes[N];
                std::memcpy (lanes, &r, sizeof r);
                for (int lane = 0; lane < N; ++lane)
                    if (fallback[lane] != 0)
                        lanes[lane] = std::atan2 (y[i + lane], x[i + lane]);
                std::memcpy (out + i, lanes, sizeof lanes);
            }

            atan2Plain (y + i, x + i, out + i, n - i);
        }

        void atan2FourLanes (const float* y, const float* x, float* out, int n) noexcept
        {
            atan2Array<4> (y, x, out, n);
        }

        /** Compares a form with the library on both sides of every interval bound, at the
            ends of the common range and in every quadrant. */
        bool lanesAgreeWithLibrary (Atan2Form form) noexcept
        {
            constexpr std::uint32_t centres[] = { 0x3f800000, 0x3ee00000, 0x3f300000, 0x3f980000, 0x401c0000,
                                                  0x35000000, 0x4a000000, 0x3e800000, 0x40800000, 0x42c80000, 0x3c23d70a };
            constexpr int around = 48;
            float ys[4 * around], xs[4 * around], got[4 * around];

            for (const std::uint32_t centre : centres)
            {
                for (int i = 0; i < 4 * around; ++i)
                {
                    const float t = fromBits (centre - (std::uint32_t) around / 2 + (std::uint32_t) (i % around));
                    const int quadrant = i / around;
                    const float scale = fromBits (0x3f000000u + (std::uint32_t) (i * 0x9e3779u % 0x800000u));   // 0.5 .. 1
                    xs[i] = (quadrant & 2) != 0 ? -scale : scale;
                    ys[i] = (quadrant & 1) != 0 ? -(t * scale) : t * scale;
                }

                form (ys, xs, got, 4 * around);

                for (int i = 0; i < 4 * around; ++i)
                {
                    const float expected = std::atan2 (ys[i], xs[i]);
                    if (std::memcmp (&expected, &got[i], sizeof (float)) != 0)
                        return false;
                }
            }

            return true;
        }

        const bool useLanes = lanesAgreeWithLibrary (atan2FourLanes);

        /** An atan form against the library on both sides of every bound the library tells
            apart (subnormals, 2^-29, the four interval bounds, 2^25, infinity and the NaNs
            beyond it), for both signs. */
        template <typename Form>
        bool atanAgreesWithLibrary (Form form) noexcept
        {
            constexpr std::uint32_t centres[] = { 0x00000000, 0x00800000, 0x31000000, 0x3ee00000, 0x3f300000, 0x3f800000,
                                                  0x3f980000, 0x401c0000, 0x4c000000, 0x7f800000, 0x3c23d70a, 0x3f4ccccd };
            constexpr int around = 64;
            float in[2 * around], got[2 * around];

            for (const std::uint32_t centre : centres)
            {
                for (int i = 0; i < 2 * around; ++i)
                {
                    const std::uint32_t magnitude = (centre + (std::uint32_t) (i % around) - (std::uint32_t) around / 2) & 0x7fffffffu;
                    in[i] = fromBits (i < around ? magnitude : (magnitude | 0x80000000u));
                }

                form (in, got, 2 * around);

                for (int i = 0; i < 2 * around; ++i)
                {
                    const float expected = std::atan (in[i]);
                    const bool bothNaN = std::isnan (expected) && std::isnan (got[i]);
                    if (! bothNaN && std::memcmp (&expected, &got[i], sizeof (float)) != 0)
                        return false;
                }
            }

            return true;
        }

        void atanFourLanes (const float* in, float* out, int n) noexcept
        {
            atanArray<4> (in, out, n);
        }

        const bool useFourLaneAtan = atanAgreesWithLibrary (atanFourLanes);

       #if TAVRO_WIDE_ATAN
        __attribute__ ((target ("avx2"))) void atanEightLanes (const float* in, float* out, int n) noexcept
        {
            atanArray<8> (in, out, n);
        }

        __attribute__ ((target ("avx512f"))) void atanSixteenLanes (const float* in, float* out, int n) noexcept
        {
            atanArray<16> (in, out, n);
        }

        const bool eightLaneAtanAgrees = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0 && atanAgreesWithLibrary (atanEightLanes);
        }();

        const bool sixteenLaneAtanAgrees = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f") != 0 && atanAgreesWithLibrary (atanSixteenLanes);
        }();

        __attribute__ ((target ("avx2"))) void atan2EightLanes (const float* y, const float* x, float* out, int n) noexcept
        {
            atan2Array<8> (y, x, out, n);
        }

        __attribute__ ((target ("avx512f"))) void atan2SixteenLanes (const float* y, const float* x, float* out, int n) noexcept
        {
            atan2Array<16> (y, x, out, n);
        }

        const bool eightLaneAtan2Agrees = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0 && lanesAgreeWithLibrary (atan2EightLanes);
        }();

        const bool sixteenLaneAtan2Agrees = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f") != 0 && lanesAgreeWithLibrary (atan2SixteenLanes);
        }();
       #endif

        #undef TAVRO_ATAN_INLINE
       #endif

        void atanPlain (const float* in, float* out, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                out[i] = std::atan (in[i]);
        }

        using AtanForm = void (*) (const float*, float*, int) noexcept;

        // Chosen again only by the tests and the bench, through useAtanLanes and useAtan2Lanes.
        LaneChoice<AtanForm> atanChoice {
           #if TAVRO_WIDE_ATAN
            { 16, atanSixteenLanes, &sixteenLaneAtanAgrees },
            { 8, atanEightLanes, &eightLaneAtanAgrees },
           #endif
           #if TAVRO_VECTOR_ATAN2
            { 4, atanFourLanes, &useFourLaneAtan },
           #endif
            { 1, atanPlain }
        };

        LaneChoice<Atan2Form> atan2Choice {
           #if TAVRO_WIDE_ATAN
            { 16, atan2SixteenLanes, &sixteenLaneAtan2Agrees },
            { 8, atan2EightLanes, &eightLaneAtan2Agrees },
           #endif
           #if TAVRO_VECTOR_ATAN2
            { 4, atan2FourLanes, &useLanes },
           #endif
            { 1, atan2Plain }
        };

        const int atanLanesChosen = atanChoice.chooseWidest(), atan2LanesChosen = atan2Choice.chooseWidest();
    }

    void atanEach (const float* in, float* out, int n) noexcept
    {
        atanChoice.form() (in, out, n);
    }

    int vectorAtanLanes() noexcept
    {
        return atanChoice.lanes();
    }

    bool useAtanLanes (int lanes) noexcept
    {
        return atanChoice.use (lanes);
    }

    void atanEachFourLanes (const float* in, float* out, int n) noexcept
    {
       #if TAVRO_VECTOR_ATAN2
        if (useFourLaneAtan)
            return atanFourLanes (in, out, n);
       #endif
        atanPlain (in, out, n);
    }

    void atan2Each (const float* y, const float* x, float* out, int n) noexcept
    {
        atan2Choice.form() (y, x, out, n);
    }

    int vectorAtan2Lanes() noexcept
    {
        return atan2Choice.lanes();
    }

    bool useAtan2Lanes (int lanes) noexcept
    {
        return atan2Choice.use (lanes);
    }

    bool vectorAtan2Active() noexcept
    {
       #if TAVRO_VECTOR_ATAN2
        return useLanes;
       #else
        return false;
       #endif
    }

    void atanOfQuotientEach (const float* t, float* out, int n) noexcept
    {
       #if TAVRO_VECTOR_ATAN2
        if (useLanes)
        {
            int i = 0;
            for (; i + 4 <= n; i += 4)
                store (out + i, atanOfQuotient<F4, I4> (load (t + i)));
            for (; i < n; ++i)
            {
                float lanes[4] = { t[i], 1.0f, 1.0f, 1.0f };
                store (lanes, atanOfQuotient<F4, I4> (load (lanes)));
                out[i] = lanes[0];
            }
            return;
        }
       #endif
        for (int i = 0; i < n; ++i)
            out[i] = std::atan2 (t[i], 1.0f);
    }
}
