// Run forms of the Korrupt engine's delay-line corruptions: the same floats as their per-sample
// forms (KorruptEngineDelays.cpp), with what is constant over a run taken once and the running
// state held in locals until the run ends.

#include "engines/KorruptEngine.h"

#include "engines/KorruptLineIndex.h"
#include "dsp/ApproxMath.h"
#include "dsp/VectorMath.h"
#include "dsp/CommonMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace korruptdelayrun
{
    using dsp::twoPi;
}


// Grain by grain instead of sample by sample: each grain's reads then walk its stretch of the
// line in order and the samples' sums do not wait on one another. Sample by sample, the pair is
// stored before the grains read, so a grain reading ahead of its sample (a pitch above 1) still
// finds the line as it was before the run, and one reading a place written earlier in the run
// finds that sample's input: the line is written only after the grains, and a read that falls on
// a place the run has already reached takes the run's input instead. Each sample's sum adds the
// grains in slot order, as the per-sample loop does.
void KorruptEngine::grainCloudRun (float* l, float* r, int count, float x, const GrainStep* steps) noexcept
{
    auto& line = lines.grain;
    const int n = line.usableLength();
    if (n == 0)
        return;   // the per-sample form stores nothing and starts no grain
    if (line.right.empty() || n <= chainRun || count > chainRun)
    {
        for (int i = 0; i < count; ++i)
            grainCloudApply (l[i], r[i], x, steps[i]);
        return;
    }

    auto& s = delayState.grains;
    auto& scratch = grainScratch;
    const int w0 = korruptline::wrap (line.writeIndex, n);

    // Which slot each start takes: the slots follow one another whatever the signal.
    constexpr int slots = (int) std::tuple_size<decltype (s.grains)>::value;
    int next = s.next;
    unsigned starting = 0;   // the slots a start takes in the run, a bit each
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        scratch.inL[k] = l[i];
        scratch.inR[k] = r[i];
        scratch.sumL[k] = 0.0f;
        scratch.sumR[k] = 0.0f;
        scratch.startSlot[k] = -1;
        if (steps[i].started)
        {
            scratch.startSlot[k] = (std::int8_t) next;
            starting |= 1u << next;
            next = (next + 1) % slots;
        }
    }
    s.next = next;

    for (int g = 0; g < slots; ++g)
        if (s.grains[(size_t) g].active || (starting & (1u << g)) != 0)   // else silent through the run
            grainSlotRun (g, count, x, steps, w0, n);

    int w = w0;
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        line.left[(size_t) w] = scratch.inL[k];
        line.right[(size_t) w] = scratch.inR[k];
        w = korruptline::next (w, n);
        l[i] += 0.5f * x * scratch.sumL[k];
        r[i] += 0.5f * x * scratch.sumR[k];
    }
    line.writeIndex = w;
}

// One grain slot over the run, as grainCloudRun describes: its sounding samples' sums added in.
// The run splits where a start takes the slot; between starts one grain sounds (or none), with
// its pitch, gain, pan and length fixed.
void KorruptEngine::grainSlotRun (int g, int count, float x, const GrainStep* steps, int w0, int n) noexcept
{
    auto& s = delayState.grains;
    const auto& starts = grainScratch.startSlot;
    auto grain = s.grains[(size_t) g];
    for (int i = 0; i < count;)
    {
        if (starts[(size_t) i] == g)
        {
            const auto state = steps[i].state;
            const auto h1 = (std::uint32_t) ((state >> 32) & 0xffffu), h2 = (std::uint32_t) ((state >> 16) & 0xffffu),
                       h3 = (std::uint32_t) (state & 0xffffu);
            grain = { 0.0f, (float) h1 / 655350.0f * x + 0.02f, (float) h2 / 327675.0f + 0.9f, (float) h3 / 65535.0f,
                      0.4f * x + 0.3f, true };
        }
        int end = i + 1;
        while (end < count && starts[(size_t) end] != g)
            ++end;
        if (grain.active)
            grainSegment (grain, i, end, w0, n);
        i = end;
    }
    s.grains[(size_t) g] = grain;
}

// One grain over samples from .. to of the run: its ages step on until it ends, then all their
// window cosines in one array pass (the close form of the per-sample argument), then its reads.
void KorruptEngine::grainSegment (DelayEffectState::Grain& grain, int from, int to, int w0, int n) noexcept
{
    const auto& line = lines.grain;
    auto& scratch = grainScratch;
    const float sr = (float) sampleRate;
    const float ageStep = 1.0f / sr;

    float* const ages = scratch.age.data();
    float age = grain.age;
    int sounding = 0;
    for (int i = from; i < to; ++i)
    {
        age += ageStep;
        if (age >= grain.length)
        {
            grain.active = false;
            break;
        }
        ages[sounding++] = age;
    }
    grain.age = age;
    if (sounding == 0)
        return;

    float* const window = scratch.window.data();
    const float length = grain.length;
    for (int j = 0; j < sounding; ++j)
        window[j] = korruptdelayrun::twoPi * ages[j] / length;
    dsp::approx::cosEach (window, window, sounding);

    const int lengthSamples = std::max ((int) (grain.length * sr), 1);
    const float pitch = grain.pitch, gain = grain.gain, pan = grain.pan;
    const float* const lineL = line.left.data();
    const float* const lineR = line.right.data();
    const float* const inL = scratch.inL.data();
    const float* const inR = scratch.inR.data();
    float* const sumL = scratch.sumL.data();
    float* const sumR = scratch.sumR.data();
    for (int j = 0; j < sounding; ++j)
    {
        const int i = from + j;
        const float shape = (1.0f - window[j]) / 2.0f;
        const int w = w0 + i < n ? w0 + i : w0 + i - n;
        const int read = korruptline::wrap ((std::int64_t) (int) (ages[j] * pitch * sr) + w - lengthSamples, n);
        int inRun = read - w0;
        if (inRun < 0)
            inRun += n;
        const bool written = inRun <= i;
        const float fromL = written ? inL[inRun] : lineL[read];
        const float fromR = written ? inR[inRun] : lineR[read];
        sumL[i] += shape * gain * (1.0f - pan) * fromL;
        sumR[i] += shape * gain * pan * fromR;
    }
}

//==============================================================================
// The per-sample delay effects over a run. Each stores and reads its line in the per-sample
// order; the phase steps are the per-sample steps (frequency / sr, the same float every sample),
// and the line's length, taps and gains that depend only on the level are taken once.
namespace korruptdelayrun
{
    /** The pair of a two-channel line and the index arithmetic on it. */
    struct PairLine
    {
        float* left;
        float* right;
        int n;

        /** The sample d old (0 < d < n) of a line written at w (0 <= w < n). */
        float oldLeft (int w, int d) const noexcept  { return left[(size_t) korruptline::back (w, d, n)]; }
        float oldRight (int w, int d) const noexcept { return right[(size_t) korruptline::back (w, d, n)]; }
    };

    /** The line's two channels when it has them (the per-sample forms handle the rest). */
    bool twoChannels (const KorruptEngine::Line& line) noexcept
    {
        return ! line.right.empty() && line.usableLength() != 0;
    }
}

void KorruptEngine::tripleTapRun (float* l, float* r, int count, float x) noexcept
{
    auto& line = lines.threeTap;
    if (! korruptdelayrun::twoChannels (line))
    {
        for (int i = 0; i < count; ++i)
            tripleTap (l[i], r[i], x);
        return;
    }
    const korruptdelayrun::PairLine p { line.left.data(), line.right.data(), line.usableLength() };
    const int n = p.n;
    const float sr = (float) sampleRate;
    auto& phases = delayState.tripleTap.phases;
    const float inc0 = (0.5f * x + 0.5f) / sr, inc1 = (0.4f * x + 0.37f) / sr, inc2 = (0.6f * x + 0.63f) / sr;
    const int base = (int) (0.3f * (float) n), depth = (int) (0.5f * (float) n * x);
    const auto tap = [base, depth, n] (float sk) { return std::clamp (base + (int) (sk * (float) depth), 1, n - 1); };
    const float g = 0.35f * x;
    int w = korruptline::wrap (line.writeIndex, n);

    auto& q = chainScratch;
    float* const s1[1] = { q.a.data() };
    float* const s2[1] = { q.b.data() };
    float* const s3[1] = { q.c.data() };
    phases[0] = korruptRunSines<1> (phases[0], inc0, count, [] (float v, float (&u)[1]) { u[0] = korruptdelayrun::twoPi * v; }, s1);
    phases[1] = korruptRunSines<1> (phases[1], inc1, count, [] (float v, float (&u)[1]) { u[0] = korruptdelayrun::twoPi * v + 2.1f; }, s2);
    phases[2] = korruptRunSines<1> (phases[2], inc2, count, [] (float v, float (&u)[1]) { u[0] = korruptdelayrun::twoPi * v + 4.2f; }, s3);

    for (int i = 0; i < count; ++i)
    {
        p.left[w] = l[i];
        p.right[w] = r[i];
        const auto k = (size_t) i;
        const int d1 = tap (q.a[k]), d2 = tap (q.b[k]), d3 = tap (q.c[k]);

        const float newL = l[i] + g * (0.5f * p.oldLeft (w, d1) + 0.3f * p.oldRight (w, d2) + 0.2f * p.oldLeft (w, d3));
        const float newR = r[i] + g * (0.5f * p.oldRight (w, d1) + 0.3f * p.oldLeft (w, d2) + 0.2f * p.oldRight (w, d3));
        w = korruptline::next (w, n);
        l[i] = newL;
        r[i] = newR;
    }
    line.writeIndex = w;
}

void KorruptEngine::dopplerRun (float* l, float* r, int count, float x) noexcept
{
    auto& line = lines.doppler;
    if (! korruptdelayrun::twoChannels (line))
    {
        for (int i = 0; i < count; ++i)
            doppler (l[i], r[i], x);
        return;
    }
    const korruptdelayrun::PairLine p { line.left.data(), line.right.data(), line.usableLength() };
    const int n = p.n;
    float phase = delayState.doppler.phase;
    const float inc = (3.0f * x + 4.0f) / (float) sampleRate;
    const float m = 0.6f * x;
    int w = korruptline::wrap (line.writeIndex, n);

    auto& q = chainScratch;
    float* const fl[2] = { q.a.data(), q.b.data() };
    phase = korruptRunSines<2> (phase, inc, count, [] (float v, float (&u)[2])
                                { u[0] = korruptdelayrun::twoPi * 2.0f * v; u[1] = korruptdelayrun::twoPi * v; }, fl);

    for (int i = 0; i < count; ++i)
    {
        p.left[w] = l[i];
        p.right[w] = r[i];
        const float v = 0.15f * q.a[(size_t) i] + q.b[(size_t) i];
        const int g = korruptline::wrap ((std::int64_t) w - n / 2 - (int) ((float) n * v * 0.16f * x), n);
        const int h = korruptline::next (g, n);
        const float f = std::clamp ((0.4f * x * v + 1.0f) / 2.0f, 0.0f, 1.0f);
        w = korruptline::next (w, n);
        l[i] = m * (f * p.left[h] + (1.0f - f) * p.left[g]) + (1.0f - m) * l[i];
        r[i] = m * (f * p.right[h] + (1.0f - f) * p.right[g]) + (1.0f - m) * r[i];
    }
    delayState.doppler.phase = phase;
    line.writeIndex = w;
}

void KorruptEngine::multiTapCombRun (float* l, float* r, int count, float x) noexcept
{
    auto& line = lines.comb;
    auto& s = delayState.comb;
    if (! korruptdelayrun::twoChannels (line) || count < 1)
    {
        for (int i = 0; i < count; ++i)
            multiTapComb (l[i], r[i], x);
        return;
    }
    const korruptdelayrun::PairLine p { line.left.data(), line.right.data(), line.usableLength() };
    const int n = p.n;

    // The engine's time stands within a run: its sine, the target and the taps are the run's.
    if (engineTime != s.sineTime)
    {
        s.sineTime = engineTime;
        s.sine = std::sin (0.3f * engineTime);
    }
    const float c = (0.5f * s.sine + 0.5f) * x;
    static constexpr int numerators[5] = { 17, 37, 67, 97, 127 };
    const float b = 0.25f * x + 0.7f;
    float weights[5];
    int delays[5];
    float weight = 1.0f;
    for (size_t k = 0; k < 5; ++k)
    {
        weight *= b;
        weights[k] = weight;
        delays[k] = std::clamp (n * numerators[k] / 200, 1, n - 1);
    }

    float depth = s.depth;
    int w = korruptline::wrap (line.writeIndex, n);
    for (int i = 0; i < count; ++i)
    {
        p.left[w] = l[i];
        p.right[w] = r[i];
        depth += (c - depth) * 0.01f;
        float sumL = 0.0f, sumR = 0.0f;
        for (size_t k = 0; k < 5; ++k)
        {
            sumL += weights[k] * p.oldLeft (w, delays[k]);
            sumR += weights[k] * p.oldRight (w, delays[k]);
        }
        w = korruptline::next (w, n);
        l[i] += depth * x * 0.3f * sumL;
        r[i] += depth * x * 0.3f * sumR;
    }
    s.depth = depth;
    line.writeIndex = w;
}

void KorruptEngine::flangerRun (float* l, float* r, int count, float x) noexcept
{
    auto& line = lines.flanger;
    auto& s = delayState.flanger;
    if (! korruptdelayrun::twoChannels (line))
    {
        for (int i = 0; i < count; ++i)
            flanger (l[i], r[i], x);
        return;
    }
    const korruptdelayrun::PairLine p { line.left.data(), line.right.data(), line.usableLength() };
    const int n = p.n;
    const float sr = (float) sampleRate;
    const float inc = (0.9f * x + 0.1f) / sr;
    const int f0 = std::max ((int) (sr * 0.0005f), 1);
    float phase = s.phase, feedbackL = s.feedbackL, feedbackR = s.feedbackR;
    int w = korruptline::wrap (line.writeIndex, n);

    auto& q = chainScratch;
    float* const fs[1] = { q.a.data() };
    phase = korruptRunSines<1> (phase, inc, count, [] (float v, float (&u)[1]) { u[0] = korruptdelayrun::twoPi * v; }, fs);

    for (int i = 0; i < count; ++i)
    {
        p.left[w] = l[i] + 0.5f * x * feedbackL;
        p.right[w] = r[i] + 0.5f * x * feedbackR;
        const int delay = std::clamp (f0 + (int) ((q.a[(size_t) i] + 1.0f) * 0.5f * (float) (n - 1 - f0) * x), 1, n - 1);
        const float yL = p.oldLeft (w, delay), yR = p.oldRight (w, delay);
        w = korruptline::next (w, n);

        feedbackL = 0.9f * yL - 0.1f * feedbackL;
        feedbackR = 0.9f * yR - 0.1f * feedbackR;
        l[i] += 0.5f * x * yL;
        r[i] += 0.5f * x * yR;
    }
    s.phase = phase;
    s.feedbackL = feedbackL;
    s.feedbackR = feedbackR;
    line.writeIndex = w;
}

void KorruptEngine::chorusRun (float* l, float* r, int count, float x) noexcept
{
    auto& line = lines.chorus;
    if (! korruptdelayrun::twoChannels (line))
    {
        for (int i = 0; i < count; ++i)
            chorus (l[i], r[i], x);
        return;
    }
    const korruptdelayrun::PairLine p { line.left.data(), line.right.data(), line.usableLength() };
    const int n = p.n;
    const float sr = (float) sampleRate;
    auto& phases = delayState.chorus.phases;
    const float inc0 = (0.4f * x + 0.3f) / sr, inc1 = (5.0f * x + 5.0f) / sr, inc2 = 1.3f * (5.0f * x + 5.0f) / sr;
    const auto arg = [] (float q, float (&u)[1]) { u[0] = korruptdelayrun::twoPi * q; };
    const float m = 0.5f * x;
    int w = korruptline::wrap (line.writeIndex, n);

    auto& q = chainScratch;
    float* const c1[1] = { q.a.data() };
    float* const c2[1] = { q.b.data() };
    float* const c3[1] = { q.c.data() };
    phases[0] = korruptRunSines<1> (phases[0], inc0, count, arg, c1);
    phases[1] = korruptRunSines<1> (phases[1], inc1, count, arg, c2);
    phases[2] = korruptRunSines<1> (phases[2], inc2, count, arg, c3);

    // The line's stores and reads in the per-sample order, the taps into a and b; then the
    // saturation's divisions over the whole run, which depend on nothing but their own sample.
    for (int i = 0; i < count; ++i)
    {
        p.left[w] = l[i];
        p.right[w] = r[i];
        const auto k = (size_t) i;
        const float v = 0.6f * q.a[k] + 0.3f * q.b[k] + 0.1f * q.c[k];
        const int read = korruptline::wrap ((std::int64_t) w - n / 2 - (int) (v * x * (float) n * 0.4f), n);
        q.a[k] = p.left[read];
        q.b[k] = p.right[read];
        w = korruptline::next (w, n);
    }
    line.writeIndex = w;

    const float* const yL = q.a.data();
    const float* const yR = q.b.data();
    for (int i = 0; i < count; ++i)
    {
        l[i] = m * yL[i] / (std::abs (0.3f * x * yL[i]) + 1.0f) + (1.0f - m) * l[i];
        r[i] = m * yR[i] / (std::abs (0.3f * x * yR[i]) + 1.0f) + (1.0f - m) * r[i];
    }
}

void KorruptEngine::driftEchoRun (float* l, float* r, int count, float x) noexcept
{
    auto& line = lines.driftEcho;
    auto& s = delayState.driftEcho;
    if (! korruptdelayrun::twoChannels (line))
    {
        for (int i = 0; i < count; ++i)
            driftEcho (l[i], r[i], x);
        return;
    }
    const korruptdelayrun::PairLine p { line.left.data(), line.right.data(), line.usableLength() };
    const int n = p.n;
    const float inc = (0.5f * x + 0.3f) / (float) sampleRate;
    const auto back = (std::int64_t) (int) (-0.7f * (float) n) + n;
    const float g = 0.4f * x;
    float phase = s.phase, lowL = s.lowL, lowR = s.lowR;
    int w = korruptline::wrap (line.writeIndex, n);

    auto& q = chainScratch;
    float* const es[1] = { q.a.data() };
    phase = korruptRunSines<1> (phase, inc, count, [] (float v, float (&u)[1]) { u[0] = korruptdelayrun::twoPi * v; }, es);

    for (int i = 0; i < count; ++i)
    {
        p.left[w] = l[i];
        p.right[w] = r[i];
        const int read = korruptline::wrap (back + w - (int) (q.a[(size_t) i] * (float) n * 0.2f * x), n);
        lowL = 0.3f * p.left[read] + 0.7f * lowL;
        lowR = 0.3f * p.right[read] + 0.7f * lowR;
        w = korruptline::next (w, n);
        l[i] += lowL * g * (g + 0.4f);
        r[i] += lowR * g * (g + 0.4f);
    }
    s.phase = phase;
    s.lowL = lowL;
    s.lowR = lowR;
    line.writeIndex = w;
}

// The warble's line holds the pair interleaved; its write index steps before the read.
void KorruptEngine::pitchWarbleRun (float* l, float* r, int count, float x) noexcept
{
    auto& line = lines.warble;
    auto& s = delayState.warble;
    const int a = line.usableLength();
    if (a == 0 || ! line.right.empty())
    {
        for (int i = 0; i < count; ++i)
            pitchWarble (l[i], r[i], x);
        return;
    }
    float* const frames = line.left.data();
    const float sr = (float) sampleRate;
    const float rate = character[10];
    const float inc = rate / sr;
    const float m = hardMode ? 1.0f : x;
    float phase = s.phase, delay = s.delay;
    int w = std::clamp (line.writeIndex, 0, a - 1);

    auto& q = chainScratch;
    float* const ws[1] = { q.a.data() };
    phase = korruptRunSines<1> (phase, inc, count, [] (float v, float (&u)[1]) { u[0] = korruptdelayrun::twoPi * v; }, ws);

    for (int i = 0; i < count; ++i)
    {
        frames[(size_t) (2 * w)] = l[i];
        frames[(size_t) (2 * w + 1)] = r[i];
        delay = q.a[(size_t) i] * 10.0f * x * 0.001f * sr;

        w = korruptline::next (w, a);
        const int read = korruptline::wrap ((std::int64_t) w - std::clamp ((int) std::abs (delay), 0, a - 1), a);
        l[i] = (1.0f - m) * l[i] + m * frames[(size_t) (2 * read)];
        r[i] = (1.0f - m) * r[i] + m * frames[(size_t) (2 * read + 1)];
    }
    s.phase = phase;
    s.delay = delay;
    line.writeIndex = w;
}

// varispeedEchoApply over a run, its draws from the run's table; the tape's rates, position,
// LFO phase and write index in locals.
void KorruptEngine::varispeedRun (float* l, float* r, int count, float x) noexcept
{
    auto& line = lines.tape;
    const auto& t = lcgDraws;
    const int a = line.usableLength();
    if (a == 0 || ! line.right.empty())
    {
        for (int i = 0; i < count; ++i)
            varispeedEchoApply (l[i], r[i], x, t.varispeedDrew[(size_t) i] != 0, t.varispeed[(size_t) i]);
        return;
    }

    auto& s = delayState.varispeed;
    float* const frames = line.left.data();
    const float sr = (float) sampleRate;
    const float inc = character[14] / sr;
    const double follow = hardMode ? 0.01 : 0.001;
    const float m = 0.7f * x;
    double rate = s.rate, targetRate = s.targetRate, position = s.position;
    float lfoPhase = s.lfoPhase;
    int w = std::clamp (line.writeIndex, 0, a - 1);

    auto& sines = chainScratch;
    float* const gh[2] = { sines.a.data(), sines.b.data() };
    lfoPhase = korruptRunSines<2> (lfoPhase, inc, count, [] (float p, float (&v)[2])
                                   { v[0] = korruptdelayrun::twoPi * p; v[1] = korruptdelayrun::twoPi * 0.37f * p; }, gh);

    for (int i = 0; i < count; ++i)
    {
        frames[(size_t) (2 * w)] = l[i];
        frames[(size_t) (2 * w + 1)] = r[i];
        w = korruptline::next (w, a);
        const float g = sines.a[(size_t) i], h = sines.b[(size_t) i];

        const std::uint32_t q = t.varispeed[(size_t) i];
        if (t.varispeedDrew[(size_t) i] != 0 && (int) ((q >> 16) % 100u) < (int) (60.0f * x))
        {
            const float u = (float) ((q >> 8) % 100u) / 100.0f;
            const auto v = q >> 4;
            if (u < 0.3f)      targetRate = (double) (v % 30u) / 100.0 + 0.7;
            else if (u < 0.6f) targetRate = (double) (v % 40u) / 100.0 + 1.1;
            else
            {
                targetRate = 1.0;
                if (u < 0.8f)
                    rate = (double) (v % 100u) / 100.0 + 0.5;
            }
        }

        rate += (targetRate - rate) * follow;
        position += std::clamp (0.1 * x * g + rate + 0.05 * x * h, 0.5, 1.5);

        double d = w - position;
        if (d < 0.0)
            d += a;
        if (d > 0.8 * a || d < 10.0)
        {
            position = w - (d > 0.8 * a ? 0.8 : 0.5) * a;
            if (position < 0.0)
                position += a;
        }
        if (! (position >= 0.0 && position < (double) a))
            position = std::fmod (position, (double) a);

        const int b = (int) position;
        const float fraction = (float) (position - b);
        const int b0 = korruptline::remainder (b, a), b1 = korruptline::next (b, a);
        const float il = frames[(size_t) (2 * b0)] + (frames[(size_t) (2 * b1)] - frames[(size_t) (2 * b0)]) * fraction;
        const float ir = frames[(size_t) (2 * b0 + 1)] + (frames[(size_t) (2 * b1 + 1)] - frames[(size_t) (2 * b0 + 1)]) * fraction;
        l[i] = m * il + (1.0f - m) * l[i];
        r[i] = m * ir + (1.0f - m) * r[i];
    }
    s.rate = rate;
    s.targetRate = targetRate;
    s.position = position;
    s.lfoPhase = lfoPhase;
    line.writeIndex = w;
}
