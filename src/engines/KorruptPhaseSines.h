#pragma once

#include "dsp/VectorMath.h"

#include <cstdint>
#include <cstring>

/** The sines of an LFO phase for the next run of samples, worked out several at a time.

    An LFO that steps its phase by a fixed increment per sample and takes the sine of a few
    functions of it pays one library sine per function per sample. Its future phases are known in
    advance, so this predicts the next run of them with the same float steps, takes all their sines
    with dsp::sinEach (the library's own results, bit for bit) and hands them out while the phase
    the caller reaches is bit-equal to the predicted one. The values are a pure function of the
    phase, so a hit is always the same float std::sin gives, whatever changed in between; a miss
    (a new rate, a reset, a skipped sample) only predicts a new run. */
template <int K>
class KorruptPhaseSines
{
public:
    static constexpr int runLength = 64;

    /** out[k] = std::sin (argument k of phase). `phase` is the value after this sample's step,
        `increment` the step the next samples will take, `arguments (p, float (&a)[K])` writes
        the K arguments for a phase p with exactly the expressions the caller would use. */
    template <typename Arguments>
    void sines (float phase, float increment, Arguments&& arguments, float (&out)[K]) noexcept
    {
        if (next >= count || bits (phases[next]) != bits (phase))
            predict (phase, increment, arguments);

        for (int k = 0; k < K; ++k)
            out[k] = values[k][next];
        ++next;
    }

private:
    static std::uint32_t bits (float v) noexcept
    {
        std::uint32_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    }

    template <typename Arguments>
    void predict (float phase, float increment, Arguments& arguments) noexcept
    {
        float p = phase;
        for (int j = 0; j < runLength; ++j)
        {
            phases[j] = p;
            float a[K];
            arguments (p, a);
            for (int k = 0; k < K; ++k)
                values[k][j] = a[k];

            // The caller's own step: phase += frequency / sr, wrapped once past 1.
            p += increment;
            if (p > 1.0f)
                p -= 1.0f;
        }
        for (int k = 0; k < K; ++k)
            dsp::sinEach (values[k], values[k], runLength);
        count = runLength;
        next = 0;
    }

    float phases[runLength] {};
    float values[K][runLength] {};
    int count = 0, next = 0;
};
