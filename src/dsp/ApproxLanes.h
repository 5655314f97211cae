#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

/** The lanes behind dsp/ApproxMath.h, for callers that take a value or two per sample inside a
    recursion, where an array pass per sample costs more than the arithmetic: the same
    polynomials over the compiler's generic vectors, inlined into the caller. */
namespace dsp::approx::approxlanes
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

    template <int N, bool Cosine>
    TAVRO_APPROX_INLINE typename V<N>::F quadrantPolynomial (typename V<N>::F r, typename V<N>::I q) noexcept;

    /** x as r + q pi / 2 with r in [-pi/4, pi/4], for |x| < 2^24: the quadrant rounded to
        nearest and pi/2 in two parts, in double. The error stays below 2e-9 over the range. */
    template <int N>
    TAVRO_APPROX_INLINE void reduce (typename V<N>::F x, typename V<N>::F& r, typename V<N>::I& q) noexcept
    {
        using F = typename V<N>::F;
        using I = typename V<N>::I;
        using D = typename V<N>::D;
        const D xd = __builtin_convertvector (x, D);
        const D roundingShift = D {} + 6755399441055744.0;   // 1.5 * 2^52: adding it rounds to an integer
        const D kd = (xd * 0.636619772367581343076 + roundingShift) - roundingShift;
        r = __builtin_convertvector ((xd - kd * 1.57079632673412561417) - kd * 6.07710050650619224932e-11, F);
        q = __builtin_convertvector (kd, I);
    }

    /** sin (cosine = false) or cos of x, for |x| < 2^24: the reduction above, then the
        quadrant's polynomial over [-pi/4, pi/4] in float. */
    template <int N, bool Cosine>
    TAVRO_APPROX_INLINE typename V<N>::F sinCos (typename V<N>::F x) noexcept
    {
        typename V<N>::F r;
        typename V<N>::I q;
        reduce<N> (x, r, q);
        return quadrantPolynomial<N, Cosine> (r, q);
    }

    /** sin or cos of r + q pi / 2 for r in [-pi/4, pi/4] (a little past is fine). */
    template <int N, bool Cosine>
    TAVRO_APPROX_INLINE typename V<N>::F quadrantPolynomial (typename V<N>::F r, typename V<N>::I q) noexcept
    {
        using F = typename V<N>::F;
        using I = typename V<N>::I;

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

    /** sin and cos of x together, from one reduction (the same steps and polynomials as sinCos). */
    template <int N>
    TAVRO_APPROX_INLINE void sinAndCos (typename V<N>::F x, typename V<N>::F& sine, typename V<N>::F& cosine) noexcept
    {
        typename V<N>::F r;
        typename V<N>::I q;
        reduce<N> (x, r, q);
        sine = quadrantPolynomial<N, false> (r, q);
        cosine = quadrantPolynomial<N, true> (r, q);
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

    /** tanh over [0, 9] as cubic pieces, 32 to the unit, centred on the knots j / 32: each piece
        the cubic through tanh and its slope at both of its ends (built from the library's double
        tanh when the program starts), in t = 32 a - j within [-1/2, 1/2]. Within 1.2e-8 of tanh
        before the float evaluation's own rounding; the evaluation is a handful of multiply-adds
        after one load, short enough for a recursion that waits on every value. */
    struct TanhSegments
    {
        static constexpr int perUnit = 32, count = 9 * perUnit + 1;
        alignas (16) float c[count][4];
    };
    extern const TanhSegments tanhSegments;

    /** tanh (u) within 2.5e-7 absolute and never past 1 in magnitude, for finite u. */
    inline float tanhSegment (float u) noexcept
    {
        const float scaled = std::min (std::abs (u) * (float) TanhSegments::perUnit, (float) (TanhSegments::count - 1));
        // Adding 1.5 * 2^23 rounds to the nearest whole number, which the low mantissa bits hold.
        const float shifted = scaled + 12582912.0f;
        std::int32_t bits;
        std::memcpy (&bits, &shifted, sizeof bits);
        const float t = scaled - (shifted - 12582912.0f);
        const float* c = tanhSegments.c[bits & 0x3ff];
        const float v = (c[0] + c[1] * t) + (t * t) * (c[2] + c[3] * t);
        return std::copysign (v, u);
    }

    /** std::tanh of both values, for a recursion whose memory takes the pair: where `close`,
        within 2.5e-7 absolute, else the library's. True when both went the close way (both were
        finite, so both results are); false when they went through the library (infinities give
        +-1 and NaN stays NaN, as the library and tanhEach do) and the caller must still test them. */
    inline bool tanhTwoOrLibrary (float& a, float& b, bool close) noexcept
    {
        if (close && std::abs (a) <= 3.4e38f && std::abs (b) <= 3.4e38f)
        {
            a = tanhSegment (a);
            b = tanhSegment (b);
            return true;
        }
        a = std::tanh (a);
        b = std::tanh (b);
        return false;
    }

    /** The close pair: tanhTwoOrLibrary with `close` set. */
    inline bool tanhTwo (float& a, float& b) noexcept
    {
        return tanhTwoOrLibrary (a, b, true);
    }
}
