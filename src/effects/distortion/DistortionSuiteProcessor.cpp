// The Distortion Suite's sound: the block frame and the three kernels.
//
// The parameters are read once per block, so everything that depends only on them and the
// sample rate (input and output gains, filter coefficients, envelope and ballistics constants)
// is worked out once per block here, with exactly the expression a per-sample evaluation would
// use, so the results match a per-sample evaluation bit for bit.

#include "effects/distortion/DistortionSuiteProcessor.h"

#include "dsp/Biquad.h"
#include "dsp/Decibels.h"
#include "dsp/OnePole.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"
#include "platform/CrtRand.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    float randomUnit() noexcept
    {
        return (float) platform::crtRand() / (float) platform::crtRandMax;
    }

    float decibelsToGain (float db) noexcept
    {
        return dsp::decibelsToGain<dsp::DecibelForm::flooredNanSilent> (db);
    }

    // Offsets come from other subsystems; a non-finite one must not latch in the smoothing.
    using dsp::finiteOrZero;

    bool allFinite (std::initializer_list<float> values) noexcept
    {
        for (auto v : values)
            if (! std::isfinite (v))
                return false;

        return true;
    }

    // The one-pole highpasses are left out at 20 Hz and below (and without a rate).
    bool highpassInUse (float cutoff, double sampleRate, float& alpha) noexcept
    {
        if (! (cutoff > 20.0f && sampleRate > 0.0))
            return false;

        alpha = dsp::onePoleHighpassAlpha (cutoff, sampleRate);
        return true;
    }

    /** The end of the frame around every kernel: a non-finite kernel output falls back to the
        input, then the mix, the output gain and the clamp. */
    float framed (float x, float y, double wet, double outputGain) noexcept
    {
        if (! std::isfinite (y))
            y = x;

        const auto out = outputGain * ((1.0 - wet) * (double) x + wet * (double) y);
        return (float) juce::jlimit (-4.0, 4.0, out);
    }

    // The frame around every kernel: a non-finite input is taken as silence.
    template <typename Kernel>
    void processChannel (float* samples, int numSamples, double wet, double outputGain, Kernel&& kernel) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto x = samples[i];
            if (! std::isfinite (x))
                x = 0.0f;

            samples[i] = framed (x, kernel (x), wet, outputGain);
        }
    }
}

struct DistortionSuiteProcessor::BlockParams
{
    double sampleRate = 0.0;
    float inputGain = 1.0f;

    // Distorter
    float offs = 0.0f, even = 0.0f, odd = 0.0f, pres = 0.0f;
    float positiveSymGain = 1.0f, negativeSymGain = 1.0f, edgeBlend = 0.0f, kneeDb = 0.0f;
    bool highpassOn = false;
    float highpassAlpha = 0.0f;

    // Bitcrush
    float rate = 0.0f, jitter = 0.0f, dither = 0.0f, drift = 0.0f;
    bool holdOn = false, lowpassOn = false, cellsPerUnitIsWhole = false;
    double step = 1.0, cellsPerUnit = 1.0;
    dsp::WideBiquadCoefficients lowpass;

    // Kompressor
    float threshold = 0.0f, ratio = 1.0f, link = 0.0f, saturation = 0.0f;
    bool sidechainHighpassOn = false, sidechainLowpassOn = false, limiterOn = false;
    float sidechainHighpassAlpha = 0.0f, sidechainLowpassCoef = 0.0f, envelopeCoef = 0.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f, makeupGain = 1.0f, ceiling = 1.0f;
    float satDrive = 1.0f, satNorm = 1.0f;
};

// The Distorter's passes over a stretch: the lanes, the block's constants and each step of the
// kernel over whole arrays.
namespace
{
namespace distorter
{
    constexpr int stretch = 64;
    constexpr int lanes = 4;

    using F = dsp::vectortanh::Lanes<lanes>::F;
    using I = dsp::vectortanh::Lanes<lanes>::I;
    using dsp::vectortanh::select;

    inline F load (const float* p) noexcept   { F v; std::memcpy (&v, p, sizeof v); return v; }
    inline void store (float* p, F v) noexcept { std::memcpy (p, &v, sizeof v); }
    inline F splat (float v) noexcept          { return F {} + v; }
    inline F abs (F v) noexcept                { return (F) ((I) v & 0x7fffffff); }
    inline I finite (F v) noexcept             { return ((I) v & 0x7fffffff) < 0x7f800000; }

    /** jlimit (lo, hi, v), NaN passing through as it does there. */
    inline F limit (float lo, float hi, F v) noexcept
    {
        return select (v < lo, splat (lo), select (hi < v, splat (hi), v));
    }

    /** Everything the passes read that stays the same over the block, each the same expression
        the per-sample kernel evaluates. */
    struct Constants
    {
        float halfOffs, drive, positiveSym, negativeSym;
        bool softCurve;
        float softWeight, hardWeight, foldHardWeight, foldWeight;
        bool knee;
        float kneeDb, kneeLow, kneeHigh, kneeSpan;
        float evenWeight, oddWeight;
        bool presence;
        float presenceWeight;
        double wet, outputGain;
    };

    template <typename Params>
    Constants constantsFor (const Params& p, float drive, double wet, double outputGain) noexcept
    {
        const auto e = p.edgeBlend;
        const auto c = 2.0f * (e - 0.5f);
        const auto kneeDb = p.kneeDb;

        return { 0.5f * p.offs, drive, p.positiveSymGain, p.negativeSymGain,
                 e < 0.5f, 1.0f - 2.0f * e, 2.0f * e, 1.0f - c, c,
                 kneeDb > 0.1f, kneeDb, -6.0f - kneeDb, kneeDb - 6.0f, 2.0f * kneeDb,
                 0.8f * p.even, 0.8f * p.odd,
                 p.pres > 0.0f, 2.0f * p.pres,
                 wet, outputGain };
    }

    /** out = f (in) over `padded` values, a multiple of the lanes. */
    template <typename Step>
    inline void passEach (const float* in, float* out, int padded, Step&& step) noexcept
    {
        for (int i = 0; i < padded; i += lanes)
            store (out + i, step (load (in + i)));
    }

    /** The drive into the shaper, with its asymmetric gain. */
    inline F shaperInput (F x, const Constants& k) noexcept
    {
        const F v = (x + k.halfOffs) * 4.0f * k.drive;
        return v * select (v > 0.0f, splat (k.positiveSym), splat (k.negativeSym));
    }

    /** fold (u) of four lanes: the triangle of period 4 through (0, 0), u itself on [-1, 1], by
        repeated reflection at +-1 however large u is; a non-finite u stays non-finite.
        fmod (u + 1, 4) without the library call (which cost more than any other step at high
        input): x / 4 is exact, its truncation is a whole number of fours at most x, and x less
        that is fmod's exact result, which a float subtraction gives exactly as a remainder is
        representable. Only a zero may differ in its sign, which the fold does not see. Quarters
        of 2^23 and more are whole already and are not converted, so no lane converts an
        out-of-range float. */
    inline F foldLanes (F u) noexcept
    {
        const F x = u + 1.0f;
        const F quarter = x * 0.25f;
        const I small = abs (quarter) < 8388608.0f;
        const F truncated = __builtin_convertvector (__builtin_convertvector (select (small, quarter, F {}), I), F);
        F t = x - 4.0f * select (small, truncated, quarter);
        t = select (t < 0.0f, t + 4.0f, t);
        const F folded = select (t <= 2.0f, t - 1.0f, 3.0f - t);
        return select ((u >= -1.0f) & (u <= 1.0f), u, folded);
    }

    /** The shaper's curve: tanh below an EDGE of 5 (`soft` is tanh (1.5 u)), folding above,
        each blended with the hard clip. */
    inline void curveEach (const float* u, const float* soft, float* h, int padded, const Constants& k) noexcept
    {
        if (k.softCurve)
        {
            for (int i = 0; i < padded; i += lanes)
                store (h + i, k.softWeight * load (soft + i) + k.hardWeight * limit (-1.0f, 1.0f, load (u + i)));
        }
        else
        {
            for (int i = 0; i < padded; i += lanes)
            {
                const F x = load (u + i);
                store (h + i, k.foldHardWeight * limit (-1.0f, 1.0f, x) + k.foldWeight * foldLanes (x));
            }
        }
    }

    /** The knee (`logLevel` is log10 (|a| + 0.0001), read only where the knee is on) and the
        even and odd harmonics, in place. */
    inline void shapeEach (float* h, const float* logLevel, int padded, const Constants& k) noexcept
    {
        for (int i = 0; i < padded; i += lanes)
        {
            F a = load (h + i);
            if (k.knee)
            {
                const F level = 20.0f * load (logLevel + i);
                const F t = (level + 6.0f + k.kneeDb) / k.kneeSpan;
                a = select ((level > k.kneeLow) & (level < k.kneeHigh), a * (1.0f - 0.3f * t * t), a);
            }

            store (h + i, a + k.evenWeight * (a * a - 0.5f) + k.oddWeight * (a * a * a - 0.75f * a));
        }
    }

    /** The presence lift: each value plus the weighted difference from the one before, whose
        non-finite values count as 0 (as the state keeps them). h[0] holds the state, h[1..n] the
        stretch; worked from the end so that every difference reads the unlifted value. */
    inline void presenceEach (float* h, int n, int padded, const Constants& k, float& previous) noexcept
    {
        h[0] = previous;
        previous = std::isfinite (h[n]) ? h[n] : 0.0f;

        for (int i = padded - lanes; i >= 0; i -= lanes)
        {
            const F current = load (h + 1 + i);
            F before = load (h + i);
            before = select (finite (before), before, F {});
            store (h + 1 + i, current + k.presenceWeight * (current - before));
        }
    }

    /** The input with non-finite values as silence, then its gain and the high-pass, whose
        state runs from sample to sample; the lanes past the stretch are silence. */
    template <typename Params, typename State>
    inline void drivenInput (const float* block, float* in, float* x, int n, int padded, const Params& p, State& s) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            in[i] = std::isfinite (block[i]) ? block[i] : 0.0f;
            x[i] = in[i] * p.inputGain;
        }

        if (p.highpassOn)
        {
            for (int i = 0; i < n; ++i)
            {
                x[i] = s.distHighpass.process (x[i], p.highpassAlpha);

                // An overflowing input must not leave inf - inf behind to poison every later sample.
                if (! allFinite ({ s.distHighpass.in, s.distHighpass.out }))
                    s.distHighpass.clear();
            }
        }

        for (int i = n; i < padded; ++i)
            in[i] = x[i] = 0.0f;
    }

    /** The frame as `framed` has it around a kernel's outputs `y`, four samples at a time (the
        mix in doubles, two at a time), into `out`, `padded` values. */
    inline void frameEach (const float* in, const float* kernelOut, float* out, int padded, double wetShare,
                           double outputGain) noexcept
    {
        typedef double D __attribute__ ((vector_size (16)));
        typedef long long L __attribute__ ((vector_size (16)));

        const double dry = 1.0 - wetShare, wet = wetShare, gain = outputGain;
        const auto half = [&] (float x0, float x1, float y0, float y1, float* to) noexcept
        {
            const D x { (double) x0, (double) x1 }, y { (double) y0, (double) y1 };
            D mixed = gain * (dry * x + wet * y);
            mixed = select ((L) (mixed < -4.0), D {} - 4.0, select ((L) (4.0 < mixed), D {} + 4.0, mixed));
            to[0] = (float) mixed[0];
            to[1] = (float) mixed[1];
        };

        for (int i = 0; i < padded; i += lanes)
        {
            const F x = load (in + i);
            F y = load (kernelOut + i);
            y = select (finite (y), y, x);
            half (x[0], x[1], y[0], y[1], out + i);
            half (x[2], x[3], y[2], y[3], out + i + 2);
        }
    }

    /** The Kompressor's level in dB from the envelope sum (as gainToDecibels has it, `logs` its
        log10) and its gain target, four samples at a time: `logs` receives the levels and
        `targets` the targets. */
    inline void kompressorTargets (const float* sums, float* logs, float* targets, int padded, float threshold,
                                   float ratio) noexcept
    {
        const auto levelAt = [] (F sum, F log) noexcept
        {
            const F db = 20.0f * log;
            return select (sum > 0.0f, select (db < -100.0f, splat (-100.0f), db), splat (-100.0f));
        };

        dsp::log10Each (sums, logs, padded);
        for (int i = 0; i < padded; i += lanes)
        {
            const F level = levelAt (load (sums + i), load (logs + i));
            store (logs + i, level);
            store (targets + i, ((level - threshold) / ratio + threshold - level) / 20.0f);
        }

        dsp::exp10Each (targets, targets, padded);
        for (int i = 0; i < padded; i += lanes)
        {
            const F level = load (logs + i);
            const F gainDb = (level - threshold) / ratio + threshold - level;
            const F gain = select (gainDb > -100.0f, load (targets + i), F {});
            store (targets + i, select (level > threshold, gain, splat (1.0f)));
        }
    }
}
}

DistortionSuiteProcessor::BlockParams DistortionSuiteProcessor::blockParams (const Values& v, double sr, int mode) noexcept
{
    using Id = ParameterId;
    BlockParams p;
    p.sampleRate = sr;
    p.inputGain = decibelsToGain (v[Id::in]);

    // Only the running kernel's constants: the others would be worked out for nothing.
    if (mode == distorterMode)
        distorterParams (v, sr, p);
    else if (mode == bitcrushMode)
        bitcrushParams (v, sr, p);
    else if (mode == kompressorMode)
        kompressorParams (v, sr, p);

    return p;
}

void DistortionSuiteProcessor::distorterParams (const Values& v, double sr, BlockParams& p) noexcept
{
    using Id = ParameterId;
    const auto sym = v[Id::sym];
    p.positiveSymGain = 1.0f + 1.5f * sym;
    p.negativeSymGain = 1.0f - 1.5f * sym;
    p.offs      = v[Id::offs];
    p.edgeBlend = v[Id::edge] / 10.0f;
    p.kneeDb    = 24.0f * v[Id::knee];
    p.even      = v[Id::even];
    p.odd       = v[Id::odd];
    p.pres      = v[Id::pres];
    p.highpassOn = highpassInUse (v[Id::hpf], sr, p.highpassAlpha);
}

void DistortionSuiteProcessor::bitcrushParams (const Values& v, double sr, BlockParams& p) noexcept
{
    using Id = ParameterId;
    const auto bits = v[Id::bits];
    p.rate   = v[Id::rate];
    p.jitter = v[Id::jitr];
    p.dither = v[Id::dthr];
    p.drift  = v[Id::drft];
    p.holdOn = sr > 0.0 && sr * 0.99 > (double) p.rate;

    // step = 2 / 2^BITS, kept as the number of quantiser cells per unit so that an input just
    // below a cell edge is not rounded across it when the offset of 1 is added.
    p.step = 2.0 / std::pow (2.0, (double) bits);
    p.cellsPerUnit = 1.0 / p.step;
    p.cellsPerUnitIsWhole = p.cellsPerUnit == std::floor (p.cellsPerUnit);

    const auto filt = v[Id::filt];
    const auto res = v[Id::res];
    p.lowpassOn = filt < 19000.0f && sr > 0.0;
    if (p.lowpassOn)
    {
        p.lowpass = dsp::lowpassUnnormalised ((double) filt, (double) res, sr);
    }
}

void DistortionSuiteProcessor::kompressorParams (const Values& v, double sr, BlockParams& p) noexcept
{
    using Id = ParameterId;
    p.threshold  = v[Id::thrs];
    p.ratio      = v[Id::rat];
    p.link       = v[Id::link];
    p.saturation = v[Id::sat];

    p.sidechainHighpassOn = highpassInUse (v[Id::schp], sr, p.sidechainHighpassAlpha);

    const auto sclp = v[Id::sclp];
    p.sidechainLowpassOn = sclp < 20000.0f && sr > 0.0;
    if (p.sidechainLowpassOn)
    {
        p.sidechainLowpassCoef = dsp::onePoleLowpassStep (sclp, sr);
    }

    p.envelopeCoef = (float) std::exp (-1.0 / (0.01 * sr));

    const auto atk = v[Id::atk];
    p.attackCoef = (float) std::exp (-1.0 / (sr * (double) std::max (atk, 0.1f) / 1000.0));

    const double releaseSamples = sr * (double) std::max (v[Id::rel], 1.0f) / 1000.0;
    const double releaseExp = std::exp (-1.0 / releaseSamples);
    const double shape = (double) v[Id::shpe];
    p.releaseCoef = shape < 1.0 ? (float) ((1.0 - 1.0 / releaseSamples) * (1.0 - shape) + releaseExp * shape)
                                : (float) (std::exp (-2.0 / releaseSamples) * (shape - 1.0) + releaseExp * (2.0 - shape));

    if (p.saturation > 0.0f)
    {
        p.satDrive = 3.0f * p.saturation + 1.0f;
        p.satNorm = std::tanh (p.satDrive);
    }

    p.makeupGain = decibelsToGain (v[Id::mkup]);

    const auto lim = v[Id::lim];
    p.limiterOn = lim < 0.0f;
    if (p.limiterOn)
        p.ceiling = dsp::decibelsToGain<dsp::DecibelForm::unfloored> (lim);
}

const std::array<DistortionSuiteProcessor::ParameterInfo, DistortionSuiteParameters::count>&
DistortionSuiteProcessor::parameterInfo() noexcept
{
    static constexpr std::array<ParameterInfo, Parameters::count> table {{
        { "IN",    -48.0,    48.0,     0.0 },
        { "DRIVE",   0.0,    16.0,     1.0 },
        { "MIX",     0.0,   100.0,     0.0 },
        { "OUT",   -48.0,    24.0,     0.0 },
        { "SYM",    -2.0,     2.0,     0.0 },
        { "OFFS",   -2.0,     2.0,     0.0 },
        { "EDGE",    0.0,    10.0,     1.0 },
        { "KNEE",    0.0,     2.0,     0.5 },
        { "EVEN",    0.0,     2.0,     0.0 },
        { "ODD",     0.0,     2.0,     0.0 },
        { "HPF",    10.0, 10000.0,    20.0 },
        { "PRES",    0.0,     4.0,     0.0 },
        { "BITS",    1.0,    24.0,    16.0 },
        { "RATE",  100.0, 96000.0, 44100.0 },
        { "JITR",    0.0,     1.0,     0.0 },
        { "DTHR",    0.0,     2.0,     0.0 },
        { "FILT",   20.0, 20000.0, 20000.0 },
        { "RES",     0.1,    10.0,     0.7 },
        { "DRFT",    0.0,     1.0,     0.0 },
        { "WIDE",    0.0,     2.0,     1.0 },
        { "THRS",  -80.0,    12.0,   -12.0 },
        { "RAT",     1.0,   100.0,     4.0 },
        { "ATK",     0.01, 1000.0,    10.0 },
        { "REL",     0.1, 10000.0,   100.0 },
        { "MKUP",  -24.0,    36.0,     0.0 },
        { "SAT",     0.0,     4.0,     0.0 },
        { "SCHP",   10.0, 10000.0,    20.0 },
        { "SCLP",  100.0, 22050.0, 22050.0 },
        { "LINK",    0.0,     2.0,     1.0 },
        { "LIM",   -24.0,     0.0,     0.0 },
        { "SHPE",    0.0,     2.0,     1.0 },
    }};

    return table;
}

DistortionSuiteProcessor::DistortionSuiteProcessor()
{
    for (size_t i = 0; i < parameters.values.size(); ++i)
        parameters.values[i].store ((float) parameterInfo()[i].defaultValue, std::memory_order_relaxed);
}

void DistortionSuiteProcessor::prepare (double newSampleRate, int)
{
    setSampleRate (newSampleRate);
    reset();
}

void DistortionSuiteProcessor::reset()
{
    // The randomiser offsets are left alone: they follow their targets over thousands of
    // blocks, and a device restart must not drop them back to zero.
    channelState.fill ({});
}

bool DistortionSuiteProcessor::isActive() const noexcept
{
    return ! parameters.bypassed.load (std::memory_order_relaxed) && getParameter (Parameters::mix) > 0.01f;
}

DistortionSuiteProcessor::Values DistortionSuiteProcessor::loadValues() const noexcept
{
    // The knobs never leave their ranges; a value written some other way (a mirror, a test, a
    // stray NaN) is held to them, and one that is not a number reads as the default.
    Values v;
    for (size_t i = 0; i < v.values.size(); ++i)
    {
        const auto& info = parameterInfo()[i];
        const auto value = parameters.values[i].load (std::memory_order_relaxed);
        v.values[i] = std::isfinite (value) ? juce::jlimit ((float) info.minimum, (float) info.maximum, value)
                                            : (float) info.defaultValue;
    }

    return v;
}

inline float DistortionSuiteProcessor::processBitcrushSample (float x, const BlockParams& p, ChannelState& s) noexcept
{
    x *= p.inputGain;

    if (p.holdOn)
    {
        auto m = 1.0f;
        if (p.jitter > 0.0f)
            m = 1.0f + 0.5f * p.jitter * (randomUnit() - 0.5f);

        s.crushHoldPhase += (float) ((double) (m * p.rate) / p.sampleRate);
        if (s.crushHoldPhase >= 1.0f)
        {
            // fmod (phase, 1) is phase - 1 below 2, where that subtraction is exact.
            s.crushHoldPhase = s.crushHoldPhase < 2.0f ? s.crushHoldPhase - 1.0f : std::fmod (s.crushHoldPhase, 1.0f);
            s.crushHeldSample = x;
        }

        if (! allFinite ({ s.crushHoldPhase, s.crushHeldSample }))
            s.crushHoldPhase = s.crushHeldSample = 0.0f;

        x = s.crushHeldSample;
    }

    if (p.dither > 0.0f)
    {
        const auto r1 = randomUnit();
        const auto r2 = randomUnit();
        x += 0.1f * p.dither * ((r1 - 0.5f) + (r2 - 0.5f));
    }

    const auto scaled = (double) x * p.cellsPerUnit;
    const auto cell = p.cellsPerUnitIsWhole ? std::floor (scaled) + p.cellsPerUnit
                                            : std::floor (scaled + p.cellsPerUnit);
    auto y = (float) (cell * p.step - 1.0 + p.step / 2.0);

    if (p.drift > 0.0f)
    {
        if (0.1f * p.drift > randomUnit())
            y = s.crushDriftHeld;

        s.crushDriftHeld = std::isfinite (y) ? y : 0.0f;

        if (0.02f * p.drift > randomUnit())
            y += p.drift * (randomUnit() - 0.5f);
    }

    if (p.lowpassOn)
    {
        y = s.crushLowpass.process (p.lowpass, y);

        if (! s.crushLowpass.isFinite())
            s.crushLowpass.clear();
    }

    return juce::jlimit (-1.0f, 1.0f, y);
}

void DistortionSuiteProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (parameters.bypassed.load (std::memory_order_relaxed) || numSamples < 1)
        return;

    const juce::ScopedNoDenormals noDenormals;

    for (size_t i = 0; i < randomiserOffsets.size(); ++i)
    {
        const auto target = finiteOrZero (parameters.randomiserOffsetTargets[i].load (std::memory_order_relaxed));
        dsp::smoothTowards (randomiserOffsets[i], target, 0.001f);
    }

    const auto values = loadValues();

    const double driveSum = (double) values[Parameters::drive]
                          + (double) finiteOrZero (parameters.korruptOffsets[0].load (std::memory_order_relaxed))
                          + (double) randomiserOffsets[0];
    const auto drive = (float) (driveSum < 0.0 ? 0.0 : std::min (driveSum, 16.0));

    const auto mixFloor = finiteOrZero (parameters.korruptOffsets[2].load (std::memory_order_relaxed)) + randomiserOffsets[2];
    const auto wet = (double) juce::jlimit (0.0f, 1.0f, std::max (values[Parameters::mix], mixFloor) / 100.0f);

    const auto outputGain = (double) juce::jlimit (0.0f, 10.0f, decibelsToGain (values[Parameters::out]));

    const auto currentMode = getMode();
    const auto params = blockParams (values, getSampleRate(), currentMode);

    const auto dry = [] (float x) noexcept { return x; };

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch, startSample);

        // The kernels keep state for a stereo pair; further channels get the dry path.
        if (ch >= stateChannels)
        {
            processChannel (samples, numSamples, wet, outputGain, dry);
            continue;
        }

        auto& state = channelState[(size_t) ch];

        switch (currentMode)
        {
            case distorterMode:
                processDistorterChannel (samples, numSamples, wet, outputGain, drive, params, state);
                break;

            case bitcrushMode:
                processChannel (samples, numSamples, wet, outputGain,
                                [&] (float x) noexcept { return processBitcrushSample (x, params, state); });
                break;

            case kompressorMode:
                processKompressorChannel (samples, numSamples, ch, wet, outputGain, params);
                break;

            default:
                processChannel (samples, numSamples, wet, outputGain, dry);
                break;
        }
    }
}

void DistortionSuiteProcessor::processDistorterChannel (float* samples, int numSamples, double wet, double outputGain,
                                                        float drive, const BlockParams& p, ChannelState& s) noexcept
{
    // The kernel in passes over a stretch of samples. Only the input high-pass and the presence
    // difference carry state from one sample to the next; every other step is worked out for
    // four samples at once with the same float operations, its branches turned into lane
    // selects, and the two tanh and the knee's log10 run over whole arrays. So every value is
    // the one a sample-by-sample pass gives, bit for bit.
    using namespace distorter;
    const auto k = constantsFor (p, drive, wet, outputGain);

    alignas (16) float in[stretch], u[stretch], soft[stretch], level[stretch], h[stretch + 1];

    for (int from = 0; from < numSamples; from += stretch)
    {
        const int n = std::min (stretch, numSamples - from);
        const int padded = (n + lanes - 1) / lanes * lanes;
        float* block = samples + from;

        drivenInput (block, in, u, n, padded, p, s);
        passEach (u, u, padded, [&k] (F x) noexcept { return shaperInput (x, k); });

        if (k.softCurve)
        {
            passEach (u, soft, padded, [] (F x) noexcept { return 1.5f * x; });
            dsp::tanhEach (soft, soft, padded);
        }

        curveEach (u, soft, h + 1, padded, k);

        if (k.knee)
        {
            passEach (h + 1, level, padded, [] (F a) noexcept { return abs (a) + 0.0001f; });
            dsp::log10Each (level, level, padded);
        }

        shapeEach (h + 1, level, padded, k);

        if (k.presence)
            presenceEach (h, n, padded, k, s.distPresencePrev);

        passEach (h + 1, h + 1, padded, [] (F x) noexcept { return 0.8f * x; });
        dsp::tanhEach (h + 1, h + 1, padded);
        passEach (h + 1, h + 1, padded, [] (F t) noexcept { return limit (-1.0f, 1.0f, 1.2f * t); });
        frameEach (in, h + 1, level, padded, k.wet, k.outputGain);
        std::copy_n (level, n, block);
    }
}

float DistortionSuiteProcessor::processKompressorSample (float x, int channel, const BlockParams& p) noexcept
{
    auto& s = channelState[(size_t) channel];

    x *= p.inputGain;
    auto d = x;

    if (p.sidechainHighpassOn)
    {
        d = s.kompSidechainHighpass.process (d, p.sidechainHighpassAlpha);
    }

    if (p.sidechainLowpassOn)
    {
        d = s.kompSidechainLowpass.process (d, p.sidechainLowpassCoef);
    }

    s.kompEnvelope = (1.0f - p.envelopeCoef) * std::abs (d) + p.envelopeCoef * s.kompEnvelope;

    const auto sum = s.kompEnvelope + 0.00001f;
    const auto level = dsp::gainToDecibels (sum);

    auto target = 1.0f;
    if (level > p.threshold)
    {
        const auto gainDb = (level - p.threshold) / p.ratio + p.threshold - level;
        target = decibelsToGain (gainDb);
    }

    const auto coef = s.kompGain > target ? p.attackCoef : p.releaseCoef;
    s.kompGain = (1.0f - coef) * target + coef * s.kompGain;

    if (! allFinite ({ s.kompSidechainHighpass.in, s.kompSidechainHighpass.out, s.kompSidechainLowpass.state,
                       s.kompEnvelope, s.kompGain }))
    {
        s.kompSidechainHighpass.clear();
        s.kompSidechainLowpass.clear();
        s.kompEnvelope = 0.0f;
        s.kompGain = 1.0f;
    }

    auto g = s.kompGain;
    if (p.link > 0.0f && channel == 1)
        g = (1.0f - p.link) * channelState[1].kompGain + p.link * channelState[0].kompGain;

    auto y = x * g;

    if (p.saturation > 0.0f)
    {
        y = std::tanh (p.satDrive * y) / p.satNorm;
        y += 0.1f * p.saturation * (y * y - 0.5f) * (y > 0.0f ? 1.0f : -1.0f);
    }

    y *= p.makeupGain;

    if (p.limiterOn && std::abs (y) > p.ceiling)
        y = p.ceiling * std::tanh (y / p.ceiling);

    return juce::jlimit (-1.0f, 1.0f, y);
}

void DistortionSuiteProcessor::processKompressorChannel (float* samples, int numSamples, int channel, double wet,
                                                         double outputGain, const BlockParams& p) noexcept
{
    // In passes over a stretch: the side chain and envelope (per sample), the levels and gain
    // targets (whole arrays), the gain's ballistics (per sample), the saturation, makeup and
    // limiter (whole arrays). A stretch whose side chain or envelope turns non-finite leaves
    // the state as it found it and is run sample by sample, so its state resets at the very
    // sample.
    using namespace distorter;
    alignas (16) float in[stretch], y[stretch];

    for (int from = 0; from < numSamples; from += stretch)
    {
        const int n = std::min (stretch, numSamples - from);
        const int padded = (n + lanes - 1) / lanes * lanes;
        float* block = samples + from;

        for (int i = 0; i < padded; ++i)
            in[i] = i < n && std::isfinite (block[i]) ? block[i] : 0.0f;

        if (! kompressorStretch (in, y, n, padded, channel, p))
        {
            for (int i = 0; i < padded; ++i)
                y[i] = i < n ? processKompressorSample (in[i], channel, p) : 0.0f;
        }

        frameEach (in, y, y, padded, wet, outputGain);
        std::copy_n (y, n, block);
    }
}

bool DistortionSuiteProcessor::kompressorStretch (const float* in, float* y, int n, int padded, int channel,
                                                  const BlockParams& p) noexcept
{
    using namespace distorter;
    auto& s = channelState[(size_t) channel];
    alignas (16) float x[stretch], levels[stretch], gains[stretch];
    alignas (16) float sums[stretch] = {};   // zeroed only to keep the compiler's uninitialised-read check quiet

    // The side chain and the envelope, whose state runs from sample to sample; it is stored
    // only once the whole stretch stayed finite.
    auto highpass = s.kompSidechainHighpass;
    auto lowpass = s.kompSidechainLowpass;
    float envelope = s.kompEnvelope;
    const float envelopeRest = 1.0f - p.envelopeCoef;
    for (int i = 0; i < padded; ++i)
    {
        x[i] = in[i] * p.inputGain;
        sums[i] = 1.0f;
        if (i >= n)
            continue;

        auto d = x[i];
        if (p.sidechainHighpassOn)
            d = highpass.process (d, p.sidechainHighpassAlpha);
        if (p.sidechainLowpassOn)
            d = lowpass.process (d, p.sidechainLowpassCoef);

        envelope = envelopeRest * std::abs (d) + p.envelopeCoef * envelope;
        if (! allFinite ({ highpass.in, highpass.out, lowpass.state, envelope }))
            return false;

        sums[i] = envelope + 0.00001f;
    }
    s.kompSidechainHighpass = highpass;
    s.kompSidechainLowpass = lowpass;
    s.kompEnvelope = envelope;

    kompressorTargets (sums, levels, gains, padded, p.threshold, p.ratio);

    // The gain's ballistics: both next values, one kept by a lane select (no branch).
    const float attackRest = 1.0f - p.attackCoef, releaseRest = 1.0f - p.releaseCoef;
    F gain {};
    gain[0] = s.kompGain;
    for (int i = 0; i < n; ++i)
    {
        F target {};
        target[0] = gains[i];
        gain = select (gain > target, attackRest * target + p.attackCoef * gain, releaseRest * target + p.releaseCoef * gain);
        gains[i] = gain[0];
    }
    s.kompGain = gain[0];

    if (p.link > 0.0f && channel == 1)
    {
        const float leftGain = channelState[0].kompGain;
        for (int i = 0; i < n; ++i)
            gains[i] = (1.0f - p.link) * gains[i] + p.link * leftGain;
    }

    for (int i = n; i < padded; ++i)
        gains[i] = 0.0f;

    kompressorOutput (x, gains, y, padded, p);
    return true;
}

void DistortionSuiteProcessor::kompressorOutput (const float* x, const float* gains, float* y, int padded,
                                                 const BlockParams& p) noexcept
{
    using namespace distorter;
    alignas (16) float shaped[stretch] = {};   // zeroed only to keep the compiler's uninitialised-read check quiet
    for (int i = 0; i < padded; i += lanes)
        store (y + i, load (x + i) * load (gains + i));

    if (p.saturation > 0.0f)
    {
        passEach (y, shaped, padded, [&p] (F v) noexcept { return p.satDrive * v; });
        dsp::tanhEach (shaped, shaped, padded);
        const float weight = 0.1f * p.saturation;
        passEach (shaped, y, padded, [&p, weight] (F t) noexcept
        {
            const F v = t / p.satNorm;
            return v + weight * (v * v - 0.5f) * select (v > 0.0f, splat (1.0f), splat (-1.0f));
        });
    }

    passEach (y, y, padded, [&p] (F v) noexcept { return v * p.makeupGain; });

    if (p.limiterOn)
    {
        passEach (y, shaped, padded, [&p] (F v) noexcept { return v / p.ceiling; });
        dsp::tanhEach (shaped, shaped, padded);
        for (int i = 0; i < padded; i += lanes)
        {
            const F v = load (y + i);
            store (y + i, select (abs (v) > p.ceiling, p.ceiling * load (shaped + i), v));
        }
    }

    passEach (y, y, padded, [] (F v) noexcept { return limit (-1.0f, 1.0f, v); });
}
