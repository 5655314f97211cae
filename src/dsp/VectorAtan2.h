#pragma once

/** atan2 and atan over arrays of floats, several at a time, giving exactly the floats
    `std::atan2` and `std::atan` give.

    The phase vocoder measures the phase of every bin of every frame, and a phase that moves by
    one ulp there is carried into every later frame's synthesis phase, where the roundings that
    follow it differ from then on; so no approximation, however close, keeps its output where it
    was. This is the C library's own float algorithm (the quotient |y| / |x|, the reduction to
    one of five intervals, the same odd polynomial, the same high and low parts of the interval
    angles and of pi) with the same float operations in the same order, its branches turned into
    lane selects. Lanes the common path does not cover (a zero, infinite, NaN or subnormal
    argument, or arguments more than 2^20 apart) call the library per value.

    A check at start-up compares the lanes with the library on both sides of every bound the
    reduction tells apart, in every quadrant; where the library computes anything else (another
    version, another processor) the check fails and every value goes to the library. Either way
    the result is the library's, bit for bit: the unit test sweeps every quotient the common path
    can meet.

    The Smart EQ's tube drive takes an atan per band, channel and sample; the same argument
    holds there, since its reference tests pin the chain's bits.

    `out` may be `y` or `x`. */
namespace dsp
{
    /** out[i] = std::atan2 (y[i], x[i]) for i < n. */
    void atan2Each (const float* y, const float* x, float* out, int n) noexcept;

    /** True when the four-lane form agrees with the library here (false: the plain per-value
        calls), whatever width atan2Each runs. */
    bool vectorAtan2Active() noexcept;

    /** Lanes per step of atan2Each: 16 where the processor has AVX-512F, 8 with AVX2, 4
        elsewhere, each width checked against the library at start-up as the four-lane form is
        (a width that fails gives way to the next narrower); 1 for the plain per-value calls. */
    int vectorAtan2Lanes() noexcept;

    /** For the tests: atan2Each runs the given lanes from now on (1: the plain calls). Returns
        false, changing nothing, where this processor or the start-up check does not allow it. */
    bool useAtan2Lanes (int lanes) noexcept;

    /** out[i] = std::atan (in[i]) for i < n, bit for bit, for any value; `in` may be `out`.
        The same reduction and polynomial as above (the library's atan2 reaches its atan through
        them), sixteen lanes at a time (one 512-bit register) where the processor has AVX-512F,
        eight where it has AVX2, four elsewhere, each width checked against the library at
        start-up like the atan2 lanes (a width that fails gives way to the next narrower). */
    void atanEach (const float* in, float* out, int n) noexcept;

    /** Lanes per step of atanEach: 16, 8, 4, or 1 when the plain per-value calls are in use. */
    int vectorAtanLanes() noexcept;

    /** For the tests: atanEach runs the given lanes from now on (1: the plain calls). Returns
        false, changing nothing, where this processor or the start-up check does not allow it. */
    bool useAtanLanes (int lanes) noexcept;

    /** The four-lane atan, which processors without AVX2 run; for the test on any machine.
        (The plain calls where the four-lane form is not built.) */
    void atanEachFourLanes (const float* in, float* out, int n) noexcept;

    /** The four-lane form's atan of a positive quotient below 2^21, which is the library's
        atan2 (t, 1) when the form is active; for the test's sweep. */
    void atanOfQuotientEach (const float* t, float* out, int n) noexcept;
}
