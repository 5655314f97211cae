// The Korrupt chain's LCG stretch (varispeed echo .. biased shaper) over a run of samples, effect
// by effect. Sample by sample, these effects share the LCG: some draw from it on clocks of their
// own, the others read its state. How many draws a clock makes never depends on the signal, only
// on levels, the amount and the clocks, so the run's draws are taken first, in the order the
// per-sample chain takes them, and each effect then reads what it would have drawn or seen.
// The glitch replays the smear line as it stood after the smear's sample; the smear takes
// those taps as it writes. With the draws apart, the sines and tanh of the filter, the ring
// bank and the glitch go through the close array forms (dsp/ApproxMath.h): within 2.5e-7 of
// the library's floats, far below anything audible, at a fraction of their cost.

#include "engines/KorruptEngine.h"

#include "engines/KorruptLineIndex.h"
#include "engines/KorruptToneSteps.h"

#include "dsp/ApproxMath.h"
#include "dsp/ExactFloor.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"
#include "dsp/CommonMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace korruptlcgrun
{
    constexpr bool on (float level) noexcept { return level > 0.01f; }
    using dsp::twoPi;
}

void KorruptEngine::drawLcgRun (int n) noexcept
{
    using korruptlcgrun::on;
    const auto& v = levels;
    auto& t = lcgDraws;
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        if (on (v.varispeedEcho)) t.varispeedDrew[k] = varispeedClock (t.varispeed[k]) ? 1 : 0;
        if (on (v.sweepFilter))   t.sweepDrew[k] = sweepDraws (v.sweepFilter, t.sweep[k]) ? 1 : 0;
        if (on (v.polarity))      t.polarityFlipped[k] = polarityClock (v.polarity, t.polarity[k]) ? 1 : 0;
        t.afterPolarity[k] = lcgState.load (std::memory_order_relaxed);   // what the flip and the ring bank read
        if (on (v.duckTremolo))   t.duckDrew[k] = duckClock (t.duck[k]) ? 1 : 0;
        t.afterDuck[k] = lcgState.load (std::memory_order_relaxed);       // what the drive and the shaper read
    }
}

void KorruptEngine::runLcgEffects (float* l, float* r, int n) noexcept
{
    using korruptlcgrun::on;
    const auto& v = levels;
    drawLcgRun (n);
    const bool taps = glitchActive && glitchReplay > 0.1f;

    if (on (v.varispeedEcho)) varispeedRun (l, r, n, v.varispeedEcho);
    if (on (v.warble))        pitchWarbleRun (l, r, n, v.warble);
    if (on (v.crusher))       bitCrusherRun (l, r, n, v.crusher);
    if (on (v.sweepFilter))   sweepFilterRun (l, r, n, v.sweepFilter);
    if (on (v.polarity))      polarityRun (l, r, n, v.polarity);
    if (on (v.ringBank))      ringBankRun (l, r, n, v.ringBank);
    if (on (v.haasSmear))     haasSmearRun (l, r, n, v.haasSmear, taps);
    if (on (v.duckTremolo))   duckRun (l, r, n, v.duckTremolo);
    if (on (v.stepTremolo))   stepTremoloRun (l, r, n, v.stepTremolo);
    if (on (v.feedbackDrive)) feedbackDriveRun (l, r, n, v.feedbackDrive);
    if (glitchActive)         blockGlitchRun (l, r, n, taps && on (v.haasSmear));
    if (on (v.driftEcho))     driftEchoRun (l, r, n, v.driftEcho);
    if (on (v.shaper))        biasedShaperRun (l, r, n, v.shaper);
}

// The crusher and the step tremolo quantise without memory: their rounding runs in a loop of its
// own, which the compiler can vectorise; the hold and the LFO stay in order.
void KorruptEngine::bitCrusherRun (float* l, float* r, int n, float x) noexcept
{
    updateCrusher (x);
    const auto& c = toneCoefficients;
    auto& s = toneState.crusher;
    auto& q = chainScratch;
    const float H = c.crusherStep, inverse = c.crusherInverse;
    for (int i = 0; i < n; ++i)
    {
        q.a[(size_t) i] = dsp::roundExactLanes (H * l[i]) * inverse;
        q.b[(size_t) i] = dsp::roundExactLanes (H * r[i]) * inverse;
    }
    for (int i = 0; i < n; ++i)
    {
        const float qL = q.a[(size_t) i], qR = q.b[(size_t) i];
        if (++s.count >= c.crusherHold)
        {
            s.heldL = qL;
            s.heldR = qR;
            s.count = 0;
        }
        l[i] = 0.5f * x * s.heldL + (1.0f - 0.5f * x) * qL;
        r[i] = 0.5f * x * s.heldR + (1.0f - 0.5f * x) * qR;
    }
}

void KorruptEngine::stepTremoloRun (float* l, float* r, int n, float x) noexcept
{
    // stepTremoloGain over the run: its LFO's sines at once.
    auto& q = chainScratch;
    if (n < 1)
        return;
    q.a[0] = stepTremoloGain (x);   // the coefficients too
    auto& s = toneState.stepTremolo;
    const auto& c = toneCoefficients;
    float* const st[2] = { q.b.data(), q.c.data() };
    if (n > 1)
        s.phase = korruptRunSines<2> (s.phase, 5.0f / (float) sampleRate, n - 1, [] (float p, float (&v)[2])
                                      { const float a = korruptlcgrun::twoPi * p; v[0] = 13.7f * a; v[1] = 7.3f * a; }, st);
    for (int i = 1; i < n; ++i)
        q.a[(size_t) i] = korrupttone::stepTremoloGain (c.stepDepth, q.b[(size_t) i - 1], q.c[(size_t) i - 1]);
    const int k = c.stepK;
    for (int i = 0; i < n; ++i)
    {
        l[i] *= q.a[(size_t) i];
        r[i] *= q.a[(size_t) i];
    }
    if (k != 0)
    {
        const float step = 2.0f / (float) std::abs (k);
        for (int i = 0; i < n; ++i)
        {
            l[i] = dsp::roundExactLanes (l[i] / step) * step;
            r[i] = dsp::roundExactLanes (r[i] / step) * step;
        }
    }
}

void KorruptEngine::sweepFilterRun (float* l, float* r, int n, float x) noexcept
{
    auto& s = toneState.sweep;
    auto& q = chainScratch;
    const auto& t = lcgDraws;
    // sweepAngle over the run: the LFO's sines at once, then the glide and the angles.
    using korruptlcgrun::twoPi;
    const float sr = (float) sampleRate;
    float* const lfo[2] = { q.a.data(), q.b.data() };
    s.phase = korruptRunSines<2> (s.phase, character[13] / sr, n, [] (float p, float (&v)[2])
                                  { v[0] = twoPi * p; v[1] = twoPi * 3.7f * p; }, lfo);
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        if (t.sweepDrew[k] != 0)
            s.target = korrupttone::sweepTarget (t.sweep[k]);
        q.a[k] = twoPi * korrupttone::sweepFrequency (s.frequency, s.target, x, q.a[k], q.b[k]) / sr;
    }
    dsp::approx::sinEach (q.a.data(), q.a.data(), n);

    // The filter's memory restarts where the sum of memories and outputs stops being finite. The
    // outputs are tanh's, within [-1, 1] or NaN, and adding them cannot take a finite sum past
    // the largest float: the sum is finite exactly when the memories' sum is and no output is NaN.
    // So the restart is known before the tanh, which then runs over the whole run.
    // The band's memories in locals over the run.
    float lowL = s.low[0], lowR = s.low[1], bandL = s.band[0], bandR = s.band[1];
    const float span = 2.0f * (15.0f * x + 1.0f);
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        const float g = q.a[k] / span;
        const float outL = korrupttone::sweepBand (lowL, bandL, l[i], g, x);
        const float outR = korrupttone::sweepBand (lowR, bandR, r[i], g, x);
        const bool kept = std::isfinite (lowL + lowR + bandL + bandR) && ! std::isnan (outL) && ! std::isnan (outR);
        if (! kept)
            lowL = lowR = bandL = bandR = 0.0f;
        q.b[k] = outL;
        q.c[k] = outR;
        q.d[k] = kept ? 1.0f : 0.0f;
    }
    s.low = { lowL, lowR };
    s.band = { bandL, bandR };
    dsp::approx::tanhEach (q.b.data(), q.b.data(), n);
    dsp::approx::tanhEach (q.c.data(), q.c.data(), n);
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        if (q.d[k] != 0.0f)
        {
            l[i] = q.b[k];
            r[i] = q.c[k];
        }
    }
}

void KorruptEngine::ringBankRun (float* l, float* r, int n, float x) noexcept
{
    // The per-sample loop stops where 1234 k reaches 4936: at most four modulators.
    const int count = std::clamp (ringCount (x), 0, 4);
    auto& s = toneState.ring;
    auto& q = chainScratch;
    const auto& t = lcgDraws;
    const float sr = (float) sampleRate;
    float* const angles[4] = { q.a.data(), q.b.data(), q.c.data(), q.d.data() };

    // The modulators' angular steps change only where the generator moved (a few times a
    // second): they are worked out again only then, with the per-sample form's expression.
    std::uint32_t stepsOf = t.afterPolarity[0] + 1u;
    float steps[4] {};
    int counter = s.counter;
    for (int i = 0; i < n; ++i)
    {
        const std::uint32_t state = t.afterPolarity[(size_t) i];
        if (state != stepsOf)
        {
            stepsOf = state;
            for (int k = 0; k < count; ++k)
            {
                const auto o = (std::uint32_t) (1234 * k);
                const float f = (float) ((o + state) % 10000u) / 10000.0f * 8000.0f + 200.0f;
                steps[k] = korruptlcgrun::twoPi * f / sr;
            }
        }
        for (int k = 0; k < count; ++k)
            angles[k][i] = steps[k] * (float) counter;
        if ((float) ++counter > sr)
            counter = 0;
    }
    s.counter = counter;
    for (int k = 0; k < count; ++k)
        dsp::approx::sinEach (angles[k], angles[k], n);

    // Each modulator's gain over the run, multiplied in in the per-sample order.
    const float half = 0.5f * x;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < n; ++i)
        {
            const float gain = 1.0f - std::abs (half * angles[k][i]);
            l[i] *= gain;
            r[i] *= gain;
        }
    for (int i = 0; i < n; ++i)
        if (0.0002f * x > (float) (t.afterPolarity[(size_t) i] % 1000u) / 1000.0f)
            l[i] = -l[i];
}

void KorruptEngine::takeSmearTap (int i) noexcept
{
    const auto& smear = lines.smear;
    const int n = smear.usableLength();
    if (n == 0)
        return;
    const auto k = (size_t) korruptline::wrap ((std::int64_t) smear.writeIndex - (int) (0.05f * (float) sampleRate), n);
    lcgDraws.smearL[(size_t) i] = smear.left[k];
    lcgDraws.smearR[(size_t) i] = smear.right[k];
}

void KorruptEngine::haasSmearRun (float* l, float* r, int n, float x, bool takeTaps) noexcept
{
    auto& line = lines.smear;
    const int length = line.usableLength();
    if (length == 0 || line.right.empty())
    {
        for (int i = 0; i < n; ++i)
        {
            haasSmear (l[i], r[i], x);
            if (takeTaps)
                takeSmearTap (i);
        }
        return;
    }

    // haasSmear's floats with its state in locals; the taps read the line as takeSmearTap does.
    auto& s = delayState.smear;
    float* const left = line.left.data();
    float* const right = line.right.data();
    const float sr = (float) sampleRate;
    const float inc = (2.0f * x + 0.2f) / sr;
    const float m = 0.4f * x;
    const int tapBack = (int) (0.05f * sr);
    float phase = s.phase, width = s.width;
    int w = korruptline::wrap (line.writeIndex, length);
    const auto at = [length] (std::int64_t i) { return (size_t) korruptline::wrap (i, length); };

    auto& sines = chainScratch;
    float* const hs[1] = { sines.a.data() };
    phase = korruptRunSines<1> (phase, inc, n, [] (float p, float (&v)[1]) { v[0] = korruptlcgrun::twoPi * p; }, hs);

    for (int i = 0; i < n; ++i)
    {
        const float sine = sines.a[(size_t) i];
        width += (1.5f * x * sine + 1.0f - width) * 0.01f;

        const float mid = (l[i] + r[i]) / 2.0f, side = (l[i] - r[i]) / 2.0f * width;
        const float a = mid + side, b = mid - side;
        const int d = std::clamp ((int) (0.03f * x * (sine + 1.0f) * sr), 0, length - 1);
        left[(size_t) w] = a;
        right[(size_t) w] = b;

        const float a2 = left[at ((std::int64_t) w - d)], b2 = right[at ((std::int64_t) w - d / 2)];
        w = korruptline::next (w, length);
        l[i] = m * a2 + (1.0f - m) * a;
        r[i] = m * b2 + (1.0f - m) * b;

        if (takeTaps)
        {
            const auto k = at ((std::int64_t) w - tapBack);
            lcgDraws.smearL[(size_t) i] = left[k];
            lcgDraws.smearR[(size_t) i] = right[k];
        }
    }
    s.phase = phase;
    s.width = width;
    line.writeIndex = w;
}

void KorruptEngine::blockGlitchRun (float* l, float* r, int n, bool tapsTaken) noexcept
{
    if (glitchDrive > 0.01f)
    {
        const float g = 3.0f * glitchDrive + 1.0f;
        for (int i = 0; i < n; ++i)
        {
            l[i] = g * l[i];
            r[i] = g * r[i];
        }
        dsp::approx::tanhEach (l, l, n);
        dsp::approx::tanhEach (r, r, n);
    }

    const float b = glitchBalance;
    if (b > 0.0f)
        for (int i = 0; i < n; ++i)
            l[i] *= 1.0f - b;
    else if (b < 0.0f)
        for (int i = 0; i < n; ++i)
            r[i] *= 1.0f + b;

    if (glitchReplay > 0.1f && lines.smear.usableLength() > 0)
    {
        // Without the smear nothing writes its line in the run: the taps stand still.
        if (! tapsTaken)
            for (int i = 0; i < n; ++i)
                takeSmearTap (i);
        const auto& t = lcgDraws;
        for (int i = 0; i < n; ++i)
        {
            l[i] += glitchReplay * t.smearR[(size_t) i];
            r[i] += glitchReplay * t.smearL[(size_t) i];
        }
    }
}
