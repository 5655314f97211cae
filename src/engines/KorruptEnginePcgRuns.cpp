// The Korrupt chain's PCG stretch (grain cloud .. freeze capture) over a run of samples, effect by
// effect. Sample by sample, the grain cloud, the voice panner and five groove effects step the
// PCG (or read its state) on clocks of their own, in the chain's order. None of those clocks
// hears the signal: how often they draw, what they count and where their lines' write indices
// stand depend only on levels, switches, the tempo and the clocks. So the run's clocks are
// stepped first, in the per-sample order, into tables of what each sample needs; each effect's
// sound then runs over the whole run from its own table. The voice panner's sines and cosines
// come out of that in one vector pass for the run.

#include "engines/KorruptEngine.h"

#include "engines/KorruptLineIndex.h"
#include "dsp/ApproxMath.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <tuple>
#include <type_traits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace korruptpcgrun
{
    constexpr bool on (float level) noexcept { return level > 0.01f; }

    /** The length a groove effect may use of its line (as the groove effects test it), else 0. */
    int usable (const KorruptEngine::Line& line) noexcept
    {
        const int n = (int) line.left.size();
        return n >= 4 && (int) line.right.size() == n ? n : 0;
    }

    /** Where a groove line's next write lands: its index, taken into range as the store does. */
    int firstWrite (const KorruptEngine::Line& line) noexcept
    {
        const int n = usable (line);
        return n != 0 ? std::clamp (line.writeIndex, 0, n - 1) : 0;
    }
}

void KorruptEngine::drawPcgRun (int n) noexcept
{
    using korruptpcgrun::on;
    const auto& v = levels;
    const auto& g = levels.groove;
    const auto grooveOn = [this, &g] (int k) { return grooveEffectOn[(size_t) k] && on (g[(size_t) k]); };
    const bool grains = on (v.grainCloud), panner = on (v.voicePanner);
    const bool echo = grooveOn (0), repeat = grooveOn (2), tape = grooveOn (3), wobble = grooveOn (5),
               springs = grooveOn (6), freeze = grooveOn (9);

    // The beat repeat and the freeze remember where their lines were written when they start;
    // the sound passes write the lines later, so these follow the indices as they will move.
    const int repeatLength = korruptpcgrun::usable (lines.repeat), freezeLength = korruptpcgrun::usable (lines.freeze);
    int repeatWrite = korruptpcgrun::firstWrite (lines.repeat), freezeWrite = korruptpcgrun::firstWrite (lines.freeze);

    auto& t = pcgDraws;
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        if (grains)  t.grain[k] = grainClock (v.grainCloud);
        if (panner)  t.panner[k] = voicePannerClock (v.voicePanner);
        if (echo)    t.echo[k] = tempoEchoDraw();
        if (repeat)
        {
            t.repeat[k] = beatRepeatClock (g[2], repeatWrite);
            if (repeatLength != 0)
                repeatWrite = korruptline::next (repeatWrite, repeatLength);
        }
        if (tape)    t.tape[k] = tapeStopClock (g[3]);
        if (wobble)  t.wobble[k] = pitchWobbleClock (g[5]);
        if (springs)
        {
            springDraws (g[6]);
            for (size_t j = 0; j < 8; ++j)
                t.springTargets[k][j] = grooveState.springs[j].target;
        }
        if (freeze)
        {
            t.freeze[k] = freezeCaptureClock (g[9], freezeWrite);
            if (t.freeze[k].advance)
                freezeWrite = korruptline::next (freezeWrite, freezeLength);
        }
    }

    if (springs)
        springRun (n, g[6]);

    if (panner)
    {
        // The sounding voices' angles of the whole run side by side (a zero lane would cost a
        // library call), then all their cosines and sines at once.
        int total = 0;
        for (int i = 0; i < n; ++i)
        {
            const auto& step = t.panner[(size_t) i];
            t.pannerStart[(size_t) i] = total;
            std::copy (step.angles.begin(), step.angles.begin() + step.sounding, t.angles.begin() + total);
            total += step.sounding;
        }
        dsp::approx::cosEach (t.angles.data(), t.cosines.data(), total);
        dsp::approx::sinEach (t.angles.data(), t.sines.data(), total);
    }
}

void KorruptEngine::runPcgEffects (float* l, float* r, int n) noexcept
{
    using korruptpcgrun::on;
    const auto& v = levels;
    const auto& t = pcgDraws;

    drawPcgRun (n);

    if (on (v.grainCloud))
        grainCloudRun (l, r, n, v.grainCloud, t.grain.data());
    if (on (v.resonator))
        resonatorRun (l, r, n, v.resonator);
    if (on (v.voicePanner))
        for (int i = 0; i < n; ++i)
        {
            const auto at = (size_t) t.pannerStart[(size_t) i];
            voicePannerApply (l[i], r[i], v.voicePanner, t.panner[(size_t) i], t.cosines.data() + at, t.sines.data() + at);
        }

    runGrooveRun (l, r, n);
}

void KorruptEngine::runGrooveRun (float* l, float* r, int n) noexcept
{
    // The levels are block constants: the per-sample form recomputes the same values.
    using korruptpcgrun::on;
    const auto& g = levels.groove;
    const auto& t = pcgDraws;
    const auto grooveOn = [this, &g] (int k) { return grooveEffectOn[(size_t) k] && on (g[(size_t) k]); };

    // The steps that follow the tempo and the rate are taken once for the run.
    if (grooveOn (0))
    {
        tempoEchoRun (l, r, n, g[0], t.echo.data(), tempoEchoGap());
    }
    if (grooveOn (1)) tempoGateRun (l, r, n, g[1]);
    if (grooveOn (2)) beatRepeatRun (l, r, n, t.repeat.data());
    if (grooveOn (3))
        for (int i = 0; i < n; ++i)
            tapeStopApply (l[i], r[i], g[3], t.tape[(size_t) i]);
    if (grooveOn (4))
    {
        polyTremoloRun (l, r, n, g[4], polyBeatStep());
    }
    if (grooveOn (5)) pitchWobbleRun (l, r, n, t.wobble.data());
    if (grooveOn (6))
        for (int i = 0; i < n; ++i)
        {
            l[i] = t.springs[(size_t) i].gainL * l[i];
            r[i] = t.springs[(size_t) i].gainR * r[i];
        }
    if (grooveOn (7))
    {
        swellRun (l, r, n, g[7], swellSlowStep(), 0.1f / (float) sampleRate);
    }
    if (grooveOn (8))
    {
        beatPumpRun (l, r, n, g[8], beatsPerSecond() / (float) sampleRate);
    }
    if (grooveOn (9)) freezeCaptureRun (l, r, n, t.freeze.data());
}

// springClock's steps over a run: the draws were taken in the PCG's order, and the steps hear
// nothing but the targets, so the eight springs go side by side through the run with their
// state in registers, one spring a lane.
void KorruptEngine::springRun (int n, float x) noexcept
{
    auto& springs = grooveState.springs;
    auto& t = pcgDraws;
    constexpr size_t count = 8;
    static_assert (std::tuple_size<std::remove_reference_t<decltype (springs)>>::value == count);
    float value[count], velocity[count], stiffness[count], mass[count], keep[count];
    for (size_t j = 0; j < count; ++j)
    {
        value[j] = springs[j].value;
        velocity[j] = springs[j].velocity;
        stiffness[j] = springs[j].stiffness;
        mass[j] = springs[j].mass;
        keep[j] = 1.0f - springs[j].damping;
    }

#if defined (__SSE2__)
    // Four springs a register. max (lo, v) then min (hi, ...) is std::clamp's choice in every
    // case, a NaN included (it passes through as the comparisons fail).
    __m128 v[2], u[2];
    const __m128 lo = _mm_set1_ps (-1.0f), hi = _mm_set1_ps (1.0f), xs = _mm_set1_ps (x);
    for (size_t h = 0; h < 2; ++h)
    {
        v[h] = _mm_loadu_ps (value + 4 * h);
        u[h] = _mm_loadu_ps (velocity + 4 * h);
    }
    const __m128 k[2] = { _mm_loadu_ps (stiffness), _mm_loadu_ps (stiffness + 4) };
    const __m128 w[2] = { _mm_loadu_ps (mass), _mm_loadu_ps (mass + 4) };
    const __m128 d[2] = { _mm_loadu_ps (keep), _mm_loadu_ps (keep + 4) };
    for (int i = 0; i < n; ++i)
    {
        const float* target = t.springTargets[(size_t) i].data();
        for (size_t h = 0; h < 2; ++h)
        {
            const __m128 pull = _mm_div_ps (_mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (target + 4 * h), v[h]), k[h]), w[h]);
            u[h] = _mm_mul_ps (_mm_add_ps (pull, u[h]), d[h]);
            v[h] = _mm_min_ps (hi, _mm_max_ps (lo, _mm_add_ps (v[h], _mm_mul_ps (u[h], xs))));
        }
        const float v0 = _mm_cvtss_f32 (v[0]), v1 = _mm_cvtss_f32 (_mm_shuffle_ps (v[0], v[0], 1));
        const float m = 0.5f * x * v1, g = 1.0f + 0.2f * x * v0;
        t.springs[(size_t) i] = { std::clamp (1.0f - m, 0.5f, 1.0f) * g, std::clamp (1.0f + m, 0.5f, 1.0f) * g };
    }
    for (size_t h = 0; h < 2; ++h)
    {
        _mm_storeu_ps (value + 4 * h, v[h]);
        _mm_storeu_ps (velocity + 4 * h, u[h]);
    }
#else
    for (int i = 0; i < n; ++i)
    {
        const auto& target = t.springTargets[(size_t) i];
        for (size_t j = 0; j < count; ++j)
        {
            velocity[j] = ((target[j] - value[j]) * stiffness[j] / mass[j] + velocity[j]) * keep[j];
            value[j] = std::clamp (value[j] + velocity[j] * x, -1.0f, 1.0f);
        }
        const float m = 0.5f * x * value[1], g = 1.0f + 0.2f * x * value[0];
        t.springs[(size_t) i] = { std::clamp (1.0f - m, 0.5f, 1.0f) * g, std::clamp (1.0f + m, 0.5f, 1.0f) * g };
    }
#endif

    for (size_t j = 0; j < count; ++j)
    {
        springs[j].value = value[j];
        springs[j].velocity = velocity[j];
    }
}
