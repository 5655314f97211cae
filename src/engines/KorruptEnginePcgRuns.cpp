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
#include <cmath>
#include <new>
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

    float unit (std::uint64_t state) noexcept { return (float) ((double) (state >> 32) / 4294967296.0); }
    float bits16 (std::uint64_t state) noexcept { return (float) ((state >> 16) & 0xffffu); }
}

//==============================================================================
// The clocks of the stretch live beside the run that steps them, so that it takes them inline:
// called through the units' boundary, each sample paid for calls and for steps handed back
// through memory, more than the clocks' own arithmetic.

KorruptEngine::GrainStep KorruptEngine::grainClock (float x) noexcept
{
    auto& s = delayState.grains;
    if (lines.grain.usableLength() == 0)
        return {};   // the cloud does nothing, its clock stands

    s.clock += 1.0f / (float) sampleRate;
    if (s.clock >= 1.0f / (20.0f * x + 5.0f))
    {
        s.clock = 0.0f;
        pcgState = pcgState * 6364136223846793005ull + 1ull;
        return { true, pcgState };
    }
    return {};
}

bool KorruptEngine::chance (float c) noexcept
{
    const auto state = pcgStep();
    return (std::int64_t) (state >> 32) < (std::int64_t) ((double) c * 4294967296.0);
}

float KorruptEngine::tempoEchoDraw() noexcept
{
    return korruptpcgrun::usable (lines.tempoEcho) != 0 ? korruptpcgrun::unit (pcgStep()) : 0.0f;
}

KorruptEngine::RepeatStep KorruptEngine::beatRepeatClock (float x, int writeIndex) noexcept
{
    const int n = korruptpcgrun::usable (lines.repeat);
    if (n == 0)
        return {};

    auto& s = grooveState.repeat;
    const float sr = (float) sampleRate;
    s.clock += 1.0f / sr;

    if (! s.repeating)
    {
        if (! (s.clock > 3.0f * (1.0f - x) + 1.0f && chance (0.2f * x)))
            return {};

        s.repeating = true;
        s.repeatClock = 0.0f;
        s.segment = std::max (std::max (sr / beatsPerSecond() * 0.125f, 100.0f) / sr, 0.01f);
        s.total = std::min ((int) ((pcgState >> 16) % (std::uint64_t) std::max ((int) (4.0f * x), 1)) + 2, 6);
        s.count = 0;
        s.start = writeIndex;
        s.speed = 1.0f;
        s.clock = 0.0f;
        s.decayBase = 0.15f * x + 0.85f;
        s.decay = 1.0f;
    }

    s.repeatClock += 1.0f / sr;
    const RepeatStep step { korruptline::wrap ((std::int64_t) std::clamp ((int) (s.repeatClock * sr * s.speed), 0, n - 1) + s.start, n), s.decay };

    if (s.repeatClock >= s.segment)
    {
        s.repeatClock = 0.0f;
        ++s.count;
        s.decay = std::pow (s.decayBase, (float) s.count);   // base^count, once per repeat
        if (x > 0.7f)
            s.speed *= 0.95f;
        if (s.count >= s.total)
            s.repeating = false;
    }
    return step;
}

KorruptEngine::TapeStep KorruptEngine::tapeStopClock (float x) noexcept
{
    auto& s = grooveState.tape;
    const float step = 1.0f / (float) sampleRate;
    switch (s.state)
    {
        case 0:
            s.wait -= step;
            if (s.wait <= 0.0f && chance (0.05f * x))
            {
                const float bpm = std::max (tempoBpm.load (std::memory_order_relaxed), 1.0f);
                s.state = 1;
                s.clock = 0.0f;
                s.duration = 240.0f / bpm * (float) (((pcgState >> 16) & 3u) + 2u);
            }
            break;
        case 1:
        {
            const float u = korruptpcgrun::unit (pcgStep());
            s.clock += step;
            const float p = s.clock / s.duration;
            s.noise = p * p * x * 0.3f;
            const TapeStep sweep { true, u, p, s.noise };
            if (p >= 1.0f)
                s.state = 2;
            return sweep;
        }
        case 2:
            s.clock += step;
            if (s.clock > 0.05f)
            {
                s.state = 3;
                s.clock = 0.0f;
            }
            break;
        case 3:
            s.clock += step;
            s.noise *= 0.95f;
            if (s.clock * 10.0f >= 1.0f)
            {
                s.state = 4;
                s.wait = (float) ((pcgState >> 24) & 7u) + 4.0f;
            }
            break;
        default:
            s.wait -= step;
            if (s.wait <= 0.0f)
                s.state = 0;
            break;
    }
    return {};
}

KorruptEngine::WobbleStep KorruptEngine::pitchWobbleClock (float x) noexcept
{
    const int n = korruptpcgrun::usable (lines.wobble);
    if (n == 0)
        return {};

    auto& s = grooveState.wobble;
    if (onsetFlag && x > 0.4f && chance (0.3f * x))
        s.target = korruptpcgrun::bits16 (pcgState) / 65535.0f * 0.8f + 0.6f;

    s.velocity = ((s.target - s.rate) * s.stiffness * x + s.velocity) * s.damping;
    s.rate = std::clamp (s.rate + s.velocity, 0.7f, 1.3f);
    s.target += (1.0f - s.target) * 0.002f;

    s.position += s.rate;
    if (s.position >= n) s.position -= n;
    if (s.position < 0.0) s.position += n;
    if (s.position < 0.0) s.position = 0.0;
    s.position = std::min (s.position, (double) (n - 1));
    const int i = (int) s.position, j = korruptline::next (i, n);
    const float f = std::clamp ((float) (s.position - i), 0.0f, 1.0f);
    const float a = std::clamp (std::abs (s.rate - 1.0f) * x * 1.5f, 0.0f, 0.5f);
    return { i, j, f, a };
}

namespace korruptpcgrun
{
    /** The generator k + 1 steps on from a state s is s x multiplier[k] + increment[k] (mod 2^64):
        the products of the step's multiplier and the sums of its powers. */
    struct Leaps
    {
        std::uint64_t multiplier[8], increment[8];
    };

    constexpr Leaps springLeaps() noexcept
    {
        Leaps leaps {};
        std::uint64_t m = 1, c = 0;
        for (int k = 0; k < 8; ++k)
        {
            m *= 6364136223846793005ull;
            c = c * 6364136223846793005ull + 1ull;
            leaps.multiplier[k] = m;
            leaps.increment[k] = c;
        }
        return leaps;
    }
}

// The eight springs' chances are eight steps of the generator in a row. Each step's state comes
// from the state before the eight in one leap, so the steps no longer wait on one another: the
// same states, and the same draws, as stepping eight times.
void KorruptEngine::springDraws (float x) noexcept
{
    static constexpr auto leaps = korruptpcgrun::springLeaps();
    auto& springs = grooveState.springs;
    static_assert (std::tuple_size<std::remove_reference_t<decltype (springs)>>::value == 8);

    const std::uint64_t start = pcgState;
    const auto threshold = (std::int64_t) ((double) (0.01f * x) * 4294967296.0);   // chance's bound
    for (size_t k = 0; k < 8; ++k)
    {
        const std::uint64_t state = start * leaps.multiplier[k] + leaps.increment[k];
        if ((std::int64_t) (state >> 32) < threshold)
            springs[k].target = 2.0f * korruptpcgrun::bits16 (state) / 65535.0f - 1.0f;
    }
    pcgState = start * leaps.multiplier[7] + leaps.increment[7];
}

KorruptEngine::FreezeStep KorruptEngine::freezeCaptureClock (float x, int writeIndex) noexcept
{
    const int n = korruptpcgrun::usable (lines.freeze);
    if (n == 0)
        return {};

    auto& s = grooveState.freeze;
    FreezeStep step;
    step.store = ! s.frozen;

    const float sr = (float) sampleRate;
    s.clock += 1.0f / sr;
    if (! s.frozen)
    {
        if (! (s.clock > 2.0f && chance (0.05f * x)))
        {
            step.advance = true;
            return step;
        }
        s.frozen = true;
        s.freezeClock = 0.0f;
        s.length = std::clamp (korruptpcgrun::bits16 (pcgState) / 65535.0f * x * 0.25f + 0.05f, 0.03f, 0.3f);
        s.start = writeIndex;
        s.clock = 0.0f;
    }

    s.freezeClock += 1.0f / sr;
    const float c = s.freezeClock;
    float fade = 1.0f;
    if (c < 0.005f)
        fade = c / 0.005f;
    else if (c > s.length - 0.005f)
        fade = std::max ((s.length - c) / 0.005f, 0.0f);
    s.fade = std::clamp (fade, 0.0f, 1.0f);

    step.mix = true;
    step.held = std::clamp (s.start, 0, n - 1);
    step.fade = s.fade;
    if (s.freezeClock >= s.length)
    {
        s.frozen = false;
        step.advance = true;
    }
    return step;
}


//==============================================================================

#if defined (__GNUC__)
__attribute__ ((flatten))
#endif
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
        // Made in its place in the table: assigned, the step would go through a temporary
        // and be read back at once, wider than it was written.
        if (panner)  ::new (&t.panner[k]) PannerStep (voicePannerClock (v.voicePanner));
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
    const auto steps = [&] (auto pullOf)
    {
        for (int i = 0; i < n; ++i)
        {
            const float* target = t.springTargets[(size_t) i].data();
            for (size_t h = 0; h < 2; ++h)
            {
                const __m128 pull = pullOf (_mm_sub_ps (_mm_loadu_ps (target + 4 * h), v[h]), h);
                u[h] = _mm_mul_ps (_mm_add_ps (pull, u[h]), d[h]);
                v[h] = _mm_min_ps (hi, _mm_max_ps (lo, _mm_add_ps (v[h], _mm_mul_ps (u[h], xs))));
            }
            const float v0 = _mm_cvtss_f32 (v[0]), v1 = _mm_cvtss_f32 (_mm_shuffle_ps (v[0], v[0], 1));
            const float m = 0.5f * x * v1, g = 1.0f + 0.2f * x * v0;
            t.springs[(size_t) i] = { std::clamp (1.0f - m, 0.5f, 1.0f) * g, std::clamp (1.0f + m, 0.5f, 1.0f) * g };
        }
    };

    // The division by the mass sets the pace of the springs' recursion; the close form
    // multiplies by stiffness / mass, taken once (within a few units of the last place of the
    // pull, a millionth of the gains and far less: the springs are damped).
    if (dsp::approx::libraryFormsInUse())
    {
        steps ([&] (__m128 offset, size_t h) { return _mm_div_ps (_mm_mul_ps (offset, k[h]), w[h]); });
    }
    else
    {
        const __m128 perMass[2] = { _mm_div_ps (k[0], w[0]), _mm_div_ps (k[1], w[1]) };
        steps ([&] (__m128 offset, size_t h) { return _mm_mul_ps (offset, perMass[h]); });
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
