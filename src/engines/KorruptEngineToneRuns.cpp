// Run forms of the Korrupt engine's tone corruptions: the same floats as their per-sample forms
// (KorruptEngineTone.cpp), split where the per-sample form's parts do not depend on each other.

#include "engines/KorruptEngine.h"
#include "engines/KorruptPhaserStage.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include "dsp/ApproxMath.h"
#include "dsp/VectorMath.h"
#include "dsp/CommonMath.h"
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace korrupttonerun
{
    using dsp::twoPi;
}


// The phaser's LFO and its all-pass coefficient never hear the signal: the phases and sines go
// first, in order; the coefficients of the run then come in a loop of their own (no sample needs
// another's), and the stages run through the run with their state in locals.
void KorruptEngine::phaserRun (float* l, float* r, int count, float x) noexcept
{
    auto& s = toneState.phaser;
    auto& q = chainScratch;
    const float sr = (float) sampleRate;
    const float inc = (1.9f * x + 0.1f) / sr;

    float phase = s.phase;
    for (int i = 0; i < count; ++i)
    {
        phase += inc;
        if (phase > 1.0f)
            phase -= 1.0f;
        q.a[(size_t) i] = phase;
        q.b[(size_t) i] = korrupttonerun::twoPi * phase;
    }
    dsp::approx::sinEach (q.b.data(), q.b.data(), count);
    s.phase = phase;

    const float lo = 100.0f * x + 200.0f, hi = 2000.0f * x + 1500.0f;
    for (int i = 0; i < count; ++i)
    {
        const float p = q.a[(size_t) i], sine = q.b[(size_t) i];
        const float f = ((0.7f * sine + 0.3f * (std::abs (2.0f * p - 1.0f) * 2.0f - 1.0f) + 1.0f) / 2.0f) * (hi - lo) + lo;
        const float w = korrupttonerun::twoPi * f / sr;
        q.c[(size_t) i] = (1.0f - w) / (1.0f + w);
    }

    // The two channels' stage chains are long and apart: stepped in one loop, one's latency
    // hides the other's.
    struct Channel { std::array<float, 6> m; float feedback; };
    Channel left { s.stages[0], s.feedback[0] }, right { s.stages[1], s.feedback[1] };
    for (int i = 0; i < count; ++i)
    {
        const float a = q.c[(size_t) i];
        korruptphaser::stage (left.m, left.feedback, a, x, l[i]);
        korruptphaser::stage (right.m, right.feedback, a, x, r[i]);
    }
    s.stages[0] = left.m;
    s.stages[1] = right.m;
    s.feedback[0] = left.feedback;
    s.feedback[1] = right.feedback;
}

// duckApply over a run, its draws from the run's table; the gains and targets in locals.
void KorruptEngine::duckRun (float* l, float* r, int count, float x) noexcept
{
    auto& s = toneState.duck;
    const auto& t = lcgDraws;
    const float sr = (float) sampleRate;
    const float inc = character[12] / sr;
    const float k = hardMode ? 0.1f : 0.002f;
    const float m = std::min (0.5f, x);
    float gainL = s.gainL, gainR = s.gainR, targetL = s.targetL, targetR = s.targetR;
    auto& sines = chainScratch;
    float* const d[3] = { sines.a.data(), sines.b.data(), sines.c.data() };
    const float phase = korruptRunSines<3> (s.phase, inc, count, [] (float p, float (&v)[3])
    {
        const float a = korrupttonerun::twoPi * p;
        v[0] = 2.3f * a + 0.7f;
        v[1] = 0.7f * a + 1.3f;
        v[2] = korrupttonerun::twoPi * p;
    }, d);

    for (int i = 0; i < count; ++i)
    {
        const auto j = (size_t) i;
        const float s1 = sines.c[j], s2 = 0.3f * sines.a[j], s3 = 0.2f * sines.b[j];

        const auto q = t.duck[(size_t) i];
        if (t.duckDrew[(size_t) i] != 0 && (int) ((q >> 16) % 100u) < (int) (40.0f * x))
        {
            const float depth = (float) ((q >> 8) % 100u) / 100.0f * x;
            const bool leftSide = (q & 0x10u) != 0;
            targetL = leftSide ? 1.0f - depth : 1.0f;
            targetR = leftSide ? 1.0f : 1.0f - depth;
        }

        gainL += (targetL - gainL) * k;
        gainR += (targetR - gainR) * k;
        l[i] = (1.0f - (1.0f - (0.5f * s1 + s2 + s3 + 1.0f) / 2.0f) * 0.5f * x) * gainL * l[i] * m + (1.0f - m) * l[i];
        r[i] = (1.0f - 0.5f * x * (1.0f - (-0.5f * s1 - s2 - s3 + 1.0f) / 2.0f)) * gainR * r[i] * m + (1.0f - m) * r[i];
        targetL += (1.0f - targetL) * 0.0001f;
        targetR += (1.0f - targetR) * 0.0001f;
    }
    s.phase = phase;
    s.gainL = gainL;
    s.gainR = gainR;
    s.targetL = targetL;
    s.targetR = targetR;
}

// The exciter's followers choose their coefficients without a branch (the signal's level makes
// the choice a coin toss); the cubic shapes need no state and come first, for the whole run.
void KorruptEngine::exciterRun (float* l, float* r, int count, float x) noexcept
{
    auto& s = toneState.exciter;
    auto& q = chainScratch;
    const auto shaped = [] (float v) { return 0.4f * v * v * v + 0.6f * v * v * (v > 0.0f ? 1.0f : -1.0f); };
    for (int i = 0; i < count; ++i)
    {
        q.a[(size_t) i] = shaped (l[i]);
        q.b[(size_t) i] = shaped (r[i]);
    }

    const auto follow = [] (float env, float v)
    {
        const float magnitude = std::abs (v);
        const float rising = 0.999f * env + 0.001f * magnitude, falling = 0.95f * env + 0.05f * magnitude;
        return magnitude > env ? rising : falling;
    };
    // The followers recur alone (their sum, per sample, is all the rest needs); the previous
    // shaped values and the corrections then go without a recursion of their own.
    float envL = s.envL, envR = s.envR;
    for (int i = 0; i < count; ++i)
    {
        envL = follow (envL, l[i]);
        envR = follow (envR, r[i]);
        if (! std::isfinite (envL + envR))
            envL = envR = 0.0f;
        q.c[(size_t) i] = std::min ((envL + 0.5f + envR) * 0.3f * x, 0.4f);
    }
    s.envL = envL;
    s.envR = envR;

    const float prevL = s.prevL, prevR = s.prevR;
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        const float vL = q.a[k], vR = q.b[k];
        const float beforeL = i == 0 ? prevL : q.a[k - 1], beforeR = i == 0 ? prevR : q.b[k - 1];
        const float dL = vL - 0.95f * (std::isfinite (beforeL) ? beforeL : 0.0f);
        const float dR = vR - 0.95f * (std::isfinite (beforeR) ? beforeR : 0.0f);
        l[i] += q.c[k] * dL;
        r[i] += q.c[k] * dR;
    }
    if (count > 0)
    {
        const float lastL = q.a[(size_t) count - 1], lastR = q.b[(size_t) count - 1];
        s.prevL = std::isfinite (lastL) ? lastL : 0.0f;
        s.prevR = std::isfinite (lastR) ? lastR : 0.0f;
    }
}

// The resonators over a run: the five of each channel are ten recursions apart from one another,
// held two to a resonator in three four-lane registers (the last half empty). Each channel's sum
// then adds its five in order, as resonatorBank does. The coefficients stand over the run (the
// level and the engine's time do), so resonatorBank's first sample sets them for all.
void KorruptEngine::resonatorRun (float* l, float* r, int count, float x) noexcept
{
#if defined (__SSE2__)
    if (count < 1)
        return;
    updateResonator (x);
    const auto& c = toneCoefficients;
    auto& s = toneState.resonator;
    constexpr int lanes = 12;   // resonator n, channel ch at lane 2 n + ch
    static_assert (sizeof (s.y1) == 10 * sizeof (float) && sizeof (s.y2) == 10 * sizeof (float));

    alignas (16) float y1s[lanes] {}, y2s[lanes] {}, cs[lanes] {}, divisors[lanes];
    std::memcpy (y1s, s.y1.data(), sizeof (s.y1));
    std::memcpy (y2s, s.y2.data(), sizeof (s.y2));
    for (int j = 0; j < lanes; ++j)
    {
        const int n = j / 2;
        cs[j] = n < 5 ? c.resonatorC[(size_t) n] : 0.0f;
        divisors[j] = (float) (n < 5 ? n + 1 : 1);
    }

    __m128 y1[3], y2[3], coefficient[3], divisor[3];
    for (int h = 0; h < 3; ++h)
    {
        y1[h] = _mm_load_ps (y1s + 4 * h);
        y2[h] = _mm_load_ps (y2s + 4 * h);
        coefficient[h] = _mm_load_ps (cs + 4 * h);
        divisor[h] = _mm_load_ps (divisors + 4 * h);
    }
    const __m128 gain = _mm_set1_ps (c.resonatorGain), r2 = _mm_set1_ps (c.resonatorR2);
    const float k = 0.4f * x;

    for (int i = 0; i < count; ++i)
    {
        const __m128 in = _mm_setr_ps (l[i], r[i], l[i], r[i]);
        alignas (16) float shares[lanes];
        for (int h = 0; h < 3; ++h)
        {
            const __m128 y = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (gain, in), _mm_mul_ps (coefficient[h], y1[h])), _mm_mul_ps (r2, y2[h]));
            y2[h] = y1[h];
            y1[h] = y;
            _mm_store_ps (shares + 4 * h, _mm_div_ps (y, divisor[h]));
        }
        float sumL = 0.0f, sumR = 0.0f;
        for (int n = 0; n < 5; ++n)
        {
            sumL += shares[2 * n];
            sumR += shares[2 * n + 1];
        }

        const float outL = k * sumL + (1.0f - 0.5f * k) * l[i], outR = k * sumR + (1.0f - 0.5f * k) * r[i];
        if (! std::isfinite (outL + outR))
        {
            for (int h = 0; h < 3; ++h)
                y1[h] = y2[h] = _mm_setzero_ps();
            continue;
        }
        l[i] = outL;
        r[i] = outR;
    }

    for (int h = 0; h < 3; ++h)
    {
        _mm_store_ps (y1s + 4 * h, y1[h]);
        _mm_store_ps (y2s + 4 * h, y2[h]);
    }
    std::memcpy (s.y1.data(), y1s, sizeof (s.y1));
    std::memcpy (s.y2.data(), y2s, sizeof (s.y2));
#else
    for (int i = 0; i < count; ++i)
        resonatorBank (l[i], r[i], x);
#endif
}

// biasedShaperAt over a run, reading the generator's states from the run's table. The biases
// walk first; the shaped values (a division each) need no memory and go in a loop of their own;
// the memories then recur, and the outputs (another division) come last. The same floats.
void KorruptEngine::biasedShaperRun (float* l, float* r, int count, float x) noexcept
{
    auto& s = toneState.shaper;
    auto& q = chainScratch;
    const auto& t = lcgDraws;
    const float G = 3.0f * x + 1.0f, h = 0.5f * x;
    for (int i = 0; i < count; ++i)
    {
        const std::uint32_t state = t.afterDuck[(size_t) i];
        q.a[(size_t) i] = (float) ((state >> 8) % 100u) / 5000.0f;
        q.b[(size_t) i] = (float) ((state >> 12) % 100u) / 5000.0f;
    }
    float bias1 = s.bias1, bias2 = s.bias2;
    for (int i = 0; i < count; ++i)
    {
        bias1 = std::clamp (bias1 + q.a[(size_t) i] - 0.01f, -0.1f, 0.1f);
        bias2 = std::clamp (bias2 + q.b[(size_t) i] - 0.01f, -0.1f, 0.1f);
        q.a[(size_t) i] = bias1;
        q.b[(size_t) i] = bias2;
    }
    s.bias1 = bias1;
    s.bias2 = bias2;

    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        const bool silent = l[i] == 0.0f && r[i] == 0.0f;
        const float uL = (l[i] + (silent ? 0.0f : x * q.a[k])) * G, uR = (r[i] + (silent ? 0.0f : x * q.b[k])) * G;
        q.a[k] = 0.7f * uL / (std::abs (0.5f * uL) + 1.0f);
        q.b[k] = 0.7f * uR / (std::abs (0.5f * uR) + 1.0f);
    }

    float memL = s.memL, memR = s.memR;
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        memL = q.a[k] + 0.3f * memL;
        memR = q.b[k] + 0.3f * memR;
        if (! std::isfinite (memL + memR))
            memL = memR = 0.0f;
        q.a[k] = memL;
        q.b[k] = memR;
    }
    s.memL = memL;
    s.memR = memR;

    for (int i = 0; i < count; ++i)
    {
        l[i] = h * q.a[(size_t) i] / G + (1.0f - h) * l[i];
        r[i] = h * q.b[(size_t) i] / G + (1.0f - h) * r[i];
    }
}

// polarityApply over a run, its flips and draws from the run's table: the flips and the smoothed
// pair recur first; the mid-side swap (a coin toss per sample) then goes without a branch.
void KorruptEngine::polarityRun (float* l, float* r, int count, float x) noexcept
{
    auto& s = toneState.polarity;
    auto& q = chainScratch;
    const auto& t = lcgDraws;
    const int bound = (int) (15.0f * x);
    const float k = hardMode ? 1.0f : 0.1f;
    bool flipL = s.flipL, flipR = s.flipR;
    float smoothL = s.smoothL, smoothR = s.smoothR;
    for (int i = 0; i < count; ++i)
    {
        const auto j = (size_t) i;
        if (t.polarityFlipped[j] != 0)
        {
            const std::uint32_t flipState = t.polarity[j];
            flipL = (int) (flipState % 100u) < bound;
            flipR = (int) ((flipState + 1u) % 100u) < bound;
        }
        const float inL = l[i], inR = r[i];
        smoothL += ((flipL ? -inL : inL) - smoothL) * k;
        smoothR += ((flipR ? -inR : inR) - smoothR) * k;
        q.a[j] = smoothL;
        q.b[j] = smoothR;
    }
    s.flipL = flipL;
    s.flipR = flipR;
    s.smoothL = smoothL;
    s.smoothR = smoothR;

    // The toss picks by bit masks: the compiler would turn a select back into a branch.
    const auto pickBits = [] (std::uint32_t mask, float a, float b)
    {
        std::uint32_t ua, ub;
        std::memcpy (&ua, &a, sizeof ua);
        std::memcpy (&ub, &b, sizeof ub);
        const std::uint32_t picked = (ua & mask) | (ub & ~mask);
        float v;
        std::memcpy (&v, &picked, sizeof v);
        return v;
    };
    const float share = 0.25f * x;
    for (int i = 0; i < count; ++i)
    {
        const auto j = (size_t) i;
        const float inL = l[i], inR = r[i];
        const auto swap = 0u - (std::uint32_t) (share > (float) (t.afterPolarity[j] % 1000u) / 1000.0f);
        const float side = (inL - inR) / 2.0f;
        const float l2 = pickBits (swap, side, inL), r2 = pickBits (swap, -side, inR);
        l[i] = (1.0f - x) * l2 + x * q.a[j];
        r[i] = (1.0f - x) * r2 + x * q.b[j];
    }
}
