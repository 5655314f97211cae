// The Korrupt engine's delay-line corruptions: ten per-sample effects that read the recent past
// of the signal from the engine's lines. Each changes the working pair by its level and leaves
// the pair alone when its lines are empty or too short.

#include "engines/KorruptEngine.h"

#include "engines/KorruptLineIndex.h"
#include "dsp/CommonMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
    using dsp::twoPi;
    using dsp::advanceCyclePhase;

    using korruptline::wrap;
    using korruptline::next;

    /** The sample d old of a line written at w. */
    float old (const std::vector<float>& line, int w, int d) noexcept
    {
        // Folds w - d back onto the line by the vector's full size, computed in 64 bits so a large
        // d cannot overflow; for a size of 100, w = 3 and d = 10 give index 93.
        return line[(size_t) wrap ((std::int64_t) w - d, (int) line.size())];
    }

}

// The echo's clock advances only while the tape line is usable, so the same line that makes the
// echo silent also holds back the clock and its draws.
bool KorruptEngine::varispeedClock (std::uint32_t& q) noexcept
{
    if (lines.tape.usableLength() == 0)
        return false;   // the echo does nothing, its clock stands

    return amountClock (delayState.varispeed.clock, 2.0f, q);
}

// Adds one sample period each call and fires once the clock passes period / (amount + 0.1)
// seconds. With a period of 2 s, an amount of 0.9 gives 2 s and an amount of 0 gives 20 s. On
// firing, the clock restarts at zero and q takes a fresh draw; otherwise q is left unchanged.
bool KorruptEngine::amountClock (float& clock, float period, std::uint32_t& q) noexcept
{
    clock += 1.0f / (float) sampleRate;
    if (clock > period / (amount.load (std::memory_order_relaxed) + 0.1f))
    {
        clock = 0.0f;
        q = draw();
        return true;
    }
    return false;
}

// Clock and effect are split so that varispeedRun can feed varispeedEchoApply draws that were
// taken ahead for a whole run.
void KorruptEngine::varispeedEcho (float& l, float& r, float x) noexcept
{
    std::uint32_t q = 0;
    const bool drew = varispeedClock (q);
    varispeedEchoApply (l, r, x, drew, q);
}

void KorruptEngine::varispeedEchoApply (float& l, float& r, float x, bool drew, std::uint32_t q) noexcept
{
    auto& line = lines.tape;
    auto& s = delayState.varispeed;
    // storePair returns the usable length, with zero meaning the pair was not kept and nothing
    // changes. The tape holds the pair interleaved in left, so frame i sits at left[2i] and
    // left[2i + 1].
    const int a = line.storePair (l, r);
    if (a == 0)
        return;

    const float sr = (float) sampleRate;
    int& w = line.writeIndex;
    w = next (w, a);

    // Two LFO sines are taken from the same phase: g at the character rate and h at 0.37 times
    // that rate. Both only nudge the tape speed below.
    advanceCyclePhase (s.lfoPhase, character[14], sr);
    float gh[2];
    lfoSines.varispeed.sines (s.lfoPhase, character[14] / sr, [] (float p, float (&v)[2]) { v[0] = twoPi * p; v[1] = twoPi * 0.37f * p; }, gh);
    const float g = gh[0], h = gh[1];

    // A draw only counts if its bits from 16 up, taken mod 100, fall below 60x; at x = 0.5 that is
    // 30 of 100 values. u picks the change: below 0.3 a slow target of 0.7 to 0.99, below 0.6 a
    // fast target of 1.1 to 1.49, and otherwise a return to 1.0. Between 0.6 and 0.8 the rate also
    // jumps at once to 0.5 to 1.49.
    if (drew && (int) ((q >> 16) % 100u) < (int) (60.0f * x))
    {
        const float u = (float) ((q >> 8) % 100u) / 100.0f;
        const auto v = q >> 4;
        if (u < 0.3f)      s.targetRate = (double) (v % 30u) / 100.0 + 0.7;
        else if (u < 0.6f) s.targetRate = (double) (v % 40u) / 100.0 + 1.1;
        else
        {
            s.targetRate = 1.0;
            if (u < 0.8f)
                s.rate = (double) (v % 100u) / 100.0 + 0.5;
        }
    }

    // The rate glides toward its target by 1% of the gap per sample in hard mode and by 0.1%
    // otherwise.
    s.rate += (s.targetRate - s.rate) * (hardMode ? 0.01 : 0.001);
    // The clamp keeps each step between half and one and a half samples, so the read head never
    // stops or runs backward.
    s.position += std::clamp (0.1 * x * g + s.rate + 0.05 * x * h, 0.5, 1.5);

    // d is how far the read head trails the write head. Trailing by more than 80% of the line or
    // by fewer than 10 samples resets it to 80% or 50% behind. With a = 1000, w = 5 and a position
    // of 998, d is 7, so the position becomes 5 - 500, which folds to 505.
    double d = w - s.position;
    if (d < 0.0)
        d += a;
    if (d > 0.8 * a || d < 10.0)
    {
        s.position = w - (d > 0.8 * a ? 0.8 : 0.5) * a;
        if (s.position < 0.0)
            s.position += a;
    }
    // fmod leaves a position within the line as it is.
    if (! (s.position >= 0.0 && s.position < (double) a))
        s.position = std::fmod (s.position, (double) a);

    // Linear interpolation between the frame at the integer part and the frame after it. A
    // position of 12.25 takes 0.75 of frame 12 and 0.25 of frame 13.
    const int b = (int) s.position;
    const float fraction = (float) (s.position - b);
    const int b0 = korruptline::remainder (b, a), b1 = next (b, a);
    const float il = line.left[(size_t) (2 * b0)] + (line.left[(size_t) (2 * b1)] - line.left[(size_t) (2 * b0)]) * fraction;
    const float ir = line.left[(size_t) (2 * b0 + 1)] + (line.left[(size_t) (2 * b1 + 1)] - line.left[(size_t) (2 * b0 + 1)]) * fraction;
    const float m = 0.7f * x;
    l = m * il + (1.0f - m) * l;
    r = m * ir + (1.0f - m) * r;
}

void KorruptEngine::pitchWarble (float& l, float& r, float x) noexcept
{
    auto& line = lines.warble;
    auto& s = delayState.warble;
    // The delay in samples is the sine times 10 ms times x: at 48 kHz with x = 1 and a sine of 1,
    // that is 480. Because of abs, both halves of the sine delay alike. The write index steps
    // before the read, so a delay of 0 reads the slot after the frame just stored.
    const int a = line.storePair (l, r);
    if (a == 0)
        return;

    const float sr = (float) sampleRate;
    advanceCyclePhase (s.phase, character[10], sr);
    float ws[1];
    lfoSines.warble.sines (s.phase, character[10] / sr, [] (float p, float (&v)[1]) { v[0] = twoPi * p; }, ws);
    s.delay = ws[0] * 10.0f * x * 0.001f * sr;

    int& w = line.writeIndex;
    w = next (w, a);

    const int read = wrap ((std::int64_t) w - std::clamp ((int) std::abs (s.delay), 0, a - 1), a);
    // Hard mode replaces the pair with the read entirely; otherwise the level sets the mix.
    const float m = hardMode ? 1.0f : x;
    l = (1.0f - m) * l + m * line.left[(size_t) (2 * read)];
    r = (1.0f - m) * r + m * line.left[(size_t) (2 * read + 1)];
}

void KorruptEngine::haasSmear (float& l, float& r, float x) noexcept
{
    auto& line = lines.smear;
    auto& s = delayState.smear;
    const int n = line.usableLength();
    if (n == 0)
        return;

    const float sr = (float) sampleRate;
    advanceCyclePhase (s.phase, 2.0f * x + 0.2f, sr);
    float hs[1];
    lfoSines.smear.sines (s.phase, (2.0f * x + 0.2f) / sr, [] (float p, float (&v)[1]) { v[0] = twoPi * p; }, hs);
    const float sine = hs[0];
    s.width += (1.5f * x * sine + 1.0f - s.width) * 0.01f;

    const float mid = (l + r) / 2.0f, side = (l - r) / 2.0f * s.width;
    const float a = mid + side, b = mid - side;
    const int d = std::clamp ((int) (0.03f * x * (sine + 1.0f) * sr), 0, n - 1);
    line.storePair (a, b);
    int& w = line.writeIndex;

    const float a2 = old (line.left, w, d), b2 = old (line.right, w, d / 2);
    w = next (w, n);
    const float m = 0.4f * x;
    l = m * a2 + (1.0f - m) * a;
    r = m * b2 + (1.0f - m) * b;
}

// The read sits 0.7 of the line behind the write head and swings by up to 0.2x of the line with
// the LFO. With n = 1000, w = 100 and a sine of 0, it reads index 400. A one-pole low-pass keeps
// 0.3 of each new read.
void KorruptEngine::driftEcho (float& l, float& r, float x) noexcept
{
    auto& line = lines.driftEcho;
    auto& s = delayState.driftEcho;
    const int n = line.storePair (l, r);
    if (n == 0)
        return;
    int& w = line.writeIndex;

    advanceCyclePhase (s.phase, 0.5f * x + 0.3f, (float) sampleRate);
    float es[1];
    lfoSines.driftEcho.sines (s.phase, (0.5f * x + 0.3f) / (float) sampleRate, [] (float p, float (&v)[1]) { v[0] = twoPi * p; }, es);
    const float sine = es[0];
    const int read = wrap ((std::int64_t) (int) (-0.7f * (float) n) + n + w - (int) (sine * (float) n * 0.2f * x), n);
    s.lowL = 0.3f * line.left[(size_t) read] + 0.7f * s.lowL;
    s.lowR = 0.3f * line.right[(size_t) read] + 0.7f * s.lowR;
    w = next (w, n);

    // The added echo gain is g(g + 0.4), which comes to 0.32 at x = 1.
    const float g = 0.4f * x;
    l += s.lowL * g * (g + 0.4f);
    r += s.lowR * g * (g + 0.4f);
}

// Three LFOs offset by 0, 2.1 and 4.2 rad each steer one tap around 0.3n, spread by 0.5nx.
// Clamping to 1..n-1 keeps every tap off the sample just stored. The middle tap reads the opposite
// channel.
void KorruptEngine::tripleTap (float& l, float& r, float x) noexcept
{
    auto& line = lines.threeTap;
    auto& s = delayState.tripleTap;
    const int n = line.storePair (l, r);
    if (n == 0)
        return;
    const float sr = (float) sampleRate;
    int& w = line.writeIndex;

    advanceCyclePhase (s.phases[0], 0.5f * x + 0.5f, sr);
    advanceCyclePhase (s.phases[1], 0.4f * x + 0.37f, sr);
    advanceCyclePhase (s.phases[2], 0.6f * x + 0.63f, sr);
    float t1[1], t2[1], t3[1];
    auto& ts = lfoSines.tripleTap;
    ts[0].sines (s.phases[0], (0.5f * x + 0.5f) / sr, [] (float p, float (&v)[1]) { v[0] = twoPi * p; }, t1);
    ts[1].sines (s.phases[1], (0.4f * x + 0.37f) / sr, [] (float p, float (&v)[1]) { v[0] = twoPi * p + 2.1f; }, t2);
    ts[2].sines (s.phases[2], (0.6f * x + 0.63f) / sr, [] (float p, float (&v)[1]) { v[0] = twoPi * p + 4.2f; }, t3);
    const float s1 = t1[0], s2 = t2[0], s3 = t3[0];

    const int base = (int) (0.3f * (float) n), depth = (int) (0.5f * (float) n * x);
    const auto tap = [base, depth, n] (float sk) { return std::clamp (base + (int) (sk * (float) depth), 1, n - 1); };
    const int d1 = tap (s1), d2 = tap (s2), d3 = tap (s3);

    const float g = 0.35f * x;
    const float newL = l + g * (0.5f * old (line.left, w, d1) + 0.3f * old (line.right, w, d2) + 0.2f * old (line.left, w, d3));
    const float newR = r + g * (0.5f * old (line.right, w, d1) + 0.3f * old (line.left, w, d2) + 0.2f * old (line.right, w, d3));
    w = next (w, n);
    // Both outputs are computed before either is written, so the right side still uses the
    // original left input.
    l = newL;
    r = newR;
}

// v mixes the LFO with 0.15 of its second harmonic, so it ranges about ±1.15. The read centres
// half a line back and moves by 0.16x·n·v. It blends slots g and g + 1 by f = 0.5 + 0.2xv, clamped
// to 0..1.
void KorruptEngine::doppler (float& l, float& r, float x) noexcept
{
    auto& line = lines.doppler;
    auto& s = delayState.doppler;
    const int n = line.storePair (l, r);
    if (n == 0)
        return;
    int& w = line.writeIndex;

    advanceCyclePhase (s.phase, 3.0f * x + 4.0f, (float) sampleRate);
    float fl[2];
    lfoSines.doppler.sines (s.phase, (3.0f * x + 4.0f) / (float) sampleRate, [] (float p, float (&u)[2]) { u[0] = twoPi * 2.0f * p; u[1] = twoPi * p; }, fl);
    const float v = 0.15f * fl[0] + fl[1];
    const int g = wrap ((std::int64_t) w - n / 2 - (int) ((float) n * v * 0.16f * x), n);
    const int h = next (g, n);
    const float f = std::clamp ((0.4f * x * v + 1.0f) / 2.0f, 0.0f, 1.0f);
    w = next (w, n);

    const float m = 0.6f * x;
    l = m * (f * line.left[(size_t) h] + (1.0f - f) * line.left[(size_t) g]) + (1.0f - m) * l;
    r = m * (f * line.right[(size_t) h] + (1.0f - f) * line.right[(size_t) g]) + (1.0f - m) * r;
}

void KorruptEngine::multiTapComb (float& l, float& r, float x) noexcept
{
    auto& line = lines.comb;
    auto& s = delayState.comb;
    const int n = line.storePair (l, r);
    if (n == 0)
        return;
    int& w = line.writeIndex;

    // The sine follows the engine's time, which only moves between blocks.
    if (engineTime != s.sineTime)
    {
        s.sineTime = engineTime;
        s.sine = std::sin (0.3f * engineTime);
    }
    const float c = (0.5f * s.sine + 0.5f) * x;
    s.depth += (c - s.depth) * 0.01f;

    // Tap delays are n·k/200: for n = 1000 they are 85, 185, 335, 485 and 635. Their weights are b
    // to the powers 1 through 5, with b from 0.7 to 0.95.
    static constexpr int numerators[5] = { 17, 37, 67, 97, 127 };
    const float b = 0.25f * x + 0.7f;
    float weight = 1.0f, sumL = 0.0f, sumR = 0.0f;
    for (const int k : numerators)
    {
        weight *= b;
        const int d = std::clamp (n * k / 200, 1, n - 1);
        sumL += weight * old (line.left, w, d);
        sumR += weight * old (line.right, w, d);
    }
    w = next (w, n);

    l += s.depth * x * 0.3f * sumL;
    r += s.depth * x * 0.3f * sumR;
}

void KorruptEngine::flanger (float& l, float& r, float x) noexcept
{
    auto& line = lines.flanger;
    auto& s = delayState.flanger;
    // The stored sample carries the previous output's feedback, scaled by 0.5x, so the flanger
    // recirculates through the line.
    const int n = line.storePair (l + 0.5f * x * s.feedbackL, r + 0.5f * x * s.feedbackR);
    if (n == 0)
        return;
    const float sr = (float) sampleRate;
    int& w = line.writeIndex;

    advanceCyclePhase (s.phase, 0.9f * x + 0.1f, sr);
    float fs[1];
    lfoSines.flanger.sines (s.phase, (0.9f * x + 0.1f) / sr, [] (float p, float (&v)[1]) { v[0] = twoPi * p; }, fs);
    const float sine = fs[0];
    // The minimum delay is 0.5 ms and at least one sample (24 at 48 kHz). The LFO sweeps from
    // there up to f0 + (n - 1 - f0)·x.
    const int f0 = std::max ((int) (sr * 0.0005f), 1);
    const int delay = std::clamp (f0 + (int) ((sine + 1.0f) * 0.5f * (float) (n - 1 - f0) * x), 1, n - 1);
    const float yL = old (line.left, w, delay), yR = old (line.right, w, delay);
    w = next (w, n);

    // The feedback takes 0.9 of the new read minus 0.1 of itself, which alternates sign on its own
    // tail.
    s.feedbackL = 0.9f * yL - 0.1f * s.feedbackL;
    s.feedbackR = 0.9f * yR - 0.1f * s.feedbackR;
    l += 0.5f * x * yL;
    r += 0.5f * x * yR;
}

void KorruptEngine::chorus (float& l, float& r, float x) noexcept
{
    auto& line = lines.chorus;
    auto& s = delayState.chorus;
    const int n = line.storePair (l, r);
    if (n == 0)
        return;
    const float sr = (float) sampleRate;
    int& w = line.writeIndex;

    advanceCyclePhase (s.phases[0], 0.4f * x + 0.3f, sr);
    advanceCyclePhase (s.phases[1], 5.0f * x + 5.0f, sr);
    advanceCyclePhase (s.phases[2], 1.3f * (5.0f * x + 5.0f), sr);
    float c1[1], c2[1], c3[1];
    auto& cs = lfoSines.chorus;
    const auto arg = [] (float p, float (&u)[1]) { u[0] = twoPi * p; };
    cs[0].sines (s.phases[0], (0.4f * x + 0.3f) / sr, arg, c1);
    cs[1].sines (s.phases[1], (5.0f * x + 5.0f) / sr, arg, c2);
    cs[2].sines (s.phases[2], 1.3f * (5.0f * x + 5.0f) / sr, arg, c3);
    // The read point is a weighted sum of a slow LFO (0.3 to 0.7 Hz) and two fast ones (5 to 10 Hz
    // and 1.3 times that), moving ±0.4xn around half a line back.
    const float v = 0.6f * c1[0] + 0.3f * c2[0] + 0.1f * c3[0];
    const int read = wrap ((std::int64_t) w - n / 2 - (int) (v * x * (float) n * 0.4f), n);
    const float yL = line.left[(size_t) read], yR = line.right[(size_t) read];
    w = next (w, n);

    const float m = 0.5f * x;
    // y / (|0.3xy| + 1) softly saturates the wet read before it is mixed in at 0.5x.
    l = m * yL / (std::abs (0.3f * x * yL) + 1.0f) + (1.0f - m) * l;
    r = m * yR / (std::abs (0.3f * x * yR) + 1.0f) + (1.0f - m) * r;
}

void KorruptEngine::grainCloud (float& l, float& r, float x) noexcept
{
    // grainClock decides the start, so grainCloudRun can pass starts that were decided for a whole
    // run.
    const auto step = grainClock (x);
    grainCloudApply (l, r, x, step);
}

void KorruptEngine::grainCloudApply (float& l, float& r, float x, const GrainStep& step) noexcept
{
    auto& line = lines.grain;
    auto& s = delayState.grains;
    const int n = line.storePair (l, r);
    if (n == 0)
        return;
    const float sr = (float) sampleRate;
    int& w = line.writeIndex;

    if (step.started)
    {
        // Starts take the slots in turn, replacing whatever grain is sounding there. Three 16-bit
        // fields of the step's state set the new grain's values, scaled by x where shown.
        auto& grain = s.grains[(size_t) s.next];
        s.next = (s.next + 1) % (int) s.grains.size();
        const auto state = step.state;
        const auto h1 = (std::uint32_t) ((state >> 32) & 0xffffu), h2 = (std::uint32_t) ((state >> 16) & 0xffffu),
                   h3 = (std::uint32_t) (state & 0xffffu);
        grain = { 0.0f, (float) h1 / 655350.0f * x + 0.02f, (float) h2 / 327675.0f + 0.9f, (float) h3 / 65535.0f,
                  0.4f * x + 0.3f, true };
    }

    // Each grain's window cosines come a run ahead (its age steps by 1 / sr, its length is the key).
    float sumL = 0.0f, sumR = 0.0f;
    for (size_t g = 0; g < s.grains.size(); ++g)
    {
        auto& grain = s.grains[g];
        if (! grain.active)
            continue;
        // The age steps before use, so a new grain's first sample is at 1 / sr. The sample where
        // the age reaches the length adds nothing and frees the slot.
        grain.age += 1.0f / sr;
        if (grain.age >= grain.length)
        {
            grain.active = false;
            continue;
        }
        float c[1];
        const float length = grain.length;
        lfoSines.grainWindows[g].keyed (grain.age, length, 1.0f / sr, [length] (float age, float (&v)[1]) { v[0] = twoPi * age / length; }, c);
        // A raised-cosine window: 0 at both ends and 1 at half the grain's length, where the
        // cosine is -1.
        const float window = (1.0f - c[0]) / 2.0f;
        // The read starts one grain length behind the write head and moves forward at the grain's
        // pitch. For 0.05 s at 48 kHz it starts 2400 back; at pitch 1 and an age of 0.025 s it is
        // 1200 back.
        const int read = wrap ((std::int64_t) (int) (grain.age * grain.pitch * sr) + w - std::max ((int) (grain.length * sr), 1), n);
        sumL += window * grain.gain * (1.0f - grain.pan) * line.left[(size_t) read];
        sumR += window * grain.gain * grain.pan * line.right[(size_t) read];
    }
    w = next (w, n);

    // The grains' sum is added at half the level, leaving the dry pair in place.
    l += 0.5f * x * sumL;
    r += 0.5f * x * sumR;
}

// Puts the varispeed tape back to unity rate at position 0, restarts the listed phases and clock,
// and sets the smear width to 1. Drift echo, triple tap, doppler and comb state are
// value-initialised.
void KorruptEngine::resetDelayEffects() noexcept
{
    auto& d = delayState;
    d.varispeed.rate = d.varispeed.targetRate = 1.0;
    d.varispeed.position = 0.0;
    d.varispeed.lfoPhase = d.varispeed.clock = 0.0f;
    d.warble.delay = 0.0f;
    d.smear.phase = 0.0f;
    d.smear.width = 1.0f;
    d.driftEcho = {};
    d.tripleTap = {};
    d.doppler = {};
    d.comb = {};
}
