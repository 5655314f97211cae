#include "dsp/VectorMath.h"

// The eight-lane tanh is always inlined into the one function built for AVX2, so no vector
// ever crosses a call boundary whose convention the warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "dsp/VectorTanh.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
 #define TAVRO_VECTOR_MATH 1
 #include <immintrin.h>
 // Every fused step below is written out; the compiler must not fuse any other product and sum
 // in the functions built for FMA, or the results would leave the library's.
 #pragma GCC optimize ("fp-contract=off")
#else
 #define TAVRO_VECTOR_MATH 0
#endif

namespace dsp
{
    namespace
    {
        void sinPlain (const float* in, float* out, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                out[i] = std::sin (in[i]);
        }

        void cosPlain (const float* in, float* out, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                out[i] = std::cos (in[i]);
        }

        void exp10Plain (const float* in, float* out, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                out[i] = std::pow (10.0f, in[i]);
        }

        void log10Plain (const float* in, float* out, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                out[i] = std::log10 (in[i]);
        }

        void powPlain (const float* in, float exponent, float* out, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                out[i] = std::pow (in[i], exponent);
        }

       #if TAVRO_VECTOR_MATH
        #define TAVRO_FMA __attribute__ ((target ("avx2,fma")))

        //==============================================================================
        // pow (10, y) = 2^(y log2 10): k/32 + r split, 2^(k/32) from the table, 2^r by a cubic.

        // 2^(i/32) with i << 47 taken off its bits, so adding k << 47 gives 2^(k/32).
        alignas (32) const std::uint64_t exp2Table[32] = {
            0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
            0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
            0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
            0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
            0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
            0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
            0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
            0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull
        };

        // log2 (10) as the library's own logarithm step gives it (a few thousand ulps from the
        // true value, within its error budget); found by comparing against the library over
        // every float.
        constexpr double log2Of10 = 0x1.a934f0979b22dp+1;

        /** 2^v for four doubles already checked to lie within the float range. */
        TAVRO_FMA inline __m128 exp2Lanes (__m256d v) noexcept
        {
            const __m256d shift = _mm256_set1_pd (0x1.8p+52 / 32);
            const __m256d shifted = _mm256_add_pd (v, shift);
            const __m256i k = _mm256_castpd_si256 (shifted);
            const __m256d r = _mm256_sub_pd (v, _mm256_sub_pd (shifted, shift));

            __m256i t = _mm256_i64gather_epi64 ((const long long*) exp2Table, _mm256_and_si256 (k, _mm256_set1_epi64x (31)), 8);
            t = _mm256_add_epi64 (t, _mm256_slli_epi64 (k, 47));

            const __m256d z = _mm256_fmadd_pd (_mm256_set1_pd (0x1.c6af84b912394p-5), r, _mm256_set1_pd (0x1.ebfce50fac4f3p-3));
            __m256d p = _mm256_fmadd_pd (_mm256_set1_pd (0x1.62e42ff0c52d6p-1), r, _mm256_set1_pd (1.0));
            p = _mm256_fmadd_pd (z, _mm256_mul_pd (r, r), p);
            return _mm256_cvtpd_ps (_mm256_mul_pd (p, _mm256_castsi256_pd (t)));
        }

        /** Lanes whose |v| is 126 or more, where 2^v nears the ends of the float range. */
        TAVRO_FMA inline __m128i farFromFloatRange (__m256d v) noexcept
        {
            const __m256i magnitude = _mm256_and_si256 (_mm256_castpd_si256 (v), _mm256_set1_epi64x (0x7fffffffffffffffll));
            const __m256i far = _mm256_cmpgt_epi64 (_mm256_srli_epi64 (magnitude, 47),
                                                    _mm256_set1_epi64x ((0x405f800000000000ll >> 47) - 1));
            return _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (far, _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6)));
        }

        /** Four powers of ten; `fallback` gets a bit per lane the caller must compute itself. */
        TAVRO_FMA inline __m128 exp10Lanes (__m128 y, int& fallback) noexcept
        {
            // Zero, infinities and NaN: 2 bits - 1 at or above 2 * 0x7f800000 - 1, unsigned.
            const __m128i bits = _mm_castps_si128 (y);
            const __m128i twiceLessOne = _mm_sub_epi32 (_mm_add_epi32 (bits, bits), _mm_set1_epi32 (1));
            const __m128i specialLimit = _mm_set1_epi32 ((std::int32_t) (2u * 0x7f800000u - 1u));
            const __m128i special = _mm_cmpeq_epi32 (_mm_max_epu32 (twiceLessOne, specialLimit), twiceLessOne);

            const __m256d ylogx = _mm256_mul_pd (_mm256_cvtps_pd (y), _mm256_set1_pd (log2Of10));

            const __m128i far32 = farFromFloatRange (ylogx);
            fallback = _mm_movemask_ps (_mm_castsi128_ps (_mm_or_si128 (special, far32)));

            return exp2Lanes (ylogx);
        }

        /** A positive normal float's bits as 2^k z with z near the c of one of sixteen
            subintervals (the tables hold 1 / c and the logarithm of c): r = z / c - 1 is small. */
        struct TableStep
        {
            __m256d r, logc;
            __m128i k;
        };

        TAVRO_FMA inline TableStep tableStep (__m128i bits, const double* table) noexcept
        {
            const __m128i tmp = _mm_sub_epi32 (bits, _mm_set1_epi32 (0x3f330000));
            const __m128i slot = _mm_slli_epi32 (_mm_and_si128 (_mm_srli_epi32 (tmp, 19), _mm_set1_epi32 (15)), 1);
            const __m128i top = _mm_and_si128 (tmp, _mm_set1_epi32 ((std::int32_t) 0xff800000u));
            const __m128i iz = _mm_sub_epi32 (bits, top);

            // The masked gathers with every lane on: the plain ones start from an undefined
            // register, which the compiler's uninitialised-read check reports.
            const __m256d all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
            const __m256d invc = _mm256_mask_i32gather_pd (_mm256_setzero_pd(), table, slot, all, 8);
            const __m256d logc = _mm256_mask_i32gather_pd (_mm256_setzero_pd(), table + 1, slot, all, 8);
            const __m256d z = _mm256_cvtps_pd (_mm_castsi128_ps (iz));
            return { _mm256_fmadd_pd (z, invc, _mm256_set1_pd (-1.0)), logc, _mm_srai_epi32 (top, 23) };
        }

        //==============================================================================
        // log10 (x) = y log10 (2) + log (m) / ln 10 for x = 2^y m, in float, the two parts of
        // log10 (2) apart; log (m) by the double-precision table form: m = 2^k z, c near z from
        // a 16-entry table, log (m) = log1p (z / c - 1) + log (c) + k ln 2 with a cubic.

        // 1 / c and log (c) per subinterval, by their bits.
        alignas (32) const double logTable[32] = {
            0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2, 0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2,
            0x1.49539f0f010b0p+0, -0x1.01eae7f513a67p-2, 0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3,
            0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3, 0x1.25e227b0b8ea0p+0, -0x1.1aa2bc79c8100p-3,
            0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4, 0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4,
            0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5, 0x1.0000000000000p+0, 0.0,
            0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5, 0x1.ca4b31f026aa0p-1, 0x1.c5e53aa362eb4p-4,
            0x1.b2036576afce6p-1, 0x1.526e57720db08p-3, 0x1.9c2d163a1aa2dp-1, 0x1.bc2860d224770p-3,
            0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2, 0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2
        };

        /** Four common logarithms; `fallback` gets a bit per lane the caller must compute itself. */
        TAVRO_FMA inline __m128 log10Lanes (__m128 x, int& fallback) noexcept
        {
            // Zero, subnormal, negative, infinite or NaN: bits - 2^23 at or above 0x7f000000, unsigned.
            const __m128i hx = _mm_castps_si128 (x);
            const __m128i offset = _mm_sub_epi32 (hx, _mm_set1_epi32 (0x00800000));
            const __m128i limit = _mm_set1_epi32 (0x7f000000);
            fallback = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_max_epu32 (offset, limit), offset)));

            // x = 2^y m with m in [1, 2), or in [0.5, 1) and y one more where the exponent is negative.
            const __m128i exponent = _mm_sub_epi32 (_mm_srai_epi32 (hx, 23), _mm_set1_epi32 (127));
            const __m128i below = _mm_srli_epi32 (exponent, 31);
            const __m128i m = _mm_or_si128 (_mm_and_si128 (hx, _mm_set1_epi32 (0x007fffff)),
                                            _mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (0x7f), below), 23));
            const __m128 y = _mm_cvtepi32_ps (_mm_add_epi32 (exponent, below));

            // log (m): the subinterval from the bits above the top four of the mantissa.
            const auto [r, logc, k] = tableStep (m, logTable);
            const __m256d y0 = _mm256_fmadd_pd (_mm256_cvtepi32_pd (k), _mm256_set1_pd (0x1.62e42fefa39efp-1), logc);
            const __m256d r2 = _mm256_mul_pd (r, r);
            __m256d p = _mm256_fmadd_pd (r, _mm256_set1_pd (0x1.5575b0be00b6ap-2), _mm256_set1_pd (-0x1.ffffef20a4123p-2));
            p = _mm256_fmadd_pd (r2, _mm256_set1_pd (-0x1.00ea348b88334p-2), p);
            const __m128 logM = _mm256_cvtpd_ps (_mm256_fmadd_pd (r2, p, _mm256_add_pd (r, y0)));

            // The float steps of the common logarithm, unfused: y lo + log (m) / ln 10, then + y hi.
            const __m128 sum = _mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (0x1.a84fb6p-21f)), _mm_mul_ps (_mm_set1_ps (0x1.bcb7b2p-2f), logM));
            return _mm_add_ps (sum, _mm_mul_ps (y, _mm_set1_ps (0x1.34410p-2f)));
        }

        //==============================================================================
        // pow (x, y) = 2^(y log2 x): log2 x by the double-precision table form (x = 2^k z, c
        // near z from a 16-entry table, log2 x = log1p (z / c - 1) / ln 2 + log2 (c) + k with a
        // quintic), then 2^(y log2 x) as the powers of ten take it.

        // 1 / c (the logarithm's own) and log2 (c) per subinterval, by their bits.
        alignas (32) const double log2Table[32] = {
            0x1.661ec79f8f3bep+0, -0x1.efec65b963019p-2, 0x1.571ed4aaf883dp+0, -0x1.b0b6832d4fca4p-2,
            0x1.49539f0f010b0p+0, -0x1.7418b0a1fb77bp-2, 0x1.3c995b0b80385p+0, -0x1.39de91a6dcf7bp-2,
            0x1.30d190c8864a5p+0, -0x1.01d9bf3f2b631p-2, 0x1.25e227b0b8ea0p+0, -0x1.97c1d1b3b7af0p-3,
            0x1.1bb4a4a1a343fp+0, -0x1.2f9e393af3c9fp-3, 0x1.12358f08ae5bap+0, -0x1.960cbbf788d5cp-4,
            0x1.0953f419900a7p+0, -0x1.a6f9db6475fcep-5, 0x1.0000000000000p+0, 0.0,
            0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4, 0x1.ca4b31f026aa0p-1, 0x1.476a9543891bap-3,
            0x1.b2036576afce6p-1, 0x1.e840b4ac4e4d2p-3, 0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2,
            0x1.886e6037841edp-1, 0x1.88e9c2c1b9ff8p-2, 0x1.767dcf5534862p-1, 0x1.ce0a44eb17bccp-2
        };

        /** Four powers x^y of one exponent; `fallback` gets a bit per lane the caller must
            compute itself (x not a positive normal float, y zero or not finite, or a result
            near overflow or underflow). */
        TAVRO_FMA inline __m128 powLanes (__m128 x, float y, int& fallback) noexcept
        {
            const __m128i hx = _mm_castps_si128 (x);
            const __m128i offset = _mm_sub_epi32 (hx, _mm_set1_epi32 (0x00800000));
            const __m128i limit = _mm_set1_epi32 (0x7f000000);
            const __m128i special = _mm_cmpeq_epi32 (_mm_max_epu32 (offset, limit), offset);

            // log2 x: the subinterval from the bits above the top four of the mantissa.
            const auto [r, logc, k] = tableStep (hx, log2Table);
            const __m256d y0 = _mm256_add_pd (logc, _mm256_cvtepi32_pd (k));
            const __m256d r2 = _mm256_mul_pd (r, r);
            __m256d a = _mm256_fmadd_pd (_mm256_set1_pd (0x1.27616c9496e0bp-2), r, _mm256_set1_pd (-0x1.71969a075c67ap-2));
            const __m256d b = _mm256_fmadd_pd (_mm256_set1_pd (0x1.ec70a6ca7baddp-2), r, _mm256_set1_pd (-0x1.7154748bef6c8p-1));
            const __m256d r4 = _mm256_mul_pd (r2, r2);
            __m256d q = _mm256_fmadd_pd (_mm256_set1_pd (0x1.71547652ab82bp+0), r, y0);
            q = _mm256_fmadd_pd (b, r2, q);
            a = _mm256_fmadd_pd (a, r4, q);

            const __m256d ylogx = _mm256_mul_pd (_mm256_set1_pd ((double) y), a);

            const __m128i far32 = farFromFloatRange (ylogx);
            fallback = _mm_movemask_ps (_mm_castsi128_ps (_mm_or_si128 (special, far32)));

            return exp2Lanes (ylogx);
        }

        //==============================================================================
        // sin and cos: below pi/4 the odd (sin) or even (cos) polynomial straight away; below 120
        // a reduction by n pi/2, above it an exact integer one, and the sine or cosine polynomial
        // of the quadrant (for cos the quadrant one further on, with the same signs).

        TAVRO_FMA inline __m256d widenLaneMask (__m128i mask) noexcept
        {
            return _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (mask));
        }

        /** The bits of 2 / pi, a byte further on in each entry: entry k holds bits 8k - 24 to 8k + 8. */
        constexpr std::uint32_t inversePiOver4[24] = {
            0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
            0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
            0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041
        };

        /** The library's reduction of |y| of 120 or more by n pi/2, four lanes at once: the
            fraction of |y| 4 / pi in 2.62 fixed point from a 32 x 96 bit product (its lowest
            word wraps), the quadrant n from its top bits and the rest, between -pi/4 and pi/4,
            as a double. The sign of y is not read. */
        TAVRO_FMA inline __m256d reduceLargeLanes (__m128i bits, __m128i& quadrant) noexcept
        {
            const auto* table = reinterpret_cast<const int*> (inversePiOver4);
            const __m128i index = _mm_and_si128 (_mm_srli_epi32 (bits, 26), _mm_set1_epi32 (15));
            const __m128i shift = _mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (7));
            const __m128i mantissa = _mm_sllv_epi32 (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0xffffff)), _mm_set1_epi32 (0x800000)), shift);

            const __m256i wide = _mm256_cvtepu32_epi64 (mantissa);
            const __m256i low = _mm256_cvtepu32_epi64 (_mm_mullo_epi32 (mantissa, _mm_i32gather_epi32 (table, index, 4)));
            const __m256i middle = _mm256_mul_epu32 (wide, _mm256_cvtepu32_epi64 (_mm_i32gather_epi32 (table + 4, index, 4)));
            const __m256i high = _mm256_mul_epu32 (wide, _mm256_cvtepu32_epi64 (_mm_i32gather_epi32 (table + 8, index, 4)));
            __m256i fraction = _mm256_add_epi64 (_mm256_or_si256 (_mm256_srli_epi64 (high, 32), _mm256_slli_epi64 (low, 32)), middle);

            const __m256i n = _mm256_srli_epi64 (_mm256_add_epi64 (fraction, _mm256_set1_epi64x (1ll << 61)), 62);
            fraction = _mm256_sub_epi64 (fraction, _mm256_slli_epi64 (n, 62));

            // The signed 64-bit fraction as the nearest double: its upper word (signed) times
            // 2^32 is exact, its lower word (unsigned) too, so their one sum rounds once, as
            // the conversion does.
            const __m256i evenWords = _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6), oddWords = _mm256_setr_epi32 (1, 3, 5, 7, 1, 3, 5, 7);
            const __m128i upper = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (fraction, oddWords));
            const __m128i lower = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (fraction, evenWords));
            const __m256d lowerValue = _mm256_add_pd (_mm256_cvtepi32_pd (_mm_xor_si128 (lower, _mm_set1_epi32 ((std::int32_t) 0x80000000u))),
                                                      _mm256_set1_pd (2147483648.0));
            const __m256d value = _mm256_add_pd (_mm256_mul_pd (_mm256_cvtepi32_pd (upper), _mm256_set1_pd (4294967296.0)), lowerValue);

            quadrant = _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (n, evenWords));
            return _mm256_mul_pd (value, _mm256_set1_pd (0x1.921FB54442D18p-62));
        }

        template <bool cosine>
        TAVRO_FMA inline __m128 sinOrCosLanes (__m128 y, int& fallback) noexcept
        {
            // The library branches on the top twelve bits of |y| (exponent and three mantissa bits).
            const __m128i top = _mm_srli_epi32 (_mm_and_si128 (_mm_castps_si128 (y), _mm_set1_epi32 (0x7fffffff)), 20);
            const __m128i tiny = _mm_cmplt_epi32 (top, _mm_set1_epi32 (0x398));       // below 2^-12: sin y = y
            const __m128i belowQuarterPi = _mm_cmplt_epi32 (top, _mm_set1_epi32 (0x3f4));
            const __m128i large = _mm_cmpgt_epi32 (top, _mm_set1_epi32 (0x42e));       // 120 and up
            const __m128i nonFinite = _mm_cmpgt_epi32 (top, _mm_set1_epi32 (0x7f7));
            fallback = _mm_movemask_ps (_mm_castsi128_ps (nonFinite));

            const __m256d x = _mm256_cvtps_pd (y);

            // n = round (x 2 / pi) through a 2^24-scaled truncation, 0 where no reduction runs.
            const __m256d scaled = _mm256_mul_pd (x, _mm256_set1_pd (0x1.45F306DC9C883p+23));
            __m128i n = _mm_srai_epi32 (_mm_add_epi32 (_mm256_cvttpd_epi32 (scaled), _mm_set1_epi32 (0x800000)), 24);
            n = _mm_andnot_si128 (belowQuarterPi, n);
            __m256d reduced = _mm256_fnmadd_pd (_mm256_cvtepi32_pd (n), _mm256_set1_pd (0x1.921FB54442D18p0), x);
            reduced = _mm256_blendv_pd (reduced, x, widenLaneMask (belowQuarterPi));

            // From 120 up the reduction is the integer one of |y|, lane by lane; the polynomial
            // follows its quadrant, the signs that quadrant plus one for a negative y.
            __m128i signQuadrant = n;
            const __m128i largeFinite = _mm_andnot_si128 (nonFinite, large);
            if (_mm_movemask_ps (_mm_castsi128_ps (largeFinite)) != 0)
            {
                const __m128i bits = _mm_castps_si128 (y);
                __m128i quadrant;
                const __m256d rest = reduceLargeLanes (bits, quadrant);
                n = _mm_blendv_epi8 (n, quadrant, largeFinite);
                signQuadrant = _mm_blendv_epi8 (signQuadrant, _mm_add_epi32 (quadrant, _mm_srli_epi32 (bits, 31)), largeFinite);
                reduced = _mm256_blendv_pd (reduced, rest, widenLaneMask (largeFinite));
            }

            // Quadrants 1 and 2 take the negated argument, 2 and 3 the negated cosine; an odd
            // quadrant uses the cosine polynomial (for cos, an even one).
            const __m128i signBit = _mm_set1_epi32 ((std::int32_t) 0x80000000u);
            const __m256d negateArgument = widenLaneMask (_mm_and_si128 (_mm_slli_epi32 (_mm_add_epi32 (signQuadrant, _mm_set1_epi32 (1)), 30), signBit));
            const __m256d negateCosine = widenLaneMask (_mm_and_si128 (_mm_slli_epi32 (signQuadrant, 30), signBit));
            const __m256d sign = _mm256_and_pd (_mm256_set1_pd (-0.0), _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (negateArgument), 32)));
            const __m256d signCos = _mm256_and_pd (_mm256_set1_pd (-0.0), _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_castpd_si256 (negateCosine), 32)));
            const __m128i oddLanes = _mm_cmpeq_epi32 (_mm_and_si128 (n, _mm_set1_epi32 (1)), _mm_set1_epi32 (cosine ? 0 : 1));
            const int cosineLanes = _mm_movemask_ps (_mm_castsi128_ps (oddLanes));

            const __m256d xs = _mm256_xor_pd (reduced, sign);
            const __m256d x2 = _mm256_mul_pd (reduced, reduced);

            // Only the polynomials some lane takes: a run of phases mostly stays in one quadrant.
            __m256d sine = x2, cosineValue = x2;
            if (cosineLanes != 15)
            {
                const __m256d x3 = _mm256_mul_pd (xs, x2);
                const __m256d s1 = _mm256_fmadd_pd (x2, _mm256_set1_pd (-0x1.994eb3774cf24p-13), _mm256_set1_pd (0x1.1107605230bc4p-7));
                const __m256d s = _mm256_fmadd_pd (x3, _mm256_set1_pd (-0x1.555545995a603p-3), xs);
                sine = _mm256_fmadd_pd (_mm256_mul_pd (x3, x2), s1, s);
            }
            if (cosineLanes != 0)
            {
                const __m256d x4 = _mm256_mul_pd (x2, x2);
                const __m256d c2 = _mm256_fmadd_pd (x2, _mm256_set1_pd (0x1.99343027bf8c3p-16), _mm256_set1_pd (-0x1.6c087e89a359dp-10));
                const __m256d c1 = _mm256_fmadd_pd (x2, _mm256_set1_pd (-0x1.ffffffd0c621cp-2), _mm256_set1_pd (1.0));
                const __m256d c = _mm256_fmadd_pd (x4, _mm256_set1_pd (0x1.55553e1068f19p-5), c1);
                cosineValue = _mm256_xor_pd (_mm256_fmadd_pd (_mm256_mul_pd (x4, x2), c2, c), signCos);
            }

            const __m256d chosen = cosineLanes == 0 ? sine
                                 : cosineLanes == 15 ? cosineValue
                                 : _mm256_blendv_pd (sine, cosineValue, widenLaneMask (oddLanes));
            const __m128 result = _mm256_cvtpd_ps (chosen);
            return _mm_blendv_ps (result, cosine ? _mm_set1_ps (1.0f) : y, _mm_castsi128_ps (tiny));
        }

        //==============================================================================
        template <typename Lanes, typename Plain>
        TAVRO_FMA inline void eachInFours (const float* in, float* out, int n, Lanes lanes, Plain plain) noexcept
        {
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                alignas (16) float x[4];
                _mm_store_ps (x, _mm_loadu_ps (in + i));
                int fallback = 0;
                _mm_storeu_ps (out + i, lanes (_mm_load_ps (x), fallback));
                for (int lane = 0; fallback != 0; ++lane, fallback >>= 1)
                    if ((fallback & 1) != 0)
                        plain (x + lane, out + i + lane, 1);
            }

            if (i < n)
            {
                alignas (16) float x[4] = {}, y[4];
                std::memcpy (x, in + i, sizeof (float) * (size_t) (n - i));
                int fallback = 0;
                _mm_store_ps (y, lanes (_mm_load_ps (x), fallback));
                for (int lane = 0; lane < n - i; ++lane)
                    out[i + lane] = y[lane];
                for (int lane = 0; lane < n - i; ++lane)
                    if ((fallback >> lane & 1) != 0)
                        plain (x + lane, out + i + lane, 1);
            }
        }

        TAVRO_FMA void sinFused (const float* in, float* out, int n) noexcept
        {
            eachInFours (in, out, n, [] (__m128 y, int& f) TAVRO_FMA { return sinOrCosLanes<false> (y, f); }, sinPlain);
        }

        TAVRO_FMA void cosFused (const float* in, float* out, int n) noexcept
        {
            eachInFours (in, out, n, [] (__m128 y, int& f) TAVRO_FMA { return sinOrCosLanes<true> (y, f); }, cosPlain);
        }

        TAVRO_FMA void exp10Fused (const float* in, float* out, int n) noexcept
        {
            eachInFours (in, out, n, [] (__m128 y, int& f) TAVRO_FMA { return exp10Lanes (y, f); }, exp10Plain);
        }

        TAVRO_FMA void log10Fused (const float* in, float* out, int n) noexcept
        {
            eachInFours (in, out, n, [] (__m128 y, int& f) TAVRO_FMA { return log10Lanes (y, f); }, log10Plain);
        }

        void powOfPlain (const float* in, float* out, int n, float exponent) noexcept
        {
            powPlain (in, exponent, out, n);
        }

        TAVRO_FMA void powFused (const float* in, float exponent, float* out, int n) noexcept
        {
            // An exponent of zero, or one that is not finite, is the library's alone.
            const std::uint32_t bits = [exponent] { std::uint32_t b; std::memcpy (&b, &exponent, sizeof b); return b; }();
            if (2u * bits - 1u >= 2u * 0x7f800000u - 1u)
                return powPlain (in, exponent, out, n);

            eachInFours (in, out, n, [exponent] (__m128 x, int& f) TAVRO_FMA { return powLanes (x, exponent, f); },
                         [exponent] (const float* x, float* o, int m) { powOfPlain (x, o, m, exponent); });
        }

        /** The library takes its fused forms where the processor has both AVX2 and FMA; ours
            must then agree with it on a spread of values, or we leave it to the library. */
        bool fusedFormsAgree() noexcept
        {
            __builtin_cpu_init();
            if (! (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")))
                return false;

            constexpr int count = 1024;
            float in[count], fast[count], plain[count], spread[count];
            for (int i = 0; i < count; ++i)
            {
                in[i] = 0.123457f * (float) (i - count / 2) + 1.0e-3f * (float) (i % 7);

                // Every exponent of the positive floats, each subinterval of the logarithm's table.
                const std::uint32_t bits = 0x00400000u + (std::uint32_t) i * 0x1fe7d5u;
                std::memcpy (&spread[i], &bits, sizeof bits);
            }

            using Form = void (*) (const float*, float*, int) noexcept;
            const Form pairs[4][2] = { { sinFused, sinPlain }, { cosFused, cosPlain }, { exp10Fused, exp10Plain },
                                       { log10Fused, log10Plain } };
            const auto same = [&]
            {
                for (int i = 0; i < count; ++i)
                    if (std::memcmp (&fast[i], &plain[i], sizeof (float)) != 0 && ! (std::isnan (fast[i]) && std::isnan (plain[i])))
                        return false;
                return true;
            };

            for (const float* values : { in, spread })
            {
                for (const auto& pair : pairs)
                {
                    pair[0] (values, fast, count);
                    pair[1] (values, plain, count);
                    if (! same())
                        return false;
                }

                for (const float exponent : { -0.75f, 0.5f, 1.3f, -3.7f })
                {
                    powFused (values, exponent, fast, count);
                    powPlain (values, exponent, plain, count);
                    if (! same())
                        return false;
                }
            }
            return true;
        }

        const bool useFused = fusedFormsAgree();

        // tanh has no fused steps: eight lanes of the same operations where AVX2 is there.
        __attribute__ ((target ("avx2"))) void tanhWide (const float* in, float* out, int n) noexcept
        {
            vectortanh::tanhArray<8> (in, out, n);
        }

        const bool useWideTanh = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0;
        }();
       #endif
    }

    void tanhEach (const float* in, float* out, int n) noexcept
    {
       #if TAVRO_VECTOR_MATH
        if (useWideTanh)
            return tanhWide (in, out, n);
       #endif
       #if TAVRO_VECTOR_TANH
        vectortanh::tanhArray<4> (in, out, n);
       #else
        for (int i = 0; i < n; ++i)
            out[i] = std::tanh (in[i]);
       #endif
    }

    void sinEach (const float* in, float* out, int n) noexcept
    {
       #if TAVRO_VECTOR_MATH
        if (useFused)
            return sinFused (in, out, n);
       #endif
        sinPlain (in, out, n);
    }

    void cosEach (const float* in, float* out, int n) noexcept
    {
       #if TAVRO_VECTOR_MATH
        if (useFused)
            return cosFused (in, out, n);
       #endif
        cosPlain (in, out, n);
    }

    void exp10Each (const float* in, float* out, int n) noexcept
    {
       #if TAVRO_VECTOR_MATH
        if (useFused)
            return exp10Fused (in, out, n);
       #endif
        exp10Plain (in, out, n);
    }

    void log10Each (const float* in, float* out, int n) noexcept
    {
       #if TAVRO_VECTOR_MATH
        if (useFused)
            return log10Fused (in, out, n);
       #endif
        log10Plain (in, out, n);
    }

    void powEach (const float* in, float exponent, float* out, int n) noexcept
    {
       #if TAVRO_VECTOR_MATH
        if (useFused)
            return powFused (in, exponent, out, n);
       #endif
        powPlain (in, exponent, out, n);
    }

    bool vectorMathActive() noexcept
    {
       #if TAVRO_VECTOR_MATH
        return useFused;
       #else
        return false;
       #endif
    }
}
