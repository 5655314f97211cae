/*
 * Turns the knobs into one stereo pass over a block. prepare sizes every delay line for the rate
 * and clears all history; process checks the buffer, moves the randomiser offsets one step, reads
 * every knob once into a BlockSettings, then hands processSamples runs of at most 64 samples. Each
 * run splits bands into mid and side, shapes the side, gains and extracts the centre, converts
 * back to left and right for rotation and level, runs the line stages, balance and mono bass,
 * soft-limits through tanh and blends with the dry signal per channel. Filter memories, write
 * positions and the side envelope persist on the processor between blocks; the settings live only
 * for one block. The output tap then sees the finished samples.
 */
#include "effects/stereoutility/StereoUtilityMaxBlockSettings.h"

#include "dsp/ApproxMath.h"
#include "dsp/Decibels.h"
#include "dsp/OnePole.h"
#include "dsp/PairLanes.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Knob = StereoUtilityMaxParameters::Knob;

    using dsp::pi;
    using dsp::twoPi;

    // Base delays of the four decorrelation stages in seconds; each line holds its base plus 100
    // samples, so the stretched left offsets of the longer stages fold back into the line.
    constexpr std::array<float, 4> decorrelationSeconds { 0.0051f, 0.0073f, 0.0109f, 0.0149f };
    // The same constants in double, used by prepare for sizing: at 48 kHz the longest stage is
    // 0.0149 x 48000 = 715.2, truncated to 715, plus 100 gives 815 samples. currentGeometry then
    // folds stage 3's left offset, 715.2 x 1.3 = 929.76 -> 929, to 929 % 815 = 114.
    constexpr std::array<double, 4> decorrelationSecondsWide { 0.0051, 0.0073, 0.0109, 0.0149 };

    // Fractions of reflectionSpacing; currentGeometry multiplies each by the spacing to get one of
    // the eight reflection tap distances in samples.
    constexpr std::array<float, 8> tapPositions { 0.12f, 0.23f, 0.37f, 0.47f, 0.59f, 0.71f, 0.83f, 0.97f };

    /** The crossovers' and the mono bass's section: a Butterworth-like low-pass with alpha
        sin w / 1.4142, worked out in float. */
    dsp::BiquadCoefficients lowpassAt (float frequency, double sampleRate) noexcept
    {
        return dsp::rbj (dsp::BiquadShape::lowpass, frequency, 0.7071f, 1.0f, sampleRate);
    }

    /** An offset another thread wrote; anything not finite counts as none. */
    float offset (const std::atomic<float>& value) noexcept
    {
        const auto v = value.load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : 0.0f;
    }

    using dsp::finiteOrZero;

    void resizeDelayLine (std::vector<float>& line, double samples)
    {
        // A negative count gives an empty line and a fractional one is truncated; at 48 kHz, 0.05
        // s gives 2400 samples. Allocation happens here, never in process.
        line.assign ((size_t) std::max (0.0, samples), 0.0f);
    }
}

//==============================================================================
void StereoUtilityMaxProcessor::prepare (double newSampleRate, int)
{
    // NaN fails the comparison, so zero, negative, NaN and infinite rates all return, leaving the
    // stored rate and every line as they were.
    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        return;

    // Stored before sizing so getSampleRate in the next block's readSettings matches the line
    // lengths set below.
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    const double sr = newSampleRate;

    // Lengths at 48 kHz: fine delays 2400, ITD 4800, Haas 2400, pitch 9600, chorus 4800 and early
    // reflections 24000 samples.
    for (auto& line : fineDelayLine)  resizeDelayLine (line, sr * 0.05);
    resizeDelayLine (itdLine, sr * 0.1);
    resizeDelayLine (haasLine, sr * 0.05);
    for (auto& line : pitchLine)      resizeDelayLine (line, sr * 0.2);
    for (auto& line : chorusLine)     resizeDelayLine (line, sr * 0.1);
    for (auto& channel : decorLine)
        for (size_t j = 0; j < channel.size(); ++j)
            channel[j].assign ((size_t) (sr * decorrelationSecondsWide[j]) + 100, 0.0f);
    for (auto& line : earlyLine)      resizeDelayLine (line, sr * 0.5);

    // Write positions from the old lengths could lie past the ends of the new lines, so they go
    // back to zero with the filter memories.
    clearState();
}

void StereoUtilityMaxProcessor::reset()
{
    // Unlike prepare, reset keeps every line's length and only zeroes its contents, so it
    // allocates nothing.
    for (auto* line : { &itdLine, &haasLine, &fineDelayLine[0], &fineDelayLine[1], &pitchLine[0], &pitchLine[1],
                        &chorusLine[0], &chorusLine[1], &earlyLine[0], &earlyLine[1] })
        std::fill (line->begin(), line->end(), 0.0f);

    for (auto& channel : decorLine)
        for (auto& line : channel)
            std::fill (line.begin(), line.end(), 0.0f);

    clearState();
}

void StereoUtilityMaxProcessor::clearState() noexcept
{
    for (auto& section : lowSplit)  section.clear();
    for (auto& section : highSplit) section.clear();
    monoBassFilter.clear();
    sideEnvelope = 0.0f;

    itdWrite = haasWrite = pitchWrite = chorusWrite = earlyWrite = 0;
    fineDelayWrite = {};
    thiran = {};
    phaseState = {};
    pitchRead = {};
    chorusPhase = 0.0f;
    decorWrite = {};
    decorLast = {};
    fdnNodes = {};
    fdnDamp = {};
}

bool StereoUtilityMaxProcessor::isActive() const noexcept
{
    return ! parameters.bypassed.load (std::memory_order_relaxed)
        && (parameters.leftMix.load (std::memory_order_relaxed) > 0.01f
            || parameters.rightMix.load (std::memory_order_relaxed) > 0.01f);
}

//==============================================================================
float StereoUtilityMaxProcessor::leftWetWeight() const noexcept
{
    // The wet weight is the larger of the knob and the summed offsets, so offsets can raise the
    // mix but never lower it: knob 30, random 10 and mod 50 give max(60, 30) / 100 = 0.6.
    const float floor = offset (randomMixOffset) + offset (parameters.modMixOffset);
    return std::max (floor, parameters.knob (Knob::leftMix)) / 100.0f;
}

float StereoUtilityMaxProcessor::rightWetWeight() const noexcept
{
    const float floor = offset (randomMixOffset) + offset (parameters.modMixOffset);
    return std::max (floor, parameters.knob (Knob::rightMix)) / 100.0f;
}

float StereoUtilityMaxProcessor::widthFactor() const noexcept
{
    // Knob and offsets add before the clamp: 150 plus a mod offset of 80 is 230, held to 200, a
    // factor of 2.
    const float sum = parameters.knob (Knob::width) + offset (parameters.modWidthOffset) + offset (randomWidthOffset);
    return std::clamp (sum, 0.0f, 200.0f) / 100.0f;
}

float StereoUtilityMaxProcessor::balance() const noexcept
{
    const float sum = parameters.knob (Knob::balance) + offset (parameters.modBalanceOffset) + offset (randomBalanceOffset);
    // Held to -100..100 and scaled to -1..1; readSettings turns it into the pan angle.
    return std::clamp (sum, -100.0f, 100.0f) / 100.0f;
}

void StereoUtilityMaxProcessor::smoothRandomiserOffsets() noexcept
{
    const auto step = [] (std::atomic<float>& value, const std::atomic<float>& target)
    {
        float v = value.load (std::memory_order_relaxed);
        // Runs once per processed block, so how quickly an offset reaches its target depends on
        // how often process is called, not on the sample rate.
        dsp::smoothTowards (v, offset (target), 0.001f);
        value.store (v, std::memory_order_relaxed);
    };

    step (randomWidthOffset, parameters.randomWidthTarget);
    step (randomBalanceOffset, parameters.randomBalanceTarget);
    step (randomMixOffset, parameters.randomMixTarget);
}

StereoUtilityMaxProcessor::Geometry StereoUtilityMaxProcessor::currentGeometry() const noexcept
{
    const auto& p = parameters;
    const float sr = (float) getSampleRate();
    Geometry g;

    // Knob values in microseconds become fractional samples: 500 us at 48 kHz is 24 samples. The
    // fine delays use the magnitude only; readDelaySettings reads their signs.
    g.timeDifferenceSamples = p.knob (Knob::timeDifference) * sr / 1000000.0f;
    g.leftFineDelay = std::abs (p.knob (Knob::leftDelay)) * sr / 1000000.0f;
    g.rightFineDelay = std::abs (p.knob (Knob::rightDelay)) * sr / 1000000.0f;

    const int haasLength = (int) haasLine.size();
    // Held to the line before the cast: a NaN or huge setting has no integer.
    const float haasSamples = p.knob (Knob::haas) * sr / 1000.0f;
    // A non-finite setting falls back to 1; finite ones are limited to -1..line length before the
    // cast, then the next line keeps the tap between 1 and length - 1 (30 ms at 48 kHz is 1440 of
    // 2400).
    const int haas = std::isfinite (haasSamples) ? (int) juce::jlimit (-1.0f, (float) haasLength, haasSamples) : 1;
    g.haasSamples = haas < 1 ? 1 : std::min (haas, haasLength - 1);

    for (size_t j = 0; j < decorrelationSeconds.size(); ++j)
    {
        const float base = sr * decorrelationSeconds[j];
        const int leftLength = (int) decorLine[0][j].size(), rightLength = (int) decorLine[1][j].size();
        g.decorrelationBase[j] = base;
        // The left offsets stretch by 10% per stage and the right ones shrink by 7%, so the two
        // channels read different distances; the modulo folds a stretched offset back inside its
        // line.
        g.decorrelationLeft[j] = leftLength > 0 ? (int) (base * (1.0f + 0.1f * (float) j)) % leftLength : 0;
        g.decorrelationRight[j] = rightLength > 0 ? (int) (base * (1.0f - 0.07f * (float) j)) % rightLength : 0;
    }

    const float direct = p.knob (Knob::iacc) / 100.0f, diffusion = p.knob (Knob::diffusion) / 100.0f;
    // Ranges from 0.25 (no diffusion, full IACC) to 0.81 (full diffusion, IACC 0); both at 50 give
    // 0.7 x 0.7 = 0.49.
    g.decorrelationGain = (0.5f + 0.4f * diffusion) * (0.5f + 0.4f * (1.0f - direct));

    const float room = p.knob (Knob::room) / 100.0f;
    const int earlyLength = (int) earlyLine[0].size();
    // Room 0 spaces taps over 1 ms and room 100 over 50 ms; at 48 kHz the latter is 2400 samples,
    // so the last tap sits at 0.97 x 2400 = 2328.
    g.reflectionSpacing = sr * (room * 0.049f + 0.001f);
    for (size_t k = 0; k < tapPositions.size(); ++k)
    {
        const int d = (int) (g.reflectionSpacing * tapPositions[k]);
        g.reflectionTaps[k] = d < 1 ? 1 : std::min (d, earlyLength - 1);
    }

    return g;
}

//==============================================================================
StereoUtilityMaxProcessor::BlockSettings StereoUtilityMaxProcessor::readSettings() noexcept
{
    const auto& p = parameters;
    const auto k = [&p] (Knob knob) { return p.knob (knob); };
    // The knobs read through this lambda are in decibels.
    const auto gain = [&k] (Knob knob) { return dsp::decibelsToGain (k (knob)); };
    const double rate = getSampleRate();

    BlockSettings s;
    s.sampleRate = (float) rate;
    const float sr = s.sampleRate;
    s.leftWet = leftWetWeight();
    s.rightWet = rightWetWeight();
    s.trim = gain (Knob::trim);

    s.lowSplit = lowpassAt (k (Knob::lowCrossover), rate);
    s.highSplit = lowpassAt (k (Knob::highCrossover), rate);
    s.bandWidth = { k (Knob::lowWidth) / 100.0f, k (Knob::midWidth) / 100.0f, k (Knob::highWidth) / 100.0f };
    s.midGain = gain (Knob::mid);
    // WIDTH enters here as a factor on the SIDE gain, offsets included.
    s.sideGain = gain (Knob::side) * widthFactor();

    s.ratio = k (Knob::dynamicsRatio);
    // Only a ratio of exactly 1 switches the side dynamics off; above 1 compresses above the
    // threshold, below 1 expands beneath it.
    s.dynamics = s.ratio != 1.0f;
    s.threshold = gain (Knob::dynamicsThreshold);
    // One-pole coefficients from milliseconds: 10 ms at 48 kHz is 480 samples, exp(-1/480) =
    // 0.99792. A 0 ms setting gives -1/0 = -infinity and a coefficient of 0, so the envelope jumps
    // straight to the input.
    s.attack = std::exp (-1.0f / (k (Knob::dynamicsAttack) * sr / 1000.0f));
    s.release = std::exp (-1.0f / (sr * k (Knob::dynamicsRelease) / 1000.0f));

    s.extraction = k (Knob::extraction) / 100.0f;
    s.centreGain = gain (Knob::centre);
    s.sidesGain = gain (Knob::sides);

    const float angle = k (Knob::rotation) * pi / 180.0f;
    s.rotate = std::abs (angle) > 0.001f;
    s.rotationCos = std::cos (angle);
    s.rotationSin = std::sin (angle);

    const float ild = k (Knob::levelDifference);
    s.levelDifference = std::abs (ild) > 0.1f;
    // The level difference is split evenly: 6 dB gives the left +3 dB (x1.413) and the right -3 dB
    // (x0.708).
    s.levelLeft = dsp::decibelsToGain (ild / 2.0f);
    s.levelRight = dsp::decibelsToGain (-ild / 2.0f);

    s.geometry = currentGeometry();
    readDelaySettings (s);
    readSpaceSettings (s);

    const float b = balance();
    s.balance = std::abs (b) > 0.01f;
    // Theta runs from 0 to pi/2 as b goes from -1 to 1. At b = 0 both gains are 0.7071 x 1.414,
    // about 1, so a centred balance is nearly unity; b = 1 gives left 0 and right 1.414.
    const float theta = 0.5f * (0.5f * (1.0f + b) * pi);
    s.balanceLeft = std::cos (theta) * 1.414f;
    s.balanceRight = std::sin (theta) * 1.414f;

    const float monoCorner = k (Knob::monoBelow);
    // The coefficients are worked out every block, but the filter runs only with a corner above 25
    // Hz.
    s.monoBass = monoCorner > 25.0f;
    s.monoBassCoefficients = lowpassAt (monoCorner, rate);
    return s;
}

void StereoUtilityMaxProcessor::readDelaySettings (BlockSettings& s) const noexcept
{
    const auto& p = parameters;
    const auto& g = s.geometry;
    const float sr = s.sampleRate;

    // Before the first prepare the lines are empty, so the minimum length keeps this and the
    // following delay stages switched off.
    s.timeDifference = g.timeDifferenceSamples > 0.1f && itdLine.size() >= 5;

    const float leftDelay = p.knob (Knob::leftDelay), rightDelay = p.knob (Knob::rightDelay);
    s.fineDelays = fineDelayLine[0].size() >= 5;
    // The write flags need a magnitude above 0.1 and the hear flags a positive value, so a
    // negative setting sets the write flag but not the hear flag.
    s.writeLeftDelay = std::abs (leftDelay) > 0.1f;
    s.writeRightDelay = std::abs (rightDelay) > 0.1f;
    s.hearLeftDelay = leftDelay > 0.0f;
    s.hearRightDelay = rightDelay > 0.0f;
    const auto thiranCoefficient = [] (float d)
    {
        // Uses the fractional part of the delay only: 24.3 samples gives f = 0.3 and (1 - 0.3) /
        // (1 + 0.3) = 0.538; a whole number gives 1.
        const float f = d - (float) (int) d;
        return (1.0f - f) / (1.0f + f);
    };
    s.leftThiran = thiranCoefficient (g.leftFineDelay);
    s.rightThiran = thiranCoefficient (g.rightFineDelay);

    const float phase = p.knob (Knob::phase);
    s.phase = phase > 0.1f;
    s.phaseBlend = phase / 180.0f;
    for (size_t k = 0; k < s.allpass.size(); ++k)
    {
        // Eight corners spaced logarithmically from 20 Hz (k = 0) to 20 kHz (k = 7). With t =
        // tan(pi f / sr), 20 kHz at 48 kHz gives t = 3.732 and a coefficient of 0.577; 20 Hz gives
        // -0.997.
        const float f = 20.0f * std::pow (1000.0f, (float) k / 7.0f);
        const float t = std::tan (0.5f * f * twoPi / sr);
        s.allpass[k] = (t - 1.0f) / (t + 1.0f);
    }

    s.haas = p.knob (Knob::haas) > 0.1f && haasLine.size() >= 5;

    const float cents = p.knob (Knob::pitch);
    s.pitch = cents > 0.1f && pitchLine[0].size() >= 257;
    // Cents become a frequency ratio: 10 cents is 2^(10/1200) = 1.00579, and pitchDown is its
    // inverse.
    s.pitchUp = std::pow (2.0f, cents / 1200.0f);
    s.pitchDown = 1.0f / s.pitchUp;
    s.pitchAmount = cents / 50.0f;

    s.chorusDepth = p.knob (Knob::modDepth) / 100.0f;
    s.chorus = s.chorusDepth > 0.01f && chorusLine[0].size() >= 257;
    // The knob divided by the rate gives the phase step per sample: 0.5 at 48 kHz is about
    // 1.04e-5.
    s.chorusStep = p.knob (Knob::modRate) / sr;
}

void StereoUtilityMaxProcessor::readSpaceSettings (BlockSettings& s) const noexcept
{
    const auto& p = parameters;

    s.directWeight = p.knob (Knob::iacc) / 100.0f;
    // Decorrelation is skipped only while IACC is at 99 or more.
    s.decorrelate = s.directWeight < 0.99f;

    s.room = p.knob (Knob::room) / 100.0f;
    s.reflections = s.room > 0.01f && earlyLine[0].size() >= 257;
    s.diffusion = p.knob (Knob::diffusion) / 100.0f;
    s.network = s.diffusion > 0.01f;
    s.reflectionGain = dsp::decibelsToGain (p.knob (Knob::early));
    // Damping falls from 0.7 at room 0 to 0.4 at room 100.
    s.damping = 0.7f - 0.3f * s.room;
}

//==============================================================================
void StereoUtilityMaxProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (parameters.bypassed.load (std::memory_order_relaxed))
        return;

    startSample = std::max (0, startSample);
    // Trims the range to the buffer: start 500, 64 samples, 512-sample buffer leaves 12.
    numSamples = std::min (numSamples, buffer.getNumSamples() - startSample);

    // A mono buffer or a processor not yet prepared returns with the audio untouched.
    if (buffer.getNumChannels() < 2 || numSamples <= 0 || fineDelayLine[0].size() < 4)
        return;

    float* left = buffer.getWritePointer (0, startSample);
    float* right = buffer.getWritePointer (1, startSample);
    if (left == nullptr || right == nullptr)
        return;

    // The offsets move before the settings are read, so this block already uses the step just
    // taken.
    smoothRandomiserOffsets();
    const auto settings = readSettings();
    processSamples (left, right, numSamples, settings);

    // Acquire pairs with the release in setOutputTap, so the tap is seen fully set up; it receives
    // the processed samples.
    if (auto* t = tap.load (std::memory_order_acquire))
        t->outputBlock (left, right, numSamples);
}

void StereoUtilityMaxProcessor::processSamples (float* left, float* right, int numSamples,
                                                const BlockSettings& s) noexcept
{
    // A 150-sample block runs as stretches of 64, 64 and 22.
    for (int from = 0; from < numSamples; from += stretch)
        processStretch (left + from, right + from, std::min (stretch, numSamples - from), s);
}

void StereoUtilityMaxProcessor::processStretch (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    // Each stage keeps its own state and the transcendental functions are taken over the whole
    // stretch at once: the side dynamics' powers of ten after the envelope has run, the pitch
    // windows and chorus sweeps (which do not depend on the signal) before the chain, the
    // output's tanh after it. Every value is the one the sample-by-sample form gives.
    float dry[2][stretch] = {}, mid[stretch], side[stretch], wet[2][stretch];
    float sideGain[stretch] = {};
    Sweeps sweeps;

    for (int i = 0; i < n; ++i)
    {
        // A non-finite sample from upstream would stay in every line and filter it reaches.
        dry[0][i] = finiteOrZero (left[i]);
        dry[1][i] = finiteOrZero (right[i]);
    }

    splitBands (dry[0], dry[1], mid, side, n, s);

    if (s.dynamics)
    {
        sideDynamicsExponents (side, sideGain, n, s);
        // Turns the exponents into gains; an exponent of 0 gives exactly 1.
        dsp::exp10Each (sideGain, sideGain, n);
        for (int i = 0; i < n; ++i)
            side[i] *= sideGain[i];
    }

    if (s.pitch)  runPitchSweeps (sweeps, n, s);
    if (s.chorus) runChorusSweeps (sweeps, n, s);

    for (int i = 0; i < n; ++i)
    {
        mid[i] *= s.midGain;
        side[i] *= s.sideGain;
    }

    if (s.extraction > 0.0f)
        extractCentre (mid, side, n, s);

    float l[stretch], r[stretch];
    for (int i = 0; i < n; ++i)
    {
        const float m = mid[i], sd = side[i];
        // Mid plus side and mid minus side return to left and right.
        Pair x { m + sd, m - sd };

        if (s.rotate)
            x = { x.left * s.rotationCos - x.right * s.rotationSin, x.right * s.rotationCos + x.left * s.rotationSin };

        if (s.levelDifference)
            x = { x.left * s.levelLeft, x.right * s.levelRight };

        l[i] = x.left;
        r[i] = x.right;
    }

    runLineStages (l, r, n, s, sweeps);

    if (s.balance)
        for (int i = 0; i < n; ++i)
        {
            l[i] *= s.balanceLeft;
            r[i] *= s.balanceRight;
        }

    if (s.monoBass)
        monoBass (l, r, n, s);

    for (int i = 0; i < n; ++i)
    {
        // Non-finite results become 0 before tanh soft-limits the wet signal.
        wet[0][i] = finiteOrZero (l[i] * s.trim);
        wet[1][i] = finiteOrZero (r[i] * s.trim);
    }

    dsp::approx::tanhEach (wet[0], wet[0], n);
    dsp::approx::tanhEach (wet[1], wet[1], n);

    for (int i = 0; i < n; ++i)
    {
        // Weights above 1 from uncapped offsets give the dry signal a negative share: a wet weight
        // of 1.2 mixes dry x -0.2 with wet x 1.2, and the clamp then holds every sample within
        // [-1, 1].
        left[i] = std::clamp (dry[0][i] * (1.0f - s.leftWet) + wet[0][i] * s.leftWet, -1.0f, 1.0f);
        right[i] = std::clamp (dry[1][i] * (1.0f - s.rightWet) + wet[1][i] * s.rightWet, -1.0f, 1.0f);
    }
}

//==============================================================================
void StereoUtilityMaxProcessor::splitBands (const float* left, const float* right, float* mid, float* side, int n,
                                            const BlockSettings& s) noexcept
{
    // The low and mid bands are cut from what is left, so the three bands add back to the input.
    // Both channels in one register, the sections' memories held locally over the stretch.
    float band[3][2][stretch];   // [low, mid, high][left, right][sample]
    dsp::PairBiquad low0, low1, high0, high1;
    // The memories are copied into local pair filters and stored back after the loop; without the
    // store the next stretch would start from the old state.
    low0.load (lowSplit[0].channels[0], lowSplit[0].channels[1]);
    low1.load (lowSplit[1].channels[0], lowSplit[1].channels[1]);
    high0.load (highSplit[0].channels[0], highSplit[0].channels[1]);
    high1.load (highSplit[1].channels[0], highSplit[1].channels[1]);
    const auto lc = dsp::PairBiquad::spread (s.lowSplit);
    const auto hc = dsp::PairBiquad::spread (s.highSplit);

    for (int i = 0; i < n; ++i)
    {
        const dsp::PairLanes x = dsp::pairOf (left[i], right[i]);
        // Two cascaded low-pass sections give the low band; the mid band is the low-pass at the
        // high crossover of what remains, and the high band is the remainder, so low + mid + high
        // equals the input.
        const dsp::PairLanes low = low1.process (lc, low0.process (lc, x));
        const dsp::PairLanes rest = x - low;
        const dsp::PairLanes midBand = high1.process (hc, high0.process (hc, rest));
        const dsp::PairLanes highBand = rest - midBand;
        band[0][0][i] = low[0];
        band[0][1][i] = low[1];
        band[1][0][i] = midBand[0];
        band[1][1][i] = midBand[1];
        band[2][0][i] = highBand[0];
        band[2][1][i] = highBand[1];
    }

    low0.store (lowSplit[0].channels[0], lowSplit[0].channels[1]);
    low1.store (lowSplit[1].channels[0], lowSplit[1].channels[1]);
    high0.store (highSplit[0].channels[0], highSplit[0].channels[1]);
    high1.store (highSplit[1].channels[0], highSplit[1].channels[1]);

    for (int i = 0; i < n; ++i)
    {
        std::array<float, 3> m, sd;
        for (size_t b = 0; b < 3; ++b)
        {
            m[b] = 0.5f * (band[b][0][i] + band[b][1][i]);
            // Each band's side is scaled by its own width; with all widths at 1 the sums below
            // rebuild the input, so mid and side are those of the dry signal.
            sd[b] = 0.5f * (band[b][0][i] - band[b][1][i]) * s.bandWidth[b];
        }

        const float l = (sd[1] + m[1]) + (sd[0] + m[0]) + (sd[2] + m[2]);
        const float r = (m[1] - sd[1]) + (m[0] - sd[0]) + (m[2] - sd[2]);
        mid[i] = 0.5f * (l + r);
        side[i] = 0.5f * (l - r);
    }
}

void StereoUtilityMaxProcessor::sideDynamicsExponents (const float* side, float* exponent, int n,
                                                       const BlockSettings& s) noexcept
{
    // The side is scaled by 10 to the power in `exponent`; 0 (a gain of exactly 1) leaves it as
    // it is. The envelope runs first, then the logarithms over the stretch, then their scales.
    float scale[stretch];
    bool acts[stretch];

    for (int i = 0; i < n; ++i)
    {
        const float magnitude = std::abs (side[i]);
        // Attack applies while the level rises above the envelope, release while it falls.
        const float coefficient = magnitude > sideEnvelope ? s.attack : s.release;
        sideEnvelope = magnitude * (1.0f - coefficient) + coefficient * sideEnvelope;
        acts[i] = true;

        if (sideEnvelope > s.threshold)
        {
            // Above the threshold the gain is (envelope / threshold) to the power -(1 - 1/ratio):
            // ratio 4 with the envelope at twice the threshold gives 2^-0.75 = 0.595.
            exponent[i] = sideEnvelope / s.threshold;
            scale[i] = 1.0f - 1.0f / s.ratio;
        }
        else if (s.ratio < 1.0f)
        {
            // Expansion below the threshold; the 0.0001 floor keeps a silent side from dividing by
            // zero. Ratio 0.5 with the envelope at half the threshold gives 2^-0.5 = 0.707.
            const float e = sideEnvelope > 0.0001f ? sideEnvelope : 0.0001f;
            exponent[i] = s.threshold / e;
            scale[i] = 1.0f - s.ratio;
        }
        else
        {
            // log10 of 1 is 0, and acts false forces the exponent to exactly 0 below, a gain of 1.
            exponent[i] = 1.0f;
            scale[i] = 0.0f;
            acts[i] = false;
        }
    }

    dsp::log10Each (exponent, exponent, n);

    for (int i = 0; i < n; ++i)
        exponent[i] = acts[i] ? exponent[i] * -20.0f * scale[i] / 20.0f : 0.0f;
}

void StereoUtilityMaxProcessor::extractCentre (float* mid, float* side, int n, const BlockSettings& s) noexcept
{
    const float x = s.extraction;
    float mask[stretch] = {};
    for (int i = 0; i < n; ++i)
        mask[i] = mid[i] * mid[i] / (0.0001f + mid[i] * mid[i] + side[i] * side[i]);

    dsp::powEach (mask, 0.5f + x, mask, n);

    for (int i = 0; i < n; ++i)
    {
        side[i] *= s.sidesGain;
        // At full extraction the centre keeps half its gained level plus 0.7 x mid x mask; at 0 it
        // is just mid x centre gain.
        mid[i] = (1.0f - 0.5f * x) * (mid[i] * s.centreGain) + x * (mid[i] * mask[i]) * 0.7f;
    }
}

void StereoUtilityMaxProcessor::monoBass (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    // Both channels' low-passes in one register, their memories held locally over the stretch.
    dsp::PairBiquad filter;
    filter.load (monoBassFilter.channels[0], monoBassFilter.channels[1]);
    const auto c = dsp::PairBiquad::spread (s.monoBassCoefficients);

    for (int i = 0; i < n; ++i)
    {
        const dsp::PairLanes low = filter.process (c, dsp::pairOf (left[i], right[i]));
        const float m = 0.5f * (low[0] + low[1]);
        // Each channel's low part is replaced by the two lows' average: lows of 0.4 and 0.0 make
        // both 0.2, so left loses 0.2 and right gains 0.2.
        left[i] = (left[i] - low[0]) + m;
        right[i] = (right[i] - low[1]) + m;
    }

    filter.store (monoBassFilter.channels[0], monoBassFilter.channels[1]);
}

bool StereoUtilityMaxProcessor::stateIsFinite() const noexcept
{
    const auto finite = [] (const std::vector<float>& line)
    {
        return std::all_of (line.begin(), line.end(), [] (float v) { return std::isfinite (v); });
    };

    // Walks every sample of every line, so its cost grows with the rate; the && stops the checks
    // after the first failure.
    bool ok = finite (itdLine) && finite (haasLine) && std::isfinite (sideEnvelope);
    for (int c = 0; c < 2; ++c)
    {
        ok = ok && finite (fineDelayLine[(size_t) c]) && finite (pitchLine[(size_t) c])
                && finite (chorusLine[(size_t) c]) && finite (earlyLine[(size_t) c]);
        for (auto& line : decorLine[(size_t) c])
            ok = ok && finite (line);
    }

    for (auto& section : lowSplit)  ok = ok && section.isFinite();
    for (auto& section : highSplit) ok = ok && section.isFinite();
    ok = ok && monoBassFilter.isFinite();

    for (int i = 0; i < 4; ++i)
        ok = ok && std::isfinite (fdnNodes[(size_t) i]) && std::isfinite (fdnDamp[(size_t) i]);

    return ok;
}
