// The Korrupt engine's groove corruptions: ten per-sample effects that follow the engine's tempo
// or react to onsets, each behind its own switch. Effects with lines pass the pair while their
// lines are empty or shorter than four samples, store what they are given (non-finite as 0,
// clamped to +-10) and advance their write index after the sample unless they hold it.

#include "engines/KorruptEngine.h"

#include "engines/KorruptLineIndex.h"
#include "dsp/ApproxMath.h"
#include "dsp/VectorMath.h"
#include "dsp/CommonMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    using dsp::twoPi;

    // Only samples entering a line pass through here; the pair that leaves an effect is not
    // cleaned. For example, 12 is stored as 10 and NaN as 0.
    float clean (float v) noexcept { return std::isfinite (v) ? std::clamp (v, -10.0f, 10.0f) : 0.0f; }

    using korruptline::wrap;

    /** The line's length when a groove effect may use it (four samples or more, both sides
        alike), else 0. */
    int grooveLength (const KorruptEngine::Line& line) noexcept
    {
        // A left side of 8 samples with a right side of 7 gives 0, as does any line under four
        // samples, so the effect leaves the pair untouched.
        const int n = (int) line.left.size();
        return n >= 4 && (int) line.right.size() == n ? n : 0;
    }

    /** The line's length when a groove effect may use it, else 0; stores the cleaned pair. */
    int storeClean (KorruptEngine::Line& line, float l, float r) noexcept
    {
        const int n = grooveLength (line);
        if (n == 0)
            return 0;
        // The clamp is written back to the line, so an index left past the end of a shorter line
        // lands on the last slot instead of outside the buffer, and the next advance starts from
        // there.
        line.writeIndex = std::clamp (line.writeIndex, 0, n - 1);
        line.left[(size_t) line.writeIndex] = clean (l);
        line.right[(size_t) line.writeIndex] = clean (r);
        // The usable length is returned so the caller can skip its read and its advance when it is
        // 0, which it is exactly when nothing was stored.
        return n;
    }

    void advanceWrite (KorruptEngine::Line& line, int n) noexcept
    {
        line.writeIndex = korruptline::next (line.writeIndex, n);
    }

    /** A groove line held for a run form: its buffers, usable length and write index in locals,
        the index written back by finish. */
    struct LineRun
    {
        // The members are initialised in declaration order, so the pointers, n and w all come from
        // the same line. w is taken unclamped until clampWrite is called.
        KorruptEngine::Line& line;
        float* const left = line.left.data();
        float* const right = line.right.data();
        const int n = grooveLength (line);
        int w = line.writeIndex;

        // This is valid only when n is not 0. Every caller returns first when run.n is 0.
        void clampWrite() noexcept { w = std::clamp (w, 0, n - 1); }
        void store (float l, float r) noexcept
        {
            left[(size_t) w] = clean (l);
            right[(size_t) w] = clean (r);
        }
        void advance() noexcept { w = korruptline::next (w, n); }
        // Nothing reaches the line until finish, so each run form must call it once after its
        // loop.
        void finish() noexcept { line.writeIndex = w; }
    };

    void wrapUnitPhase (float& phase) noexcept
    {
        // Subtracting the floor drops any phase of 1 or more to its fraction, so a large step
        // still lands in [0, 1): 2.25 becomes 0.25. Negative and NaN phases fall through to the
        // caller's check.
        if (phase >= 1.0f)
            phase -= std::floor (phase);
    }
}

float KorruptEngine::beatsPerSecond() const noexcept
{
    const float bpm = tempoBpm.load (std::memory_order_relaxed);
    // 120 bpm gives 2 beats a second and 900 bpm clamps to 10. A NaN or infinite tempo falls back
    // to 2, the same as 120 bpm.
    return std::isfinite (bpm) ? std::clamp (bpm / 60.0f, 0.5f, 10.0f) : 2.0f;
}

//==============================================================================
void KorruptEngine::tempoEcho (float& l, float& r, float x) noexcept
{
    const float v = tempoEchoDraw();
    tempoEchoApply (l, r, x, v, tempoEchoGap());
}

float KorruptEngine::tempoEchoGap() const noexcept
{
    // This gives samples per subdivision: 48000 Hz at 2 beats a second with a subdivision of 4
    // gives 6000. The floor of 1 keeps the divisions by g in tempoEchoApply from going below one
    // sample.
    return std::max ((float) sampleRate / beatsPerSecond() / (float) grooveState.echo.subdivision, 1.0f);
}

void KorruptEngine::tempoEchoApply (float& l, float& r, float x, float v, float g) noexcept
{
    auto& line = lines.tempoEcho;
    // The sample is stored before the read. Because d is at least 1, the read never returns the
    // sample just written.
    const int n = storeClean (line, l, r);
    if (n == 0)
        return;

    auto& s = grooveState.echo;
    s.counter += 1.0f;
    // Resetting at a million keeps the counter far below 2^24, where float integers stop being
    // exact, so each +1 still counts.
    if (s.counter > 1000000.0f)
        s.counter = 0.0f;

    // Swing applies in odd-numbered gaps. With g = 6000 and counter = 7000, 7000/6000 truncates to
    // 1, which is odd, so 0.3·x·swing·g samples are added.
    const float swing = ((int) (s.counter / g)) % 2 == 1 ? 0.3f * x * s.swing * g : 0.0f;
    // The delay is centred on half a gap and spread by the draw. If v lies in 0..1, 2v−1 spans
    // −1..1. With jitter or x at 0 and no swing, g = 6000 gives d = 3000. The clamp to 1..n−2
    // keeps the read off the slot being written.
    const int d = std::clamp ((int) (x * s.jitter * g * 0.1f * (2.0f * v - 1.0f) + 0.5f * g + swing), 1, n - 2);

    const int w = line.writeIndex;
    const int i = wrap ((std::int64_t) w - d, n);
    // The wet share is half the amount, so x = 1 gives an equal mix of the delayed and current
    // samples.
    const float m = 0.5f * x;
    l = m * line.left[(size_t) i] + (1.0f - m) * l;
    r = m * line.right[(size_t) i] + (1.0f - m) * r;
    advanceWrite (line, n);
}

// tempoEchoApply over a run with the line's index and the counter in locals and the products
// of block constants taken once (each the same left-to-right prefix of the per-sample product).
void KorruptEngine::tempoEchoRun (float* l, float* r, int count, float x, const float* draws, float g) noexcept
{
    auto& line = lines.tempoEcho;
    const int n = grooveLength (line);
    if (n == 0)
        return;   // the per-sample form stores nothing and counts nothing

    auto& s = grooveState.echo;
    float* const left = line.left.data();
    float* const right = line.right.data();
    const float spread = x * s.jitter * g * 0.1f, centre = 0.5f * g, swingDelay = 0.3f * x * s.swing * g;
    const float m = 0.5f * x;
    float counter = s.counter;
    // The index is clamped once, as storeClean would clamp it on the first sample. From then on it
    // only moves by korruptline::next.
    int w = std::clamp (line.writeIndex, 0, n - 1);
    for (int k = 0; k < count; ++k)
    {
        left[(size_t) w] = clean (l[k]);
        right[(size_t) w] = clean (r[k]);
        counter += 1.0f;
        if (counter > 1000000.0f)
            counter = 0.0f;

        // The counter is the local one, already stepped for this sample, matching the per-sample
        // order of increment before test.
        const float swing = ((int) (counter / g)) % 2 == 1 ? swingDelay : 0.0f;
        const int d = std::clamp ((int) (spread * (2.0f * draws[k] - 1.0f) + centre + swing), 1, n - 2);
        const int i = wrap ((std::int64_t) w - d, n);
        l[k] = m * left[(size_t) i] + (1.0f - m) * l[k];
        r[k] = m * right[(size_t) i] + (1.0f - m) * r[k];
        w = korruptline::next (w, n);
    }
    s.counter = counter;
    // The counter and the index are written back only after the whole run, so nothing else may
    // read them mid-run.
    line.writeIndex = w;
}

void KorruptEngine::updateGateSteps() noexcept
{
    const auto& s = grooveState.gate;
    auto& k = gateSteps;
    // The exponentials are recomputed only when the sample rate or either time changes. The cached
    // times are kept in k so the test can be made on the next call.
    if (k.sampleRate != sampleRate || k.attackTime != s.attack || k.releaseTime != s.release)
    {
        // Each step is 1−exp(−1/(t·sr)): an attack of 0.01 s at 48000 Hz gives 1−exp(−1/480),
        // about 0.00208 per sample.
        k = { sampleRate, 1.0f - std::exp (-1.0f / (s.attack * (float) sampleRate)),
              1.0f - std::exp (-1.0f / (s.release * (float) sampleRate)), s.attack, s.release };
    }
}

float KorruptEngine::tempoGateStep() const noexcept
{
    // The gate makes two cycles per beat. At 120 bpm and 48000 Hz this is 2·2/48000 ≈ 8.3e-5 per
    // sample, four gates a second. The tempo is read raw here, unlike in beatsPerSecond, and a
    // non-finite phase is reset to 0 in tempoGatePosition.
    return 2.0f * tempoBpm.load (std::memory_order_relaxed) / 60.0f / (float) sampleRate;
}

float KorruptEngine::tempoGatePosition (float step) noexcept
{
    auto& s = grooveState.gate;
    s.phase += step;
    wrapUnitPhase (s.phase);
    if (! std::isfinite (s.phase) || s.phase < 0.0f)
        s.phase = 0.0f;
    // The +10 keeps the argument positive for any beatWobble above −10, while the fraction still
    // follows the phase plus the wobble.
    return korruptPhaseFraction (s.phase + beatWobble + 10.0f);
}

float KorruptEngine::tempoGateFollow (float target) noexcept
{
    auto& s = grooveState.gate;
    // A target below the gain uses the attack step and one above it uses the release step. Each
    // sample moves the gain that fraction of the way to the target.
    s.gain += (target - s.gain) * (target < s.gain ? gateSteps.attack : gateSteps.release);
    return s.gain;
}

void KorruptEngine::tempoGate (float& l, float& r, float x) noexcept
{
    updateGateSteps();
    const auto& s = grooveState.gate;
    const float q = tempoGatePosition (tempoGateStep());
    // With x·depth = 1 the closed part is silent. At 0 the floor is 1 and the gate does nothing.
    const float floorGain = 1.0f - x * s.depth;
    // Positions below 0.1 hold the floor. Above it the gain rises to the floor plus x·depth along
    // a power curve with exponent 1−0.8·curve. With x = 1, depth 0.5 and curve 0, q = 0.55 gives
    // (0.45/0.9) = 0.5 and a target of 0.75.
    const float target = q < 0.1f ? floorGain
                                  : floorGain + x * s.depth * std::pow ((q - 0.1f) / 0.9f, 1.0f - 0.8f * s.curve);
    const float gain = tempoGateFollow (target);
    l *= gain;
    r *= gain;
}

void KorruptEngine::tempoGateRun (float* l, float* r, int n, float x) noexcept
{
    // The gate's gain never hears the signal: the run's positions first, their powers in one
    // vector pass (a base of 1 where the position is in the closed part, whose power is unused).
    // The phase and the gain step as tempoGatePosition and tempoGateFollow step them, in locals.
    updateGateSteps();
    auto& s = grooveState.gate;
    // The run writes n entries into the scratch arrays a and b, so n must not exceed their length.
    auto& q = chainScratch;
    const float step = tempoGateStep(), wobble = beatWobble;
    float phase = s.phase;
    for (int i = 0; i < n; ++i)
    {
        phase += step;
        wrapUnitPhase (phase);
        if (! std::isfinite (phase) || phase < 0.0f)
            phase = 0.0f;
        const float position = korruptPhaseFraction (phase + wobble + 10.0f);
        q.a[(size_t) i] = position;
        q.b[(size_t) i] = position < 0.1f ? 1.0f : (position - 0.1f) / 0.9f;
    }
    s.phase = phase;
    // The power is taken in place over b, once for the whole run, with the exponent fixed by the
    // curve.
    dsp::powEach (q.b.data(), 1.0f - 0.8f * s.curve, q.b.data(), n);

    const float floorGain = 1.0f - x * s.depth;
    const float attack = gateSteps.attack, release = gateSteps.release;
    // The gain follows the same one-pole rule as tempoGateFollow, sample by sample, because each
    // target depends on the previous gain.
    float gain = s.gain;
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        const float target = q.a[k] < 0.1f ? floorGain : floorGain + x * s.depth * q.b[k];
        gain += (target - gain) * (target < gain ? attack : release);
        l[i] *= gain;
        r[i] *= gain;
    }
    s.gain = gain;
}

void KorruptEngine::beatRepeat (float& l, float& r, float x) noexcept
{
    const int n = grooveLength (lines.repeat);
    // The clock is given the slot about to be written, clamped the same way storeClean clamps it,
    // or 0 when the line is not usable.
    const auto step = beatRepeatClock (x, n != 0 ? std::clamp (lines.repeat.writeIndex, 0, n - 1) : 0);
    beatRepeatApply (l, r, step);
}

void KorruptEngine::beatRepeatApply (float& l, float& r, const RepeatStep& step) noexcept
{
    auto& line = lines.repeat;
    const int n = storeClean (line, l, r);
    if (n == 0)
        return;

    // A negative read lets the input through unchanged, though it was still stored. Otherwise the
    // stored sample at read is replayed, scaled by decay.
    if (step.read >= 0)
    {
        l = step.decay * line.left[(size_t) step.read];
        r = step.decay * line.right[(size_t) step.read];
    }
    advanceWrite (line, n);
}

void KorruptEngine::tapeStop (float& l, float& r, float x) noexcept
{
    const auto step = tapeStopClock (x);
    tapeStopApply (l, r, x, step);
}

void KorruptEngine::tapeStopApply (float& l, float& r, float x, const TapeStep& step) noexcept
{
    // When not sweeping, the filter memories are left as they were, so the next sweep starts from
    // them.
    if (! step.sweeping)
        return;

    // The sweep's low-pass memories follow the signal, so the mix darkens it as it stops.
    auto& s = grooveState.tape;
    const float p = step.p;
    // At p = 1 the cutoff is 8200 Hz and at p = 0 it is 200 Hz, falling with the square of p.
    const float cutoff = 8000.0f * p * p + 200.0f;
    // h is the one-pole feedback: at 48000 Hz and 200 Hz, 2π·200/48000 ≈ 0.0262 gives h ≈ 0.974.
    const float h = 1.0f / (twoPi * cutoff * (1.0f / (float) sampleRate) + 1.0f);
    s.memL = h * s.memL + (1.0f - h) * l;
    s.memR = h * s.memR + (1.0f - h) * r;
    const float mix = 0.3f * p * x;
    // This works out to l − mix·memL. The mix reaches at most 0.3, at p = 1 and x = 1.
    l = (l - s.memL) * mix + (1.0f - mix) * l;
    r = (r - s.memR) * mix + (1.0f - mix) * r;

    // The hiss of the stopping tape rides on the signal; digital silence stays silent.
    if (l != 0.0f || r != 0.0f)
    {
        // Both sides add the same draw u, so the hiss sits in the middle of the stereo image.
        l += (2.0f * step.u - 1.0f) * step.noise;
        r += (2.0f * step.u - 1.0f) * step.noise;
    }
}

void KorruptEngine::polyTremolo (float& l, float& r, float x) noexcept
{
    polyTremoloAt (l, r, x, polyBeatStep());
}

float KorruptEngine::polyBeatStep() const noexcept
{
    // This is one cycle per beat: 120 bpm at 48000 Hz gives about 4.17e-5 per sample.
    return tempoBpm.load (std::memory_order_relaxed) / 60.0f / (float) sampleRate;
}

void KorruptEngine::polyTremoloAt (float& l, float& r, float x, float beatStep) noexcept
{
    auto& s = grooveState.poly;
    const auto value = [beatStep, x] (GrooveEffectState::Lfo& lfo, KorruptPhaseSines<1>& sines)
    {
        // A numerator of 3 over a denominator of 4 gives three LFO cycles in four beats.
        const float step = beatStep * lfo.numerator / lfo.denominator;
        lfo.phase += step;
        wrapUnitPhase (lfo.phase);
        if (! std::isfinite (lfo.phase) || lfo.phase < 0.0f)
            lfo.phase = 0.0f;
        float sine[1];
        sines.sines (lfo.phase, step, [] (float p, float (&v)[1]) { v[0] = twoPi * p; }, sine);
        return sine[0] * lfo.depth * x;
    };
    // The gain swings by 0.03 times the LFO value: with depth 1 and x = 1 it stays within
    // 0.97..1.03.
    const float g = 1.0f + 0.3f * (0.1f * value (s.gain, lfoSines.polyGain));
    // A positive d cuts only the left side and a negative d cuts only the right. d = 0.3 leaves
    // the left at 0.7 of its level.
    const float d = std::clamp (0.3f * value (s.pan, lfoSines.polyPan), -1.0f, 1.0f);
    l = (1.0f - std::max (d, 0.0f)) * g * l;
    r = (1.0f + std::min (d, 0.0f)) * g * r;
}

// polyTremoloAt over a run, its two LFO phases in locals.
void KorruptEngine::polyTremoloRun (float* l, float* r, int count, float x, float beatStep) noexcept
{
    auto& s = grooveState.poly;
    // The tempo is taken as constant over the run, so both steps are worked out once.
    const auto lfoStep = [beatStep] (const GrooveEffectState::Lfo& lfo) { return beatStep * lfo.numerator / lfo.denominator; };
    const float gainStep = lfoStep (s.gain), panStep = lfoStep (s.pan);
    const float gainDepth = s.gain.depth, panDepth = s.pan.depth;
    const auto walk = [] (float& phase, float step)
    {
        phase += step;
        wrapUnitPhase (phase);
        if (! std::isfinite (phase) || phase < 0.0f)
            phase = 0.0f;
        return twoPi * phase;
    };
    auto& q = chainScratch;
    // The phases step in the same walk as polyTremoloAt: add, wrap, then reset to 0 when
    // non-finite or negative.
    float gainPhase = s.gain.phase, panPhase = s.pan.phase;
    for (int i = 0; i < count; ++i)
    {
        q.a[(size_t) i] = walk (gainPhase, gainStep);
        q.b[(size_t) i] = walk (panPhase, panStep);
    }
    dsp::approx::sinEach (q.a.data(), q.a.data(), count);
    dsp::approx::sinEach (q.b.data(), q.b.data(), count);

    for (int i = 0; i < count; ++i)
    {
        // The same gain and pan law as polyTremoloAt, read from the precomputed sines.
        const float g = 1.0f + 0.3f * (0.1f * (q.a[(size_t) i] * gainDepth * x));
        const float d = std::clamp (0.3f * (q.b[(size_t) i] * panDepth * x), -1.0f, 1.0f);
        l[i] = (1.0f - std::max (d, 0.0f)) * g * l[i];
        r[i] = (1.0f + std::min (d, 0.0f)) * g * r[i];
    }
    s.gain.phase = gainPhase;
    s.pan.phase = panPhase;
}

void KorruptEngine::pitchWobble (float& l, float& r, float x) noexcept
{
    const auto step = pitchWobbleClock (x);
    pitchWobbleApply (l, r, step);
}

void KorruptEngine::pitchWobbleApply (float& l, float& r, const WobbleStep& step) noexcept
{
    auto& line = lines.wobble;
    const int n = storeClean (line, l, r);
    if (n == 0)
        return;

    const float a = step.a, f = step.f;
    // The clock supplies i, j, f and a. i and j must already lie inside the line, because they
    // index it unchecked.
    const auto i = (size_t) step.i, j = (size_t) step.j;
    // The two taps are blended linearly by f, and the result is mixed over the dry sample by a.
    l = (1.0f - a) * l + a * (f * line.left[j] + (1.0f - f) * line.left[i]);
    r = (1.0f - a) * r + a * (f * line.right[j] + (1.0f - f) * line.right[i]);
    advanceWrite (line, n);
}

// pitchWobbleApply over a run, from the run's steps, with the line's write index in a local.
void KorruptEngine::pitchWobbleRun (float* l, float* r, int count, const WobbleStep* steps) noexcept
{
    LineRun run { lines.wobble };
    if (run.n == 0)
        return;
    run.clampWrite();
    for (int k = 0; k < count; ++k)
    {
        run.store (l[k], r[k]);
        const float a = steps[k].a, f = steps[k].f;
        const auto i = (size_t) steps[k].i, j = (size_t) steps[k].j;
        // This is the same blend as pitchWobbleApply. Each sample is stored before its taps are
        // read, so a tap can return the sample just written.
        l[k] = (1.0f - a) * l[k] + a * (f * run.left[j] + (1.0f - f) * run.left[i]);
        r[k] = (1.0f - a) * r[k] + a * (f * run.right[j] + (1.0f - f) * run.right[i]);
        run.advance();
    }
    run.finish();
}

void KorruptEngine::springModulators (float& l, float& r, float x) noexcept
{
    const auto step = springClock (x);
    l = step.gainL * l;
    r = step.gainR * r;
}

KorruptEngine::SpringStep KorruptEngine::springClock (float x) noexcept
{
    // The draws first (each spring's only link to the others), then the eight steps side by side.
    springDraws (x);
    for (auto& spring : grooveState.springs)
    {
        // Each spring is pulled toward its target by stiffness over mass, keeps its old velocity,
        // and loses the damping fraction of the sum each step.
        spring.velocity = ((spring.target - spring.value) * spring.stiffness / spring.mass + spring.velocity) * (1.0f - spring.damping);
        // The move is scaled by the amount, so x = 0 freezes every value. The clamp holds values
        // within −1..1.
        spring.value = std::clamp (spring.value + spring.velocity * x, -1.0f, 1.0f);
    }

    const auto& springs = grooveState.springs;
    // springs[1] tilts the balance and springs[0] sets the overall gain, which lies within
    // 0.8..1.2 at x = 1.
    const float m = 0.5f * x * springs[1].value, g = 1.0f + 0.2f * x * springs[0].value;
    // With m = 0.2 the left gets 0.8 and the right's 1.2 clamps to 1, so the tilt only ever cuts
    // one side, never boosting above unity before g.
    return { std::clamp (1.0f - m, 0.5f, 1.0f) * g, std::clamp (1.0f + m, 0.5f, 1.0f) * g };
}

void KorruptEngine::swell (float& l, float& r, float x) noexcept
{
    // The fast LFO runs at a fixed 0.1 Hz whatever the tempo.
    swellAt (l, r, x, swellSlowStep(), 0.1f / (float) sampleRate);
}

float KorruptEngine::swellSlowStep() const noexcept
{
    // One slow cycle lasts 4·cycle beats: 2 beats a second with cycle 2 gives 0.25 Hz. The floor
    // of 1 stops a zero cycle from dividing by zero.
    return beatsPerSecond() * 0.25f / std::max (grooveState.swell.cycle, 1.0f) / (float) sampleRate;
}

void KorruptEngine::swellAt (float& l, float& r, float x, float slowStep, float fastStep) noexcept
{
    if (sampleRate <= 0.0)
        return;
    auto& s = grooveState.swell;
    s.slowPhase += slowStep;
    s.fastPhase += fastStep;
    for (auto* phase : { &s.slowPhase, &s.fastPhase })
    {
        // A single subtraction wraps steps below 1. The clamp then holds any larger excess at 1.
        if (*phase >= 1.0f)
            *phase -= 1.0f;
        *phase = std::clamp (*phase, 0.0f, 1.0f);
    }
    const auto arg = [] (float p, float (&v)[1]) { v[0] = twoPi * p; };
    float slow[1], fast[1];
    lfoSines.swellSlow.sines (s.slowPhase, slowStep, arg, slow);
    lfoSines.swellFast.sines (s.fastPhase, fastStep, arg, fast);
    s.value = std::clamp (slow[0], -1.0f, 1.0f);
    // At x = 1 the gain moves at most (0.08+0.12)·0.85 = 0.17 either way, inside the 0.7..1.3
    // clamp.
    const float gain = std::clamp (1.0f + (0.08f * fast[0] + 0.12f * s.value) * x * 0.85f, 0.7f, 1.3f);
    l *= gain;
    r *= gain;
}

// swellAt over a run, its phases and value in locals.
void KorruptEngine::swellRun (float* l, float* r, int count, float x, float slowStep, float fastStep) noexcept
{
    if (sampleRate <= 0.0)
        return;
    auto& s = grooveState.swell;
    // The same wrap as swellAt's loop: one subtraction, then a clamp to [0, 1].
    const auto wrapped = [] (float phase) { return std::clamp (phase >= 1.0f ? phase - 1.0f : phase, 0.0f, 1.0f); };
    auto& q = chainScratch;
    float slowPhase = s.slowPhase, fastPhase = s.fastPhase, value = s.value;
    for (int i = 0; i < count; ++i)
    {
        slowPhase = wrapped (slowPhase + slowStep);
        fastPhase = wrapped (fastPhase + fastStep);
        q.a[(size_t) i] = twoPi * slowPhase;
        q.b[(size_t) i] = twoPi * fastPhase;
    }
    dsp::approx::sinEach (q.a.data(), q.a.data(), count);
    dsp::approx::sinEach (q.b.data(), q.b.data(), count);

    for (int i = 0; i < count; ++i)
    {
        // value ends as the run's last slow sine, which is what swellAt leaves after its last
        // sample.
        value = std::clamp (q.a[(size_t) i], -1.0f, 1.0f);
        const float gain = std::clamp (1.0f + (0.08f * q.b[(size_t) i] + 0.12f * value) * x * 0.85f, 0.7f, 1.3f);
        l[i] *= gain;
        r[i] *= gain;
    }
    s.slowPhase = slowPhase;
    s.fastPhase = fastPhase;
    s.value = value;
}

void KorruptEngine::beatPump (float& l, float& r, float x) noexcept
{
    beatPumpAt (l, r, x, beatsPerSecond() / (float) sampleRate);
}

void KorruptEngine::beatPumpAt (float& l, float& r, float x, float step) noexcept
{
    if (sampleRate <= 0.0)
        return;
    auto& s = grooveState.pump;
    s.phase += step;
    if (s.phase >= 1.0f)
        s.phase -= 1.0f;
    s.phase = std::clamp (s.phase, 0.0f, 1.0f);
    // The follower moves 1% of the way toward 1 in the beat's second half and toward 0 in the
    // first, a time constant of about a hundred samples.
    s.follower = std::clamp (s.follower + ((s.phase >= 0.5f ? 1.0f : 0.0f) - s.follower) * 0.01f, 0.0f, 1.0f);

    // With x = 1 and depth 1: y = 0.85, floorGain = 0.7875 and t = 0.5525. A full follower gives a
    // gain of 1.34, and at phase 0.75 the lift multiplies that by 1.17.
    const float y = x * s.depth * 0.85f;
    const float floorGain = 1.0f - 0.25f * y;
    const float t = 0.4f * y + 1.0f - floorGain;
    float gain = std::clamp (t * s.follower + floorGain, 0.5f, 1.5f);
    // The lift applies only in the second half of the beat, and only for y above 0.3.
    if (s.phase >= 0.5f && y > 0.3f)
        gain *= std::clamp (1.0f + (s.phase - 0.5f) * 2.0f * y * 0.4f, 0.8f, 1.3f);
    l *= gain;
    r *= gain;
}

// beatPumpAt over a run: what depends on the level alone taken once, the phase and the follower
// in locals.
void KorruptEngine::beatPumpRun (float* l, float* r, int count, float x, float step) noexcept
{
    if (sampleRate <= 0.0)
        return;
    auto& s = grooveState.pump;
    const float y = x * s.depth * 0.85f;
    const float floorGain = 1.0f - 0.25f * y;
    const float t = 0.4f * y + 1.0f - floorGain;
    // The lift's test on y depends only on the level, so it is decided once for the run.
    const bool lifts = y > 0.3f;
    float phase = s.phase, follower = s.follower;
    for (int i = 0; i < count; ++i)
    {
        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;
        phase = std::clamp (phase, 0.0f, 1.0f);
        follower = std::clamp (follower + ((phase >= 0.5f ? 1.0f : 0.0f) - follower) * 0.01f, 0.0f, 1.0f);

        float gain = std::clamp (t * follower + floorGain, 0.5f, 1.5f);
        if (phase >= 0.5f && lifts)
            gain *= std::clamp (1.0f + (phase - 0.5f) * 2.0f * y * 0.4f, 0.8f, 1.3f);
        l[i] *= gain;
        r[i] *= gain;
    }
    s.phase = phase;
    s.follower = follower;
}

void KorruptEngine::freezeCapture (float& l, float& r, float x) noexcept
{
    const int n = grooveLength (lines.freeze);
    // The clock sees the slot about to be written, clamped as storeClean would clamp it, or 0 when
    // the line is unusable.
    const auto step = freezeCaptureClock (x, n != 0 ? std::clamp (lines.freeze.writeIndex, 0, n - 1) : 0);
    freezeCaptureApply (l, r, step);
}

// beatRepeatApply and freezeCaptureApply over a run, from the run's steps, with the line's write
// index in a local: the same stores, reads and steps in the same order.
void KorruptEngine::beatRepeatRun (float* l, float* r, int count, const RepeatStep* steps) noexcept
{
    LineRun run { lines.repeat };
    if (run.n == 0)
        return;
    run.clampWrite();
    for (int i = 0; i < count; ++i)
    {
        run.store (l[i], r[i]);
        const auto& step = steps[i];
        if (step.read >= 0)
        {
            l[i] = step.decay * run.left[(size_t) step.read];
            r[i] = step.decay * run.right[(size_t) step.read];
        }
        run.advance();
    }
    run.finish();
}

void KorruptEngine::freezeCaptureRun (float* l, float* r, int count, const FreezeStep* steps) noexcept
{
    LineRun run { lines.freeze };
    if (run.n == 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        const auto& step = steps[i];
        // Each step sets storing, mixing and advancing separately, so a held frame can be replayed
        // while the write index stays put.
        if (step.store)
        {
            run.clampWrite();
            run.store (l[i], r[i]);
        }
        if (step.mix)
        {
            const auto held = (size_t) step.held;
            // held is the stored slot to replay, and fade crossfades it over the incoming sample.
            l[i] = step.fade * run.left[held] + (1.0f - step.fade) * l[i];
            r[i] = step.fade * run.right[held] + (1.0f - step.fade) * r[i];
        }
        if (step.advance)
            run.advance();
    }
    run.finish();
}

void KorruptEngine::freezeCaptureApply (float& l, float& r, const FreezeStep& step) noexcept
{
    auto& line = lines.freeze;
    const int n = grooveLength (line);
    if (n == 0)
        return;
    // storeClean clamps and writes back the index. Its returned length is already known from
    // grooveLength.
    if (step.store)
        storeClean (line, l, r);
    if (step.mix)
    {
        const auto held = (size_t) step.held;
        l = step.fade * line.left[held] + (1.0f - step.fade) * l;
        r = step.fade * line.right[held] + (1.0f - step.fade) * r;
    }
    if (step.advance)
        advanceWrite (line, n);
}

//==============================================================================
void KorruptEngine::resetGrooveEffects() noexcept
{
    // Value-initialising the state clears every phase, gain and counter before the springs get
    // their parameters.
    grooveState = {};
    for (size_t k = 0; k < grooveState.springs.size(); ++k)
    {
        auto& spring = grooveState.springs[k];
        // The springs are graded by index: spring 0 has mass 1, damping 0.05 and stiffness 0.3,
        // and spring 1 has mass 1.5, damping 0.07 and stiffness 0.4.
        spring.mass = 1.0f + 0.5f * (float) k;
        spring.damping = 0.05f + 0.02f * (float) k;
        spring.stiffness = 0.3f + 0.1f * (float) k;
    }
    // Only the write indices are reset. The samples already in the four lines stay in place.
    for (auto* line : { &lines.tempoEcho, &lines.repeat, &lines.wobble, &lines.freeze })
        line->writeIndex = 0;
}
