#include "dsp/VectorMath.h"

// The wide vectors (eight and sixteen float lanes, eight doubles) live only inside functions
// built for the instruction set that carries them (everything they pass through is inlined
// there), so none crosses a call boundary whose convention the warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "dsp/VectorTanh.h"
#include "dsp/LaneChoice.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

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

        void tanhPlain (const float* in, float* out, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                out[i] = std::tanh (in[i]);
        }

        /** One lane width's array forms. */
        struct Forms
        {
            void (*sin) (const float*, float*, int) noexcept;
            void (*cos) (const float*, float*, int) noexcept;
            void (*exp10) (const float*, float*, int) noexcept;
            void (*log10) (const float*, float*, int) noexcept;
            void (*pow) (const float*, float, float*, int) noexcept;
        };

        const Forms plainForms { sinPlain, cosPlain, exp10Plain, log10Plain, powPlain };

       #if TAVRO_VECTOR_MATH
        //==============================================================================
        // pow (10, y) = 2^(y log2 10): k/32 + r split, 2^(k/32) from the table, 2^r by a cubic.

        // 2^(i/32) with i << 47 taken off its bits, so adding k << 47 gives 2^(k/32).
        alignas (64) const std::uint64_t exp2Table[32] = {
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

        //==============================================================================
        // log10 (x) = y log10 (2) + log (m) / ln 10 for x = 2^y m, in float, the two parts of
        // log10 (2) apart; log (m) by the double-precision table form: m = 2^k z, c near z from
        // a 16-entry table, log (m) = log1p (z / c - 1) + log (c) + k ln 2 with a cubic.

        // 1 / c and log (c) per subinterval, by their bits.
        alignas (64) const double logTable[32] = {
            0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2, 0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2,
            0x1.49539f0f010b0p+0, -0x1.01eae7f513a67p-2, 0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3,
            0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3, 0x1.25e227b0b8ea0p+0, -0x1.1aa2bc79c8100p-3,
            0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4, 0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4,
            0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5, 0x1.0000000000000p+0, 0.0,
            0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5, 0x1.ca4b31f026aa0p-1, 0x1.c5e53aa362eb4p-4,
            0x1.b2036576afce6p-1, 0x1.526e57720db08p-3, 0x1.9c2d163a1aa2dp-1, 0x1.bc2860d224770p-3,
            0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2, 0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2
        };

        //==============================================================================
        // pow (x, y) = 2^(y log2 x): log2 x by the double-precision table form (x = 2^k z, c
        // near z from a 16-entry table, log2 x = log1p (z / c - 1) / ln 2 + log2 (c) + k with a
        // quintic), then 2^(y log2 x) as the powers of ten take it.

        // 1 / c (the logarithm's own) and log2 (c) per subinterval, by their bits.
        alignas (64) const double log2Table[32] = {
            0x1.661ec79f8f3bep+0, -0x1.efec65b963019p-2, 0x1.571ed4aaf883dp+0, -0x1.b0b6832d4fca4p-2,
            0x1.49539f0f010b0p+0, -0x1.7418b0a1fb77bp-2, 0x1.3c995b0b80385p+0, -0x1.39de91a6dcf7bp-2,
            0x1.30d190c8864a5p+0, -0x1.01d9bf3f2b631p-2, 0x1.25e227b0b8ea0p+0, -0x1.97c1d1b3b7af0p-3,
            0x1.1bb4a4a1a343fp+0, -0x1.2f9e393af3c9fp-3, 0x1.12358f08ae5bap+0, -0x1.960cbbf788d5cp-4,
            0x1.0953f419900a7p+0, -0x1.a6f9db6475fcep-5, 0x1.0000000000000p+0, 0.0,
            0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4, 0x1.ca4b31f026aa0p-1, 0x1.476a9543891bap-3,
            0x1.b2036576afce6p-1, 0x1.e840b4ac4e4d2p-3, 0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2,
            0x1.886e6037841edp-1, 0x1.88e9c2c1b9ff8p-2, 0x1.767dcf5534862p-1, 0x1.ce0a44eb17bccp-2
        };

        //==============================================================================
        // sin and cos: below pi/4 the odd (sin) or even (cos) polynomial straight away; below 120
        // a reduction by n pi/2, above it an exact integer one, and the sine or cosine polynomial
        // of the quadrant (for cos the quadrant one further on, with the same signs).

        /** The bits of 2 / pi, a byte further on in each entry: entry k holds bits 8k - 24 to 8k + 8. */
        constexpr std::uint32_t inversePiOver4[24] = {
            0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
            0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
            0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041
        };

        //==============================================================================
        // Four lanes with AVX2 and FMA: four floats in 128 bits, their doubles in 256. A mask is
        // a lane of all ones or all zeros.
        namespace fourLanes
        {
            #define TAVRO_LANES __attribute__ ((target ("avx2,fma")))

            using Floats = __m128;
            using Ints = __m128i;
            using Doubles = __m256d;
            using Longs = __m256i;
            using Mask = __m128i;
            constexpr int width = 4;

            TAVRO_LANES inline Floats load (const float* p) noexcept { return _mm_loadu_ps (p); }
            TAVRO_LANES inline void store (float* p, Floats v) noexcept { _mm_storeu_ps (p, v); }

            TAVRO_LANES inline Doubles splat (double v) noexcept { return _mm256_set1_pd (v); }
            TAVRO_LANES inline Floats splatFloat (float v) noexcept { return _mm_set1_ps (v); }
            TAVRO_LANES inline Ints splatInt (std::int32_t v) noexcept { return _mm_set1_epi32 (v); }
            TAVRO_LANES inline Longs splatLong (long long v) noexcept { return _mm256_set1_epi64x (v); }

            TAVRO_LANES inline Ints bitsOf (Floats v) noexcept { return _mm_castps_si128 (v); }
            TAVRO_LANES inline Floats floatsOf (Ints v) noexcept { return _mm_castsi128_ps (v); }
            TAVRO_LANES inline Longs bitsOf (Doubles v) noexcept { return _mm256_castpd_si256 (v); }
            TAVRO_LANES inline Doubles doublesOf (Longs v) noexcept { return _mm256_castsi256_pd (v); }

            TAVRO_LANES inline Doubles add (Doubles a, Doubles b) noexcept { return _mm256_add_pd (a, b); }
            TAVRO_LANES inline Doubles sub (Doubles a, Doubles b) noexcept { return _mm256_sub_pd (a, b); }
            TAVRO_LANES inline Doubles mul (Doubles a, Doubles b) noexcept { return _mm256_mul_pd (a, b); }
            TAVRO_LANES inline Doubles fmadd (Doubles a, Doubles b, Doubles c) noexcept { return _mm256_fmadd_pd (a, b, c); }
            TAVRO_LANES inline Doubles fnmadd (Doubles a, Doubles b, Doubles c) noexcept { return _mm256_fnmadd_pd (a, b, c); }
            TAVRO_LANES inline Doubles bitXor (Doubles a, Doubles b) noexcept { return _mm256_xor_pd (a, b); }
            TAVRO_LANES inline Floats add (Floats a, Floats b) noexcept { return _mm_add_ps (a, b); }
            TAVRO_LANES inline Floats mul (Floats a, Floats b) noexcept { return _mm_mul_ps (a, b); }

            TAVRO_LANES inline Ints add (Ints a, Ints b) noexcept { return _mm_add_epi32 (a, b); }
            TAVRO_LANES inline Ints sub (Ints a, Ints b) noexcept { return _mm_sub_epi32 (a, b); }
            TAVRO_LANES inline Ints mulLow (Ints a, Ints b) noexcept { return _mm_mullo_epi32 (a, b); }
            TAVRO_LANES inline Ints bitAnd (Ints a, Ints b) noexcept { return _mm_and_si128 (a, b); }
            TAVRO_LANES inline Ints bitOr (Ints a, Ints b) noexcept { return _mm_or_si128 (a, b); }
            TAVRO_LANES inline Ints bitXor (Ints a, Ints b) noexcept { return _mm_xor_si128 (a, b); }
            TAVRO_LANES inline Ints shiftLeft (Ints a, int s) noexcept { return _mm_slli_epi32 (a, s); }
            TAVRO_LANES inline Ints shiftLeftEach (Ints a, Ints s) noexcept { return _mm_sllv_epi32 (a, s); }
            TAVRO_LANES inline Ints shiftRight (Ints a, int s) noexcept { return _mm_srli_epi32 (a, s); }
            TAVRO_LANES inline Ints shiftRightSigned (Ints a, int s) noexcept { return _mm_srai_epi32 (a, s); }

            TAVRO_LANES inline Longs add (Longs a, Longs b) noexcept { return _mm256_add_epi64 (a, b); }
            TAVRO_LANES inline Longs sub (Longs a, Longs b) noexcept { return _mm256_sub_epi64 (a, b); }
            TAVRO_LANES inline Longs mulUnsigned (Longs a, Longs b) noexcept { return _mm256_mul_epu32 (a, b); }
            TAVRO_LANES inline Longs bitAnd (Longs a, Longs b) noexcept { return _mm256_and_si256 (a, b); }
            TAVRO_LANES inline Longs bitOr (Longs a, Longs b) noexcept { return _mm256_or_si256 (a, b); }
            TAVRO_LANES inline Longs shiftLeft (Longs a, int s) noexcept { return _mm256_slli_epi64 (a, s); }
            TAVRO_LANES inline Longs shiftRight (Longs a, int s) noexcept { return _mm256_srli_epi64 (a, s); }

            TAVRO_LANES inline Doubles widen (Floats v) noexcept { return _mm256_cvtps_pd (v); }
            TAVRO_LANES inline Floats narrow (Doubles v) noexcept { return _mm256_cvtpd_ps (v); }
            TAVRO_LANES inline Doubles toDouble (Ints v) noexcept { return _mm256_cvtepi32_pd (v); }
            TAVRO_LANES inline Floats toFloat (Ints v) noexcept { return _mm_cvtepi32_ps (v); }
            TAVRO_LANES inline Ints truncate (Doubles v) noexcept { return _mm256_cvttpd_epi32 (v); }
            TAVRO_LANES inline Longs widenUnsigned (Ints v) noexcept { return _mm256_cvtepu32_epi64 (v); }
            TAVRO_LANES inline Ints lowWords (Longs v) noexcept
            {
                return _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (v, _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6)));
            }
            TAVRO_LANES inline Ints highWords (Longs v) noexcept
            {
                return _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (v, _mm256_setr_epi32 (1, 3, 5, 7, 1, 3, 5, 7)));
            }

            /** A double of only a sign, bit 31 of the lane's int. */
            TAVRO_LANES inline Doubles signOfBit31 (Ints v) noexcept
            {
                return _mm256_and_pd (_mm256_set1_pd (-0.0), _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_cvtepi32_epi64 (v), 32)));
            }

            TAVRO_LANES inline Longs lookUp (const std::uint64_t (&table)[32], Longs index) noexcept
            {
                return _mm256_i64gather_epi64 ((const long long*) table, index, 8);
            }
            /** The entries at an even index of a table of pairs and the ones after them. */
            TAVRO_LANES inline void lookUpPair (const double (&table)[32], Ints index, Doubles& first, Doubles& second) noexcept
            {
                // The masked gathers with every lane on: the plain ones start from an undefined
                // register, which the compiler's uninitialised-read check reports.
                const __m256d all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
                first = _mm256_mask_i32gather_pd (_mm256_setzero_pd(), table, index, all, 8);
                second = _mm256_mask_i32gather_pd (_mm256_setzero_pd(), table + 1, index, all, 8);
            }
            TAVRO_LANES inline Ints gather (const int* table, Ints index) noexcept { return _mm_i32gather_epi32 (table, index, 4); }

            TAVRO_LANES inline Mask less (Ints a, Ints b) noexcept { return _mm_cmplt_epi32 (a, b); }
            TAVRO_LANES inline Mask greater (Ints a, Ints b) noexcept { return _mm_cmpgt_epi32 (a, b); }
            TAVRO_LANES inline Mask equal (Ints a, Ints b) noexcept { return _mm_cmpeq_epi32 (a, b); }
            TAVRO_LANES inline Mask atOrAboveUnsigned (Ints a, Ints b) noexcept { return _mm_cmpeq_epi32 (_mm_max_epu32 (a, b), a); }
            TAVRO_LANES inline Mask greater (Longs a, Longs b) noexcept { return lowWords (_mm256_cmpgt_epi64 (a, b)); }
            TAVRO_LANES inline Mask either (Mask a, Mask b) noexcept { return _mm_or_si128 (a, b); }
            TAVRO_LANES inline Mask butNot (Mask a, Mask b) noexcept { return _mm_andnot_si128 (b, a); }
            TAVRO_LANES inline int laneBits (Mask m) noexcept { return _mm_movemask_ps (_mm_castsi128_ps (m)); }

            TAVRO_LANES inline Ints zeroWhere (Mask m, Ints v) noexcept { return _mm_andnot_si128 (m, v); }
            TAVRO_LANES inline Ints select (Mask m, Ints ifSet, Ints ifClear) noexcept { return _mm_blendv_epi8 (ifClear, ifSet, m); }
            TAVRO_LANES inline Floats select (Mask m, Floats ifSet, Floats ifClear) noexcept
            {
                return _mm_blendv_ps (ifClear, ifSet, _mm_castsi128_ps (m));
            }
            TAVRO_LANES inline Doubles select (Mask m, Doubles ifSet, Doubles ifClear) noexcept
            {
                return _mm256_blendv_pd (ifClear, ifSet, _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (m)));
            }

            #include "dsp/VectorMathLanes.h"
            #undef TAVRO_LANES
        }

        //==============================================================================
        // Eight lanes with AVX-512: eight floats in 256 bits (AVX2 with AVX-512's compares into
        // mask registers), their doubles in 512. A mask is a bit per lane.
        // GCC's 512-bit intrinsics start some results from an undefined register, which its
        // uninitialised-read check reports once they are inlined here.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
        namespace eightLanes
        {
            #define TAVRO_LANES __attribute__ ((target ("avx2,fma,avx512f,avx512vl,avx512dq")))

            using Floats = __m256;
            using Ints = __m256i;
            using Doubles = __m512d;
            using Longs = __m512i;
            using Mask = __mmask8;
            constexpr int width = 8;

            TAVRO_LANES inline Floats load (const float* p) noexcept { return _mm256_loadu_ps (p); }
            TAVRO_LANES inline void store (float* p, Floats v) noexcept { _mm256_storeu_ps (p, v); }

            TAVRO_LANES inline Doubles splat (double v) noexcept { return _mm512_set1_pd (v); }
            TAVRO_LANES inline Floats splatFloat (float v) noexcept { return _mm256_set1_ps (v); }
            TAVRO_LANES inline Ints splatInt (std::int32_t v) noexcept { return _mm256_set1_epi32 (v); }
            TAVRO_LANES inline Longs splatLong (long long v) noexcept { return _mm512_set1_epi64 (v); }

            TAVRO_LANES inline Ints bitsOf (Floats v) noexcept { return _mm256_castps_si256 (v); }
            TAVRO_LANES inline Floats floatsOf (Ints v) noexcept { return _mm256_castsi256_ps (v); }
            TAVRO_LANES inline Longs bitsOf (Doubles v) noexcept { return _mm512_castpd_si512 (v); }
            TAVRO_LANES inline Doubles doublesOf (Longs v) noexcept { return _mm512_castsi512_pd (v); }

            TAVRO_LANES inline Doubles add (Doubles a, Doubles b) noexcept { return _mm512_add_pd (a, b); }
            TAVRO_LANES inline Doubles sub (Doubles a, Doubles b) noexcept { return _mm512_sub_pd (a, b); }
            TAVRO_LANES inline Doubles mul (Doubles a, Doubles b) noexcept { return _mm512_mul_pd (a, b); }
            TAVRO_LANES inline Doubles fmadd (Doubles a, Doubles b, Doubles c) noexcept { return _mm512_fmadd_pd (a, b, c); }
            TAVRO_LANES inline Doubles fnmadd (Doubles a, Doubles b, Doubles c) noexcept { return _mm512_fnmadd_pd (a, b, c); }
            TAVRO_LANES inline Doubles bitXor (Doubles a, Doubles b) noexcept { return _mm512_xor_pd (a, b); }
            TAVRO_LANES inline Floats add (Floats a, Floats b) noexcept { return _mm256_add_ps (a, b); }
            TAVRO_LANES inline Floats mul (Floats a, Floats b) noexcept { return _mm256_mul_ps (a, b); }

            TAVRO_LANES inline Ints add (Ints a, Ints b) noexcept { return _mm256_add_epi32 (a, b); }
            TAVRO_LANES inline Ints sub (Ints a, Ints b) noexcept { return _mm256_sub_epi32 (a, b); }
            TAVRO_LANES inline Ints mulLow (Ints a, Ints b) noexcept { return _mm256_mullo_epi32 (a, b); }
            TAVRO_LANES inline Ints bitAnd (Ints a, Ints b) noexcept { return _mm256_and_si256 (a, b); }
            TAVRO_LANES inline Ints bitOr (Ints a, Ints b) noexcept { return _mm256_or_si256 (a, b); }
            TAVRO_LANES inline Ints bitXor (Ints a, Ints b) noexcept { return _mm256_xor_si256 (a, b); }
            TAVRO_LANES inline Ints shiftLeft (Ints a, int s) noexcept { return _mm256_slli_epi32 (a, s); }
            TAVRO_LANES inline Ints shiftLeftEach (Ints a, Ints s) noexcept { return _mm256_sllv_epi32 (a, s); }
            TAVRO_LANES inline Ints shiftRight (Ints a, int s) noexcept { return _mm256_srli_epi32 (a, s); }
            TAVRO_LANES inline Ints shiftRightSigned (Ints a, int s) noexcept { return _mm256_srai_epi32 (a, s); }

            TAVRO_LANES inline Longs add (Longs a, Longs b) noexcept { return _mm512_add_epi64 (a, b); }
            TAVRO_LANES inline Longs sub (Longs a, Longs b) noexcept { return _mm512_sub_epi64 (a, b); }
            TAVRO_LANES inline Longs mulUnsigned (Longs a, Longs b) noexcept { return _mm512_mul_epu32 (a, b); }
            TAVRO_LANES inline Longs bitAnd (Longs a, Longs b) noexcept { return _mm512_and_si512 (a, b); }
            TAVRO_LANES inline Longs bitOr (Longs a, Longs b) noexcept { return _mm512_or_si512 (a, b); }
            TAVRO_LANES inline Longs shiftLeft (Longs a, int s) noexcept { return _mm512_slli_epi64 (a, (unsigned) s); }
            TAVRO_LANES inline Longs shiftRight (Longs a, int s) noexcept { return _mm512_srli_epi64 (a, (unsigned) s); }

            TAVRO_LANES inline Doubles widen (Floats v) noexcept { return _mm512_cvtps_pd (v); }
            TAVRO_LANES inline Floats narrow (Doubles v) noexcept { return _mm512_cvtpd_ps (v); }
            TAVRO_LANES inline Doubles toDouble (Ints v) noexcept { return _mm512_cvtepi32_pd (v); }
            TAVRO_LANES inline Floats toFloat (Ints v) noexcept { return _mm256_cvtepi32_ps (v); }
            TAVRO_LANES inline Ints truncate (Doubles v) noexcept { return _mm512_cvttpd_epi32 (v); }
            TAVRO_LANES inline Longs widenUnsigned (Ints v) noexcept { return _mm512_cvtepu32_epi64 (v); }
            TAVRO_LANES inline Ints lowWords (Longs v) noexcept { return _mm512_cvtepi64_epi32 (v); }
            TAVRO_LANES inline Ints highWords (Longs v) noexcept { return _mm512_cvtepi64_epi32 (_mm512_srli_epi64 (v, 32)); }

            /** A double of only a sign, bit 31 of the lane's int. */
            TAVRO_LANES inline Doubles signOfBit31 (Ints v) noexcept
            {
                const __m512i high = _mm512_slli_epi64 (_mm512_cvtepu32_epi64 (v), 32);
                return _mm512_castsi512_pd (_mm512_and_si512 (high, _mm512_set1_epi64 ((long long) 0x8000000000000000ull)));
            }

            // The 32-entry tables fit in four registers: two two-register permutes and a blend on
            // bit 4 of the index read the same entries as a gather, without its memory round.
            TAVRO_LANES inline Longs lookUp (const std::uint64_t (&table)[32], Longs index) noexcept
            {
                const auto* t = (const long long*) table;
                const __m512i low = _mm512_permutex2var_epi64 (_mm512_loadu_si512 (t), index, _mm512_loadu_si512 (t + 8));
                const __m512i high = _mm512_permutex2var_epi64 (_mm512_loadu_si512 (t + 16), index, _mm512_loadu_si512 (t + 24));
                return _mm512_mask_blend_epi64 (_mm512_test_epi64_mask (index, _mm512_set1_epi64 (16)), low, high);
            }
            TAVRO_LANES inline Doubles lookUp (const double (&table)[32], Longs index) noexcept
            {
                const __m512d low = _mm512_permutex2var_pd (_mm512_loadu_pd (table), index, _mm512_loadu_pd (table + 8));
                const __m512d high = _mm512_permutex2var_pd (_mm512_loadu_pd (table + 16), index, _mm512_loadu_pd (table + 24));
                return _mm512_mask_blend_pd (_mm512_test_epi64_mask (index, _mm512_set1_epi64 (16)), low, high);
            }
            /** The entries at an even index of a table of pairs and the ones after them. */
            TAVRO_LANES inline void lookUpPair (const double (&table)[32], Ints index, Doubles& first, Doubles& second) noexcept
            {
                const __m512i wide = _mm512_cvtepi32_epi64 (index);
                first = lookUp (table, wide);
                second = lookUp (table, _mm512_add_epi64 (wide, _mm512_set1_epi64 (1)));
            }
            TAVRO_LANES inline Ints gather (const int* table, Ints index) noexcept { return _mm256_i32gather_epi32 (table, index, 4); }

            TAVRO_LANES inline Mask less (Ints a, Ints b) noexcept { return _mm256_cmplt_epi32_mask (a, b); }
            TAVRO_LANES inline Mask greater (Ints a, Ints b) noexcept { return _mm256_cmpgt_epi32_mask (a, b); }
            TAVRO_LANES inline Mask equal (Ints a, Ints b) noexcept { return _mm256_cmpeq_epi32_mask (a, b); }
            TAVRO_LANES inline Mask atOrAboveUnsigned (Ints a, Ints b) noexcept { return _mm256_cmpge_epu32_mask (a, b); }
            TAVRO_LANES inline Mask greater (Longs a, Longs b) noexcept { return _mm512_cmpgt_epi64_mask (a, b); }
            TAVRO_LANES inline Mask either (Mask a, Mask b) noexcept { return (Mask) (a | b); }
            TAVRO_LANES inline Mask butNot (Mask a, Mask b) noexcept { return (Mask) (a & ~b); }
            TAVRO_LANES inline int laneBits (Mask m) noexcept { return (int) m; }

            TAVRO_LANES inline Ints zeroWhere (Mask m, Ints v) noexcept { return _mm256_maskz_mov_epi32 ((Mask) ~m, v); }
            TAVRO_LANES inline Ints select (Mask m, Ints ifSet, Ints ifClear) noexcept { return _mm256_mask_blend_epi32 (m, ifClear, ifSet); }
            TAVRO_LANES inline Floats select (Mask m, Floats ifSet, Floats ifClear) noexcept { return _mm256_mask_blend_ps (m, ifClear, ifSet); }
            TAVRO_LANES inline Doubles select (Mask m, Doubles ifSet, Doubles ifClear) noexcept { return _mm512_mask_blend_pd (m, ifClear, ifSet); }

            #include "dsp/VectorMathLanes.h"
            #undef TAVRO_LANES
        }
        #pragma GCC diagnostic pop

        //==============================================================================
        /** The library takes its fused forms where the processor has AVX2 and FMA (it has none
            of its own for AVX-512); a width of ours must agree with it on a spread of values, or
            we leave that width alone. */
        bool formsAgree (const Forms& forms) noexcept
        {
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
            const Form pairs[4][2] = { { forms.sin, sinPlain }, { forms.cos, cosPlain }, { forms.exp10, exp10Plain },
                                       { forms.log10, log10Plain } };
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
                    forms.pow (values, exponent, fast, count);
                    powPlain (values, exponent, plain, count);
                    if (! same())
                        return false;
                }
            }
            return true;
        }

        bool hasAvx512() noexcept
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq");
        }

        const bool fourLanesAgree = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma") && formsAgree (fourLanes::forms);
        }();

        const bool eightLanesAgree = hasAvx512() && formsAgree (eightLanes::forms);

        //==============================================================================
        // tanh has no fused steps: eight lanes of the same operations where AVX2 is there,
        // sixteen with AVX-512.
        __attribute__ ((target ("avx2"))) void tanhEightLanes (const float* in, float* out, int n) noexcept
        {
            vectortanh::tanhArray<8> (in, out, n);
        }

        __attribute__ ((target ("avx512f,avx512dq,avx512bw,avx512vl"))) void tanhSixteenLanes (const float* in, float* out, int n) noexcept
        {
            vectortanh::tanhArray<16> (in, out, n);
        }

        const bool hasAvx2 = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0;
        }();

        const bool hasAvx512f = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f") != 0;
        }();
       #endif

       #if TAVRO_VECTOR_TANH
        void tanhFourLanes (const float* in, float* out, int n) noexcept
        {
            vectortanh::tanhArray<4> (in, out, n);
        }
       #endif

        // Chosen again only by the tests and the bench, through useVectorMathLanes and useTanhLanes.
        LaneChoice<const Forms*> mathChoice {
           #if TAVRO_VECTOR_MATH
            { 8, &eightLanes::forms, &eightLanesAgree },
            { 4, &fourLanes::forms, &fourLanesAgree },
           #endif
            { 1, &plainForms }
        };

        using TanhForm = void (*) (const float*, float*, int) noexcept;
        LaneChoice<TanhForm> tanhChoice {
           #if TAVRO_VECTOR_MATH
            { 16, tanhSixteenLanes, &hasAvx512f },
            { 8, tanhEightLanes, &hasAvx2 },
           #endif
           #if TAVRO_VECTOR_TANH
            { 4, tanhFourLanes },
           #endif
            { 1, tanhPlain }
        };

        const int mathLanesChosen = mathChoice.chooseWidest(), tanhLanesChosen = tanhChoice.chooseWidest();
    }

    void tanhEach (const float* in, float* out, int n) noexcept
    {
        tanhChoice.form() (in, out, n);
    }

    int tanhLanes() noexcept
    {
        return tanhChoice.lanes();
    }

    bool useTanhLanes (int lanes) noexcept
    {
        return tanhChoice.use (lanes);
    }

    void sinEach (const float* in, float* out, int n) noexcept
    {
        mathChoice.form()->sin (in, out, n);
    }

    void cosEach (const float* in, float* out, int n) noexcept
    {
        mathChoice.form()->cos (in, out, n);
    }

    void exp10Each (const float* in, float* out, int n) noexcept
    {
        mathChoice.form()->exp10 (in, out, n);
    }

    void log10Each (const float* in, float* out, int n) noexcept
    {
        mathChoice.form()->log10 (in, out, n);
    }

    void powEach (const float* in, float exponent, float* out, int n) noexcept
    {
        mathChoice.form()->pow (in, exponent, out, n);
    }

    bool vectorMathActive() noexcept
    {
        return vectorMathLanes() > 1;
    }

    int vectorMathLanes() noexcept
    {
        return mathChoice.lanes();
    }

    bool useVectorMathLanes (int lanes) noexcept
    {
        return mathChoice.use (lanes);
    }
}
