#include "effects/imager/MultiEffectImagerProProcessor.h"

#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float quarterPi = 0.78539819f;
    constexpr float combMs[MultiEffectImagerProProcessor::numCombs] = { 29.7f, 37.1f, 41.1f, 43.7f, 47.9f, 53.0f, 59.0f, 67.0f };
    constexpr float allpassMs[MultiEffectImagerProProcessor::numAllpasses] = { 5.0f, 8.3f, 11.7f, 15.0f };
    constexpr float earlyTapSeconds[MultiEffectImagerProProcessor::numEarlyTaps] = { 0.007f, 0.011f, 0.013f, 0.017f, 0.019f, 0.023f };
    constexpr float earlyTapGain[MultiEffectImagerProProcessor::numEarlyTaps] = { 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f };

    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
    inline float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
    inline float rateWithin (float hz) noexcept { return std::clamp (hz, 0.01f, 100.0f); }

    inline int nextIndex (int index, int length) noexcept { return index + 1 >= length ? 0 : index + 1; }

    void resizeLine (std::vector<float>& line, double samples)
    {
        line.resize ((size_t) std::max (0.0, std::trunc (samples)), 0.0f);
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
    bandLowLeft.design (ImagerBiquad::lowPass, low, rate);
    bandLowRight.design (ImagerBiquad::lowPass, low, rate);
    bandMidLeft.design (ImagerBiquad::highPass, low, rate);
    bandMidRight.design (ImagerBiquad::highPass, low, rate);
    bandHighLeft.design (ImagerBiquad::highPass, high, rate);
    bandHighRight.design (ImagerBiquad::highPass, high, rate);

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
    {
        resizeLine (combLeft[j], (double) combMs[j] * rate / 1000.0);
        resizeLine (combRight[j], (double) combMs[j] * rate / 1000.0);
    }
    combIndex = {};
    combDampLeft = {};
    combDampRight = {};

    for (size_t k = 0; k < (size_t) numAllpasses; ++k)
    {
        resizeLine (allpassLeft[k], (double) allpassMs[k] * rate / 1000.0);
        resizeLine (allpassRight[k], (double) allpassMs[k] * rate / 1000.0);
    }
    allpassIndex = {};

    resizeLine (earlyLeft, rate * 0.1);
    resizeLine (earlyRight, rate * 0.1);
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
    for (size_t j = 0; j < (size_t) numCombs; ++j)
    {
        std::fill (combLeft[j].begin(), combLeft[j].end(), 0.0f);
        std::fill (combRight[j].begin(), combRight[j].end(), 0.0f);
    }
    for (size_t k = 0; k < (size_t) numAllpasses; ++k)
    {
        std::fill (allpassLeft[k].begin(), allpassLeft[k].end(), 0.0f);
        std::fill (allpassRight[k].begin(), allpassRight[k].end(), 0.0f);
    }
    std::fill (earlyLeft.begin(), earlyLeft.end(), 0.0f);
    std::fill (earlyRight.begin(), earlyRight.end(), 0.0f);

    combIndex = {};
    combDampLeft = {};
    combDampRight = {};
    allpassIndex = {};
    earlyIndex = 0;
    echoStateLeft = echoStateRight = 0.0f;
    toneStateLeft = toneStateRight = 0.0f;
    exciterLowLeft = exciterLowRight = 0.0f;
    driveGate.open = false;
    driveGate.output = 0.0f;
    shaper.clear();
    hrtf.prepare (rate);
    for (auto* f : { &bandLowLeft, &bandLowRight, &bandMidLeft, &bandMidRight, &bandHighLeft, &bandHighRight })
        f->clearHistory();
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
    {
        for (int i = 0; i < n; ++i)
        {
            mod1[(size_t) i] = chaos.step()[0];
            mod2[(size_t) i] = chaos.step()[1];
            mod3[(size_t) i] = chaos.step()[2];
        }
        return;
    }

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

void MultiEffectImagerProProcessor::processChunk (float* left, float* right, int n, const ImagerBlockSettings& s,
                                                  const ImagerFeatures& f) noexcept
{
    bool fellBack = false;

    if (s.pan > 0.001f)
        fillPanGains (n, f);

    for (int i = 0; i < n; ++i)
    {
        const float dryL = finiteOrZero (left[i]);
        const float dryR = finiteOrZero (right[i]);
        float L = dryL, R = dryR;

        if (s.pan > 0.001f)         panStage (L, R, dryL, dryR, panCos[(size_t) i], panSin[(size_t) i], s.pan, f);
        if (s.distortion > 0.001f)  distortionStage (L, R, mod2[(size_t) i], s.distortion, s.oversampled, f);
        if (s.delay > 0.001f)       delayStage (L, R, mod3[(size_t) i], s.delay, s.syncedDelayMs, f);
        if (s.reverb > 0.001f)      reverbStage (L, R, s.reverb, s, f);
        if (s.exciter > 0.001f)     exciterStage (L, R, s.exciter, s.oversampled, f);

        if (s.hrtf)
        {
            hrtf.azimuthDeg = std::clamp (90.0f * f.panX + 30.0f * f.motionX, -180.0f, 180.0f);
            hrtf.elevationDeg = std::clamp (60.0f * (f.depth - 0.5f), -90.0f, 90.0f);
            hrtf.updateFilters();
            hrtf.processSample (L, R);
        }

        if (s.colourToFrequency)
            colourStage (L, R, s);

        if (s.midSide)
        {
            const float w = 0.5f * f.rateFactor + 0.5f;
            const float M = (L + R) / 2.0f;
            const float S = w * (L - R) / 2.0f;
            L = M + S;
            R = M - S;
        }

        float oL = (1.0f - s.wet) * dryL + s.wet * L;
        float oR = (1.0f - s.wet) * dryR + s.wet * R;
        if (! std::isfinite (oL)) { oL = dryL; fellBack = true; }
        if (! std::isfinite (oR)) { oR = dryR; fellBack = true; }
        left[i] = std::clamp (oL, -4.0f, 4.0f);
        right[i] = std::clamp (oR, -4.0f, 4.0f);
    }

    dsp::tanhEach (left, left, n);
    dsp::tanhEach (right, right, n);

    // A stage that produced a non-finite value holds it in its state; start clean rather than
    // letting it silence the wet path from now on.
    if (fellBack)
        clearState();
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

void MultiEffectImagerProProcessor::panStage (float& L, float& R, float dryL, float dryR, float cosTheta, float sinTheta,
                                              float aP, const ImagerFeatures& f) noexcept
{
    haasLeft.push (L);
    haasRight.push (R);
    const float h = (float) ((double) (f.rateFactor * 15.0f + 0.1f) * rate / 1000.0);

    float Lp = L, Rp = R;
    if (f.panX > 0.0f)
        Lp = 0.7f * haasLeft.readCubic (h) + 0.3f * L;
    else
        Rp = 0.7f * haasRight.readCubic (h) + 0.3f * R;

    const float M = (Lp + Rp) / 2.0f;
    const float S = (Lp - Rp) / 2.0f * (0.8f + 0.4f * f.rateFactor);

    L = aP * cosTheta * (M - S) + (1.0f - aP) * dryL;
    R = aP * sinTheta * (M + S) + (1.0f - aP) * dryR;
}

void MultiEffectImagerProProcessor::distortionStage (float& L, float& R, float m2, float aD, bool oversampled,
                                                     const ImagerFeatures& f) noexcept
{
    const float target = clamp01 ((8.0f * f.contrast + 1.0f + 4.0f * f.edgeDensity + 2.0f * f.motionFlow + 0.5f * m2) / 13.0f);
    const float c = driveGate.process (target);
    const float k = 13.0f * c;

    float e = L, d = R;
    if (oversampled)
    {
        shaper.processStereo (e, d, k, f.warmth);
    }
    else
    {
        e = k * L;
        d = k * R;
        imagerdsp::tanh2 (e, d);
    }

    const float t = (f.warmth - 0.5f) * 2.0f;
    const float beta = std::clamp (0.3f - 0.15f * t, 0.1f, 0.5f);
    toneStateLeft += (e - toneStateLeft) * beta;
    toneStateRight += (d - toneStateRight) * beta;

    const float tone = 0.3f * std::abs (t);
    L = aD * (tone * toneStateLeft + (1.0f - tone) * e) + (1.0f - aD) * L;
    R = aD * (tone * toneStateRight + (1.0f - tone) * d) + (1.0f - aD) * R;
}

void MultiEffectImagerProProcessor::delayStage (float& L, float& R, float m3, float aY, float syncedDelayMs,
                                                const ImagerFeatures& f) noexcept
{
    const float ms = delayMilliseconds (f, m3, syncedDelayMs);
    const float D = (float) (rate * (double) ms / 1000.0);

    echoLeft.push (L);
    echoRight.push (R);
    const float wL = echoLeft.readCubic (D);
    const float wR = echoRight.readCubic (D + 20.0f * f.panAmount);

    const float kappa = 0.35f * f.brightness + 0.15f;
    echoStateLeft += (wL - echoStateLeft) * kappa;
    echoStateRight += (wR - echoStateRight) * kappa;

    L = (1.0f - aY) * L + aY * echoStateLeft;
    R = (1.0f - aY) * R + aY * echoStateRight;
}

void MultiEffectImagerProProcessor::reverbStage (float& L, float& R, float aV, const ImagerBlockSettings& s,
                                                 const ImagerFeatures& f) noexcept
{
    float eL = 0.0f, eR = 0.0f;
    const int earlyLength = (int) earlyLeft.size();

    if (earlyLength > 0)
    {
        for (size_t j = 0; j < (size_t) numEarlyTaps; ++j)
        {
            const int tap = earlyTapSamples[j];
            if (tap >= earlyLength)
                continue;
            const int back = earlyIndex - tap;
            const auto idx = (size_t) (back < 0 ? back + earlyLength : back);   // 0 <= tap < length
            eL += earlyTapGain[j] * earlyLeft[idx] * 0.15f;
            eR += earlyTapGain[j] * earlyRight[idx] * 0.15f;
        }
        earlyLeft[(size_t) earlyIndex] = L;
        earlyRight[(size_t) earlyIndex] = R;
        earlyIndex = nextIndex (earlyIndex, earlyLength);
    }

    const float g = std::clamp (0.65f + 0.28f * f.depth, 0.5f, 0.92f);
    const float damp = (1.0f - f.brightness) * 0.2f + 0.4f * f.warmth + 0.2f;

    for (size_t j = 0; j < (size_t) s.combCount; ++j)
    {
        const int length = (int) combLeft[j].size();
        if (length < 2)
            continue;
        const auto r = (size_t) nextIndex (combIndex[j], length);
        const float oL = combLeft[j][r], oR = combRight[j][r];
        eL += oL;
        eR += oR;
        combDampLeft[j] += (oL - combDampLeft[j]) * (1.0f - damp);
        combDampRight[j] += (oR - combDampRight[j]) * (1.0f - damp);
        combLeft[j][(size_t) combIndex[j]] = g * combDampLeft[j] + L;
        combRight[j][(size_t) combIndex[j]] = g * combDampRight[j] + R;
        combIndex[j] = (int) r;
    }

    float xL = eL / (float) s.combCount, xR = eR / (float) s.combCount;

    for (size_t k = 0; k < (size_t) s.allpassCount; ++k)
    {
        const int length = (int) allpassLeft[k].size();
        if (length < 2)
            continue;
        const auto r = (size_t) nextIndex (allpassIndex[k], length);
        const float bL = allpassLeft[k][r], bR = allpassRight[k][r];
        const float vL = xL - 0.5f * bL, vR = xR - 0.5f * bR;
        allpassLeft[k][(size_t) allpassIndex[k]] = vL;
        allpassRight[k][(size_t) allpassIndex[k]] = vR;
        xL = 0.5f * vL + bL;
        xR = 0.5f * vR + bR;
        allpassIndex[k] = (int) r;
    }

    L = (1.0f - aV) * L + aV * xL;
    R = (1.0f - aV) * R + aV * xR;
}

void MultiEffectImagerProProcessor::exciterStage (float& L, float& R, float aX, bool filtered, const ImagerFeatures& f) noexcept
{
    const float C = clamp01 ((0.5f * f.brightness + 0.5f * f.saturation) * (0.5f * f.contrast + 1.0f));
    const float drive = 4.0f * C + 1.0f;
    float hL, hR, factor;

    if (filtered)
    {
        hL = bandHighLeft.processSample (L);
        hR = bandHighRight.processSample (R);
        factor = 0.5f;
    }
    else
    {
        const float fc = 5000.0f * f.saturation + 1500.0f + 2000.0f * f.brightness;
        const float alpha = (float) ((double) fc / (rate + (double) fc));
        hL = L - exciterLowLeft;
        hR = R - exciterLowRight;
        exciterLowLeft += (L - exciterLowLeft) * alpha;
        exciterLowRight += (R - exciterLowRight) * alpha;
        factor = 0.6f;
    }

    float tL = hL * drive, tR = hR * drive;
    imagerdsp::tanh2 (tL, tR);
    L += tL * C * aX * factor;
    R += tR * C * aX * factor;
}

void MultiEffectImagerProProcessor::colourStage (float& L, float& R, const ImagerBlockSettings& s) noexcept
{
    const float lowL = bandLowLeft.processSample (L);
    const float highL = bandHighLeft.processSample (L);
    const float midL = bandMidLeft.processSample (L) - highL;
    L = s.bandGainLow * lowL + s.bandGainMid * midL + s.bandGainHigh * highL;

    const float lowR = bandLowRight.processSample (R);
    const float highR = bandHighRight.processSample (R);
    const float midR = bandMidRight.processSample (R) - highR;
    R = s.bandGainLow * lowR + s.bandGainMid * midR + s.bandGainHigh * highR;
}
