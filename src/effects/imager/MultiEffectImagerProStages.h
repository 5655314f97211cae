#pragma once

// The image effect's stages that both of its processing sources run: included only by
// MultiEffectImagerProProcessor.cpp and MultiEffectImagerProPipeline.cpp, each of which sets
// -Wpsabi aside before including it (the eight-lane tanh below is always inlined into a
// function built for AVX2, so no vector ever crosses a call boundary whose convention the
// warning is about).

#include "effects/imager/MultiEffectImagerProProcessor.h"

#include "dsp/CommonMath.h"
#include "dsp/VectorTanh.h"

#include <algorithm>
#include <cmath>

#if TAVRO_IMAGER_WIDE
 #include <immintrin.h>
#endif

namespace imagerstages
{
    inline constexpr float earlyTapSeconds[MultiEffectImagerProProcessor::numEarlyTaps] = { 0.007f, 0.011f, 0.013f, 0.017f, 0.019f, 0.023f };
    inline constexpr float earlyTapGain[MultiEffectImagerProProcessor::numEarlyTaps] = { 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f };

    using dsp::finiteOrZero;
    inline float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

    inline int nextIndex (int index, int length) noexcept { return index + 1 >= length ? 0 : index + 1; }
}

// The stages take and give the two channels as lanes 0 and 1 (ImagerStereoLanes.h); each lane
// goes through the operations of the per-channel form, in its order. They are inline, so each
// is folded into the loops that call it.

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::driveInput (Lanes x, float m2, bool oversampled,
                                                                               const ImagerFeatures& f,
                                                                               const StageConstants& k) noexcept
{
    const float target = imagerstages::clamp01 ((k.driveTargetBase + 0.5f * m2) / 13.0f);
    const float c = driveGate.process (target);
    const float drive = 13.0f * c;

    return oversampled ? shaper.curveInput (x, drive, f.warmth) : imagerlanes::both (drive) * x;
}

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::driveOutput (Lanes x, Lanes curveIn, Lanes curved,
                                                                                float aD, bool oversampled,
                                                                                const ImagerFeatures& f,
                                                                                const StageConstants& k) noexcept
{
    const Lanes shaped = oversampled ? shaper.fromCurve (f.warmth < 0.4f ? curveIn : curved) : curved;

    toneState += (shaped - toneState) * k.toneBeta;
    return aD * (k.tone * toneState + (1.0f - k.tone) * shaped) + (1.0f - aD) * x;
}

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::distortionStage (Lanes x, float m2, float aD,
                                                                                    bool oversampled, const ImagerFeatures& f,
                                                                                    const StageConstants& k) noexcept
{
    const Lanes in = driveInput (x, m2, oversampled, f, k);
    const bool curve = ! oversampled || f.warmth >= 0.4f;
    return driveOutput (x, in, curve ? imagerlanes::tanhLanes (in) : in, aD, oversampled, f, k);
}

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::delayStage (Lanes x, float m3, float aY,
                                                                               const StageConstants& k) noexcept
{
    const float D = k.synced ? k.syncedDelaySamples : (float) (rate * (double) (k.delayBaseMs + 20.0f * m3) / 1000.0);

    echoLeft.push (x[0]);
    echoRight.push (x[1]);
    const Lanes w = imagerlanes::pair (echoLeft.readCubic (D), echoRight.readCubic (D + k.rightDelayOffset));

    echoState += (w - echoState) * k.echoKappa;
    return (1.0f - aY) * x + aY * echoState;
}

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::earlyReflections (Lanes x) noexcept
{
    using imagerlanes::load;
    Lanes e {};

    if (earlyLength > 0)
    {
        for (size_t j = 0; j < (size_t) numEarlyTaps; ++j)
        {
            const int tap = earlyTapSamples[j];
            if (tap >= earlyLength)
                continue;
            const int back = earlyIndex - tap;
            const auto idx = (size_t) (back < 0 ? back + earlyLength : back);   // 0 <= tap < length
            e += imagerstages::earlyTapGain[j] * load (&earlyLine[2 * idx]) * 0.15f;
        }
        imagerlanes::store (&earlyLine[2 * (size_t) earlyIndex], x);
        earlyIndex = imagerstages::nextIndex (earlyIndex, earlyLength);
    }

    return e;
}

/** reverbStage with the tier's counts fixed, every line at least two frames long: the same
    expressions per comb and all-pass, in the same order, with the read positions and the damping
    states held locally through the run. */
template <int combs, int allpasses>
struct MultiEffectImagerProProcessor::RoomRun
{
    std::array<float*, combs> combAt {};
    std::array<int, combs> combI {}, combN {};
    std::array<Lanes, combs> damp {};
    std::array<float*, allpasses> allpassAt {};
    std::array<int, allpasses> allpassI {}, allpassN {};

    explicit RoomRun (MultiEffectImagerProProcessor& p) noexcept
    {
        for (size_t j = 0; j < (size_t) combs; ++j)
        {
            combAt[j] = p.combLines[j].data();
            combI[j] = p.combIndex[j];
            combN[j] = p.combLength[j];
            damp[j] = p.combDamp[j];
        }
        for (size_t a = 0; a < (size_t) allpasses; ++a)
        {
            allpassAt[a] = p.allpassLines[a].data();
            allpassI[a] = p.allpassIndex[a];
            allpassN[a] = p.allpassLength[a];
        }
    }

    void writeBack (MultiEffectImagerProProcessor& p) const noexcept
    {
        for (size_t j = 0; j < (size_t) combs; ++j)
        {
            p.combIndex[j] = combI[j];
            p.combDamp[j] = damp[j];
        }
        for (size_t a = 0; a < (size_t) allpasses; ++a)
            p.allpassIndex[a] = allpassI[a];
    }

    inline Lanes step (MultiEffectImagerProProcessor& p, Lanes x, float aV, const StageConstants& k) noexcept
    {
        using imagerlanes::load;
        using imagerlanes::store;

        Lanes e = p.earlyReflections (x);

        for (size_t j = 0; j < (size_t) combs; ++j)
        {
            const int r = imagerstages::nextIndex (combI[j], combN[j]);
            const Lanes o = load (combAt[j] + 2 * r);
            e += o;
            damp[j] += (o - damp[j]) * k.combDampStep;
            store (combAt[j] + 2 * combI[j], k.combFeedback * damp[j] + x);
            combI[j] = r;
        }

        Lanes v = e / (float) combs;

        for (size_t a = 0; a < (size_t) allpasses; ++a)
        {
            const int r = imagerstages::nextIndex (allpassI[a], allpassN[a]);
            const Lanes b = load (allpassAt[a] + 2 * r);
            const Lanes u = v - 0.5f * b;
            store (allpassAt[a] + 2 * allpassI[a], u);
            v = 0.5f * u + b;
            allpassI[a] = r;
        }

        return (1.0f - aV) * x + aV * v;
    }

    /** The echo (when on) and then the room (when there is one) on one sample of the chunk. */
    inline void echoAndRoom (MultiEffectImagerProProcessor& p, int i, const ImagerBlockSettings& s,
                             const StageConstants& k) noexcept
    {
        Lanes x = p.work[(size_t) i];
        if (k.delay)
            x = p.delayStage (x, p.mod3[(size_t) i], s.delay, k);
        if constexpr (combs > 0)
            x = step (p, x, s.reverb, k);
        p.work[(size_t) i] = x;
    }
};

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::exciterInput (Lanes x, bool filtered,
                                                                                 const StageConstants& k) noexcept
{
    Lanes h;
    if (filtered)
    {
        h = bandHigh.process (x);
    }
    else
    {
        h = x - exciterLow;
        exciterLow += (x - exciterLow) * k.exciteAlpha;
    }

    return h * k.exciteDrive;
}

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::exciterOutput (Lanes x, Lanes t, float aX,
                                                                                  const StageConstants& k) noexcept
{
    return x + t * k.excite * aX * k.exciteFactor;
}

inline MultiEffectImagerProProcessor::Lanes MultiEffectImagerProProcessor::colourStage (Lanes x, const ImagerBlockSettings& s) noexcept
{
    // The high band's filter is the exciter's: it runs twice per sample when both stages are on.
    const Lanes low = bandLow.process (x);
    const Lanes high = bandHigh.process (x);
    const Lanes mid = bandMid.process (x) - high;
    return s.bandGainLow * low + s.bandGainMid * mid + s.bandGainHigh * high;
}

inline void MultiEffectImagerProProcessor::secondHalf (float* left, float* right, int j, const ImagerBlockSettings& s,
                                                      const StageConstants& k, bool& fellBack) noexcept
{
    Lanes x = work[(size_t) j];
    if (k.exciter)
        x = exciterOutput (x, imagerlanes::tanhLanes (exciterInput (x, s.oversampled, k)), s.exciter, k);
    afterExciter (left, right, j, x, s, k, fellBack);
}

inline void MultiEffectImagerProProcessor::afterExciter (float* left, float* right, int j, Lanes x, const ImagerBlockSettings& s,
                                                        const StageConstants& k, bool& fellBack) noexcept
{
    const float dryL = imagerstages::finiteOrZero (left[j]);
    const float dryR = imagerstages::finiteOrZero (right[j]);

    if (s.hrtf)              x = hrtf.processPair (x);
    if (s.colourToFrequency) x = colourStage (x, s);

    float L = x[0], R = x[1];
    if (s.midSide)
    {
        const float M = (L + R) / 2.0f;
        const float S = k.width * (L - R) / 2.0f;
        L = M + S;
        R = M - S;
    }

    float oL = (1.0f - s.wet) * dryL + s.wet * L;
    float oR = (1.0f - s.wet) * dryR + s.wet * R;
    if (! std::isfinite (oL)) { oL = dryL; fellBack = true; }
    if (! std::isfinite (oR)) { oR = dryR; fellBack = true; }
    left[j] = std::clamp (oL, -4.0f, 4.0f);
    right[j] = std::clamp (oR, -4.0f, 4.0f);
}

#if TAVRO_IMAGER_WIDE
// Both tanh of a step, the drive's four values and the exciter's pair, as the eight lanes of one
// AVX2 register: one call instead of two, and the two paths' instructions are the same ones, so
// the processor sees both at once. Each lane still gets exactly std::tanh of its value. The drive
// takes sample d, the exciter's path sample e; `whileWaiting` runs work that needs neither path
// between the tanh and the stores, where it fills the cycles the tanh keeps them waiting.
template <typename WhileWaiting>
__attribute__ ((target ("avx2"), always_inline)) inline void MultiEffectImagerProProcessor::feedbackStep (
    float* left, float* right, int d, int e, const ImagerBlockSettings& s, const ImagerFeatures& f,
    const StageConstants& k, bool& fellBack, WhileWaiting&& whileWaiting) noexcept
{
    using Wide = dsp::vectortanh::Lanes<8>::F;

    const Lanes x = work[(size_t) d], y = work[(size_t) e];

    const Lanes driveIn = driveInput (x, mod2[(size_t) d], s.oversampled, f, k);
    const Lanes exciteIn = exciterInput (y, s.oversampled, k);

    const Wide curved = dsp::vectortanh::tanhLanes<8> ((Wide) _mm256_set_m128 ((__m128) exciteIn, (__m128) driveIn));
    const auto low = (Lanes) _mm256_castps256_ps128 ((__m256) curved);
    const auto high = (Lanes) _mm256_extractf128_ps ((__m256) curved, 1);

    whileWaiting();

    work[(size_t) d] = driveOutput (x, driveIn, low, s.distortion, s.oversampled, f, k);
    afterExciter (left, right, e, exciterOutput (y, high, s.exciter, k), s, k, fellBack);
}
#endif
