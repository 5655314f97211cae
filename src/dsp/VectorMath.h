#pragma once

/** sin, cos, powers of ten and common logarithms over arrays of floats, several at a time,
    giving exactly the floats `std::sin`, `std::cos`, `std::pow (10.0f, x)`, `std::pow (x, y)` and
    `std::log10` give.

    The per-sample chains that pin their results bit for bit (the Smart EQ's bands) spend most
    of their time in these calls, and any approximation, however close, moves a result by an ulp
    that the chain's drives and gains then amplify. So these are the C library's own algorithms
    (the double-precision polynomial and table forms it picks on a processor with AVX2 and fused
    multiply-add), with the same operations in the same order and the same fused steps, several
    lanes at a time: eight (eight floats, their doubles in one 512-bit register) where the
    processor has AVX-512 (F, VL and DQ), four (doubles in 256 bits) where it has AVX2 and FMA.
    The library has no form of its own for AVX-512, so both widths compute what its AVX2 form
    does. A width runs only where the C library itself runs that form and a check at start-up
    agrees with it (the eight lanes falling back to the four, those to the library); everywhere
    else, and for the rare lanes outside the fast paths (|x| of 120 or more for sin and cos,
    results near overflow or underflow, zero, infinities and NaN), they call the C library per
    value. Either way the result is the library's, bit for bit: the unit test compares a dense
    sweep of all floats at each width the processor has, and every float of the ranges the
    effects use has been compared.

    Every function allows `in == out`. */
namespace dsp
{
    /** out[i] = std::sin (in[i]) for i < n. */
    void sinEach (const float* in, float* out, int n) noexcept;

    /** out[i] = std::cos (in[i]) for i < n. */
    void cosEach (const float* in, float* out, int n) noexcept;

    /** out[i] = std::pow (10.0f, in[i]) for i < n. A gain from decibels is exp10Each of dB / 20. */
    void exp10Each (const float* in, float* out, int n) noexcept;

    /** out[i] = std::log10 (in[i]) for i < n. Zero, negative, subnormal and non-finite values
        go to the library per value. */
    void log10Each (const float* in, float* out, int n) noexcept;

    /** out[i] = std::pow (in[i], exponent) for i < n. Bases that are not positive normal
        floats, an exponent of zero or one that is not finite, and results near overflow or
        underflow go to the library per value. */
    void powEach (const float* in, float exponent, float* out, int n) noexcept;

    /** True when a lane form is in use (false: the plain per-value calls). */
    bool vectorMathActive() noexcept;

    /** Lanes per step of the forms in use: 8, 4, or 1 for the plain per-value calls. */
    int vectorMathLanes() noexcept;

    /** For the tests: runs every function above with the given lanes from now on (1: the plain
        calls). Returns false, changing nothing, where this processor or the start-up check does
        not allow that width. Only the tests and benchmarks call it: the choice at start-up is
        already the widest one allowed. */
    bool useVectorMathLanes (int lanes) noexcept;
}
