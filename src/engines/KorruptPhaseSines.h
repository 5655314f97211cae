#pragma once

#include "dsp/ApproxMath.h"
#include "dsp/VectorMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

/** The sines (or cosines) of an LFO phase for the next run of samples, worked out several at a time.

    An LFO that steps its phase by a fixed increment per sample and takes the sine of a few
    functions of it pays one sine per function per sample. Its future phases are known in
    advance, so this predicts the next run of them with the same float steps, takes all their sines
    with dsp::approx::sinEach (or cosines with dsp::approx::cosEach) and
    hands them out while the phase the caller reaches is bit-equal to the predicted one. The values
    are a pure function of the phase (and of the key, for arguments that also depend on one value
    fixed over the run), so a hit is always the float a fresh prediction would give, whatever
    changed in between; a miss (a new rate, a new key, a reset, a skipped sample) only predicts a new run. */
template <int K, bool Cosine = false>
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
        keyed (phase, 0.0f, increment, arguments, out);
    }

    /** As sines, for arguments that depend on `key` as well as on the phase: a different key
        (bit for bit) predicts a new run. */
    template <typename Arguments>
    void keyed (float phase, float key, float increment, Arguments&& arguments, float (&out)[K]) noexcept
    {
        if (next >= count || bits (phases[next]) != bits (phase) || bits (key) != bits (runKey))
            predict (phase, key, increment, arguments);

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
    void predict (float phase, float key, float increment, Arguments& arguments) noexcept
    {
        // The caller's own step: phase += frequency / sr, wrapped once past 1. The steps depend
        // on each other; the arguments (a division, for some) do not, and go in a loop of their own.
        float p = phase;
        for (int j = 0; j < runLength; ++j)
        {
            phases[j] = p;
            p += increment;
            if (p > 1.0f)
                p -= 1.0f;
        }
        for (int j = 0; j < runLength; ++j)
        {
            float a[K];
            arguments (phases[j], a);
            for (int k = 0; k < K; ++k)
                values[k][j] = a[k];
        }
        for (int k = 0; k < K; ++k)
        {
            if constexpr (Cosine)
                dsp::approx::cosEach (values[k], values[k], runLength);
            else
                dsp::approx::sinEach (values[k], values[k], runLength);
        }
        count = runLength;
        next = 0;
        runKey = key;
    }

    float phases[runLength] {};
    float values[K][runLength] {};
    float runKey = 0.0f;
    int count = 0, next = 0;
};

/** For an effect that runs over a run of samples: its LFO's phases for the next `count` samples,
    stepped as the per-sample form steps it (phase += increment, wrapped once past 1), and the
    sines of K functions of each into out[k][0 .. count), all at once through dsp::approx::sinEach (the
    close form). The same values KorruptPhaseSines hands out, without its look-ahead: a run
    form knows its run. Returns the phase after the run. */
template <int K, typename Arguments>
float korruptRunSines (float phase, float increment, int count, Arguments&& arguments, float* const (&out)[K]) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        phase += increment;
        if (phase > 1.0f)
            phase -= 1.0f;
        float a[K];
        arguments (phase, a);
        for (int k = 0; k < K; ++k)
            out[k][j] = a[k];
    }
    for (int k = 0; k < K; ++k)
        dsp::approx::sinEach (out[k], out[k], count);
    return phase;
}

/** std::fmod (y, 1.0f), bit for bit, without the library call for the usual case: for 0 < y < 2^23
    the conversion to int is y's whole part exactly, and y less it is exact (y's fraction, a +0
    for a whole y, as fmod gives). Anything else goes to the library. */
inline float korruptPhaseFraction (float y) noexcept
{
    return y > 0.0f && y < 8388608.0f ? y - (float) (int) y : std::fmod (y, 1.0f);
}
