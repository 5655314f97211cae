/*
 * Defines a reference, sample-by-sample version of the imager chain, built from the processor's
 * filter, delay, oscillator and chaos types. Chain::prepare sizes the room's delay lines and taps
 * from the sample rate, then designs the band filters, the HRTF and the shaper. Chain::process
 * updates the modulators once per block, takes and sanitises the latest features, derives the
 * block settings once, and runs chunks of at most 256 samples. Within a sample the stages run in a
 * fixed order, each only when its amount is above 0.001, followed by a wet/dry mix and a tanh
 * limit. A non-finite output resets all stage state once its chunk ends.
 */
#pragma once

#include "effects/imager/MultiEffectImagerProProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

// The image effect's chain in its plain per-channel form: every stage per sample, one channel
// after the other, each filter a scalar section, every tanh, sine and cosine a library call,
// the oscillators one value at a time and the chaos generator stepped per value. The processor
// restructures this (channel lanes, constants taken once per block, array forms); the tests
// compare the two on the same input, bit for bit. Only the per-block settings
// (ImagerBlockSettings::from) and the oscillators' and delay lines' own code are shared.
namespace imager_literal
{
    using P = MultiEffectImagerProParameters;

    // Non-finite input samples become 0 before they reach any stage.
    inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
    inline float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }
    // Oscillator rates are held to 0.01–100 Hz.
    inline float rateWithin (float hz) noexcept { return std::clamp (hz, 0.01f, 100.0f); }
    // Wraps to 0 at length, so the index stays in [0, length).
    inline int nextIndex (int index, int length) noexcept { return index + 1 >= length ? 0 : index + 1; }

    /** The two ears with a scalar section per filter; the designs come from HrtfProcessor. */
    struct Hrtf
    {
        // Supplies the filter designs; only their coefficients are copied into the sections below,
        // so filter history here is kept apart from the design's.
        HrtfProcessor design;
        // 64-slot rings indexed with & 63, so the interaural delay can reach at most 63 samples.
        std::array<float, 64> delayLeft {}, delayRight {};
        int writeIndex = 0;
        ImagerBiquad shadowLeft, shadowRight, elevationLeft, elevationRight;
        float leftGain = 1.0f, rightGain = 1.0f;
        bool leftDelayed = false;
        int delay = 0;

        // Clears the rings and the write position, then takes the fresh designs.
        void prepare (double rate)
        {
            design.prepare (rate);
            delayLeft.fill (0.0f);
            delayRight.fill (0.0f);
            writeIndex = 0;
            take();
        }

        void clearHistory()
        {
            for (auto* f : { &shadowLeft, &shadowRight, &elevationLeft, &elevationRight })
                f->clearHistory();
        }

        // Redesigns the filters on every call; the chain calls this once per sample while HRTF is
        // on.
        void steer (float azimuth, float elevation)
        {
            design.azimuthDeg = azimuth;
            design.elevationDeg = elevation;
            design.designFilters();
            take();
        }

        void take()
        {
            const auto keep = [] (ImagerBiquad& to, const ImagerBiquad& from)
            {
                to.coefficients = from.coefficients;
            };
            keep (shadowLeft, design.shadowLeft);
            keep (shadowRight, design.shadowRight);
            keep (elevationLeft, design.elevationLeft);
            keep (elevationRight, design.elevationRight);

            const float azimuth = design.azimuthDeg;
            const float sinAzimuth = std::sin (azimuth * (3.1415927f / 180.0f));
            const float a = sinAzimuth * 0.7f;
            // The delay is |0.7·sin(azimuth)| milliseconds, cut to whole samples; for example, 90°
            // at 48 kHz gives 0.7 ms = 33.6, which becomes 33 samples.
            delay = (int) std::clamp (std::trunc ((double) std::abs (a) * 0.001 * design.sampleRate), 0.0, 63.0);
            // A positive azimuth delays the left ear; otherwise the right ear is delayed.
            leftDelayed = a > 0.0f;
            const float g = -6.0f * sinAzimuth;
            // Level difference g = −6·sin(azimuth) dB: at +90° the left gain is 10^(−6/20) ≈
            // 0.501, and at −90° the right gain takes the same value.
            leftGain = azimuth > 0.0f ? std::pow (10.0f, g / 20.0f) : 1.0f;
            rightGain = azimuth < 0.0f ? std::pow (10.0f, -g / 20.0f) : 1.0f;
        }

        void process (float& left, float& right)
        {
            delayLeft[(size_t) writeIndex] = left;
            delayRight[(size_t) writeIndex] = right;
            // Adding 64 keeps the index non-negative before the mask; for example, write slot 2
            // with delay 5 reads slot 61.
            const auto delayed = (size_t) ((writeIndex - delay + 64) & 63);
            const auto now = (size_t) writeIndex;
            const float leftEar = delayLeft[leftDelayed ? delayed : now];
            const float rightEar = delayRight[leftDelayed ? now : delayed];
            left = elevationLeft.processSample (shadowLeft.processSample (leftEar));
            right = elevationRight.processSample (shadowRight.processSample (rightEar));
            // The gain goes to one ear according to the sign of the current azimuth; at exactly 0°
            // neither ear is scaled.
            if (design.azimuthDeg > 0.0f)
                left *= leftGain;
            else if (design.azimuthDeg < 0.0f)
                right *= rightGain;
            writeIndex = (writeIndex + 1) & 63;
        }
    };

    /** The oversampled shaper channel by channel. */
    struct Shaper
    {
        // Its own copies of the shaper's filters, so their history stays separate from the
        // designs.
        ImagerBiquad upLeft, upRight, downLeft, downRight;
        float lastLeft = 0.0f, lastRight = 0.0f;

        void prepare (double rate)
        {
            OversampledShaper designs;
            designs.prepare (rate);
            upLeft = designs.upLeft; upRight = designs.upRight;
            downLeft = designs.downLeft; downRight = designs.downRight;
        }

        void clear()
        {
            for (auto* f : { &upLeft, &upRight, &downLeft, &downRight })
                f->clearHistory();
            lastLeft = lastRight = 0.0f;
        }

        void process (float& left, float& right, float drive, float warmth)
        {
            // Two upsampled points per input: the average of the input and the previous output,
            // then the input itself.
            const float a1 = upLeft.processSample ((left + lastLeft) * 0.5f);
            const float a2 = upLeft.processSample (left);
            const float b1 = upRight.processSample ((right + lastRight) * 0.5f);
            const float b2 = upRight.processSample (right);
            // Both shaped points are averaged into the down filter, and the result is kept as the
            // next call's previous output.
            lastLeft = downLeft.processSample ((imagerShape (drive * a1, warmth) + imagerShape (drive * a2, warmth)) * 0.5f);
            lastRight = downRight.processSample ((imagerShape (drive * b1, warmth) + imagerShape (drive * b2, warmth)) * 0.5f);
            left = lastLeft;
            right = lastRight;
        }
    };

    class Chain
    {
    public:
        P parameters;
        // Three oscillators with phase offsets 0, 0.25 and 0.5.
        std::array<ImagerLfo, 3> lfos;
        LorenzChaos chaos;

        Chain()
        {
            const float offsets[] = { 0.0f, 0.25f, 0.5f };
            for (size_t i = 0; i < 3; ++i)
                lfos[i].phaseOffset = offsets[i];
        }

        void prepare (double sampleRate)
        {
            rate = sampleRate;
            const float combMs[] = { 29.7f, 37.1f, 41.1f, 43.7f, 47.9f, 53.0f, 59.0f, 67.0f };
            const float allpassMs[] = { 5.0f, 8.3f, 11.7f, 15.0f };
            const float tapSeconds[] = { 0.007f, 0.011f, 0.013f, 0.017f, 0.019f, 0.023f };
            // Lengths are cut to whole samples and never negative; for example, a 29.7 ms comb at
            // 44.1 kHz becomes 1309 samples.
            const auto line = [] (double samples) { return std::vector<float> ((size_t) std::max (0.0, std::trunc (samples)), 0.0f); };

            for (size_t j = 0; j < 8; ++j)
                combLeft[j] = combRight[j] = line ((double) combMs[j] * rate / 1000.0);
            for (size_t k = 0; k < 4; ++k)
                allpassLeft[k] = allpassRight[k] = line ((double) allpassMs[k] * rate / 1000.0);
            // The early line holds 0.1 s, and the taps lie 7–23 ms back; for example, 0.007 ×
            // 44100 = 308.7 becomes 308.
            earlyLeft = earlyRight = line (rate * 0.1);
            for (size_t j = 0; j < 6; ++j)
                taps[j] = (int) std::trunc ((double) tapSeconds[j] * rate);

            // Both corners are capped at 0.45 × rate; for example, at a 4 kHz rate the high corner
            // becomes 1800 Hz instead of 2000.
            const float low = (float) std::min (0.45 * rate, 200.0), high = (float) std::min (0.45 * rate, 2000.0);
            bandLowLeft.design (ImagerBiquad::lowPass, low, rate);
            bandLowRight.design (ImagerBiquad::lowPass, low, rate);
            bandMidLeft.design (ImagerBiquad::highPass, low, rate);
            bandMidRight.design (ImagerBiquad::highPass, low, rate);
            bandHighLeft.design (ImagerBiquad::highPass, high, rate);
            bandHighRight.design (ImagerBiquad::highPass, high, rate);
            hrtf.prepare (rate);
            shaper.prepare (rate);
            // Echo lines are sized for 1000 ms and Haas lines for 50 ms.
            for (auto* d : { &echoLeft, &echoRight })
                d->resizeFor (1000.0, rate);
            for (auto* d : { &haasLeft, &haasRight })
                d->resizeFor (50.0, rate);
            for (auto& lfo : lfos)
                lfo.sampleRate = rate;
            parameters.features.takeLatest();
        }

        void process (float* left, float* right, int numSamples)
        {
            // Oscillator rates are set and chaos stepped once per block, before any sample runs.
            updateModulators();
            auto f = parameters.features.acquire();
            sanitise (f);
            // One settings value serves every chunk of the block.
            const auto s = ImagerBlockSettings::from (parameters, f);

            // Chunks of 256 with a shorter last one; for example, 600 samples run as 256, 256 and
            // 88. The non-finite check and reset act per chunk.
            for (int done = 0; done < numSamples; done += 256)
                processChunk (left + done, right + done, std::min (256, numSamples - done), s, f);
        }

    private:
        void updateModulators()
        {
            const float bpm = parameters.bpm.load();
            std::array<float, 3> hz;
            if (parameters.tempoSyncEnabled.load() && bpm > 0.0f && std::isfinite (bpm))
            {
                // Tempo sync uses bpm/60, twice that and half of it; for example, 120 bpm gives 2,
                // 4 and 1 Hz. Otherwise the knob gives r, 1.5r and 2r, with a non-finite knob read
                // as 1 Hz.
                const float f = bpm / 60.0f;
                hz = { rateWithin (f), rateWithin (2.0f * f), rateWithin (0.5f * f) };
            }
            else
            {
                float r = parameters.knob (P::lfoRate);
                if (! std::isfinite (r))
                    r = 1.0f;
                hz = { rateWithin (r), rateWithin (1.5f * r), rateWithin (2.0f * r) };
            }
            for (size_t i = 0; i < 3; ++i)
            {
                lfos[i].rateHz = hz[i];
                lfos[i].shape = parameters.lfoShape.load();
            }
            // This per-block step comes in addition to the per-sample steps in chaos mode.
            chaos.step();
        }

        // Treats the features as a flat array of floats; any non-finite entry takes the
        // default-constructed value at the same position.
        static void sanitise (ImagerFeatures& f)
        {
            const ImagerFeatures start;
            float values[sizeof (ImagerFeatures) / sizeof (float)], fallback[sizeof values / sizeof (float)];
            std::memcpy (values, &f, sizeof values);
            std::memcpy (fallback, &start, sizeof fallback);
            for (size_t i = 0; i < sizeof values / sizeof (float); ++i)
                if (! std::isfinite (values[i]))
                    values[i] = fallback[i];
            std::memcpy (&f, values, sizeof values);
        }

        void processChunk (float* left, float* right, int n, const ImagerBlockSettings& s, const ImagerFeatures& f)
        {
            bool fellBack = false;
            for (int i = 0; i < n; ++i)
            {
                float m1, m2, m3;
                // In chaos mode chaos is stepped three times per sample, and each step supplies a
                // different coordinate; otherwise each oscillator advances once.
                if (parameters.chaosMode.load())
                {
                    m1 = chaos.step()[0];
                    m2 = chaos.step()[1];
                    m3 = chaos.step()[2];
                }
                else
                {
                    m1 = lfos[0].next();
                    m2 = lfos[1].next();
                    m3 = lfos[2].next();
                }

                const float dryL = finiteOrZero (left[i]), dryR = finiteOrZero (right[i]);
                float L = dryL, R = dryR;

                // A stage at or below 0.001 is skipped entirely, so its filters and delay lines do
                // not advance that sample.
                if (s.pan > 0.001f)         pan (L, R, dryL, dryR, m1, s.pan, f);
                if (s.distortion > 0.001f)  distort (L, R, m2, s.distortion, s.oversampled, f);
                if (s.delay > 0.001f)       echo (L, R, m3, s.delay, s.syncedDelayMs, f);
                // Both channels read and write the room at the same indices, and advanceRoom moves
                // those indices once afterwards.
                if (s.reverb > 0.001f)      { reverb (L, s.reverb, s, f, 0); reverb (R, s.reverb, s, f, 1); advanceRoom (s); }
                if (s.exciter > 0.001f)     excite (L, R, s.exciter, s.oversampled, f);
                if (s.hrtf)
                {
                    // Azimuth = 90·panX + 30·motionX and elevation = 60·(depth − 0.5); for
                    // example, panX 0.5 with depth 1 steers to 45° and 30°.
                    hrtf.steer (std::clamp (90.0f * f.panX + 30.0f * f.motionX, -180.0f, 180.0f),
                                std::clamp (60.0f * (f.depth - 0.5f), -90.0f, 90.0f));
                    hrtf.process (L, R);
                }
                if (s.colourToFrequency)
                {
                    L = colour (L, bandLowLeft, bandMidLeft, bandHighLeft, s);
                    R = colour (R, bandLowRight, bandMidRight, bandHighRight, s);
                }
                if (s.midSide)
                {
                    // The side part is scaled by w; for example, rateFactor 0.5 gives w = 0.75.
                    const float w = 0.5f * f.rateFactor + 0.5f;
                    const float M = (L + R) / 2.0f, S = w * (L - R) / 2.0f;
                    L = M + S;
                    R = M - S;
                }

                // The mix uses the sanitised dry input, not the raw sample.
                float oL = (1.0f - s.wet) * dryL + s.wet * L;
                float oR = (1.0f - s.wet) * dryR + s.wet * R;
                // A non-finite result falls back to dry and marks the chunk for a state reset.
                if (! std::isfinite (oL)) { oL = dryL; fellBack = true; }
                if (! std::isfinite (oR)) { oR = dryR; fellBack = true; }
                // Clamping to ±4 before tanh limits the output to about ±0.9993.
                left[i] = std::tanh (std::clamp (oL, -4.0f, 4.0f));
                right[i] = std::tanh (std::clamp (oR, -4.0f, 4.0f));
            }

            // The reset runs after the whole chunk, so later samples in the chunk still pass
            // through the faulty state.
            if (fellBack)
                clearState();
        }

        void pan (float& L, float& R, float dryL, float dryR, float m1, float aP, const ImagerFeatures& f)
        {
            // theta = (p + 1)·π/4 maps p from −1..1 onto 0..π/2; at p = 0 both cos and sin are
            // about 0.707.
            const float p = std::clamp (m1 * f.lfoDepth * (f.motionAmount + 1.0f) + 0.7f * f.panX + 0.3f * f.motionX, -1.0f, 1.0f);
            const float theta = (p + 1.0f) * 0.78539819f;
            haasLeft.push (L);
            haasRight.push (R);
            // Haas delay of (15·rateFactor + 0.1) ms in samples; for example, rateFactor 1 at 48
            // kHz gives 724.8 samples.
            const float h = (float) ((double) (f.rateFactor * 15.0f + 0.1f) * rate / 1000.0);
            float Lp = L, Rp = R;
            // A positive panX delays the left channel; zero or negative panX delays the right.
            if (f.panX > 0.0f)
                Lp = 0.7f * haasLeft.readCubic (h) + 0.3f * L;
            else
                Rp = 0.7f * haasRight.readCubic (h) + 0.3f * R;
            const float M = (Lp + Rp) / 2.0f;
            // Side gain is 0.8 + 0.4·rateFactor; the result is panned with cos on the left and sin
            // on the right, then blended with dry by aP.
            const float S = (Lp - Rp) / 2.0f * (0.8f + 0.4f * f.rateFactor);
            L = aP * std::cos (theta) * (M - S) + (1.0f - aP) * dryL;
            R = aP * std::sin (theta) * (M + S) + (1.0f - aP) * dryR;
        }

        void distort (float& L, float& R, float m2, float aD, bool oversampled, const ImagerFeatures& f)
        {
            // Target = (8·contrast + 1 + 4·edge + 2·flow + 0.5·m2)/13, clamped to 0..1; for
            // example, contrast 1 with the rest 0 gives 9/13. The gate smooths this target, and
            // the drive is 13 times the gate's output.
            const float target = clamp01 ((8.0f * f.contrast + 1.0f + 4.0f * f.edgeDensity + 2.0f * f.motionFlow + 0.5f * m2) / 13.0f);
            const float k = 13.0f * gate.process (target);
            float e = L, d = R;
            if (oversampled)
                shaper.process (e, d, k, f.warmth);
            else
            {
                e = std::tanh (k * L);
                d = std::tanh (k * R);
            }
            // t maps warmth 0..1 onto −1..1; for example, warmth 1 gives a one-pole coefficient of
            // 0.15 and blends in 30% of the smoothed tone.
            const float t = (f.warmth - 0.5f) * 2.0f;
            const float beta = std::clamp (0.3f - 0.15f * t, 0.1f, 0.5f);
            toneLeft += (e - toneLeft) * beta;
            toneRight += (d - toneRight) * beta;
            const float tone = 0.3f * std::abs (t);
            L = aD * (tone * toneLeft + (1.0f - tone) * e) + (1.0f - aD) * L;
            R = aD * (tone * toneRight + (1.0f - tone) * d) + (1.0f - aD) * R;
        }

        void echo (float& L, float& R, float m3, float aY, float syncedMs, const ImagerFeatures& f)
        {
            // The delay comes from the processor's delayMilliseconds in samples; the right channel
            // reads 20·panAmount samples further back.
            const float D = (float) (rate * (double) MultiEffectImagerProProcessor::delayMilliseconds (f, m3, syncedMs) / 1000.0);
            echoLeft.push (L);
            echoRight.push (R);
            const float wL = echoLeft.readCubic (D), wR = echoRight.readCubic (D + 20.0f * f.panAmount);
            // One-pole smoothing coefficient of 0.15 at brightness 0, rising to 0.5 at brightness
            // 1.
            const float kappa = 0.35f * f.brightness + 0.15f;
            echoStateLeft += (wL - echoStateLeft) * kappa;
            echoStateRight += (wR - echoStateRight) * kappa;
            L = (1.0f - aY) * L + aY * echoStateLeft;
            R = (1.0f - aY) * R + aY * echoStateRight;
        }

        /** One channel of the room at the shared indices; advanceRoom moves them afterwards. */
        void reverb (float& x, float aV, const ImagerBlockSettings& s, const ImagerFeatures& f, int channel)
        {
            auto& early = channel == 0 ? earlyLeft : earlyRight;
            auto& combs = channel == 0 ? combLeft : combRight;
            auto& damps = channel == 0 ? dampLeft : dampRight;
            auto& allpasses = channel == 0 ? allpassLeft : allpassRight;
            const float earlyGains[] = { 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f };
            const int length = (int) early.size();

            float e = 0.0f;
            if (length > 0)
            {
                for (size_t j = 0; j < 6; ++j)
                {
                    // Taps that would reach past the line are skipped, so every read stays inside
                    // it.
                    if (taps[j] >= length)
                        continue;
                    const int back = earlyIndex - taps[j];
                    e += earlyGains[j] * early[(size_t) (back < 0 ? back + length : back)] * 0.15f;
                }
                // The input is written only after the taps have been read, so each tap sees
                // earlier samples.
                early[(size_t) earlyIndex] = x;
            }

            // Comb feedback is 0.65 + 0.28·depth, held to 0.5–0.92.
            const float g = std::clamp (0.65f + 0.28f * f.depth, 0.5f, 0.92f);
            const float damp = (1.0f - f.brightness) * 0.2f + 0.4f * f.warmth + 0.2f;
            for (size_t j = 0; j < (size_t) s.combCount; ++j)
            {
                const int n = (int) combs[j].size();
                if (n < 2)
                    continue;
                // Reads the slot after the write index, which is the oldest sample, so each comb
                // delays by its full length.
                const float out = combs[j][(size_t) nextIndex (combIndex[j], n)];
                e += out;
                damps[j] += (out - damps[j]) * (1.0f - damp);
                combs[j][(size_t) combIndex[j]] = g * damps[j] + x;
            }

            // The early reflections and comb outputs are averaged over the comb count, then run
            // through allpasses with gain 0.5.
            float v = e / (float) s.combCount;
            for (size_t k = 0; k < (size_t) s.allpassCount; ++k)
            {
                const int n = (int) allpasses[k].size();
                if (n < 2)
                    continue;
                const float b = allpasses[k][(size_t) nextIndex (allpassIndex[k], n)];
                const float u = v - 0.5f * b;
                allpasses[k][(size_t) allpassIndex[k]] = u;
                v = 0.5f * u + b;
            }

            x = (1.0f - aV) * x + aV * v;
        }

        // Moves the shared indices with the same length-2 rule the reads use; the left line sizes
        // stand for both channels because prepare sizes them alike.
        void advanceRoom (const ImagerBlockSettings& s)
        {
            if (! earlyLeft.empty())
                earlyIndex = nextIndex (earlyIndex, (int) earlyLeft.size());
            for (size_t j = 0; j < (size_t) s.combCount; ++j)
                if (combLeft[j].size() >= 2)
                    combIndex[j] = nextIndex (combIndex[j], (int) combLeft[j].size());
            for (size_t k = 0; k < (size_t) s.allpassCount; ++k)
                if (allpassLeft[k].size() >= 2)
                    allpassIndex[k] = nextIndex (allpassIndex[k], (int) allpassLeft[k].size());
        }

        void excite (float& L, float& R, float aX, bool filtered, const ImagerFeatures& f)
        {
            // C lies in 0..1, which puts the drive in 1..5.
            const float C = clamp01 ((0.5f * f.brightness + 0.5f * f.saturation) * (0.5f * f.contrast + 1.0f));
            const float drive = 4.0f * C + 1.0f;
            float hL, hR, factor;
            if (filtered)
            {
                // The filtered path shares the bandHigh filters with colour, so both stages
                // advance their history.
                hL = bandHighLeft.processSample (L);
                hR = bandHighRight.processSample (R);
                factor = 0.5f;
            }
            else
            {
                const float fc = 5000.0f * f.saturation + 1500.0f + 2000.0f * f.brightness;
                // One-pole low-pass with alpha = fc/(rate + fc); for example, fc 1500 at 48 kHz
                // gives about 0.030. The high part is the input minus the previous low state.
                const float alpha = (float) ((double) fc / (rate + (double) fc));
                hL = L - lowLeft;
                hR = R - lowRight;
                lowLeft += (L - lowLeft) * alpha;
                lowRight += (R - lowRight) * alpha;
                factor = 0.6f;
            }
            L += std::tanh (hL * drive) * C * aX * factor;
            R += std::tanh (hR * drive) * C * aX * factor;
        }

        static float colour (float x, ImagerBiquad& low, ImagerBiquad& mid, ImagerBiquad& high, const ImagerBlockSettings& s)
        {
            const float l = low.processSample (x);
            const float h = high.processSample (x);
            // Mid is the low-corner high-pass minus the high-corner high-pass.
            const float m = mid.processSample (x) - h;
            return s.bandGainLow * l + s.bandGainMid * m + s.bandGainHigh * h;
        }

        void clearState()
        {
            for (auto* d : { &haasLeft, &haasRight, &echoLeft, &echoRight })
                d->clear();
            for (auto* lines : { &combLeft, &combRight })
                for (auto& l : *lines)
                    std::fill (l.begin(), l.end(), 0.0f);
            for (auto* lines : { &allpassLeft, &allpassRight })
                for (auto& l : *lines)
                    std::fill (l.begin(), l.end(), 0.0f);
            std::fill (earlyLeft.begin(), earlyLeft.end(), 0.0f);
            std::fill (earlyRight.begin(), earlyRight.end(), 0.0f);
            combIndex = {};
            allpassIndex = {};
            dampLeft = dampRight = {};
            earlyIndex = 0;
            echoStateLeft = echoStateRight = toneLeft = toneRight = lowLeft = lowRight = 0.0f;
            gate.open = false;
            gate.output = 0.0f;
            shaper.clear();
            // prepare rebuilds the HRTF design and clears its rings; clearHistory then empties its
            // filter sections.
            hrtf.prepare (rate);
            hrtf.clearHistory();
            for (auto* b : { &bandLowLeft, &bandLowRight, &bandMidLeft, &bandMidRight, &bandHighLeft, &bandHighRight })
                b->clearHistory();
        }

        // 44100 applies only until prepare sets the real rate.
        double rate = 44100.0;
        CubicDelayLine haasLeft, haasRight, echoLeft, echoRight;
        float echoStateLeft = 0.0f, echoStateRight = 0.0f, toneLeft = 0.0f, toneRight = 0.0f, lowLeft = 0.0f, lowRight = 0.0f;
        DriveGate gate;
        Shaper shaper;
        std::array<std::vector<float>, 8> combLeft, combRight;
        // Comb, allpass and early indices are shared by both channels.
        std::array<int, 8> combIndex {};
        std::array<float, 8> dampLeft {}, dampRight {};
        std::array<std::vector<float>, 4> allpassLeft, allpassRight;
        std::array<int, 4> allpassIndex {};
        std::vector<float> earlyLeft, earlyRight;
        int earlyIndex = 0;
        // Early-reflection tap offsets in samples, set in prepare.
        std::array<int, 6> taps {};
        Hrtf hrtf;
        ImagerBiquad bandLowLeft, bandLowRight, bandMidLeft, bandMidRight, bandHighLeft, bandHighRight;
    };
}
