#include "effects/finalizer/FinalizerProcessor.h"

#include "dsp/Decibels.h"
#include "dsp/VectorTanh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    template <typename Array>
    bool everyFinite (const Array& values) noexcept
    {
        for (auto v : values)
            if (! std::isfinite (v))
                return false;
        return true;
    }

    using StereoPair = float __attribute__ ((vector_size (16)));       // left, right, two idle lanes
    using WideStereoPair = double __attribute__ ((vector_size (16)));  // left, right
    using StereoPairBits = std::uint32_t __attribute__ ((vector_size (16)));

    /** The band drive's blend of a value towards its saturated form tanh (gain x). */
    inline float driveBlend (float x, float saturated, float mix) noexcept
    {
        return x + (saturated - x) * mix;
    }
}

//==============================================================================
void makePeakingCoefficients (StereoBiquad& filter, double sampleRate, double frequency, double gainDb, double q)
{
    filter.coefficients = dsp::peaking<double> (sampleRate, frequency, std::pow (10.0, gainDb / 40.0), q);
}

FinalizerSettings::FinalizerSettings()
{
    for (auto& v : bandWidth) v.store (1.0f);
    for (auto& v : bandDrive) v.store (0.0f);
    for (auto& v : bandMode)  v.store (2);
    for (auto& v : korruptBandInputs) v.store (0.0f);
}

//==============================================================================
FinalizerProcessor::FinalizerProcessor (FinalizerSettings& settingsToRead)
    : settings (settingsToRead)
{
}

float FinalizerProcessor::toGain (float dB) noexcept
{
    return dsp::decibelsToGain<dsp::DecibelForm::flooredNanPasses> (dB);
}

bool FinalizerProcessor::isActive() const noexcept
{
    return ! settings.bypassed.load (std::memory_order_relaxed);
}

void FinalizerProcessor::prepare (double requestedRate, int)
{
    // A device that reports no usable rate would turn every filter design into NaN.
    const double newSampleRate = std::isfinite (requestedRate) && requestedRate > 0.0 ? requestedRate : 48000.0;

    // The character stages keep their state across a prepare, except where it belongs to
    // another rate: the ATOMIZE dips' histories were filtered with sections designed for the old
    // rate, and run through the new rate's sections they ring far past the stage's bound.
    if (newSampleRate != processSampleRate.load (std::memory_order_relaxed))
    {
        dsp.above.filter.clear();
        dsp.below.filter.clear();
    }

    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    processSampleRate.store (newSampleRate, std::memory_order_relaxed);

    // The 5 Hz DC high-pass is designed and run in double: in single precision its pole pair
    // cannot be told from 1 at 192 kHz and above, and it amplifies a constant instead of
    // removing it.
    dsp.dcFilter.coefficients = dsp::wideHighpass (5.0, 0.707, newSampleRate);
    dsp.dcFilter.clear();

    for (size_t k = 0; k < crossoverHz.size(); ++k)
    {
        const double pole = dsp::onePolePole (crossoverHz[k], juce::jmax (newSampleRate, 4800.0));
        dsp.crossoverCoef[k] = (float) juce::jlimit (0.0, 0.9999, pole);
        dsp.crossoverLeft[k].clear();
        dsp.crossoverRight[k].clear();
    }

    updateEqCoefficients();
    eqSnapshot.takeLatest();

    // No block is in flight here: the measurement starts over at the new rate directly.
    loudnessMeter.prepare (newSampleRate);
    loudnessRestartsTaken = loudnessRestarts.load (std::memory_order_acquire);
    truePeakMeter.prepare (newSampleRate);
    truePeakResetsTaken = truePeakResets.load (std::memory_order_acquire);
}

void FinalizerProcessor::reset()
{
    resetAudioState();
}

void FinalizerProcessor::updateEqCoefficients()
{
    const double storedRate = processSampleRate.load (std::memory_order_relaxed);
    const double r = storedRate > 0.0 ? storedRate : 48000.0;
    const double tilt = settings.tiltDb.load();

    struct BandDesign { double frequency, q, gainDb; };
    const BandDesign designs[5] = {
        { 80.0,    0.7, settings.subDb.load() - tilt },
        { 200.0,   0.9, (double) settings.bodyDb.load() },
        { 3000.0,  0.8, (double) settings.presenceDb.load() },
        { 7000.0,  0.7, (double) settings.tameDb.load() },
        { 10000.0, 0.7, settings.airDb.load() + tilt },
    };

    std::array<BiquadCoefficients, 5> sets;
    for (size_t k = 0; k < sets.size(); ++k)
    {
        sets[k] = dsp::peaking<double> (r, designs[k].frequency, std::pow (10.0, designs[k].gainDb / 40.0), designs[k].q);
    }

    eqSnapshot.publish (sets);
}

void FinalizerProcessor::pullEqCoefficients() noexcept
{
    const auto& sets = eqSnapshot.acquire();

    for (size_t k = 0; k < sets.size(); ++k)
        dsp.eqBands[k].coefficients = sets[k];
}

FinalizerMeters FinalizerProcessor::readMeters() const
{
    const juce::SpinLock::ScopedLockType sl (meterLock);
    return sharedMeters;
}

void FinalizerProcessor::publishMeters() noexcept
{
    const juce::SpinLock::ScopedTryLockType tl (meterLock);
    if (! tl.isLocked())
        return;     // the reader is busy; the next block publishes again

    sharedMeters.midRms = dsp.midRms;
    sharedMeters.sideRms = dsp.sideRms;
    sharedMeters.features = dsp.features;
}

void FinalizerProcessor::raisePeak (std::atomic<float>& peak, float value) noexcept
{
    float current = peak.load (std::memory_order_relaxed);
    while (value > current && ! peak.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

void FinalizerProcessor::decayPeak (std::atomic<float>& peak, float factor) noexcept
{
    float current = peak.load (std::memory_order_relaxed);
    while (! peak.compare_exchange_weak (current, current * factor, std::memory_order_relaxed))
    {
    }
}

//==============================================================================
void FinalizerProcessor::DipState::clear() noexcept
{
    phase = 0.0f;
    filter.clear();
    smooth.fill (0.0f);
    lowpass.fill (0.0f);
}

bool FinalizerProcessor::DipState::isFinite() const noexcept
{
    return std::isfinite (phase) && filter.isFinite() && everyFinite (smooth) && everyFinite (lowpass);
}

void FinalizerProcessor::resetAudioState() noexcept
{
    for (auto& band : dsp.eqBands)
        band.clear();
    dsp.dcFilter.clear();
    for (size_t k = 0; k < dsp.crossoverLeft.size(); ++k)
    {
        dsp.crossoverLeft[k].clear();
        dsp.crossoverRight[k].clear();
    }

    dsp.densityEnvelope = dsp.articEnvelope = dsp.articPrevEnvelope = 0.0f;
    dsp.residueState = dsp.motionPhase = 0.0f;
    dsp.residueApplied = -1.0f;
    dsp.density.rest (0.0f);
    dsp.guard.rest (1.0f);

    dsp.above.clear();
    dsp.below.clear();
    dsp.above.filter.coefficients = {};
    dsp.below.filter.coefficients = {};

    dsp.midRms = dsp.sideRms = 0.0f;
}

bool FinalizerProcessor::audioStateIsFinite() const noexcept
{
    for (auto& band : dsp.eqBands)
        if (! band.isFinite())
            return false;

    for (size_t k = 0; k < dsp.crossoverLeft.size(); ++k)
        if (! std::isfinite (dsp.crossoverLeft[k].state) || ! std::isfinite (dsp.crossoverRight[k].state))
            return false;

    const float scalars[] = { dsp.densityEnvelope, dsp.articEnvelope, dsp.articPrevEnvelope, dsp.residueState,
                              dsp.motionPhase, dsp.density.ramp, dsp.density.gain, dsp.guard.ramp, dsp.guard.gain,
                              dsp.midRms, dsp.sideRms };

    return dsp.dcFilter.isFinite() && everyFinite (scalars) && dsp.above.isFinite() && dsp.below.isFinite();
}

//==============================================================================
void FinalizerProcessor::readParameters() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto& p = params;

    p.inputGain = toGain (settings.inputGainDb.load (relaxed));
    p.outputGain = toGain (settings.outputGainDb.load (relaxed));
    p.ceilingGain = toGain (settings.ceilingDb.load (relaxed));

    for (size_t k = 0; k < 6; ++k)
    {
        p.bandWidth[k] = settings.bandWidth[k].load (relaxed);
        p.bandDrive[k] = settings.bandDrive[k].load (relaxed);
        p.bandMode[k] = settings.bandMode[k].load (relaxed);
        p.bandMix[k] = juce::jlimit (0.0f, 1.0f, 0.5f * p.bandDrive[k]);
        p.bandGain[k] = 4.0f * p.bandDrive[k] + 1.0f;
    }

    p.leftMix = settings.leftMix.load (relaxed);
    p.rightMix = settings.rightMix.load (relaxed);
    p.width = settings.width.load (relaxed);
    p.asymmetry = settings.asymmetryDeg.load (relaxed) / 180.0f;
    const float angle = settings.rotateDeg.load (relaxed) * juce::MathConstants<float>::pi / 180.0f;
    p.cosRotate = std::cos (angle);
    p.sinRotate = std::sin (angle);
    p.dcFilter = settings.dcFilterSource->load (relaxed);

    const double storedRate = processSampleRate.load (relaxed);
    p.density = settings.densityAmount.load (relaxed);
    p.artic = settings.articAmount.load (relaxed);
    p.residue = settings.residueAmount.load (relaxed);
    p.motion = settings.motionAmount.load (relaxed);
    p.above = settings.aboveAmount.load (relaxed);
    p.below = settings.belowAmount.load (relaxed);
    p.processRate = (float) storedRate;
    p.atomizeRate = storedRate > 0.0 ? (float) storedRate : 48000.0f;
    p.aboveGain = std::pow (10.0f, -(6.0f * p.above + 3.0f) / 40.0f);
    p.belowGain = std::pow (10.0f, -(4.0f * p.below + 2.0f) / 40.0f);
}

void FinalizerProcessor::bandStage (float* left, float* right, int n) noexcept
{
    const auto& p = params;
    float bandLeft[6][chunkSize], bandRight[6][chunkSize];
    splitBands (left, right, n, bandLeft, bandRight);

    // Every drive's tanh arguments of the run go into one array, so they are evaluated four
    // at a time; the blends then read them back in the same order.
    float shaped[12 * chunkSize];
    float* next = shaped;

    for (size_t k = 0; k < 6; ++k)
    {
        if (! (p.bandDrive[k] > 0.0001f))
            continue;

        const float g = p.bandGain[k];
        const float* bl = bandLeft[k];
        const float* br = bandRight[k];

        if (p.bandMode[k] == 1)
        {
            for (int i = 0; i < n; ++i)
                next[i] = g * ((bl[i] + br[i]) / 2.0f);
            next += n;
        }
        else if (p.bandMode[k] == 3)
        {
            for (int i = 0; i < n; ++i)
            {
                next[i] = g * ((bl[i] + br[i]) / 2.0f);
                next[n + i] = g * ((bl[i] - br[i]) / 2.0f);
            }
            next += 2 * n;
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                next[i] = g * bl[i];
                next[n + i] = g * br[i];
            }
            next += 2 * n;
        }
    }

    // The exact form: up to twelve drives add up, and their close forms' differences together
    // pass a millionth.
    dsp::tanhEach (shaped, shaped, (int) (next - shaped));

    float sumL[chunkSize] {}, sumR[chunkSize] {};
    const float* t = shaped;

    for (size_t k = 0; k < 6; ++k)
    {
        float* bl = bandLeft[k];
        float* br = bandRight[k];

        if (p.bandDrive[k] > 0.0001f)
            t = blendDrive (k, t, bl, br, n);

        const float w = p.bandWidth[k];
        for (int i = 0; i < n; ++i)
        {
            const float mid = (bl[i] + br[i]) / 2.0f;
            const float side = (bl[i] - br[i]) / 2.0f * w;
            sumL[i] += mid + side;
            sumR[i] += mid - side;
        }
    }

    std::copy (sumL, sumL + n, left);
    std::copy (sumR, sumR + n, right);
}

const float* FinalizerProcessor::blendDrive (size_t k, const float* t, float* bl, float* br, int n) const noexcept
{
    const float m = params.bandMix[k];

    if (params.bandMode[k] == 1)
    {
        for (int i = 0; i < n; ++i)
        {
            const float mid = (bl[i] + br[i]) / 2.0f;
            const float d = (t[i] - mid) * m;
            bl[i] += d;
            br[i] += d;
        }
        return t + n;
    }

    if (params.bandMode[k] == 3)
    {
        for (int i = 0; i < n; ++i)
        {
            const float mid = (bl[i] + br[i]) / 2.0f;
            const float side = (bl[i] - br[i]) / 2.0f;
            const float newMid = driveBlend (mid, t[i], m);
            const float newSide = driveBlend (side, t[n + i], m);
            bl[i] = newMid + newSide;
            br[i] = newMid - newSide;
        }
        return t + 2 * n;
    }

    for (int i = 0; i < n; ++i)
    {
        bl[i] = driveBlend (bl[i], t[i], m);
        br[i] = driveBlend (br[i], t[n + i], m);
    }
    return t + 2 * n;
}

void FinalizerProcessor::splitBands (const float* left, const float* right, int n, float (&bandLeft)[6][chunkSize],
                                     float (&bandRight)[6][chunkSize]) noexcept
{
    // Left and right side by side in the lanes of one register, as in equalise.
    StereoPair state[5];
    float coef[5];
    for (size_t k = 0; k < 5; ++k)
    {
        state[k] = StereoPair { dsp.crossoverLeft[k].state, dsp.crossoverRight[k].state, 0.0f, 0.0f };
        coef[k] = dsp.crossoverCoef[k];
    }

    for (int i = 0; i < n; ++i)
    {
        StereoPair x { left[i], right[i], 0.0f, 0.0f };
        for (size_t k = 0; k < 5; ++k)
        {
            const StereoPair lp = (1.0f - coef[k]) * x + coef[k] * state[k];
            state[k] = lp;
            bandLeft[k][i] = lp[0];
            bandRight[k][i] = lp[1];
            x -= lp;
        }
        bandLeft[5][i] = x[0];
        bandRight[5][i] = x[1];
    }

    for (size_t k = 0; k < 5; ++k)
    {
        dsp.crossoverLeft[k].state = state[k][0];
        dsp.crossoverRight[k].state = state[k][1];
    }
}

void FinalizerProcessor::takeLoudnessRestart() noexcept
{
    const auto requested = loudnessRestarts.load (std::memory_order_acquire);
    if (requested != loudnessRestartsTaken)
    {
        loudnessRestartsTaken = requested;
        loudnessMeter.restart();
        truePeakMeter.restart();
    }

    const auto resets = truePeakResets.load (std::memory_order_acquire);
    if (resets != truePeakResetsTaken)
    {
        truePeakResetsTaken = resets;
        truePeakMeter.restart();
    }
}

void FinalizerProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    takeLoudnessRestart();

    if (! isActive() || buffer.getNumChannels() < 2 || startSample < 0)
        return;

    numSamples = juce::jmax (0, juce::jmin (numSamples, buffer.getNumSamples() - startSample));
    pullEqCoefficients();

    float* const outLeft = buffer.getWritePointer (0, startSample);
    float* const outRight = buffer.getWritePointer (1, startSample);

    // A non-finite sample from upstream is read as silence and the rest of the block goes
    // through untouched: one bad sample must not cost the listener the whole block.
    for (int i = 0; i < numSamples; ++i)
    {
        if (! std::isfinite (outLeft[i]))  outLeft[i] = 0.0f;
        if (! std::isfinite (outRight[i])) outRight[i] = 0.0f;
    }

    readParameters();
    planStages();
    restIdleStages();

    auto sums = runChain (outLeft, outRight, numSamples);

    // Only state that has itself gone non-finite (an overflow, a NaN setting) is thrown away;
    // finite state carries on. Output that is not finite is never handed on.
    if (! audioStateIsFinite())
        resetAudioState();

    if (! std::isfinite (sums.finiteProbe))
    {
        buffer.clear (0, startSample, numSamples);
        buffer.clear (1, startSample, numSamples);
        sums = {};
    }

    finishBlock (sums, outLeft, outRight, numSamples);
}

FinalizerProcessor::BlockSums FinalizerProcessor::runChain (float* outLeft, float* outRight, int numSamples) noexcept
{
    BlockSums sums;

    // Stage by stage over short runs: each stage's state stays in registers through its run,
    // and what does not depend on earlier samples is evaluated for the whole run at once.
    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - start);
        float* const l = outLeft + start;
        float* const r = outRight + start;

        equalise (l, r, n);
        bandStage (l, r, n);
        widenAndLimit (l, r, n, sums);
        distStage (l, r, n);
        atomizeStage (l, r, n);

        float measuredLeft[chunkSize], measuredRight[chunkSize];
        applyOutput (l, r, n, sums, measuredLeft, measuredRight);
        loudnessMeter.process (measuredLeft, measuredRight, n);
        truePeakMeter.process (measuredLeft, measuredRight, n);
    }

    return sums;
}

void FinalizerProcessor::equalise (float* left, float* right, int n) noexcept
{
    // Left and right go through each section side by side in the lanes of one register: every
    // lane takes the sections' own operations in their own order, so each channel's values are
    // the ones it would get alone, at half the instructions.
    using Lanes = StereoPair;
    using WideLanes = WideStereoPair;

    // Locals, so that the stores to the output do not make the loop read them back.
    const float inputGain = params.inputGain;
    const bool dcOn = params.dcFilter;
    Lanes x1[5], x2[5], y1[5], y2[5];
    BiquadCoefficients coefficients[5];
    for (size_t k = 0; k < 5; ++k)
    {
        coefficients[k] = dsp.eqBands[k].coefficients;
        const auto& l = dsp.eqBands[k].channels[0].s;
        const auto& r = dsp.eqBands[k].channels[1].s;
        x1[k] = Lanes { l[0], r[0], 0.0f, 0.0f };
        x2[k] = Lanes { l[1], r[1], 0.0f, 0.0f };
        y1[k] = Lanes { l[2], r[2], 0.0f, 0.0f };
        y2[k] = Lanes { l[3], r[3], 0.0f, 0.0f };
    }

    auto& dcLeft = dsp.dcFilter.channels[0];
    auto& dcRight = dsp.dcFilter.channels[1];
    WideLanes dx1 { dcLeft[0], dcRight[0] }, dx2 { dcLeft[1], dcRight[1] };
    WideLanes dy1 { dcLeft[2], dcRight[2] }, dy2 { dcLeft[3], dcRight[3] };
    const auto dc = dsp.dcFilter.coefficients;

    for (int i = 0; i < n; ++i)
    {
        Lanes x = Lanes { left[i], right[i], 0.0f, 0.0f } * inputGain;

        for (size_t k = 0; k < 5; ++k)
        {
            const auto& c = coefficients[k];
            const Lanes y = c.b0 * x + (c.b1 * x1[k] - c.a1 * y1[k]) + (c.b2 * x2[k] - c.a2 * y2[k]);
            x2[k] = x1[k]; x1[k] = x; y2[k] = y1[k]; y1[k] = y;
            x = y;
        }

        if (dcOn)
        {
            const WideLanes w { (double) x[0], (double) x[1] };
            const WideLanes y = dc.b0 * w + (dc.b1 * dx1 - dc.a1 * dy1) + (dc.b2 * dx2 - dc.a2 * dy2);
            dx2 = dx1; dx1 = w; dy2 = dy1; dy1 = y;
            x[0] = (float) y[0];
            x[1] = (float) y[1];
        }

        left[i] = x[0];
        right[i] = x[1];
    }

    for (size_t k = 0; k < 5; ++k)
        for (size_t ch = 0; ch < 2; ++ch)
            dsp.eqBands[k].channels[ch].s = { x1[k][ch], x2[k][ch], y1[k][ch], y2[k][ch] };

    dcLeft = { dx1[0], dx2[0], dy1[0], dy2[0] };
    dcRight = { dx1[1], dx2[1], dy1[1], dy2[1] };
}

void FinalizerProcessor::widenAndLimit (float* left, float* right, int n, BlockSums& sums) const noexcept
{
    // Locals, so that the stores to the output do not make the loop read them back.
    const float width = params.width, ceiling = params.ceilingGain;
    const float leftShare = 1.0f - params.asymmetry, rightShare = 1.0f + params.asymmetry;

    // The rotation of both channels at once: lane 0 is cos·l - sin·r, which is cos·l + (-sin)·r
    // bit for bit (a product's rounding is symmetric in its sign), lane 1 cos·r + sin·l.
    const StereoPair cosine = StereoPair {} + params.cosRotate;
    const StereoPair sine { -params.sinRotate, params.sinRotate, 0.0f, 0.0f };
    const StereoPair limit = StereoPair {} + ceiling;
    const StereoPair signBit = (StereoPair) (StereoPairBits {} + 0x80000000u);
    double mid = sums.mid, side = sums.side;

    for (int i = 0; i < n; ++i)
    {
        const float gm = (left[i] + right[i]) / 2.0f;
        const float gs = (left[i] - right[i]) / 2.0f * width;
        const float l = gm + leftShare * gs;
        const float r = gm - rightShare * gs;

        const StereoPair rotated = cosine * StereoPair { l, r, 0.0f, 0.0f } + sine * StereoPair { r, l, 0.0f, 0.0f };
        const float lr = rotated[0], rr = rotated[1];

        const double m2 = (double) ((lr + rr) / 2.0f);
        const double s2 = (double) ((lr - rr) / 2.0f);
        mid += m2 * m2;
        side += s2 * s2;

        // Above the ceiling the ceiling with the sample's sign (copysign), chosen per lane.
        const auto bits = (StereoPairBits) rotated;
        const StereoPair magnitude = (StereoPair) (bits & ~(StereoPairBits) signBit);
        const StereoPair clamped = (StereoPair) (((StereoPairBits) limit & ~(StereoPairBits) signBit)
                                                 | (bits & (StereoPairBits) signBit));
        const StereoPair out = dsp::vectortanh::select (magnitude > limit, clamped, rotated);

        left[i] = out[0];
        right[i] = out[1];
    }

    sums.mid = mid;
    sums.side = side;
}

void FinalizerProcessor::applyOutput (float* left, float* right, int n, BlockSums& sums, float* measuredLeft,
                                      float* measuredRight) const noexcept
{
    const auto& p = params;

    for (int i = 0; i < n; ++i)
    {
        const float lr = left[i] * p.outputGain;
        const float rr = right[i] * p.outputGain;
        measuredLeft[i] = lr;
        measuredRight[i] = rr;

        left[i] = lr * p.leftMix;
        right[i] = rr * p.rightMix;

        sums.peakLeft = juce::jmax (sums.peakLeft, std::abs (lr));
        sums.peakRight = juce::jmax (sums.peakRight, std::abs (rr));
        sums.finiteProbe += lr * 0.0f + rr * 0.0f;
    }
}

void FinalizerProcessor::finishBlock (const BlockSums& sums, const float* outLeft, const float* outRight,
                                      int numSamples) noexcept
{
    raisePeak (peakLeft, sums.peakLeft);
    raisePeak (peakRight, sums.peakRight);

    if (numSamples > 0)
    {
        const double storedRate = processSampleRate.load (std::memory_order_relaxed);
        const float n = (float) numSamples;
        const float o = std::exp (-n / ((float) storedRate * 0.15f));
        dsp.midRms = std::sqrt ((float) (sums.mid / numSamples)) * (1.0f - o) + o * dsp.midRms;
        dsp.sideRms = std::sqrt ((float) (sums.side / numSamples)) * (1.0f - o) + o * dsp.sideRms;

        if (! std::isfinite (dsp.midRms) || ! std::isfinite (dsp.sideRms))
            dsp.midRms = dsp.sideRms = 0.0f;
    }

    extractFeatures (outLeft, outRight, numSamples);
    publishMeters();
}
