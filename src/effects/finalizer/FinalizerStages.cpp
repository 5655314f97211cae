#include "effects/finalizer/FinalizerProcessor.h"

#include "dsp/ApproxMath.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"
#include "dsp/CommonMath.h"

#include <cmath>

namespace
{
    using dsp::twoPi;

    using StereoLanes = float __attribute__ ((vector_size (16)));   // left, right, two idle lanes

    /** One ATOMIZE dip's filter history and after-filter, left and right in the lanes. */
    struct DipLanes
    {
        StereoLanes x1, x2, y1, y2, smooth, low;

        explicit DipLanes (const FinalizerProcessor::DipState& dip) noexcept
        {
            const auto& l = dip.filter.channels[0].s;
            const auto& r = dip.filter.channels[1].s;
            x1 = StereoLanes { l[0], r[0], 0.0f, 0.0f };
            x2 = StereoLanes { l[1], r[1], 0.0f, 0.0f };
            y1 = StereoLanes { l[2], r[2], 0.0f, 0.0f };
            y2 = StereoLanes { l[3], r[3], 0.0f, 0.0f };
            smooth = StereoLanes { dip.smooth[0], dip.smooth[1], 0.0f, 0.0f };
            low = StereoLanes { dip.lowpass[0], dip.lowpass[1], 0.0f, 0.0f };
        }

        void store (FinalizerProcessor::DipState& dip) const noexcept
        {
            for (size_t ch = 0; ch < 2; ++ch)
            {
                dip.filter.channels[ch].s = { x1[ch], x2[ch], y1[ch], y2[ch] };
                dip.smooth[ch] = smooth[ch];
                dip.lowpass[ch] = low[ch];
            }
        }

        /** The cut section with the run's coefficients of sample i (direct form). */
        inline StereoLanes filter (const dsp::PeakingTrack& track, int i, StereoLanes x) noexcept
        {
            const float b1 = track.b1[i];
            const StereoLanes y = track.b0[i] * x + b1 * x1 + track.b2[i] * x2 - b1 * y1 - track.a2[i] * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }

        /** A smoother whose difference from the input is scaled by `emphasis`, then a slow
            lowpass of that. Returns the emphasised value. */
        inline StereoLanes emphasise (StereoLanes y, float smoothStep, float emphasis, float lowStep) noexcept
        {
            smooth += (y - smooth) * smoothStep;
            y = (y - smooth) * emphasis + smooth;
            low += (y - low) * lowStep;
            return y;
        }
    };

}

/** How one ATOMIZE dip sweeps: its centre is base + span·a + sweep·a·sin(phase), clamped, and
    its Q is qBase·a + qBase, for the stage amount a. */
struct FinalizerProcessor::DipSweep
{
    float rateHz, base, span, sweep, lowest, highest, qBase;
};

namespace
{
    constexpr FinalizerProcessor::DipSweep aboveSweep { 0.5f, 6000.0f, 4000.0f, 300.0f, 4000.0f, 12000.0f, 4.0f };
    constexpr FinalizerProcessor::DipSweep belowSweep { 0.3f, 8000.0f, -3000.0f, 200.0f, 4000.0f, 10000.0f, 3.0f };
}

//==============================================================================
void FinalizerProcessor::planStages() noexcept
{
    auto& p = params;

    // The same expressions, in the same precision, as the stages would evaluate per sample.
    p.motionStep = p.processRate > 0.0f ? motionRateHz / p.processRate : 0.0f;
    p.aboveStep = aboveSweep.rateHz / p.atomizeRate;
    p.belowStep = belowSweep.rateHz / p.atomizeRate;
    p.aboveQ = aboveSweep.qBase * p.above + aboveSweep.qBase;
    p.belowQ = belowSweep.qBase * p.below + belowSweep.qBase;

    // Above the Nyquist limit the design folds back and can turn unstable; at the usual
    // device rates the limit is far above the stage's range and changes nothing.
    p.nyquistGuard = 0.45f * p.atomizeRate;

    // The DIST stage's density and guard switch their gains with the signal's level. Switched
    // from one sample to the next, each switch is a step in the waveform, heard as grit on
    // every sustained sound; spread over a millisecond it is not. The density's reduction
    // fades in and out over one; the guard's gain moves no faster than its own threshold
    // step (from 1 to 1/1.2) in one. A ramp that starts or stops at once still bends the
    // waveform at a corner, so each ramp is smoothed over a quarter of a millisecond more.
    const float millisecond = 0.001f * p.atomizeRate;
    p.densityFadeStep = 1.0f / millisecond;
    p.guardStep = (1.0f - 1.0f / 1.2f) / millisecond;
    p.switchSmoothing = juce::jmin (1.0f, 4.0f / millisecond);
}

void FinalizerProcessor::restIdleStages() noexcept
{
    // A stage that is switched off forgets its recursive state, so switching it on again
    // starts from rest instead of replaying a stale value from long ago as a click.
    if (params.residue <= 0.01f)
    {
        dsp.residueState = 0.0f;
        dsp.residueApplied = -1.0f;
    }

    if (params.density <= 0.01f)
        dsp.density.rest (0.0f);

    if (params.density < 0.01f && params.artic < 0.01f && params.residue < 0.01f && params.motion < 0.001f)
        dsp.guard.rest (1.0f);

    if (params.above <= 0.01f)
        dsp.above.clear();

    if (params.below <= 0.01f)
        dsp.below.clear();
}

void FinalizerProcessor::applyDistStage (float& left, float& right) noexcept
{
    distStage (&left, &right, 1);
}

void FinalizerProcessor::distStage (float* left, float* right, int n) noexcept
{
    const float d1 = params.density;
    const float d2 = params.artic;
    const float d3 = params.residue;
    const float d4 = params.motion;

    if (d1 < 0.01f && d2 < 0.01f && d3 < 0.01f && d4 < 0.001f)
        return;

    // The envelopes run sample by sample; the residue's saturation only reads what they
    // leave, so it is evaluated for the whole run at once before its own recursion.
    float mid[chunkSize], side[chunkSize], before[chunkSize];
    distEnvelopes (left, right, n, mid, side, before);

    if (d3 > 0.01f)
    {
        // A new RESIDUE is reached over the run, not at its first sample: the amount scales
        // the lift directly, and a lift that steps is a click the guard no longer hides while
        // it engages.
        const float from = dsp.residueApplied < 0.0f ? d3 : dsp.residueApplied;
        const float slope = (d3 - from) / (float) n;
        float amount[chunkSize], driven[chunkSize] {}, saturated[chunkSize];
        for (int i = 0; i < n; ++i)
        {
            amount[i] = from + slope * (float) (i + 1);
            driven[i] = (3.0f * amount[i] + 1.0f) * mid[i];
        }
        dsp::approx::tanhEach (driven, saturated, n);

        float state = dsp.residueState;
        for (int i = 0; i < n; ++i)
        {
            state = (saturated[i] - mid[i]) * 0.2f + state * 0.8f;
            mid[i] += state * amount[i] * 2.0f;
        }
        dsp.residueState = state;
        dsp.residueApplied = d3;
    }

    if (d4 > 0.001f && params.processRate > 0.0f)
    {
        float phase = dsp.motionPhase;
        float sine[chunkSize];
        for (int i = 0; i < n; ++i)
        {
            phase += params.motionStep;
            if (phase > 1.0f)
                phase -= 1.0f;
            sine[i] = twoPi * phase;
        }
        dsp.motionPhase = phase;
        dsp::approx::sinEach (sine, sine, n);

        for (int i = 0; i < n; ++i)
        {
            const float sv = sine[i] * d4;
            mid[i] *= 1.0f + 0.5f * sv;
            side[i] *= 1.0f - 0.3f * sv;
        }
    }

    // The guard brings a mid lifted above 1.2 times its input back to the input's level. Its
    // gain follows that wish at a limited pace (see planStages), so engaging and letting go
    // take a millisecond; while it engages the lift can pass 1.2 briefly.
    const float step = params.guardStep, smoothing = params.switchSmoothing;
    auto guard = dsp.guard;
    for (int i = 0; i < n; ++i)
    {
        const float m = mid[i], s = side[i], m0 = before[i];
        const float am = std::abs (m);
        const float gain = guard.follow (am > 1.2f * m0 && am > 0.01f ? m0 / am : 1.0f, step, smoothing);

        left[i] = (m + s) * gain;
        right[i] = (m - s) * gain;
    }
    dsp.guard = guard;
}

void FinalizerProcessor::distEnvelopes (const float* left, const float* right, int n, float* mid, float* side,
                                        float* before) noexcept
{
    const float d1 = params.density;
    const float d2 = params.artic;
    const bool density = d1 > 0.01f, artic = d2 > 0.01f;
    const float fade = params.densityFadeStep, smoothing = params.switchSmoothing;
    float densityEnvelope = dsp.densityEnvelope, articEnvelope = dsp.articEnvelope, articPrev = dsp.articPrevEnvelope;
    auto densityGain = dsp.density;

    for (int i = 0; i < n; ++i)
    {
        float m = (left[i] + right[i]) / 2.0f;
        side[i] = (left[i] - right[i]) / 2.0f;
        before[i] = std::abs (m);

        if (density)
        {
            const float am = std::abs (m);
            densityEnvelope = am > densityEnvelope ? am : densityEnvelope * 0.9999f;

            // The reduction, faded in while the level and the envelope are above their
            // thresholds and out while they are not (see planStages).
            const bool reducing = densityEnvelope > 0.1f && am > 0.05f;
            const float weight = densityGain.fade (reducing, fade, smoothing);
            const float reduction = juce::jmax (1.0f - am / (densityEnvelope + 0.001f) * d1 * 0.4f, 0.5f);
            m *= 1.0f + weight * (reduction - 1.0f);
        }

        if (artic)
        {
            const float x = std::abs (m);
            articEnvelope += (x - articEnvelope) * (x > articEnvelope ? 0.05f : 0.001f);
            const float delta = articEnvelope - articPrev;
            articPrev = articEnvelope;

            if (delta > 0.0f && articEnvelope > 0.01f)
                m *= juce::jmin (1.0f + d2 * delta * 20.0f, 2.0f);
        }

        mid[i] = m;
    }

    dsp.densityEnvelope = densityEnvelope;
    dsp.density = densityGain;
    dsp.articEnvelope = articEnvelope;
    dsp.articPrevEnvelope = articPrev;
}

void FinalizerProcessor::makeCutCoefficients (float frequency, float cutDb, float q,
                                              BiquadCoefficients& coefficients) const noexcept
{
    designCut (frequency, std::pow (10.0f, -cutDb / 40.0f), q, coefficients);
}

void FinalizerProcessor::designCut (float frequency, float a, float q, BiquadCoefficients& c) const noexcept
{
    c = dsp::peaking<float> (params.atomizeRate, frequency, a, q);
}

void FinalizerProcessor::sweepDip (DipState& dip, const DipSweep& sweep, float amount, float gain, float step,
                                   float q, int n, dsp::PeakingTrack& track) noexcept
{
    // The centre's constant part and depth, grouped as the per-sample expression groups them.
    const float centre = sweep.base + sweep.span * amount;
    const float depth = sweep.sweep * amount;
    float frequencies[chunkSize] = {};
    float phase = dip.phase;

    for (int i = 0; i < n; ++i)
    {
        phase += step;
        if (phase > 1.0f)
            phase -= 1.0f;

        frequencies[i] = twoPi * phase;
    }

    dip.phase = phase;
    dsp::approx::sinEach (frequencies, frequencies, n);
    for (int i = 0; i < n; ++i)
    {
        const float f = centre + depth * frequencies[i];
        frequencies[i] = juce::jmin (juce::jlimit (sweep.lowest, sweep.highest, f), params.nyquistGuard);
    }

    dsp::peakingEach (params.atomizeRate, frequencies, gain, q, n, track);
    dip.filter.coefficients = track.at (n - 1);
}

void FinalizerProcessor::applyAtomizeStage (float& left, float& right) noexcept
{
    atomizeStage (&left, &right, 1);
}

void FinalizerProcessor::atomizeStage (float* left, float* right, int n) noexcept
{
    const float u = params.above;
    const float v = params.below;
    const bool aboveOn = u > 0.01f, belowOn = v > 0.01f;

    if ((u < 0.01f && v < 0.01f) || n <= 0)
        return;

    // The dips' sweeps do not depend on the signal: each run's coefficients are designed
    // together first. The filters then run through it once, both dips one after the other on
    // each sample and both channels side by side in the lanes of one register, each lane with
    // the operations and the order of its channel alone.
    dsp::PeakingTrack aboveTrack, belowTrack;
    if (aboveOn)
        sweepDip (dsp.above, aboveSweep, u, params.aboveGain, params.aboveStep, params.aboveQ, n, aboveTrack);
    if (belowOn)
        sweepDip (dsp.below, belowSweep, v, params.belowGain, params.belowStep, params.belowQ, n, belowTrack);

    DipLanes above (dsp.above), below (dsp.below);
    const float aboveEmphasis = 1.0f + 0.25f * u, aboveRest = 1.0f - 0.15f * u;
    const float belowEmphasis = 1.0f - 0.2f * v, belowLift = 1.0f + 0.15f * v;

    for (int i = 0; i < n; ++i)
    {
        StereoLanes x { left[i], right[i], 0.0f, 0.0f };

        if (aboveOn)
        {
            const StereoLanes yc = above.emphasise (above.filter (aboveTrack, i, x), 0.15f, aboveEmphasis, 0.02f);
            x = (yc - above.low) * 0.15f * u + aboveRest * yc;
        }

        if (belowOn)
        {
            const StereoLanes yc = below.emphasise (below.filter (belowTrack, i, x), 0.2f, belowEmphasis, 0.01f);
            x = belowLift * below.low + (yc - below.low);
        }

        left[i] = x[0];
        right[i] = x[1];
    }

    if (aboveOn)
        above.store (dsp.above);
    if (belowOn)
        below.store (dsp.below);
}
