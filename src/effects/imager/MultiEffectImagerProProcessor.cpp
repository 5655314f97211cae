// The eight-lane tanh is always inlined into the one function built for AVX2, so no vector
// ever crosses a call boundary whose convention the warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "effects/imager/MultiEffectImagerProProcessor.h"
#include "effects/imager/MultiEffectImagerProStages.h"

#include "dsp/ApproxMath.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float quarterPi = 0.78539819f;
    constexpr float combMs[MultiEffectImagerProProcessor::numCombs] = { 29.7f, 37.1f, 41.1f, 43.7f, 47.9f, 53.0f, 59.0f, 67.0f };
    constexpr float allpassMs[MultiEffectImagerProProcessor::numAllpasses] = { 5.0f, 8.3f, 11.7f, 15.0f };

    using imagerstages::clamp01;
    using imagerstages::earlyTapSeconds;
    using imagerstages::finiteOrZero;
    using imagerstages::nextIndex;

    inline float rateWithin (float hz) noexcept { return std::clamp (hz, 0.01f, 100.0f); }

    bool processorHasAvx2() noexcept
    {
       #if TAVRO_IMAGER_WIDE
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
       #else
        return false;
       #endif
    }

    const bool avx2Present = processorHasAvx2();

    /** The three oscillators' smooth random values for n samples, side by side: each keeps its
        own steps (the expressions of ImagerLfo::next, its quotients taken once as in its block
        fill), but the three glides, each waiting on its own last value, overlap instead of
        running one after another. */
    void fillSmoothRandom (std::array<ImagerLfo, 3>& lfos, const std::array<float*, 3>& out, int n) noexcept
    {
        std::array<double, 3> increment {}, step {};
        for (size_t k = 0; k < 3; ++k)
        {
            increment[k] = (double) lfos[k].rateHz / lfos[k].sampleRate;
            step[k] = (double) lfos[k].rateHz * 0.1 / lfos[k].sampleRate;
        }

        for (int i = 0; i < n; ++i)
            for (size_t k = 0; k < 3; ++k)
            {
                auto& lfo = lfos[k];
                if ((double) std::abs (lfo.randomValue - lfo.randomTarget) < step[k])
                    lfo.randomTarget = 2.0f * lfo.random.nextFloat() - 1.0f;
                lfo.randomValue = (float) ((double) lfo.randomValue + (double) (lfo.randomTarget - lfo.randomValue) * step[k] * 10.0);
                out[k][i] = lfo.randomValue;
                lfo.phase = (float) ((double) lfo.phase + increment[k]);
                if (lfo.phase >= 1.0f)
                    lfo.phase -= 1.0f;
            }
    }

    /** A line of trunc (samples) frames, left and right interleaved; returns the frames. What
        the line held stays where the frames remain, new space is zero. */
    int resizeLine (std::vector<float>& line, double samples)
    {
        const auto frames = (size_t) std::max (0.0, std::trunc (samples));
        line.resize (2 * frames, 0.0f);
        return (int) frames;
    }
}

//==============================================================================
ImagerBlockSettings ImagerBlockSettings::from (const MultiEffectImagerProParameters& p, const ImagerFeatures& f) noexcept
{
    using P = MultiEffectImagerProParameters;
    ImagerBlockSettings s;
    const bool manual = p.manualMode.load (std::memory_order_relaxed);
    const auto knob = [&p] (P::Knob k) { return finiteOrZero (p.knob (k)) / 100.0f; };
    const auto amount = [&p] (P::Stage stage, float value) { return p.stage (stage) ? value : 0.0f; };

    s.pan        = amount (P::panStage,        manual ? knob (P::pan)     : clamp01 (0.7f * f.panAmount + 0.3f));
    s.distortion = amount (P::distortionStage, manual ? knob (P::drive)   : clamp01 (0.8f * f.contrast));
    s.delay      = amount (P::delayStage,      manual ? knob (P::delay)   : clamp01 (0.6f * f.complexity));
    s.reverb     = amount (P::reverbStage,     manual ? knob (P::verb)    : clamp01 (0.7f * f.depth));
    s.exciter    = amount (P::exciterStage,    manual ? knob (P::exciter) : 0.6f * f.saturation * f.brightness);

    s.hrtf = p.stage (P::hrtfStage);
    s.midSide = p.stage (P::midSideStage);
    s.colourToFrequency = p.stage (P::colourToFrequencyStage);

    s.wet = finiteOrZero (p.master.load (std::memory_order_relaxed)) / 100.0f;

    if (s.colourToFrequency)
    {
        s.bandGainLow = f.redShare + 0.5f;
        s.bandGainMid = f.greenShare + 0.5f;
        s.bandGainHigh = f.blueShare + 0.5f;
    }

    const int quality = p.analysisQuality.load (std::memory_order_relaxed);
    s.oversampled = quality >= 50;
    s.combCount = quality >= 75 ? 8 : 4;
    s.allpassCount = quality >= 75 ? 4 : 2;

    const float bpm = p.bpm.load (std::memory_order_relaxed);
    if (p.tempoSyncEnabled.load (std::memory_order_relaxed) && bpm > 0.0f && std::isfinite (bpm))
        s.syncedDelayMs = 60000.0f / bpm * 0.5f;

    return s;
}

float MultiEffectImagerProProcessor::delayMilliseconds (const ImagerFeatures& f, float m3, float syncedDelayMs) noexcept
{
    if (syncedDelayMs > 0.0f)
        return syncedDelayMs;
    return (1.0f - f.complexity) * 400.0f + 80.0f + 50.0f * f.warmth + 20.0f * m3;
}

bool MultiEffectImagerProProcessor::wideLanesAvailable() noexcept { return avx2Present; }

//==============================================================================
MultiEffectImagerProProcessor::MultiEffectImagerProProcessor()
{
    configureFilters();

    static constexpr float rates[] = { 1.0f, 1.5f, 2.0f };
    static constexpr float offsets[] = { 0.0f, 0.25f, 0.5f };
    for (size_t i = 0; i < lfos.size(); ++i)
    {
        lfos[i].rateHz = rates[i];
        lfos[i].phaseOffset = offsets[i];
        lfoRates[i].store (rates[i], std::memory_order_relaxed);
    }
    chaos.speed = 1.0f;
}

void MultiEffectImagerProProcessor::configureFilters()
{
    const float low = (float) std::min (0.45 * rate, 200.0);
    const float high = (float) std::min (0.45 * rate, 2000.0);
    ImagerBiquad design;
    design.design (ImagerBiquad::lowPass, low, rate);
    bandLow.setCoefficients (design.coefficients, design.coefficients);
    design.design (ImagerBiquad::highPass, low, rate);
    bandMid.setCoefficients (design.coefficients, design.coefficients);
    design.design (ImagerBiquad::highPass, high, rate);
    bandHigh.setCoefficients (design.coefficients, design.coefficients);

    hrtf.prepare (rate);
    shaper.prepare (rate);

    echoLeft.resizeFor (1000.0, rate);
    echoRight.resizeFor (1000.0, rate);
    haasLeft.resizeFor (50.0, rate);
    haasRight.resizeFor (50.0, rate);
}

void MultiEffectImagerProProcessor::prepare (double newSampleRate, int)
{
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        return;

    rate = newSampleRate;
    sampleRate.store (newSampleRate, std::memory_order_relaxed);

    for (size_t j = 0; j < (size_t) numCombs; ++j)
        combLength[j] = resizeLine (combLines[j], (double) combMs[j] * rate / 1000.0);
    combIndex = {};
    combDamp = {};

    for (size_t k = 0; k < (size_t) numAllpasses; ++k)
        allpassLength[k] = resizeLine (allpassLines[k], (double) allpassMs[k] * rate / 1000.0);
    allpassIndex = {};

    roomLinesUsable = std::all_of (combLength.begin(), combLength.end(), [] (int n) { return n >= 2; })
                      && std::all_of (allpassLength.begin(), allpassLength.end(), [] (int n) { return n >= 2; });

    earlyLength = resizeLine (earlyLine, rate * 0.1);
    earlyIndex = 0;
    for (size_t j = 0; j < (size_t) numEarlyTaps; ++j)
        earlyTapSamples[j] = (int) std::trunc ((double) earlyTapSeconds[j] * rate);

    configureFilters();

    for (auto& lfo : lfos)
        lfo.sampleRate = rate;

    parameters.features.takeLatest();
}

void MultiEffectImagerProProcessor::clearState() noexcept
{
    for (auto* line : { &haasLeft, &haasRight, &echoLeft, &echoRight })
        line->clear();
    for (auto& line : combLines)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& line : allpassLines)
        std::fill (line.begin(), line.end(), 0.0f);
    std::fill (earlyLine.begin(), earlyLine.end(), 0.0f);

    combIndex = {};
    combDamp = {};
    allpassIndex = {};
    earlyIndex = 0;
    echoState = toneState = exciterLow = Lanes {};
    driveGate.open = false;
    driveGate.output = 0.0f;
    shaper.clear();
    hrtf.prepare (rate);
    // The two ears' filters too: their histories are what keeps a non-finite value.
    hrtf.clearHistory();
    for (auto* f : { &bandLow, &bandMid, &bandHigh })
        f->clear();
}

void MultiEffectImagerProProcessor::reset()
{
    clearState();

    // The modulation starts over as well, so a reset processor repeats what it did.
    for (auto& lfo : lfos)
    {
        lfo.phase = 0.0f;
        lfo.heldValue = lfo.randomTarget = lfo.randomValue = 0.0f;
    }
    chaos = LorenzChaos {};
}

bool MultiEffectImagerProProcessor::isActive() const noexcept
{
    return ! parameters.bypassed.load (std::memory_order_relaxed)
        && parameters.imageLoaded.load (std::memory_order_relaxed)
        && parameters.master.load (std::memory_order_relaxed) > 0.01f;
}

//==============================================================================
void MultiEffectImagerProProcessor::updateModulators() noexcept
{
    // A tempo change asked for by the message thread is taken here, where the rates are set
    // every block anyway: the audio thread is their only writer.
    parameters.ratesDirty.store (false, std::memory_order_relaxed);

    const float bpm = parameters.bpm.load (std::memory_order_relaxed);
    std::array<float, 3> hz;

    if (parameters.tempoSyncEnabled.load (std::memory_order_relaxed) && bpm > 0.0f && std::isfinite (bpm))
    {
        const float f = bpm / 60.0f;
        hz = { rateWithin (f), rateWithin (2.0f * f), rateWithin (0.5f * f) };
    }
    else
    {
        float r = parameters.knob (MultiEffectImagerProParameters::lfoRate);
        if (! std::isfinite (r))
            r = 1.0f;
        hz = { rateWithin (r), rateWithin (1.5f * r), rateWithin (2.0f * r) };
    }

    const int shape = parameters.lfoShape.load (std::memory_order_relaxed);
    for (size_t i = 0; i < lfos.size(); ++i)
    {
        lfos[i].rateHz = hz[i];
        lfos[i].shape = shape;
        lfoRates[i].store (hz[i], std::memory_order_relaxed);
    }

    chaos.step();
}

ImagerFeatures MultiEffectImagerProProcessor::sanitised (const ImagerFeatures& f) noexcept
{
    // A value that is not a number would poison the lines; it counts as its start value.
    constexpr size_t count = sizeof (ImagerFeatures) / sizeof (float);
    static_assert (sizeof (ImagerFeatures) == count * sizeof (float), "the features are floats only");

    static const ImagerFeatures start;
    float in[count], fallback[count];
    std::memcpy (in, &f, sizeof in);
    std::memcpy (fallback, &start, sizeof fallback);
    for (size_t i = 0; i < count; ++i)
        if (! std::isfinite (in[i]))
            in[i] = fallback[i];

    ImagerFeatures out;
    std::memcpy (&out, in, sizeof in);
    return out;
}

void MultiEffectImagerProProcessor::fillModulation (int n) noexcept
{
    if (parameters.chaosMode.load (std::memory_order_relaxed))
        return chaos.fill (mod1.data(), mod2.data(), mod3.data(), n);

    // The three share one shape (updateModulators sets it).
    if (lfos[0].shape == (int) ImagerLfoShape::smoothRandom)
        return fillSmoothRandom (lfos, { mod1.data(), mod2.data(), mod3.data() }, n);

    if (lfos[0].shape == (int) ImagerLfoShape::sine)
        return ImagerLfo::fillSines ({ &lfos[0], &lfos[1], &lfos[2] }, { mod1.data(), mod2.data(), mod3.data() }, n);

    lfos[0].fill (mod1.data(), n);
    lfos[1].fill (mod2.data(), n);
    lfos[2].fill (mod3.data(), n);
}

void MultiEffectImagerProProcessor::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const int channels = buffer.getNumChannels();

    if (numSamples <= 0 || channels <= 0 || startSample < 0 || startSample + numSamples > buffer.getNumSamples())
        return;
    if (parameters.bypassed.load (std::memory_order_relaxed))
        return;
    if (! (parameters.imageLoaded.load (std::memory_order_relaxed)
           || parameters.manualMode.load (std::memory_order_relaxed)
           || parameters.videoSourceActive.load (std::memory_order_relaxed)))
        return;

    updateModulators();
    const auto features = sanitised (parameters.features.acquire());
    const auto settings = ImagerBlockSettings::from (parameters, features);

    float* left = buffer.getWritePointer (0, startSample);
    float* right = channels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    for (int done = 0; done < numSamples; done += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - done);
        float* r = right != nullptr ? right + done : monoScratch.data();
        if (right == nullptr)
            std::copy (left + done, left + done + n, monoScratch.begin());

        fillModulation (n);
        processChunk (left + done, r, n, settings, features);
    }
}


MultiEffectImagerProProcessor::StageConstants MultiEffectImagerProProcessor::StageConstants::from (
    const ImagerBlockSettings& s, const ImagerFeatures& f, double rate) noexcept
{
    StageConstants k;
    k.pan = s.pan > 0.001f;
    k.distortion = s.distortion > 0.001f;
    k.delay = s.delay > 0.001f;
    k.reverb = s.reverb > 0.001f;
    k.exciter = s.exciter > 0.001f;

    k.haasSamples = (float) ((double) (f.rateFactor * 15.0f + 0.1f) * rate / 1000.0);
    k.haasOnLeft = f.panX > 0.0f;
    k.sideScale = 0.8f + 0.4f * f.rateFactor;

    // The drive target's sum up to its last term, which follows the second oscillator: the
    // sum runs left to right, so the first four terms add up alike with or without it.
    k.driveTargetBase = 8.0f * f.contrast + 1.0f + 4.0f * f.edgeDensity + 2.0f * f.motionFlow;
    const float t = (f.warmth - 0.5f) * 2.0f;
    k.toneBeta = std::clamp (0.3f - 0.15f * t, 0.1f, 0.5f);
    k.tone = 0.3f * std::abs (t);

    // Likewise the echo time in free time: all but the third oscillator's term.
    k.synced = s.syncedDelayMs > 0.0f;
    k.delayBaseMs = (1.0f - f.complexity) * 400.0f + 80.0f + 50.0f * f.warmth;
    k.syncedDelaySamples = (float) (rate * (double) s.syncedDelayMs / 1000.0);
    k.rightDelayOffset = 20.0f * f.panAmount;
    k.echoKappa = 0.35f * f.brightness + 0.15f;

    k.combFeedback = std::clamp (0.65f + 0.28f * f.depth, 0.5f, 0.92f);
    const float damp = (1.0f - f.brightness) * 0.2f + 0.4f * f.warmth + 0.2f;
    k.combDampStep = 1.0f - damp;

    k.excite = clamp01 ((0.5f * f.brightness + 0.5f * f.saturation) * (0.5f * f.contrast + 1.0f));
    k.exciteDrive = 4.0f * k.excite + 1.0f;
    const float fc = 5000.0f * f.saturation + 1500.0f + 2000.0f * f.brightness;
    k.exciteAlpha = (float) ((double) fc / (rate + (double) fc));
    k.exciteFactor = s.oversampled ? 0.5f : 0.6f;

    k.width = 0.5f * f.rateFactor + 0.5f;
    return k;
}

//==============================================================================
void MultiEffectImagerProProcessor::fillPanGains (int n, const ImagerFeatures& f) noexcept
{
    // Only the first oscillator moves within the chunk: the angles first, then every cosine and
    // sine at once through the array forms, which give the library's own values.
    for (int i = 0; i < n; ++i)
    {
        const float p = std::clamp (mod1[(size_t) i] * f.lfoDepth * (f.motionAmount + 1.0f) + 0.7f * f.panX + 0.3f * f.motionX,
                                    -1.0f, 1.0f);
        panCos[(size_t) i] = (p + 1.0f) * quarterPi;
    }

    dsp::sinEach (panCos.data(), panSin.data(), n);
    dsp::cosEach (panCos.data(), panCos.data(), n);
}

// The stages only this source runs; the rest are in MultiEffectImagerProStages.h.

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::panStage (float dryL, float dryR, float cosTheta,
                                                                             float sinTheta, float aP,
                                                                             const StageConstants& k) noexcept
{
    // The first stage: it sees the dry input.
    haasLeft.push (dryL);
    haasRight.push (dryR);

    float Lp = dryL, Rp = dryR;
    if (k.haasOnLeft)
        Lp = 0.7f * haasLeft.readCubic (k.haasSamples) + 0.3f * dryL;
    else
        Rp = 0.7f * haasRight.readCubic (k.haasSamples) + 0.3f * dryR;

    const float M = (Lp + Rp) / 2.0f;
    const float S = (Lp - Rp) / 2.0f * k.sideScale;

    return imagerlanes::pair (aP * cosTheta * (M - S) + (1.0f - aP) * dryL,
                              aP * sinTheta * (M + S) + (1.0f - aP) * dryR);
}

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::reverbStage (Lanes x, float aV, const ImagerBlockSettings& s,
                                                                                const StageConstants& k) noexcept
{
    using imagerlanes::load;
    using imagerlanes::store;
    Lanes e = earlyReflections (x);

    for (size_t j = 0; j < (size_t) s.combCount; ++j)
    {
        const int length = combLength[j];
        if (length < 2)
            continue;
        const auto r = (size_t) nextIndex (combIndex[j], length);
        float* line = combLines[j].data();
        const Lanes o = load (line + 2 * r);
        e += o;
        combDamp[j] += (o - combDamp[j]) * k.combDampStep;
        store (line + 2 * (size_t) combIndex[j], k.combFeedback * combDamp[j] + x);
        combIndex[j] = (int) r;
    }

    Lanes v = e / (float) s.combCount;

    for (size_t a = 0; a < (size_t) s.allpassCount; ++a)
    {
        const int length = allpassLength[a];
        if (length < 2)
            continue;
        const auto r = (size_t) nextIndex (allpassIndex[a], length);
        float* line = allpassLines[a].data();
        const Lanes b = load (line + 2 * r);
        const Lanes u = v - 0.5f * b;
        store (line + 2 * (size_t) allpassIndex[a], u);
        v = 0.5f * u + b;
        allpassIndex[a] = (int) r;
    }

    return (1.0f - aV) * x + aV * v;
}

template <int combs, int allpasses>
void MultiEffectImagerProProcessor::roomPass (int from, int count, float aV, const StageConstants& k) noexcept
{
    RoomRun<combs, allpasses> room (*this);
    for (int i = from; i < from + count; ++i)
        work[(size_t) i] = room.step (*this, work[(size_t) i], aV, k);
    room.writeBack (*this);
}

//==============================================================================
// The chain runs as passes over the chunk, each stage in its own order, for the stages whose
// state depends only on their own input (pan, echo, room); the two stages that feed back
// through a tanh, the drive's shaper and the exciter with the ears and the bands (they share
// the high band's filter), run in one loop, the shaper on one piece of the chunk while the
// exciter's path works on the piece before. Their feedback paths are long and independent, so
// they overlap; everything else stays out of that loop and keeps it short enough for the
// processor to look ahead across samples. No stage's state is touched by another, so every
// value is what the plain order gives.

void MultiEffectImagerProProcessor::panPass (const float* left, const float* right, int n, const ImagerBlockSettings& s,
                                             const StageConstants& k) noexcept
{
    if (k.pan && panRun (left, right, n, s, k))
        return;

    for (int i = 0; i < n; ++i)
    {
        const auto at = (size_t) i;
        const float dryL = finiteOrZero (left[i]);
        const float dryR = finiteOrZero (right[i]);
        work[at] = k.pan ? panStage (dryL, dryR, panCos[at], panSin[at], s.pan, k) : imagerlanes::pair (dryL, dryR);
    }
}

bool MultiEffectImagerProProcessor::panRun (const float* left, const float* right, int n, const ImagerBlockSettings& s,
                                            const StageConstants& k) noexcept
{
    // panStage over the chunk: the Haas delay stands still for the chunk, so the delayed ear's
    // reads are one run through its line and the rest is the same expressions sample by sample,
    // which the compiler can take several at a time.
    std::array<float, chunkSize> dryL, dryR, delayed;
    for (int i = 0; i < n; ++i)
    {
        dryL[(size_t) i] = finiteOrZero (left[i]);
        dryR[(size_t) i] = finiteOrZero (right[i]);
    }

    auto& heard = k.haasOnLeft ? haasLeft : haasRight;
    auto& other = k.haasOnLeft ? haasRight : haasLeft;
    if (! heard.pushAndReadCubic (k.haasOnLeft ? dryL.data() : dryR.data(), n, k.haasSamples, delayed.data()))
        return false;
    other.pushAll (k.haasOnLeft ? dryR.data() : dryL.data(), n);

    const float aP = s.pan;
    for (int i = 0; i < n; ++i)
    {
        const auto at = (size_t) i;
        const float Lp = k.haasOnLeft ? 0.7f * delayed[at] + 0.3f * dryL[at] : dryL[at];
        const float Rp = k.haasOnLeft ? dryR[at] : 0.7f * delayed[at] + 0.3f * dryR[at];
        const float M = (Lp + Rp) / 2.0f;
        const float S = (Lp - Rp) / 2.0f * k.sideScale;
        work[at] = imagerlanes::pair (aP * panCos[at] * (M - S) + (1.0f - aP) * dryL[at],
                                      aP * panSin[at] * (M + S) + (1.0f - aP) * dryR[at]);
    }
    return true;
}

void MultiEffectImagerProProcessor::echoAndRoomPass (int from, int count, const ImagerBlockSettings& s,
                                                     const StageConstants& k) noexcept
{
    if (k.delay)
        for (int i = from; i < from + count; ++i)
            work[(size_t) i] = delayStage (work[(size_t) i], mod3[(size_t) i], s.delay, k);

    if (! k.reverb)
        return;

    if (roomLinesUsable && s.combCount == 8 && s.allpassCount == 4)
        return roomPass<8, 4> (from, count, s.reverb, k);
    if (roomLinesUsable && s.combCount == 4 && s.allpassCount == 2)
        return roomPass<4, 2> (from, count, s.reverb, k);

    for (int i = from; i < from + count; ++i)
        work[(size_t) i] = reverbStage (work[(size_t) i], s.reverb, s, k);
}

#if TAVRO_IMAGER_WIDE
__attribute__ ((target ("avx2"))) void MultiEffectImagerProProcessor::overlappedWide (
    float* left, float* right, int driveFrom, int endFrom, int count, const ImagerBlockSettings& s,
    const ImagerFeatures& f, const StageConstants& k, bool& fellBack) noexcept
{
    for (int t = 0; t < count; ++t)
        feedbackStep (left, right, driveFrom + t, endFrom + t, s, f, k, fellBack, [] {});
}

#endif

void MultiEffectImagerProProcessor::overlappedLoops (float* left, float* right, int driveFrom, int driveCount, int endFrom,
                                                     int endCount, const ImagerBlockSettings& s, const ImagerFeatures& f,
                                                     const StageConstants& k, bool& fellBack) noexcept
{
    if (! k.distortion)
        driveCount = 0;

    const int both = std::min (driveCount, endCount);
    int t = 0;
   #if TAVRO_IMAGER_WIDE
    if (wideLanes && k.exciter)
    {
        overlappedWide (left, right, driveFrom, endFrom, both, s, f, k, fellBack);
        t = both;
    }
   #endif

    for (; t < both; ++t)
    {
        const auto d = (size_t) (driveFrom + t);
        work[d] = distortionStage (work[d], mod2[d], s.distortion, s.oversampled, f, k);
        secondHalf (left, right, endFrom + t, s, k, fellBack);
    }

    for (t = both; t < driveCount; ++t)
    {
        const auto d = (size_t) (driveFrom + t);
        work[d] = distortionStage (work[d], mod2[d], s.distortion, s.oversampled, f, k);
    }

    for (t = both; t < endCount; ++t)
        secondHalf (left, right, endFrom + t, s, k, fellBack);
}

void MultiEffectImagerProProcessor::processChunk (float* left, float* right, int n, const ImagerBlockSettings& s,
                                                  const ImagerFeatures& f) noexcept
{
    const auto k = StageConstants::from (s, f, rate);
    bool fellBack = false;

    if (k.pan)
        fillPanGains (n, f);

    if (s.hrtf)
    {
        // The direction stands still for the chunk: one look at the design instead of one per sample.
        hrtf.azimuthDeg = std::clamp (90.0f * f.panX + 30.0f * f.motionX, -180.0f, 180.0f);
        hrtf.elevationDeg = std::clamp (60.0f * (f.depth - 0.5f), -90.0f, 90.0f);
        hrtf.updateFilters();
    }

    panPass (left, right, n, s, k);

    if (pipelinedChunkFor (left, right, n, s, f, k, fellBack))
        return finishChunk (left, right, n, fellBack);

    // Piece p's drive runs beside piece p - 1's exciter path; the echo and the room take each
    // piece between its drive and its exciter.
    int previousFrom = 0, previousCount = 0;
    for (int from = 0; from < n || previousCount > 0; from += pieceSize)
    {
        const int count = std::max (0, std::min (pieceSize, n - from));
        overlappedLoops (left, right, from, count, previousFrom, previousCount, s, f, k, fellBack);
        echoAndRoomPass (from, count, s, k);
        previousFrom = from;
        previousCount = count;
    }

    finishChunk (left, right, n, fellBack);
}

void MultiEffectImagerProProcessor::finishChunk (float* left, float* right, int n, bool fellBack) noexcept
{
    // The output's tanh in its close form: nothing after it amplifies what it is off by. The
    // feedback paths keep the exact form, whose last bit their recursion carries far.
    dsp::approx::tanhEach (left, left, n);
    dsp::approx::tanhEach (right, right, n);

    // A stage that produced a non-finite value holds it in its state; start clean rather than
    // letting it silence the wet path from now on.
    if (fellBack)
        clearState();
}
