#pragma once

/** sin, cos and tanh over arrays of floats in float arithmetic, several lanes at a time: the
    close forms for stages whose output may differ from the library's by far less than anything
    audible (every value within 2.5e-7 absolute of std::sin, std::cos or std::tanh of the same
    float). They cost a fraction of the exact forms of VectorMath.h and VectorTanh.h, which
    give the library's bits and stay where a chain must reproduce them.

    sin and cos reduce by pi/2 in double and evaluate the usual minimax polynomials in float;
    tanh takes an odd polynomial below 0.625 and 1 - 2 / (e^2x + 1) above it, with e^x from its
    own reduction by ln 2. Values the fast paths do not cover (|x| of 2^24 or more
    for sin and cos, infinities and NaN) go to the library per value, so non-finite input
    behaves exactly as the library does. Sixteen lanes where the processor has AVX-512F, eight
    with AVX2 and FMA, four otherwise. Every function allows `in == out`. */
namespace dsp::approx
{
    /** out[i] ~ std::sin (in[i]) for i < n. */
    void sinEach (const float* in, float* out, int n) noexcept;

    /** out[i] ~ std::cos (in[i]) for i < n. */
    void cosEach (const float* in, float* out, int n) noexcept;

    /** out[i] ~ std::tanh (in[i]) for i < n. */
    void tanhEach (const float* in, float* out, int n) noexcept;

    /** sines[i] ~ std::sin (in[i]) and cosines[i] ~ std::cos (in[i]) for i < n, from one
        reduction, within the same bound as sinEach and cosEach. `in` may be one of the outputs. */
    void sinCosEach (const float* in, float* sines, float* cosines, int n) noexcept;

    /** One value of each, through the same lanes (for per-sample callers with one value). */
    float sin (float x) noexcept;
    float cos (float x) noexcept;
    float tanh (float x) noexcept;

    /** For the tests' comparisons with the literal forms: while true, every function above
        gives exactly what the library gives (dsp::sinEach, cosEach and tanhEach). Not for the
        audio thread to change; the tests set it while nothing else runs. */
    void useLibraryForms (bool literal) noexcept;
    bool libraryFormsInUse() noexcept;
}
