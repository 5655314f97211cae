// The Korrupt engine's tone and amplitude corruptions: fifteen per-sample effects without delay
// lines, or with a few samples of filter memory. Each changes the working pair by its level.
// Where a recursive filter's memory stops being a number (possible at very low sample rates or
// levels far above 1), the memory starts again from silence instead of latching.

#include "engines/KorruptEngine.h"
#include "engines/KorruptPhaserStage.h"
#include "engines/KorruptToneSteps.h"

#include "dsp/ApproxLanes.h"
#include "dsp/ApproxMath.h"
#include "dsp/ExactFloor.h"
#include "dsp/VectorMath.h"
#include "dsp/CommonMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
    using dsp::twoPi;
    using dsp::advanceCyclePhase;
    using dsp::pi;

    constexpr std::uint32_t upper (std::uint32_t x) noexcept { return x >> 16; }

    /** int() of a value that may lie outside int's range or be infinite. */
    int truncatedSafe (double v) noexcept
    {
        // NaN fails both tests and maps to INT_MAX; +∞ gives INT_MAX and −∞ gives INT_MIN.
        if (! (v < (double) INT_MAX))
            return INT_MAX;
        if (! (v > (double) INT_MIN))
            return INT_MIN;
        return (int) v;
    }

    /** std::tanh of both values. Two library calls beat one pass of the four-lane form here:
        a single pair leaves three lanes idle and the vector form's latency is longer. */
    void tanhPair (float& a, float& b) noexcept
    {
        a = std::tanh (a);
        b = std::tanh (b);
    }
}

//==============================================================================
void KorruptEngine::updateCrusher (float x) noexcept
{
    auto& c = toneCoefficients;
    // Recomputed only when x changes. G = trunc(24 − 20·x^1.4), so x = 0 gives 23 bits, x = 0.5
    // gives G = 16 and 15 bits, and x = 1 gives 3 bits. Hold = trunc(1/(1 − 0.92·x^1.6)), which is
    // 1 at x = 0 and 0.5 and 12 at x = 1.
    if (x != c.crusherX)
    {
        c.crusherX = x;
        const int G = truncatedSafe (24.0 - 20.0 * std::pow ((double) x, 1.4));
        const int bits = G <= 4 ? 3 : G - 1;
        c.crusherStep = std::ldexp (1.0f, bits);
        c.crusherInverse = std::ldexp (1.0f, -bits);   // exact: dividing by a power of two is this product
        c.crusherHold = std::max (truncatedSafe (1.0 / (1.0 - 0.92 * std::pow ((double) x, 1.6))), 1);
    }
}

void KorruptEngine::bitCrusher (float& l, float& r, float x) noexcept
{
    updateCrusher (x);
    const auto& c = toneCoefficients;
    auto& s = toneState.crusher;
    const float H = c.crusherStep, inverse = c.crusherInverse;
    // Rounds onto a grid of 2^−bits: with 3 bits, 0.3 becomes 2.4, then 2, then 0.25.
    const float qL = dsp::roundExact (H * l) * inverse, qR = dsp::roundExact (H * r) * inverse;
    // The count rises before the test, so a hold of 1 refreshes every sample and a hold of 12
    // every twelfth.
    if (++s.count >= c.crusherHold)
    {
        s.heldL = qL;
        s.heldR = qR;
        s.count = 0;
    }
    // The held value gets a share of 0.5·x and the fresh quantized one 1 − 0.5·x, half each at x =
    // 1. The unquantized input never passes through.
    l = 0.5f * x * s.heldL + (1.0f - 0.5f * x) * qL;
    r = 0.5f * x * s.heldR + (1.0f - 0.5f * x) * qR;
}

bool KorruptEngine::sweepDraws (float x, std::uint32_t& retarget) noexcept
{
    // The retarget chance per call is trunc(50·x) in 10000: 0.5 % at x = 1 and none below x =
    // 0.02. A retarget costs a second draw.
    if ((int) (upper (draw()) % 10000u) < (int) (50.0f * x))
    {
        retarget = draw();
        return true;
    }
    return false;
}

float KorruptEngine::sweepAngle (float x, bool retargeted, std::uint32_t retarget) noexcept
{
    auto& s = toneState.sweep;
    const float sr = (float) sampleRate;
    advanceCyclePhase (s.phase, character[13], sr);
    float ab[2];
    // Two sines off one phase, at one and at 3.7 times its angle.
    lfoSines.sweep.sines (s.phase, character[13] / sr, [] (float p, float (&v)[2]) { v[0] = twoPi * p; v[1] = twoPi * 3.7f * p; }, ab);
    const float a = ab[0], b = ab[1];

    if (retargeted)
        s.target = korrupttone::sweepTarget (retarget);

    // Returns the frequency as radians per sample.
    return twoPi * korrupttone::sweepFrequency (s.frequency, s.target, x, a, b) / sr;
}

void KorruptEngine::sweepBand (float l, float r, float x, float g, float (&out)[2]) noexcept
{
    auto& s = toneState.sweep;
    out[0] = korrupttone::sweepBand (s.low[0], s.band[0], l, g, x);
    out[1] = korrupttone::sweepBand (s.low[1], s.band[1], r, g, x);
}

void KorruptEngine::sweepFilter (float& l, float& r, float x) noexcept
{
    std::uint32_t retarget = 0;
    const bool retargeted = sweepDraws (x, retarget);
    // g = sin(angle)/(2·(15x + 1)); the divisor runs from 2 at x = 0 to 32 at x = 1.
    const float g = std::sin (sweepAngle (x, retargeted, retarget)) / (2.0f * (15.0f * x + 1.0f));

    auto& s = toneState.sweep;
    float out[2];
    sweepBand (l, r, x, g, out);
    tanhPair (out[0], out[1]);
    // Any non-finite memory or output clears both channels' memories and leaves this sample
    // untouched.
    if (! std::isfinite (s.low[0] + s.low[1] + s.band[0] + s.band[1] + out[0] + out[1]))
    {
        s.low = s.band = {};
        return;
    }
    l = out[0];
    r = out[1];
}

bool KorruptEngine::polarityClock (float x, std::uint32_t& flipState) noexcept
{
    auto& c = toneCoefficients;
    if (x != c.polarityX)
    {
        c.polarityX = x;
        // The clock advances 10·x^2.2 per second: 10 at x = 1, about 2.2 at x = 0.5. The step is
        // cached on x.
        c.polarityStep = 10.0f * std::pow (x, 2.2f) / (float) sampleRate;
    }

    auto& s = toneState.polarity;
    s.clock += c.polarityStep;
    if (s.clock > 1.0f)
    {
        s.clock -= 1.0f;
        // flipState and flipState + 1 serve as the left and right draws, hence the LCG is stored
        // two on.
        flipState = lcgState.load (std::memory_order_relaxed);
        lcgState.store (flipState + 2u, std::memory_order_relaxed);
        return true;
    }
    return false;
}

void KorruptEngine::polarityFlip (float& l, float& r, float x) noexcept
{
    std::uint32_t flipState = 0;
    const bool flipped = polarityClock (x, flipState);
    // polarityApply gets the LCG's value after any advance on this tick.
    polarityApply (l, r, x, flipped, flipState, lcgState.load (std::memory_order_relaxed));
}

void KorruptEngine::polarityApply (float& l, float& r, float x, bool flipped, std::uint32_t flipState,
                                   std::uint32_t state) noexcept
{
    auto& s = toneState.polarity;
    if (flipped)
    {
        // Each side flips with chance trunc(15x) in 100. The choice is redrawn only on a tick and
        // held until the next one.
        const int bound = (int) (15.0f * x);
        s.flipL = (int) (flipState % 100u) < bound;
        s.flipR = (int) ((flipState + 1u) % 100u) < bound;
    }

    // Hard mode follows the flipped signal at once; otherwise a one-pole smoother at 0.1 per
    // sample fades the flip in.
    const float k = hardMode ? 1.0f : 0.1f;
    s.smoothL += ((s.flipL ? -l : l) - s.smoothL) * k;
    s.smoothR += ((s.flipR ? -r : r) - s.smoothR) * k;

    float l2 = l, r2 = r;
    // With chance 0.25·x the dry part becomes the side signal in antiphase, (l − r)/2 and its
    // negative. The LCG state decides, so the choice holds until that state changes.
    if (0.25f * x > (float) (state % 1000u) / 1000.0f)
    {
        l2 = (l - r) / 2.0f;
        r2 = -l2;
    }
    l = (1.0f - x) * l2 + x * s.smoothL;
    r = (1.0f - x) * r2 + x * s.smoothR;
}

int KorruptEngine::ringCount (float x) noexcept
{
    auto& c = toneCoefficients;
    if (x != c.ringX)
    {
        c.ringX = x;
        // trunc(12·x^1.5), cached on x: 12 at x = 1, 4 at x = 0.5.
        c.ringCount = truncatedSafe (12.0 * (double) std::pow (x, 1.5f));
    }
    return c.ringCount;
}

void KorruptEngine::ringBank (float& l, float& r, float x) noexcept
{
    const int count = ringCount (x);
    auto& s = toneState.ring;
    const float sr = (float) sampleRate;
    const std::uint32_t state = lcgState.load (std::memory_order_relaxed);
    // The test 1234·k < 4936 stops at k = 3, so at most four gain factors apply whatever the
    // count.
    for (int k = 0; k < count && 1234 * k < 4936; ++k)
    {
        const auto o = (std::uint32_t) (1234 * k);
        // Each factor's frequency runs from 200 to 8199.2, taken from the LCG state offset by 1234
        // per factor.
        const float f = (float) ((o + state) % 10000u) / 10000.0f * 8000.0f + 200.0f;
        // Each factor lies between 1 − 0.5x and 1. The counter counts samples and resets past one
        // second's worth, which restarts the angle.
        const float gain = 1.0f - std::abs (0.5f * x * std::sin (twoPi * f / sr * (float) s.counter));
        l *= gain;
        r *= gain;
    }

    if (++s.counter > sr)
        s.counter = 0;

    // 0.0002·x never exceeds 0.001 while x ≤ 1, so the left channel inverts only when state % 1000
    // is 0 and x > 0.
    if (0.0002f * x > (float) (state % 1000u) / 1000.0f)
        l = -l;
}

bool KorruptEngine::duckClock (std::uint32_t& q) noexcept
{
    return amountClock (toneState.duck.clock, 0.5f, q);
}

void KorruptEngine::duckTremolo (float& l, float& r, float x) noexcept
{
    std::uint32_t q = 0;
    const bool drew = duckClock (q);
    duckApply (l, r, x, drew, q);
}

void KorruptEngine::duckApply (float& l, float& r, float x, bool drew, std::uint32_t q) noexcept
{
    auto& s = toneState.duck;
    const float sr = (float) sampleRate;
    advanceCyclePhase (s.phase, character[12], sr);
    float d[2];
    // Three sines come off one phase: angles 2.3a + 0.7 and 0.7a + 1.3 here, and a below.
    lfoSines.duck23.sines (s.phase, character[12] / sr, [] (float p, float (&v)[2])
                           { const float a = twoPi * p; v[0] = 2.3f * a + 0.7f; v[1] = 0.7f * a + 1.3f; }, d);
    float d1[1];
    lfoSines.duck.sines (s.phase, character[12] / sr, [] (float p, float (&v)[1]) { v[0] = twoPi * p; }, d1);
    const float s1 = d1[0], s2 = 0.3f * d[0], s3 = 0.2f * d[1];

    // On a draw, a chance of trunc(40x) in 100 starts a dip of depth ((q >> 8) % 100)/100·x, up to
    // 0.99x, on the side chosen by bit 4 of q.
    if (drew && (int) (upper (q) % 100u) < (int) (40.0f * x))
    {
        const float depth = (float) ((q >> 8) % 100u) / 100.0f * x;
        const bool leftSide = (q & 0x10u) != 0;
        s.targetL = leftSide ? 1.0f - depth : 1.0f;
        s.targetR = leftSide ? 1.0f : 1.0f - depth;
    }

    // Gains glide toward their targets at 0.1 per sample in hard mode and 0.002 otherwise.
    const float k = hardMode ? 0.1f : 0.002f;
    s.gainL += (s.targetL - s.gainL) * k;
    s.gainR += (s.targetR - s.gainR) * k;

    const float m = std::min (0.5f, x);
    // The LFO term (±0.5 ± 0.3 ± 0.2 + 1)/2 lies in [0, 1], so the factor spans 1 − 0.5x to 1, and
    // the right side takes the opposite sines. m = min(0.5, x) caps the processed share at half.
    l = (1.0f - (1.0f - (0.5f * s1 + s2 + s3 + 1.0f) / 2.0f) * 0.5f * x) * s.gainL * l * m + (1.0f - m) * l;
    r = (1.0f - 0.5f * x * (1.0f - (-0.5f * s1 - s2 - s3 + 1.0f) / 2.0f)) * s.gainR * r * m + (1.0f - m) * r;

    // Targets relax toward 1 by 0.0001 per sample, so each dip fades unless it is redrawn.
    s.targetL += (1.0f - s.targetL) * 0.0001f;
    s.targetR += (1.0f - s.targetR) * 0.0001f;
}

float KorruptEngine::stepTremoloGain (float x) noexcept
{
    auto& c = toneCoefficients;
    if (x != c.stepX)
    {
        // Cached on x: depth is 0.3·x^1.5 and the step count is 2 + trunc(30·(1 − x^1.3)), which
        // is 32 at x = 0 and 2 at x = 1.
        c.stepX = x;
        c.stepDepth = 0.3f * std::pow (x, 1.5f);
        c.stepK = 2 + truncatedSafe (30.0 * (double) (1.0f - std::pow (x, 1.3f)));
    }

    auto& s = toneState.stepTremolo;
    // The LFO phase runs at 5 per second, and its sines sit at 13.7 and 7.3 times its angle.
    advanceCyclePhase (s.phase, 5.0f, (float) sampleRate);
    float st[2];
    lfoSines.stepTremolo.sines (s.phase, 5.0f / (float) sampleRate, [] (float p, float (&v)[2])
                                { const float a = twoPi * p; v[0] = 13.7f * a; v[1] = 7.3f * a; }, st);
    return korrupttone::stepTremoloGain (c.stepDepth, st[0], st[1]);
}

void KorruptEngine::stepTremolo (float& l, float& r, float x) noexcept
{
    const float gain = stepTremoloGain (x);
    const auto& c = toneCoefficients;
    l *= gain;
    r *= gain;

    if (c.stepK != 0)
    {
        // Quantizes to multiples of 2/|stepK|: stepK 2 snaps to whole numbers and 32 to
        // sixteenths. The zero test keeps the division defined.
        const float step = 2.0f / (float) std::abs (c.stepK);
        l = dsp::roundExact (l / step) * step;
        r = dsp::roundExact (r / step) * step;
    }
}

void KorruptEngine::feedbackDrive (float& l, float& r, float x) noexcept
{
    feedbackDriveAt (l, r, x, lcgState.load (std::memory_order_relaxed));
}

void KorruptEngine::updateFeedback (float x) noexcept
{
    auto& c = toneCoefficients;
    const bool safe = safeMode.load (std::memory_order_relaxed);   // a relaxed load: as cheap as the plain flag
    if (x != c.feedbackX || safe != c.feedbackSafe)
    {
        c.feedbackX = x;
        c.feedbackSafe = safe;
        // h runs from 0.2 at x = 0 to 0.98 at x = 1, and safe mode caps it at 0.85. The result is
        // cached on x and on the safe flag.
        float h = 0.78f * std::pow (x, 2.2f) + 0.2f;
        if (safe)
            h = std::min (h, 0.85f);
        c.feedbackBase = std::min (h, 0.98f);
    }
}

void KorruptEngine::feedbackDriveAt (float& l, float& r, float x, std::uint32_t state) noexcept
{
    updateFeedback (x);
    const auto& c = toneCoefficients;
    auto& s = toneState.feedback;
    // The LFO rate is 2x + 0.3, and the wobble sine sits at 3.7 times the angle.
    advanceCyclePhase (s.phase, 2.0f * x + 0.3f, (float) sampleRate);
    float fs[1];
    lfoSines.feedback.sines (s.phase, (2.0f * x + 0.3f) / (float) sampleRate, [] (float p, float (&v)[1]) { v[0] = twoPi * 3.7f * p; }, fs);
    // The factor is the base ± 0.1x, kept in [0, 0.98]. Its sign flips when 0.0015·x beats (state
    // % 1000)/1000, which happens for state % 1000 = 0 at any x > 0 and also for 1 when x > 2/3.
    float m = std::clamp (c.feedbackBase + 0.1f * x * fs[0], 0.0f, 0.98f);
    if (0.0015f * x > (float) (state % 1000u) / 1000.0f)
        m = -m;
    s.gain = m;

    // Feeding back the previous output through tanh keeps the loop within (−1, 1). A non-finite
    // output leaves the memory at 0 for the next sample.
    l = l + m * s.lastL;
    r = r + m * s.lastR;
    tanhPair (l, r);
    s.lastL = std::isfinite (l) ? l : 0.0f;
    s.lastR = std::isfinite (r) ? r : 0.0f;
}

// feedbackDriveAt over a run, the generator's states from the run's table: the LFO's sines for
// the run at once, the last pair and the factor in locals. The safe mode is read every sample,
// as the per-sample form reads it.
void KorruptEngine::feedbackDriveRun (float* l, float* r, int count, float x) noexcept
{
    auto& s = toneState.feedback;
    const auto& c = toneCoefficients;
    const auto& t = lcgDraws;
    auto& q = chainScratch;
    // Scratch a first takes the run's sines, then, overwritten in place, the factors.
    float* const fs[1] = { q.a.data() };
    s.phase = korruptRunSines<1> (s.phase, (2.0f * x + 0.3f) / (float) sampleRate, count,
                                  [] (float p, float (&v)[1]) { v[0] = twoPi * 3.7f * p; }, fs);

    // The factors first (they never hear the signal), then the recursion through the tanh pair:
    // the library's, or the close form inlined, whose latency is what the loop waits on.
    for (int i = 0; i < count; ++i)
    {
        updateFeedback (x);
        float m = std::clamp (c.feedbackBase + 0.1f * x * q.a[(size_t) i], 0.0f, 0.98f);
        // The table holds the LCG state the per-sample form would read at sample i.
        if (0.0015f * x > (float) (t.afterDuck[(size_t) i] % 1000u) / 1000.0f)
            m = -m;
        q.a[(size_t) i] = m;
    }
    // An empty run keeps the previous gain.
    if (count > 0)
        s.gain = q.a[(size_t) count - 1];

    float lastL = s.lastL, lastR = s.lastR;
    const bool close = ! dsp::approx::libraryFormsInUse();
    for (int i = 0; i < count; ++i)
    {
        const float m = q.a[(size_t) i];
        float outL = l[i] + m * lastL, outR = r[i] + m * lastR;
        // The close pair's finite results need no test on the way round.
        if (dsp::approx::approxlanes::tanhTwoOrLibrary (outL, outR, close))
        {
            lastL = outL;
            lastR = outR;
        }
        else
        {
            // Results from the library pair are tested, as feedbackDriveAt does.
            lastL = std::isfinite (outL) ? outL : 0.0f;
            lastR = std::isfinite (outR) ? outR : 0.0f;
        }
        l[i] = outL;
        r[i] = outR;
    }
    s.lastL = lastL;
    s.lastR = lastR;
}

void KorruptEngine::blockGlitch (float& l, float& r) noexcept
{
    if (glitchDrive > 0.01f)
    {
        // A drive above 0.01 boosts the signal by 1 + 3·drive before tanh, so drive 1 gives ×4.
        const float g = 3.0f * glitchDrive + 1.0f;
        l = g * l;
        r = g * r;
        tanhPair (l, r);
    }

    const float b = glitchBalance;
    // A positive balance cuts left by b and a negative one cuts right by |b|, so b = 0.25 leaves
    // left at 0.75.
    if (b > 0.0f)
        l *= 1.0f - b;
    else if (b < 0.0f)
        r *= 1.0f + b;

    const auto& smear = lines.smear;
    const int n = smear.usableLength();
    if (glitchReplay > 0.1f && n > 0)
    {
        // Reads 0.05 s behind the write position, with the channels crossed. The double modulo
        // maps negatives into [0, n): writeIndex 100 at 48 kHz with n = 4800 gives back −2300 and
        // index 2500.
        const std::int64_t back = (std::int64_t) smear.writeIndex - (int) (0.05f * (float) sampleRate);
        const auto i = (size_t) (((back % n) + n) % n);
        const float fromR = smear.right[i], fromL = smear.left[i];
        l += glitchReplay * fromR;
        r += glitchReplay * fromL;
    }
}

void KorruptEngine::biasedShaper (float& l, float& r, float x) noexcept
{
    biasedShaperAt (l, r, x, lcgState.load (std::memory_order_relaxed));
}

void KorruptEngine::biasedShaperAt (float& l, float& r, float x, std::uint32_t state) noexcept
{
    auto& s = toneState.shaper;
    // Each bias walks by a step of −0.01 to 0.0098 and stays within ±0.1. The step comes from the
    // LCG state, so it repeats until that state changes.
    s.bias1 = std::clamp (s.bias1 + (float) ((state >> 8) % 100u) / 5000.0f - 0.01f, -0.1f, 0.1f);
    s.bias2 = std::clamp (s.bias2 + (float) ((state >> 12) % 100u) / 5000.0f - 0.01f, -0.1f, 0.1f);

    // The bias bends the signal's shape; on digital silence it would be a sound of its own (an
    // offset), so a silent pair takes no bias and the memories die away.
    const float G = 3.0f * x + 1.0f;
    const bool silent = l == 0.0f && r == 0.0f;
    const float uL = (l + (silent ? 0.0f : x * s.bias1)) * G, uR = (r + (silent ? 0.0f : x * s.bias2)) * G;
    // A soft clip u/(|u/2| + 1) is smoothed by a one-pole memory, and dividing by G restores the
    // level. For x = 1, l = 0.5, bias1 0 and an empty memory: G = 4, u = 2, memory 0.7, output
    // 0.5·0.7/4 + 0.5·0.5 = 0.3375.
    s.memL = 0.7f * uL / (std::abs (0.5f * uL) + 1.0f) + 0.3f * s.memL;
    s.memR = 0.7f * uR / (std::abs (0.5f * uR) + 1.0f) + 0.3f * s.memR;
    if (! std::isfinite (s.memL + s.memR))
        s.memL = s.memR = 0.0f;

    const float h = 0.5f * x;
    l = h * s.memL / G + (1.0f - h) * l;
    r = h * s.memR / G + (1.0f - h) * r;
}

void KorruptEngine::exciter (float& l, float& r, float x) noexcept
{
    auto& s = toneState.exciter;
    const auto follow = [] (float& env, float v)
    {
        const float magnitude = std::abs (v);
        // Rising input moves the envelope by 0.1 % of the gap per sample, falling input by 5 %.
        env = magnitude > env ? 0.999f * env + 0.001f * magnitude : 0.95f * env + 0.05f * magnitude;
    };
    follow (s.envL, l);
    follow (s.envR, r);

    // The odd shaper is 0.4v³ + 0.6v²·sign(v). Its difference against 0.95 of the last shaped
    // value keeps mostly the changes.
    const auto shaped = [] (float v) { return 0.4f * v * v * v + 0.6f * v * v * (v > 0.0f ? 1.0f : -1.0f); };
    const float vL = shaped (l), vR = shaped (r);
    const float dL = vL - 0.95f * s.prevL, dR = vR - 0.95f * s.prevR;
    s.prevL = std::isfinite (vL) ? vL : 0.0f;
    s.prevR = std::isfinite (vR) ? vR : 0.0f;
    if (! std::isfinite (s.envL + s.envR))
        s.envL = s.envR = 0.0f;

    // The amount is (envL + envR + 0.5)·0.3x, at most 0.4, so silence gives 0.15x.
    const float k = std::min ((s.envL + 0.5f + s.envR) * 0.3f * x, 0.4f);
    l += k * dL;
    r += k * dR;
}

namespace
{
    /** One channel of the auto-pan at LFO position q, given sin (2 pi q). */
    float panned (float q, float sine, float sample, float m, float k) noexcept
    {
        // Blends a triangle (0.3) with the sine (0.7), mapped to [0, 1], and the gain spans 1 − k
        // to 1. With m = 0.5 and k = 0.4, a full gain returns the sample and a gain of 0.6 returns
        // about 0.867 of it.
        const float lfo = ((std::abs (q - 0.5f) * 4.0f - 1.0f) * 0.3f + 0.7f * sine) * 0.5f + 0.5f;
        const float gain = 1.0f - k + k * lfo;
        return (gain * sample * m + sample) / (2.0f - m);
    }
}

void KorruptEngine::autoPan (float& l, float& r, float x) noexcept
{
    auto& s = toneState.autoPan;
    advanceCyclePhase (s.phase, 6.0f * x + 2.0f, (float) sampleRate);
    const float m = std::min (0.5f, x), k = std::min (0.5f, 0.4f * x), o = 0.125f * x;
    // The right channel reads the LFO 0.125·x of a cycle later, so x = 1 offsets it by an eighth.
    const float qL = s.phase, qR = s.phase + o;
    l = panned (qL, std::sin (twoPi * qL), l, m, k);
    r = panned (qR, std::sin (twoPi * qR), r, m, k);
}

void KorruptEngine::autoPanRun (float* left, float* right, int n, float x) noexcept
{
    // The phases do not depend on the signal: all of the run's sines in two vector passes.
    auto& s = toneState.autoPan;
    auto& q = chainScratch;
    const float sr = (float) sampleRate;
    const float m = std::min (0.5f, x), k = std::min (0.5f, 0.4f * x), o = 0.125f * x;
    for (int i = 0; i < n; ++i)
    {
        advanceCyclePhase (s.phase, 6.0f * x + 2.0f, sr);
        // Scratch a and b keep the phases for panned's triangle, while c and d become their sines
        // in place.
        q.a[(size_t) i] = s.phase;
        q.b[(size_t) i] = s.phase + o;
        q.c[(size_t) i] = twoPi * q.a[(size_t) i];
        q.d[(size_t) i] = twoPi * q.b[(size_t) i];
    }
    dsp::approx::sinEach (q.c.data(), q.c.data(), n);
    dsp::approx::sinEach (q.d.data(), q.d.data(), n);
    for (int i = 0; i < n; ++i)
    {
        left[i] = panned (q.a[(size_t) i], q.c[(size_t) i], left[i], m, k);
        right[i] = panned (q.b[(size_t) i], q.d[(size_t) i], right[i], m, k);
    }
}

float KorruptEngine::bandSweepAngle (float x) noexcept
{
    auto& s = toneState.bandSweep;
    const float sr = (float) sampleRate;
    const float j = 0.5f * x;
    advanceCyclePhase (s.phase, j + 0.1f, sr);
    float bs[1];
    lfoSines.bandSweep.sines (s.phase, (j + 0.1f) / sr, [] (float p, float (&v)[1]) { v[0] = twoPi * p; }, bs);
    // The target centre runs from 200 to 6200 with the LFO, plus the Lorenz shift: 0 at lorenzX =
    // −20 and 1800x at +20. The centre glides 1 % of the gap per sample.
    const float target = (0.5f * bs[0] + 0.5f) * 6000.0f + 200.0f + (lorenzX + 20.0f) / 40.0f * 1800.0f * x;
    s.centre += (target - s.centre) * 0.01f;
    return twoPi * s.centre / sr;
}

void KorruptEngine::bandSweep (float& l, float& r, float x) noexcept
{
    const float w = bandSweepAngle (x);
    bandSweepFilter (l, r, x, std::sin (w), std::cos (w));
}

void KorruptEngine::bandSweepRun (float* left, float* right, int n, float x) noexcept
{
    // The centre glides without looking at the signal: the run's LFO sines and angles first,
    // then their sines and cosines and the filter's coefficients in vector passes, then the
    // filter with its memories in locals. Every value is bandSweepAngle's and bandSweepFilter's.
    auto& s = toneState.bandSweep;
    auto& q = chainScratch;
    const float sr = (float) sampleRate;
    const float j = 0.5f * x;
    float* const bs[1] = { q.a.data() };
    s.phase = korruptRunSines<1> (s.phase, (j + 0.1f) / sr, n, [] (float p, float (&v)[1]) { v[0] = twoPi * p; }, bs);
    const float lorenzShift = (lorenzX + 20.0f) / 40.0f * 1800.0f * x;
    float centre = s.centre;
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        const float target = (0.5f * q.a[k] + 0.5f) * 6000.0f + 200.0f + lorenzShift;
        centre += (target - centre) * 0.01f;
        q.a[k] = twoPi * centre / sr;
    }
    s.centre = centre;
    dsp::approx::sinEach (q.a.data(), q.b.data(), n);
    dsp::approx::cosEach (q.a.data(), q.c.data(), n);

    // The span 2·(4x + 1) matches bandSweepFilter; scratch a, b, c and d now hold 1 − alpha,
    // alpha, 2·cos and 1 + alpha.
    const float span = 2.0f * (4.0f * x + 1.0f);
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        const float alpha = q.b[k] / span;
        q.a[k] = 1.0f - alpha;
        q.b[k] = alpha;
        q.c[k] = 2.0f * q.c[k];
        q.d[k] = 1.0f + alpha;
    }

    float y1L = s.y1[0], y1R = s.y1[1], y2L = s.y2[0], y2R = s.y2[1];
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        const float alpha = q.b[k], twoCos = q.c[k], keep = q.a[k], norm = q.d[k];
        const float inL = left[i], inR = right[i];
        const float yL = (alpha * inL + twoCos * y1L - keep * y2L) / norm;
        const float yR = (alpha * inR + twoCos * y1R - keep * y2R) / norm;
        y2L = y1L;
        y1L = yL;
        y2R = y1R;
        y1R = yR;
        const float outL = 2.0f * j * yL + (1.0f - j) * inL, outR = 2.0f * j * yR + (1.0f - j) * inR;
        // Non-finite results clear the memories and leave this sample's input unchanged.
        if (! std::isfinite (y1L + y1R + y2L + y2R + outL + outR))
        {
            y1L = y1R = y2L = y2R = 0.0f;
            continue;
        }
        left[i] = outL;
        right[i] = outR;
    }
    s.y1 = { y1L, y1R };
    s.y2 = { y2L, y2R };
}

void KorruptEngine::bandSweepFilter (float& l, float& r, float x, float sineW, float cosineW) noexcept
{
    auto& s = toneState.bandSweep;
    const float j = 0.5f * x;
    // alpha = sin(w)/(2·(4x + 1)); the divisor is 2 at x = 0 and 10 at x = 1.
    const float alpha = sineW / (2.0f * (4.0f * x + 1.0f));
    const float twoCos = 2.0f * cosineW;

    const float in[2] = { l, r };
    float out[2];
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const float y = (alpha * in[ch] + twoCos * s.y1[ch] - (1.0f - alpha) * s.y2[ch]) / (1.0f + alpha);
        s.y2[ch] = s.y1[ch];
        s.y1[ch] = y;
        // The wet share 2j equals x and the dry share is 1 − j, so x = 1 gives y + 0.5·input.
        out[ch] = 2.0f * j * y + (1.0f - j) * in[ch];
    }
    if (! std::isfinite (s.y1[0] + s.y1[1] + s.y2[0] + s.y2[1] + out[0] + out[1]))
    {
        s.y1 = s.y2 = {};
        return;
    }
    l = out[0];
    r = out[1];
}

void KorruptEngine::phaser (float& l, float& r, float x) noexcept
{
    auto& s = toneState.phaser;
    const float sr = (float) sampleRate;
    advanceCyclePhase (s.phase, 1.9f * x + 0.1f, sr);
    const float p = s.phase;
    float ps[1];
    lfoSines.phaser.sines (p, (1.9f * x + 0.1f) / sr, [] (float q, float (&v)[1]) { v[0] = twoPi * q; }, ps);
    const float sine = ps[0];
    const float lo = 100.0f * x + 200.0f, hi = 2000.0f * x + 1500.0f;
    // The LFO mixes 0.7 sine with 0.3 triangle into [0, 1], mapped between lo and hi: 200–1500 at
    // x = 0 and 300–3500 at x = 1.
    const float f = ((0.7f * sine + 0.3f * (std::abs (2.0f * p - 1.0f) * 2.0f - 1.0f) + 1.0f) / 2.0f) * (hi - lo) + lo;
    const float w = twoPi * f / sr;
    // Example: 1000 at 48 kHz gives w ≈ 0.1309 and a ≈ 0.7685.
    const float a = (1.0f - w) / (1.0f + w);

    // Each channel runs its own stages and feedback with the shared factor.
    korruptphaser::stage (s.stages[0], s.feedback[0], a, x, l);
    korruptphaser::stage (s.stages[1], s.feedback[1], a, x, r);
}

void KorruptEngine::updateResonator (float x) noexcept
{
    auto& c = toneCoefficients;
    auto& s = toneState.resonator;
    // Recomputed when x or engineTime changes. f0 = 110 ± 20x·sin(0.05·engineTime), with five
    // harmonics. Each pole pair uses 2r·cos w and r², where r = 0.995 − 0.02x; x = 0 gives r² =
    // 0.990025 and a gain of 0.0049875.
    if (x != c.resonatorX || engineTime != c.resonatorTime)
    {
        c.resonatorX = x;
        c.resonatorTime = engineTime;
        const float f0 = 110.0f + 20.0f * x * std::sin (0.05f * engineTime);
        const float radius = 0.995f - 0.02f * x;
        c.resonatorR2 = radius * radius;
        c.resonatorGain = (1.0f - c.resonatorR2) / 2.0f;
        for (size_t n = 0; n < 5; ++n)
        {
            s.frequency[n] = (float) (n + 1) * f0;
            c.resonatorC[n] = 2.0f * radius * std::cos (twoPi * s.frequency[n] / (float) sampleRate);
        }
    }
}

void KorruptEngine::resonatorBank (float& l, float& r, float x) noexcept
{
    updateResonator (x);
    const auto& c = toneCoefficients;
    auto& s = toneState.resonator;

    float sum[2] = { 0.0f, 0.0f };
    const float in[2] = { l, r };
    for (size_t n = 0; n < 5; ++n)
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const float y = c.resonatorGain * in[ch] + c.resonatorC[n] * s.y1[n][ch] - c.resonatorR2 * s.y2[n][ch];
            s.y2[n][ch] = s.y1[n][ch];
            s.y1[n][ch] = y;
            // Harmonic n + 1 enters at a weight of 1/(n + 1).
            sum[ch] += y / (float) (n + 1);
        }
    const float k = 0.4f * x;
    // k = 0.4x, so x = 1 mixes 0.4 of the resonator sum with 0.8 of the dry signal.
    const float outL = k * sum[0] + (1.0f - 0.5f * k) * l, outR = k * sum[1] + (1.0f - 0.5f * k) * r;
    if (! std::isfinite (outL + outR))
    {
        s.y1 = s.y2 = {};
        return;
    }
    l = outL;
    r = outR;
}

//==============================================================================
void KorruptEngine::resetVoices() noexcept
{
    struct Start { float phase, rate; int shape; float depth; };
    // Six voices spaced about a sixth of a cycle apart in phase, with rates 0.05 to 4, all
    // sounding and both 0.5 fields centred.
    static constexpr Start starts[6] = { { 0.0f, 0.05f, 0, 0.5f }, { 0.1667f, 0.2f, 1, 0.6f }, { 0.3334f, 1.0f, 0, 0.7f },
                                         { 0.5001f, 4.0f, 0, 0.8f }, { 0.6668f, 1.5f, 3, 0.9f }, { 0.8335f, 2.5f, 4, 1.0f } };
    auto& panner = toneState.panner;
    panner.clock = 0.0f;
    for (size_t i = 0; i < 6; ++i)
        panner.voices[i] = { starts[i].phase, starts[i].rate, starts[i].shape, 0.5f, 0.5f, starts[i].depth, true };
}

namespace
{
    std::uint32_t bits (std::uint64_t s, int from, int count) noexcept
    {
        // Takes count bits starting at bit from, so bits(s, 32, 16) is bits 32 to 47. count must
        // stay below 64 for the mask shift.
        return (std::uint32_t) ((s >> from) & ((1ull << count) - 1ull));
    }
}

void KorruptEngine::redrawVoices (float x) noexcept
{
    auto& s = toneState.panner;
    s.clock += 1.0f / (float) sampleRate;
    // The clock adds 1/sampleRate per call. The redraw limit of 2 to 4.99 comes from the unstepped
    // state and is re-read on every call.
    if (! (s.clock > (float) (pcgState % 300u) / 100.0f + 2.0f))
        return;

    s.clock = 0.0f;
    for (size_t i = 0; i < 6; ++i)
    {
        auto& v = s.voices[i];
        const auto state = pcgStep();
        const float e = (float) bits (state, 32, 16), b = (float) bits (state, 16, 8);
        switch (i)
        {
            // Ranges from a 16-bit e and an 8-bit b: voice 0 rate 0.02–0.12, depth 0.8–1.0; voice
            // 1 0.1–0.5, 0.6–0.9; voice 2 0.5–2.0, 0.5–0.75 with a shape of 0–2; voice 3 2–8,
            // 0.3–0.5; voice 4 0.5–2.5, 0.7–1.0; voice 5 1–4 with depth 0.9.
            case 0: v.rate = e / 655350.0f + 0.02f; v.shape = 0; v.depth = b / 1275.0f + 0.8f; break;
            case 1: v.rate = e / 163840.0f + 0.1f;  v.shape = 1; v.depth = b / 850.0f + 0.6f; break;
            case 2: v.rate = e / 43690.0f + 0.5f;   v.depth = b / 1020.0f + 0.5f; v.shape = (int) (state % 3u); break;
            case 3: v.rate = e / 10922.0f + 2.0f;   v.shape = 0; v.depth = b / 1275.0f + 0.3f; break;
            case 4: v.rate = e / 32768.0f + 0.5f;   v.shape = 3; v.depth = b / 850.0f + 0.7f; break;
            default: v.rate = e / 21845.0f + 1.0f;  v.shape = 4; v.depth = 0.9f; break;
        }
        const auto next = pcgStep();
        v.phase = (float) bits (next, 32, 16) / 65535.0f;
        // A voice sounds when an 8-bit draw is below trunc(300x): never at x = 0, about 59 % of
        // the time at x = 0.5, and always from about x = 0.854.
        v.active = (int) bits (next, 16, 8) < (int) (300.0f * x);
    }
}

float KorruptEngine::voiceWave (size_t index) noexcept
{
    auto& v = toneState.panner.voices[index];
    const float sr = (float) sampleRate;
    advanceCyclePhase (v.phase, v.rate, sr);
    const float c = v.phase;
    // d is the phase's distance to the nearest of 0, 0.5 and 1.
    const float d = std::min ({ c, std::abs (c - 0.5f), 1.0f - c });
    const float triangle = c < 0.5f ? 2.0f * c : 2.0f - 2.0f * c;
    switch (v.shape)
    {
        case 0:
        {
            // The voice's phase steps evenly between redraws: its sines come a run ahead.
            float sine[1];
            lfoSines.voices[index].sines (c, v.rate / sr, [] (float p, float (&u)[1]) { u[0] = twoPi * p; }, sine);
            return 0.5f * sine[0] + 0.5f;
        }
        case 1: return triangle;
        case 2:
        {
            // Within 0.02 of an edge the square crossfades from the last value, softening its
            // steps.
            const float k = std::min (50.0f * d, 1.0f);
            return (1.0f - k) * v.value + k * (c < 0.5f ? 0.0f : 1.0f);
        }
        case 3:
            // c < 2·rate/sr holds for about the first two samples after each wrap. Each draw sets
            // a new glide target, and the return moves 1 % toward it.
            if (v.rate / sr * 2.0f > c)
                v.glide = (float) bits (pcgStep(), 32, 16) / 65535.0f;
            return v.value + (v.glide - v.value) * 0.01f;
        // An S-curve of the triangle t: 2t² below 0.5 and 1 − 2(1 − t)² above.
        default: return triangle < 0.5f ? 2.0f * triangle * triangle : 1.0f - 2.0f * (1.0f - triangle) * (1.0f - triangle);
    }
}

void KorruptEngine::voicePanner (float& l, float& r, float x) noexcept
{
    // The pan angles of the sounding voices are gathered and their sines and cosines taken
    // together (the close forms, several at a time); the sums add them in voice order.
    const auto step = voicePannerClock (x);
    float angles[8] {}, cosines[8], sines[8];
    std::copy (step.angles.begin(), step.angles.end(), angles);
    // Four lanes cover up to four voices and eight cover the rest; zeroed angles fill the unused
    // lanes.
    const int lanes = step.sounding > 4 ? 8 : 4;
    dsp::approx::cosEach (angles, cosines, lanes);
    dsp::approx::sinEach (angles, sines, lanes);
    voicePannerApply (l, r, x, step, cosines, sines);
}

KorruptEngine::PannerStep KorruptEngine::voicePannerClock (float x) noexcept
{
    redrawVoices (x);

    PannerStep step;
    for (size_t i = 0; i < 6; ++i)
    {
        auto& v = toneState.panner.voices[i];
        if (! v.active)
            continue;
        // The value is centred on 0.5 and scaled by depth, so the angle spans 0 to π/2 while the
        // value lies in [0, 1].
        v.value = (voiceWave (i) - 0.5f) * v.depth + 0.5f;
        const auto k = (size_t) step.sounding++;
        // Slower voices weigh more: rate 0.05 gives about 0.98 and rate 8 gives 0.2.
        step.weights[k] = 1.0f / (0.5f * v.rate + 1.0f);
        step.angles[k] = v.value * pi / 2.0f;
    }
    return step;
}

void KorruptEngine::voicePannerApply (float& l, float& r, float x, const PannerStep& step, const float* cosines,
                                      const float* sines) noexcept
{
    float W = 0.0f, C = 0.0f, S = 0.0f;
    for (int i = 0; i < step.sounding; ++i)
    {
        const float weight = step.weights[(size_t) i];
        W += weight;
        C += cosines[i] * weight;
        S += sines[i] * weight;
    }

    // With no voice sounding, W is 0 and the pair passes unchanged.
    if (W > 0.01f)
    {
        // The close form divides once.
        float sOverW, cOverW;
        if (dsp::approx::libraryFormsInUse())
        {
            sOverW = S / W;
            cOverW = C / W;
        }
        else
        {
            const float inverse = 1.0f / W;
            sOverW = S * inverse;
            cOverW = C * inverse;
        }
        const float m = std::min (0.5f, 0.7f * x);
        // A crossed mix of at most half the signal, with m = min(0.5, 0.7x).
        const float l2 = 0.5f * ((1.0f - sOverW) * r + cOverW * l) * m + (1.0f - m) * l;
        const float r2 = 0.5f * ((1.0f - cOverW) * l + sOverW * r) * m + (1.0f - m) * r;
        const float after = std::sqrt (l2 * l2 + r2 * r2);
        // The output is rescaled toward the input's magnitude by a factor between 0.8 and 1.2. A
        // near-silent result is left unscaled.
        const float scale = after > 0.001f ? std::clamp (std::sqrt (l * l + r * r) / after, 0.8f, 1.2f) : 1.0f;
        l = l2 * scale;
        r = r2 * scale;
    }
}

//==============================================================================
void KorruptEngine::resetToneEffects() noexcept
{
    const auto frequencies = toneState.resonator.frequency;
    const auto voices = toneState.panner.voices;
    toneState = {};
    toneState.resonator.frequency = frequencies;   // set by prepare, kept by the resets
    toneState.panner.voices = voices;
    toneCoefficients = {};
}

// Processes the buffer in runs of chainRun samples, each going through the LCG stage, the separate
// effects and the PCG stage in that order. With a chainRun of 128, 300 samples go as runs of 128,
// 128 and 44.
void KorruptEngine::runCorruptions (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += chainRun)
    {
        const int n = std::min (chainRun, numSamples - start);
        float* const l = left + start;
        float* const r = right + start;
        runLcgEffects (l, r, n);
        runSeparateEffects (l, r, n);
        runPcgEffects (l, r, n);
    }
}

// The chain's order is fixed; what may run effect by effect over a run of samples instead of all
// effects sample by sample is a stretch of effects that share no state from one sample to the
// next. From the varispeed echo to the biased shaper, effects draw from or read the LCG (and the
// smear line feeds the glitch): their draws are taken first for the whole run
// (KorruptEngineLcgRuns.cpp). From the grain cloud to the end they step the PCG: their clocks
// are stepped first likewise (KorruptEnginePcgRuns.cpp). Between them every effect keeps its own state.
void KorruptEngine::runSeparateEffects (float* l, float* r, int n) noexcept
{
    const auto& v = levels;
    // A level of 0.01 or less skips its effect entirely, so its state, LFO phases included, stays
    // where it was.
    const auto on = [] (float level) { return level > 0.01f; };

    if (on (v.tripleTap)) tripleTapRun (l, r, n, v.tripleTap);
    if (on (v.exciter))   exciterRun (l, r, n, v.exciter);
    if (on (v.autoPan))   autoPanRun (l, r, n, v.autoPan);
    if (on (v.doppler))   dopplerRun (l, r, n, v.doppler);
    if (on (v.bandSweep)) bandSweepRun (l, r, n, v.bandSweep);
    if (on (v.comb))      multiTapCombRun (l, r, n, v.comb);
    if (on (v.phaser))    phaserRun (l, r, n, v.phaser);
    if (on (v.flanger))   flangerRun (l, r, n, v.flanger);
    if (on (v.chorus))    chorusRun (l, r, n, v.chorus);
}
