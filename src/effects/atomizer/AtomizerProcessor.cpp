#include "effects/atomizer/AtomizerProcessor.h"

#include "dsp/ApproxMath.h"
#include "dsp/Decibels.h"
#include "dsp/OnePole.h"
#include "dsp/PairLanes.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace
{
    using dsp::twoPi;
    constexpr float fourPi = 2.0f * twoPi;
    constexpr double twoPiDouble = 6.283185307179586;

    // Rates a device can run at; outside them the lines stay empty and blocks pass untouched.
    constexpr double highestRate = 1.0e6;

    using dsp::finiteOrZero;

    /** A band of the parallel compressor: envelope steps up and down, threshold and the
        exponent its ratio gives. */
    struct AtomizerBand
    {
        float rise, fall, threshold, exponent;
    };

    constexpr AtomizerBand bands[3] = {
        { 0.01f, 0.05f, 0.2f, 0.8333333f },   // low, 6:1
        { 0.005f, 0.03f, 0.15f, 0.875f },     // mid, 8:1
        { 0.002f, 0.02f, 0.1f, 0.75f },       // high, 4:1
    };

    /** In place, each envelope's ratio that its gain raises to the band's power: 1 where the
        envelope is not above the threshold (1 to any power is exactly 1). Every quotient is
        worked out and the ratio picked after, with no branch for a level that keeps crossing
        the threshold, and the loop goes several lanes at a time. */
    inline void bandRatios (float* values, const AtomizerBand& band, int n) noexcept
    {
        // In explicit lanes: written as a plain loop, the compiler keeps the branch and divides
        // one value at a time.
        using F = dsp::vectortanh::Lanes<4>::F;
        const float threshold = band.threshold;
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            F envelope;
            std::memcpy (&envelope, values + i, sizeof envelope);
            envelope = dsp::vectortanh::select (envelope > threshold, envelope / threshold, F {} + 1.0f);
            std::memcpy (values + i, &envelope, sizeof envelope);
        }
        for (; i < n; ++i)
        {
            const float envelope = values[i];
            const float quotient = envelope / threshold;
            values[i] = envelope > threshold ? quotient : 1.0f;
        }
    }

    /** out[i] = std::pow (ratio[i], exponent), where most ratios may be exactly 1 (a level
        below its threshold): those give exactly 1, so only the others go through the array
        power, gathered together. in and out may be the same array. */
    inline void powOfRatios (const float* ratio, float exponent, float* out, int n) noexcept
    {
        float packed[2 * AtomizerProcessor::stretch];
        int where[2 * AtomizerProcessor::stretch];
        packed[0] = 1.0f;   // only the first m are read; clearing the whole array cost a fill per call
        int m = 0;
        for (int i = 0; i < n; ++i)
        {
            packed[m] = ratio[i];
            where[m] = i;
            m += ratio[i] != 1.0f ? 1 : 0;
        }

        dsp::powEach (packed, exponent, packed, m);

        for (int i = 0; i < n; ++i)
            out[i] = 1.0f;
        for (int k = 0; k < m; ++k)
            out[where[k]] = packed[k];
    }

    /** The line's value `delay` samples behind the write position, linearly interpolated. The
        delay is within [1, length - 2], so one wrap brings the position into the line. */
    inline float readDelayed (const float* line, int length, int writeIndex, float delay) noexcept
    {
        float position = (float) writeIndex - delay;
        if (position < 0.0f)
            position += (float) length;

        const int whole = (int) position;
        const float fraction = position - (float) whole;
        const int i = whole >= length ? whole - length : whole;   // the sum above can round up to length
        const int next = i + 1 >= length ? 0 : i + 1;
        return (1.0f - fraction) * line[i] + fraction * line[next];
    }
}

//==============================================================================
AtomizerProcessor::AtomizerProcessor()
{
    clearStates();
}

void AtomizerProcessor::prepare (double newSampleRate, int)
{
    const bool usable = std::isfinite (newSampleRate) && newSampleRate > 0.0 && newSampleRate <= highestRate;
    if (usable)
        sampleRate.store (newSampleRate, std::memory_order_relaxed);

    const auto length = usable ? (size_t) (1024 + (int) (0.02 * newSampleRate)) : 0;
    for (auto& line : delayLine)
        line.assign (length, 0.0f);

    clearStates();
}

void AtomizerProcessor::reset()
{
    for (auto& line : delayLine)
        std::fill (line.begin(), line.end(), 0.0f);

    clearStates();
}

void AtomizerProcessor::clearStates() noexcept
{
    delayWriteIndex = 0;
    lfoPhase = 0.0f;
    focusLowpass = {};
    dynamicsState = { 0.0f, 0.0f, 1.0f, 1.0f, true };
    compLatched = false;
    lorenzX = 0.1f;
    lorenzY = lorenzZ = 0.0f;
    subPhase = subEnvelope = 0.0f;

    for (auto& s : scoopState)
        s.clear();
    scoopSinePhase = 0.0;
    airLowpass = {};
    compLow = {};
    compUpper = {};
    bandEnvelope = {};
}

bool AtomizerProcessor::isActive() const noexcept
{
    return ! parameters.bypassed.load (std::memory_order_relaxed)
        && (parameters.knob (AtomizerParameters::leftMix) > 0.01f || parameters.knob (AtomizerParameters::rightMix) > 0.01f);
}

float AtomizerProcessor::getRandomiserOffset (int index) const noexcept
{
    return randomiserOffsets[(size_t) index].load (std::memory_order_relaxed);
}

//==============================================================================
float AtomizerProcessor::knobValue (AtomizerParameters::Knob k) const noexcept
{
    // The knobs never leave their ranges; a value written some other way is held to them.
    const auto& spec = AtomizerParameters::knobTable()[(size_t) k];
    const auto value = parameters.knob (k);
    if (! std::isfinite (value))
        return (float) spec.defaultValue;
    return std::clamp (value, (float) spec.minimum, (float) spec.maximum);
}

void AtomizerProcessor::smoothRandomiserOffsets() noexcept
{
    for (size_t i = 0; i < randomiserOffsets.size(); ++i)
    {
        auto value = randomiserOffsets[i].load (std::memory_order_relaxed);
        dsp::smoothTowards (value, finiteOrZero (parameters.randomiserOffsetTargets[i].load (std::memory_order_relaxed)), 0.001f);
        randomiserOffsets[i].store (value, std::memory_order_relaxed);
    }
}

dsp::WideBiquadCoefficients AtomizerProcessor::notchCoefficients (float crossoverHz, float scoopShare, float rate) noexcept
{
    const double w = twoPiDouble * (double) crossoverHz / (double) rate;
    const double q = 0.5 + 15.0 * (double) scoopShare;
    const double alpha = std::sin (w) / (2.0 * q);
    const double cosine = -2.0 * std::cos (w);
    return { 1.0, cosine, 1.0, 1.0 + alpha, cosine, 1.0 - alpha };
}

AtomizerProcessor::Block AtomizerProcessor::blockValues() noexcept
{
    using P = AtomizerParameters;
    Block b;
    const double rate = getSampleRate();
    b.rate = (float) rate;

    const auto korrupt = [this] (size_t i) { return finiteOrZero (parameters.korruptOffsets[i].load (std::memory_order_relaxed)); };

    b.intensity = (float) (std::clamp ((double) knobValue (P::intensity) + (double) korrupt (0) + (double) getRandomiserOffset (0),
                                       0.0, 100.0) / 100.0);

    const float mixFloor = korrupt (2) + getRandomiserOffset (2);
    b.wetLeft = std::max (knobValue (P::leftMix), mixFloor) / 100.0f;
    b.wetRight = std::max (knobValue (P::rightMix), mixFloor) / 100.0f;

    const double feedback = std::clamp ((double) knobValue (P::feedback) + (double) korrupt (1) + (double) getRandomiserOffset (1),
                                        0.0, 70.0);
    b.feedback = (float) (feedback / 100.0 * 0.95);

    // SYNC: RATE 0.05 is one cycle per 16 beats, RATE 5 four cycles a beat, exponentially between.
    const double rateKnob = knobValue (P::rate);
    const double tempo = parameters.tempoBpm.load (std::memory_order_relaxed);
    b.lfoHz = rateKnob;
    if (parameters.sync.load (std::memory_order_relaxed) && tempo > 0.0 && std::isfinite (tempo))
        b.lfoHz = (tempo / 60.0) / std::pow (2.0, 6.0 * (1.0 - (rateKnob - 0.05) / 4.95) - 2.0);

    // The tempo arrives unclamped: a cycle or more per sample moves the phase by its fraction.
    double increment = b.lfoHz / rate;
    if (! std::isfinite (increment))
        increment = 0.0;
    else if (increment >= 1.0)
        increment -= std::floor (increment);
    b.lfoIncrement = increment;

    const float excite = knobValue (P::excite) / 100.0f;
    b.exciteDrive = 1.0f + 3.0f * excite * b.intensity;
    b.exciteAmount = excite * b.intensity;
    b.character = knobValue (P::character) / 100.0f;
    b.depthMs = knobValue (P::depth) * b.intensity;
    b.stereoOffset = knobValue (P::stereoOffset) / 360.0f;
    b.samplesPerMs = b.rate / 1000.0f;
    b.focusCoef = (float) dsp::onePolePole (knobValue (P::focus), rate);
    b.toneGain = dsp::decibelsToGain<dsp::DecibelForm::unfloored> (knobValue (P::tone));
    b.outGain = dsp::decibelsToGain<dsp::DecibelForm::unfloored> (knobValue (P::output));

    b.dynamics = knobValue (P::dynamics) / 100.0f;
    b.dynamicsOn = b.dynamics > 0.001f;
    b.transientBlend = std::min (3.0f * b.dynamics, 1.0f);
    b.compBlend = std::clamp (3.0f * (b.dynamics - 0.33f), 0.0f, 1.0f);
    b.gateBlend = std::clamp (3.0f * (b.dynamics - 0.66f), 0.0f, 1.0f);

    b.sub = knobValue (P::sub) / 100.0f;
    b.subOn = b.sub > 0.001f;
    b.lorenzStep = 0.0001f + 0.0005f * b.sub;

    toneBlockValues (b, rate);
    return b;
}

void AtomizerProcessor::toneBlockValues (Block& b, double rate) noexcept
{
    using P = AtomizerParameters;
    const float crossover = knobValue (P::crossover);
    b.scoop = knobValue (P::scoop) / 100.0f;
    b.scoopOn = b.scoop > 0.001f;
    b.scoopSineOn = b.scoop > 0.85f;
    b.scoopSineStep = 0.1 * (twoPiDouble * (double) crossover / rate);
    if (crossover != cachedCrossover || b.scoop != cachedScoop || b.rate != cachedRate)
    {
        cachedNotch = notchCoefficients (crossover, b.scoop, b.rate);
        cachedCrossover = crossover;
        cachedScoop = b.scoop;
        cachedRate = b.rate;
    }
    b.notch = cachedNotch;

    b.air = knobValue (P::air);
    b.airOn = std::abs (b.air) > 0.1f;
    b.airGain = dsp::decibelsToGain<dsp::DecibelForm::unfloored> (b.air);
    b.airHarmonics = std::abs (b.air) / 12.0f;
    b.airCoef = (float) dsp::onePolePole (8000.0, rate);

    b.comp = knobValue (P::comp) / 100.0f;
    b.compOn = b.comp > 0.001f;
    b.lowCoef = (float) dsp::onePolePole (crossover, rate);
    b.upperCoef = (float) dsp::onePolePole (std::sqrt (4000.0 * (double) crossover), rate);
}

//==============================================================================
void AtomizerProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (parameters.bypassed.load (std::memory_order_relaxed) || numSamples < 1 || startSample < 0
        || buffer.getNumChannels() < 1 || startSample + numSamples > buffer.getNumSamples() || getDelayLineLength() < 4)
        return;

    const juce::ScopedNoDenormals noDenormals;

    // A mono block is processed as both channels; the right result is written last.
    auto* left = buffer.getWritePointer (0, startSample);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : left;
    if (left == nullptr || right == nullptr)
        return;

    smoothRandomiserOffsets();
    const auto b = blockValues();

    for (int done = 0; done < numSamples; done += stretch)
        processStretch (left + done, right + done, std::min (stretch, numSamples - done), b);
}

void AtomizerProcessor::processStretch (float* left, float* right, int n, const Block& b) noexcept
{
    inputAndModulation (left, right, n, b);
    subAndExciterDrive (n, b);
    exciterCombAndScoop (n, b);
    airCompAndOutput (left, right, n, b);
}

void AtomizerProcessor::compressorTargets (const float* left, const float* right, float* target, int n) noexcept
{
    // The latch follows the level alone, so the targets, and their powers over the stretch, come
    // ahead of the envelopes that chase them.
    for (int k = 0; k < n; ++k)
    {
        const float level = std::abs (0.5f * (finiteOrZero (left[k]) + finiteOrZero (right[k])));
        if (level > 0.35f)
            compLatched = true;
        else if (level < 0.25f)
            compLatched = false;
        target[k] = compLatched && level > 0.3f ? level / 0.3f : 1.0f;   // 1 to any power is 1
    }

    powOfRatios (target, -0.75f, target, n);
}

__attribute__ ((always_inline)) inline float AtomizerProcessor::dynamicsGain (Dynamics& d, float level, float target,
                                                                              const Block& b) noexcept
{
    // Transient shaper: a fast and a slow envelope; their difference lifts attacks. The two run
    // side by side in the lanes of one register, each with its own operations in their order,
    // and each picks its step with a lane select: a level that keeps crossing the envelopes
    // would make a branch guess wrong about every other sample.
    using F = dsp::vectortanh::Lanes<4>::F;
    const F envelopes { d.transientFast, d.transientSlow, 0.0f, 0.0f };
    const F levels = F {} + level;
    const F steps = dsp::vectortanh::select (levels > envelopes, F { 0.1f, 0.001f, 0.0f, 0.0f },
                                             F { 0.001f, 0.01f, 0.0f, 0.0f });
    const F next = envelopes + steps * (levels - envelopes);
    d.transientFast = next[0];
    d.transientSlow = next[1];
    const float t = std::clamp (4.0f * (d.transientFast - d.transientSlow), -1.0f, 2.0f);
    const float transientGain = 1.0f + 0.5f * t * b.transientBlend;

    // Compressor and gate, each behind a Schmitt trigger (the compressor's target comes with
    // its latch from compressorTargets).
    d.comp += 0.01f * (target - d.comp);
    const float compGain = 1.0f + (d.comp - 1.0f) * b.compBlend;

    // Open above 0.03, shut below 0.01, as it was in between; in bit operations, with no branch.
    d.gateOpen = (level > 0.03f) | (d.gateOpen & ! (level < 0.01f));
    d.gate += 0.05f * ((d.gateOpen ? 1.0f : 0.0f) - d.gate);
    const float gateGain = 1.0f + (d.gate - 1.0f) * b.gateBlend;

    return transientGain * compGain * gateGain;
}

void AtomizerProcessor::inputAndModulation (const float* left, const float* right, int n, const Block& b) noexcept
{
    auto& s = scratch;
    float target[stretch] = {};
    if (b.dynamicsOn)
        compressorTargets (left, right, target, n);

    // Every recursive state in locals for the stretch (see exciterCombAndScoop).
    Dynamics dynamics = dynamicsState;
    float x = lorenzX, y = lorenzY, z = lorenzZ, phase = subPhase, envelope = subEnvelope, lfo = lfoPhase;
    double scoopPhase = scoopSinePhase;

    for (int k = 0; k < n; ++k)
    {
        const float xl = finiteOrZero (left[k]);
        const float xr = finiteOrZero (right[k]);
        s.dryLeft[(size_t) k] = xl;
        s.dryRight[(size_t) k] = xr;

        // Every detector follows the mid signal.
        const float level = std::abs (0.5f * (xl + xr));
        const float g = b.dynamicsOn ? dynamicsGain (dynamics, level, target[k], b) : 1.0f;

        s.left[(size_t) k] = b.dynamicsOn ? xl * g : xl;
        s.right[(size_t) k] = b.dynamicsOn ? xr * g : xr;

        if (b.subOn)
        {
            // Explicit Euler, every derivative from the old state.
            const float dx = 10.0f * (y - x);
            const float dy = x * (28.0f - z) - y;
            const float dz = x * y - 2.6666667f * z;
            x += dx * b.lorenzStep;
            y += dy * b.lorenzStep;
            z += dz * b.lorenzStep;

            envelope += 0.001f * (level - envelope);
            s.subLevel[(size_t) k] = std::min (10.0f * envelope, 1.0f);

            // The divisions wait on no earlier sample: they go over the stretch after the loop.
            s.subSine[(size_t) k] = x;
            s.subPan[(size_t) k] = y;
        }

        s.lfoLeft[(size_t) k] = twoPi * lfo;
        s.lfoRight[(size_t) k] = twoPi * (lfo + b.stereoOffset);
        lfo = (float) ((double) lfo + b.lfoIncrement);
        if (lfo >= 1.0f)
            lfo -= 1.0f;

        if (b.scoopSineOn)
        {
            s.scoopSine[(size_t) k] = (float) scoopPhase;
            scoopPhase += b.scoopSineStep;
            if (scoopPhase >= twoPiDouble)
                scoopPhase -= twoPiDouble;
        }
    }

    dynamicsState = dynamics;
    lorenzX = x; lorenzY = y; lorenzZ = z;
    subEnvelope = envelope;
    lfoPhase = lfo;
    scoopSinePhase = scoopPhase;

    // The sub's and the sweep's sines keep the exact form: the comb's modulated delay and the
    // exciter ahead of it carry a last-bit difference far above a millionth. The scoop's tone
    // only adds to the output.
    if (b.subOn)
    {
        subPhases (n, b, phase);
        dsp::sinEach (s.subSine.data(), s.subSine.data(), n);
        dsp::sinEach (s.subSineTwice.data(), s.subSineTwice.data(), n);
    }

    dsp::sinEach (s.lfoLeft.data(), s.lfoLeft.data(), n);
    dsp::sinEach (s.lfoRight.data(), s.lfoRight.data(), n);

    if (b.scoopSineOn)
        dsp::approx::sinEach (s.scoopSine.data(), s.scoopSine.data(), n);
}

void AtomizerProcessor::subPhases (int n, const Block& b, float phase) noexcept
{
    // In: the oscillator's x in subSine, its y in subPan. Out: the two sine arguments and the
    // pan. The quotients go four lanes at a time (each lane divides as the scalar form does),
    // then the phase runs on through its own short recursion.
    using F = dsp::vectortanh::Lanes<4>::F;
    auto& s = scratch;
    float increment[stretch];

    const auto frequencyStep = [&b] (F x) noexcept
    {
        const F share = (x + 20.0f) / 40.0f;   // std::clamp's choices, lane by lane
        const F held = dsp::vectortanh::select (share < 0.0f, F {}, dsp::vectortanh::select (share > 1.0f, F {} + 1.0f, share));
        return (40.0f + 60.0f * held) / b.rate;
    };

    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        F x, y;
        std::memcpy (&x, s.subSine.data() + k, sizeof x);
        std::memcpy (&y, s.subPan.data() + k, sizeof y);
        const F step = frequencyStep (x);
        const F pan = (y + 30.0f) / 60.0f - 0.5f;
        std::memcpy (increment + k, &step, sizeof step);
        std::memcpy (s.subPan.data() + k, &pan, sizeof pan);
    }
    for (; k < n; ++k)
    {
        const float x = s.subSine[(size_t) k];
        const float frequency = 40.0f + 60.0f * std::clamp ((x + 20.0f) / 40.0f, 0.0f, 1.0f);
        increment[k] = frequency / b.rate;
        s.subPan[(size_t) k] = (s.subPan[(size_t) k] + 30.0f) / 60.0f - 0.5f;
    }

    for (k = 0; k < n; ++k)
    {
        phase += increment[k];
        if (phase >= 1.0f)
            phase -= 1.0f;

        s.subSine[(size_t) k] = twoPi * phase;
        s.subSineTwice[(size_t) k] = fourPi * phase;
    }

    subPhase = phase;
}

void AtomizerProcessor::subAndExciterDrive (int n, const Block& b) noexcept
{
    auto& s = scratch;
    const bool oddToo = b.character >= 0.5f;
    float focusLeft = focusLowpass[0], focusRight = focusLowpass[1];

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        float l = s.left[i], r = s.right[i];

        if (b.subOn)
        {
            const float osc = 0.7f * (s.subSine[i] + 0.3f * s.subSineTwice[i]);
            const float a = s.subLevel[i] * osc * b.sub;
            l += a * (0.5f - 0.3f * s.subPan[i]);
            r += a * (0.5f + 0.3f * s.subPan[i]);
        }

        focusLeft = (1.0f - b.focusCoef) * l + b.focusCoef * focusLeft;
        focusRight = (1.0f - b.focusCoef) * r + b.focusCoef * focusRight;
        const float hl = (l - focusLeft) * b.exciteDrive;
        const float hr = (r - focusRight) * b.exciteDrive;

        s.left[i] = l;
        s.right[i] = r;
        s.first[i] = 2.0f * hl;
        s.first[(size_t) n + i] = 2.0f * hr;
        if (oddToo)
        {
            s.second[i] = 1.5f * (hl * hl * hl);
            s.second[(size_t) n + i] = 1.5f * (hr * hr * hr);
        }
    }

    focusLowpass = { focusLeft, focusRight };

    // Exact: the comb after the exciter would carry a close form's difference too far.
    dsp::tanhEach (s.first.data(), s.first.data(), 2 * n);
    if (oddToo)
        dsp::tanhEach (s.second.data(), s.second.data(), 2 * n);
}

void AtomizerProcessor::exciterCombAndScoop (int n, const Block& b) noexcept
{
    auto& s = scratch;
    auto* lineL = delayLine[0].data();
    auto* lineR = delayLine[1].data();
    const int length = (int) delayLine[0].size();
    const float longest = (float) (length - 2);
    const bool oddToo = b.character >= 0.5f;
    const float odd = 2.0f * (b.character - 0.5f);

    // The harmonics and the comb's delays do not wait on any earlier sample, so they go over the
    // stretch first (the delays in place of the sweeps' sines, which nothing reads after).
    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k, j = (size_t) n + i;

        // Even harmonics alone below CHAR 50 %, blended towards odd ones above.
        const float harmonicL = oddToo ? odd * s.second[i] + (1.0f - odd) * s.first[i] : 0.5f * s.first[i];
        const float harmonicR = oddToo ? odd * s.second[j] + (1.0f - odd) * s.first[j] : 0.5f * s.first[j];
        s.left[i] += harmonicL * b.exciteAmount;
        s.right[i] += harmonicR * b.exciteAmount;

        s.lfoLeft[i] = std::clamp ((2.0f + (0.5f + 0.5f * s.lfoLeft[i]) * b.depthMs) * b.samplesPerMs, 1.0f, longest);
        s.lfoRight[i] = std::clamp ((2.0f + (0.5f + 0.5f * s.lfoRight[i]) * b.depthMs) * b.samplesPerMs, 1.0f, longest);
    }

    // The recursive state in locals for the stretch: written back to the members through
    // every sample, each step would wait on a store and a reload. The notch and the air stage
    // take both channels in the lanes of one register, each lane with its channel's own
    // operations in their order (the notch's history in double holds its float values exactly).
    using dsp::PairLanes;
    using Doubles = double __attribute__ ((vector_size (16)));   // left, right
    const auto widen = [] (PairLanes v) noexcept { return Doubles { (double) v[0], (double) v[1] }; };
    const auto history = [this] (size_t k) noexcept { return Doubles { (double) scoopState[0].s[k], (double) scoopState[1].s[k] }; };

    const auto& c = b.notch;
    const Doubles b0 = Doubles {} + c.b0, b1 = Doubles {} + c.b1, b2 = Doubles {} + c.b2;
    const Doubles a0 = Doubles {} + c.a0, a1 = Doubles {} + c.a1, a2 = Doubles {} + c.a2;
    Doubles x1 = history (0), x2 = history (1), y1 = history (2), y2 = history (3);
    const PairLanes keep = dsp::pairSplat (1.0f - b.scoop), wet = dsp::pairSplat (b.scoop);
    const PairLanes airKeep = dsp::pairSplat (1.0f - b.airCoef), airPole = dsp::pairSplat (b.airCoef);
    PairLanes air = dsp::pairOf (airLowpass[0], airLowpass[1]);
    int writeIndex = delayWriteIndex;

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k, j = (size_t) n + i;
        float l = s.left[i], r = s.right[i];

        l = l + b.feedback * readDelayed (lineL, length, writeIndex, s.lfoLeft[i]);
        r = r + b.feedback * readDelayed (lineR, length, writeIndex, s.lfoRight[i]);
        lineL[writeIndex] = l;
        lineR[writeIndex] = r;
        if (++writeIndex >= length)
            writeIndex = 0;

        PairLanes x = dsp::pairOf (l, r);
        if (b.scoopOn)
        {
            const Doubles wide = widen (x);
            const Doubles out = (b0 * wide + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
            const PairLanes y = dsp::pairOf ((float) out[0], (float) out[1]);
            x2 = x1; x1 = wide; y2 = y1; y1 = widen (y);
            x = keep * x + wet * y;

            if (b.scoopSineOn)
                x += s.scoopSine[i] * (b.scoop - 0.85f) * 0.3f;
        }

        if (b.airOn)
        {
            air = airKeep * x + airPole * air;
            const PairLanes high = x - air;
            s.airHigh[i] = high[0];
            s.airHigh[j] = high[1];
            s.first[i] = 3.0f * std::abs (air[0]);
            s.first[j] = 3.0f * std::abs (air[1]);
            s.second[i] = 3.0f * high[0];
            s.second[j] = 3.0f * high[1];
        }

        s.left[i] = x[0];
        s.right[i] = x[1];
    }

    for (size_t ch = 0; ch < 2; ++ch)
        scoopState[ch].s = { (float) x1[ch], (float) x2[ch], (float) y1[ch], (float) y2[ch] };
    airLowpass = { air[0], air[1] };
    delayWriteIndex = writeIndex;

    if (b.airOn)
    {
        dsp::approx::tanhEach (s.first.data(), s.first.data(), 2 * n);
        dsp::approx::tanhEach (s.second.data(), s.second.data(), 2 * n);
    }
}

void AtomizerProcessor::airCompAndOutput (float* left, float* right, int n, const Block& b) noexcept
{
    auto& s = scratch;

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k, j = (size_t) n + i;
        float l = s.left[i], r = s.right[i];

        if (b.airOn)
        {
            l = l + (b.airGain - 1.0f) * s.airHigh[i] + b.airHarmonics * (0.3f * s.first[i] + 0.5f * s.second[i]);
            r = r + (b.airGain - 1.0f) * s.airHigh[j] + b.airHarmonics * (0.3f * s.first[j] + 0.5f * s.second[j]);
        }

        s.first[i] = l;
        s.first[j] = r;
    }

    if (b.compOn)
        compressBands (n, b);

    const auto mixed = [] (float processed, float wet, float dry) noexcept
    {
        const float y = finiteOrZero (processed);
        const float mix = wet * y + (1.0f - wet) * dry;
        return std::isfinite (mix) ? mix : dry;
    };

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k, j = (size_t) n + i;
        s.first[i] = 1.2f * mixed (s.first[i] * b.toneGain * b.outGain, b.wetLeft, s.dryLeft[i]);
        s.first[j] = 1.2f * mixed (s.first[j] * b.toneGain * b.outGain, b.wetRight, s.dryRight[i]);
    }

    dsp::approx::tanhEach (s.first.data(), s.first.data(), 2 * n);

    for (int k = 0; k < n; ++k)
    {
        left[k] = std::clamp (s.first[(size_t) k], -0.98f, 0.98f);
        right[k] = std::clamp (s.first[(size_t) (n + k)], -0.98f, 0.98f);
    }
}

void AtomizerProcessor::compressBands (int n, const Block& b) noexcept
{
    // Splits and envelopes run first, sample by sample; the gains' powers then go over the
    // stretch a band at a time, both channels together.
    // Left and right side by side in the lanes of one register, each lane with its channel's
    // own operations in their order (std::abs is the sign bit cleared).
    using Pair = float __attribute__ ((vector_size (16)));   // left, right, two idle lanes
    using PairBits = std::uint32_t __attribute__ ((vector_size (16)));
    const auto magnitude = [] (Pair v) noexcept { return (Pair) ((PairBits) v & 0x7fffffffu); };

    auto& s = scratch;
    float split[3][2 * stretch], ratio[3][2 * stretch];
    Pair low { compLow[0], compLow[1], 0.0f, 0.0f }, upper { compUpper[0], compUpper[1], 0.0f, 0.0f };
    Pair envelope[3];
    for (size_t band = 0; band < 3; ++band)
        envelope[band] = Pair { bandEnvelope[0][band], bandEnvelope[1][band], 0.0f, 0.0f };

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k, j = (size_t) n + i;
        const Pair x { s.first[i], s.first[j], 0.0f, 0.0f };
        low = (1.0f - b.lowCoef) * x + b.lowCoef * low;
        upper = (1.0f - b.upperCoef) * x + b.upperCoef * upper;
        const Pair high = x - upper;
        const Pair parts[3] = { low, x - low - high, high };

        for (size_t band = 0; band < 3; ++band)
        {
            const Pair level = magnitude (parts[band]);
            const Pair step = level > envelope[band] ? Pair {} + bands[band].rise : Pair {} + bands[band].fall;
            envelope[band] += step * (level - envelope[band]);
            split[band][i] = parts[band][0];
            split[band][j] = parts[band][1];
            ratio[band][i] = envelope[band][0];
            ratio[band][j] = envelope[band][1];
        }
    }

    for (size_t c = 0; c < 2; ++c)
    {
        compLow[c] = low[c];
        compUpper[c] = upper[c];
        for (size_t band = 0; band < 3; ++band)
            bandEnvelope[c][band] = envelope[band][c];
    }

    float gain[3][2 * stretch];
    for (size_t band = 0; band < 3; ++band)
    {
        bandRatios (ratio[band], bands[band], 2 * n);
        powOfRatios (ratio[band], -bands[band].exponent, gain[band], 2 * n);
    }

    for (int i = 0; i < 2 * n; ++i)
    {
        const float x = s.first[(size_t) i];
        s.first[(size_t) i] = (x * (1.0f - 0.5f * b.comp)
                                + b.comp * (gain[0][i] * split[0][i] + gain[1][i] * split[1][i] + gain[2][i] * split[2][i]))
                              * (1.0f + 0.5f * b.comp);
    }
}
