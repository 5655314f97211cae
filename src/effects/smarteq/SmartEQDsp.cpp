#include "effects/smarteq/SmartEQDsp.h"

#include "dsp/Biquad.h"
#include "dsp/Decibels.h"
#include "dsp/PairLanes.h"
#include "dsp/VectorAtan2.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorTanh.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace smarteq
{
    void computeCoefficients (BandParams& band, double sampleRate) noexcept
    {
        // The band types are numbered in the shared design's shape order. A = 10^(mean / 40):
        // halving first is exact, so this is the same float as dividing the mean by 40.
        const float meanDb = (band.gainLeftDb + band.gainRightDb) * 0.5f;
        const float A = dsp::decibelsToGain<dsp::DecibelForm::unfloored> (meanDb * 0.5f);
        const auto c = dsp::rbj ((dsp::BiquadShape) band.filterType, band.frequencyHz, band.q, A, sampleRate);
        band.b0 = c.b0;
        band.b1 = c.b1;
        band.b2 = c.b2;
        band.a1 = c.a1;
        band.a2 = c.a2;
    }

    namespace
    {
        enum class DriveShape { none, soft, tube, plain };

        // Everything about a band that cannot change inside a block, worked out once. Each
        // value uses the same expression, in the same precision, as the per-sample form would,
        // so the results are bit-identical.
        // No floor: the macro EQ's gains are unlimited, and a NaN must stay a NaN.
        inline float gainOf (float dB) noexcept { return dsp::decibelsToGain<dsp::DecibelForm::unfloored> (dB); }

        struct BlockPlan
        {
            dsp::BiquadCoefficients coefficients;

            bool motion = false;
            float phaseIncrement = 0.0f;
            float depthScale = 0.0f;

            bool dynamics = false;
            float attackCoeff = 0.0f, releaseCoeff = 0.0f, slopeFactor = 0.0f;

            bool gainVaries = false;
            bool equalGains = false;   // then both channels' gain is one and the same power
            float fixedGainLeft = 1.0f, fixedGainRight = 1.0f;

            DriveShape drive = DriveShape::none;
            float preGain = 1.0f;
            bool harmonics = false;
            float harmonicsMix = 0.0f;

            bool boost = false;
            float boostFactor = 1.0f;

            bool width = false;
            bool silencedBySolo = false;
        };

        inline bool sameBits (float a, float b) noexcept
        {
            return std::memcmp (&a, &b, sizeof a) == 0;
        }

        BlockPlan planBand (const BandParams& p, BandState& st, float sr, float invSr, bool anySolo)
        {
            BlockPlan plan;
            plan.coefficients = { p.b0, p.b1, p.b2, p.a1, p.a2 };

            // The renderer keeps its own rate so that the 2 Hz stored under BPM sync outlives
            // the sync until the user sets a rate again.
            if (! st.rateSeen || st.seenRateWrites != p.motionRateWrites)
            {
                st.motionRateHz = p.motionRateHz;
                st.seenRateWrites = p.motionRateWrites;
                st.rateSeen = true;
            }

            plan.motion = p.motionOn && p.motionDepthPct > 0.0f;
            if (plan.motion)
            {
                const float rate = p.syncBpm ? 2.0f : st.motionRateHz;
                plan.phaseIncrement = rate * invSr;
                plan.depthScale = p.motionDepthPct / 100.0f;
            }

            plan.dynamics = p.dynamicOn;
            if (plan.dynamics)
            {
                // Worked out again only when the times or the rate change (bit for bit).
                auto& c = st.cache;
                if (! (c.detectorValid && sameBits (c.attackMs, p.attackMs) && sameBits (c.releaseMs, p.releaseMs)
                       && sameBits (c.rate, sr)))
                {
                    c.attackCoeff = std::exp (-1.0f / (p.attackMs * 0.001f * sr));
                    c.releaseCoeff = std::exp (-1.0f / (p.releaseMs * 0.001f * sr));
                    c.attackMs = p.attackMs;
                    c.releaseMs = p.releaseMs;
                    c.rate = sr;
                    c.detectorValid = true;
                }
                plan.attackCoeff = c.attackCoeff;
                plan.releaseCoeff = c.releaseCoeff;
                plan.slopeFactor = 1.0f - 1.0f / p.ratio;
            }

            plan.gainVaries = plan.motion || plan.dynamics;
            plan.equalGains = p.gainLeftDb == p.gainRightDb;
            if (! plan.gainVaries)
            {
                plan.fixedGainLeft = gainOf (p.gainLeftDb);
                plan.fixedGainRight = gainOf (p.gainRightDb);
            }

            if (p.driveOn)
            {
                const float amount = p.driveAmountPct > 0.0f ? p.driveAmountPct
                                   : (p.saturationPct > 0.0f ? p.saturationPct : 0.0f);
                if (amount > 0.0f)
                {
                    auto& c = st.cache;
                    if (! (c.driveValid && sameBits (c.driveThreshDb, p.driveThreshDb)))
                    {
                        c.driveThreshGain = gainOf (p.driveThreshDb);
                        c.driveThreshDb = p.driveThreshDb;
                        c.driveValid = true;
                    }
                    plan.preGain = c.driveThreshGain * (1.0f + 3.0f * amount / 100.0f);
                    plan.drive = p.softClip ? DriveShape::soft : (p.tubeMode ? DriveShape::tube : DriveShape::plain);
                    plan.harmonics = std::abs (p.harmonicsPct) > 0.01f;
                    plan.harmonicsMix = p.harmonicsPct / 100.0f;
                }
            }

            if (p.vocalMode)       { plan.boost = true; plan.boostFactor = 1.0f + p.airPct / 100.0f * 0.3f; }
            else if (p.drumMode)   { plan.boost = true; plan.boostFactor = 1.0f + p.densityPct / 100.0f * 0.4f; }
            else if (p.bassMode)   { plan.boost = true; plan.boostFactor = 1.0f + p.warmthPct / 100.0f * 0.2f; }

            plan.width = std::abs (p.widthPct - 100.0f) > 0.1f;
            plan.silencedBySolo = ! p.solo && anySolo;
            return plan;
        }

        inline float shape (DriveShape mode, float x) noexcept
        {
            switch (mode)
            {
                case DriveShape::soft: return std::tanh (1.5f * x);
                case DriveShape::tube: return std::atan (2.0f * x) * 0.636619f;
                case DriveShape::plain:
                case DriveShape::none:
                default:               return std::tanh (x);
            }
        }

        /** The band's stereo mode, boost, width, solo and mix on its filtered pair, then the
            recovery of a band that blew up. */
        inline void finishBandSample (const BandParams& p, const BlockPlan& plan, BandState& st,
                                      float inL, float inR, float yL, float yR,
                                      float& L, float& R) noexcept
        {
            if (p.midMode)
            {
                yL = yR = (yL + yR) / 2.0f;
            }
            else if (p.sideMode)
            {
                const float s = (yL - yR) / 2.0f;
                yL = s;
                yR = -s;
            }

            if (plan.boost)
            {
                yL *= plan.boostFactor;
                yR *= plan.boostFactor;
            }

            if (plan.width)
            {
                const float mid = (yL + yR) / 2.0f;
                const float side = (yL - yR) / 2.0f * p.widthPct / 100.0f;
                yL = mid + side;
                yR = mid - side;
            }

            if (plan.silencedBySolo)
                yL = yR = 0.0f;

            L = inL + (yL - inL) * p.mixPct / 100.0f;
            R = inR + (yR - inR) * p.mixPct / 100.0f;

            // A band that blew up (huge macro gains, a runaway state) must not keep its
            // poison: it passes its input on for this sample and starts again from rest.
            if (! (std::isfinite (L) && std::isfinite (R)))
            {
                st.filterLeft.clear();
                st.filterRight.clear();
                st.envelopeDb = 0.0f;
                L = inL;
                R = inR;
            }
        }

        /** One band, one sample: L and R in, the band's output out. */
        inline void exactBandSample (const BandParams& p, const BlockPlan& plan, BandState& st,
                                     float& L, float& R) noexcept
        {
            const float inL = L, inR = R;

            float m = 0.0f;
            if (plan.motion)
            {
                st.motionPhase += plan.phaseIncrement;
                if (st.motionPhase >= 1.0f)
                    st.motionPhase -= 1.0f;
                m = std::sin (6.283185f * st.motionPhase) * plan.depthScale * 6.0f;
            }

            float d = 0.0f;
            if (plan.dynamics)
            {
                const float level = 20.0f * std::log10 (std::max (std::abs (inL), std::abs (inR)) + 1e-10f);
                const float coeff = level > st.envelopeDb ? plan.attackCoeff : plan.releaseCoeff;
                st.envelopeDb = st.envelopeDb * coeff + (1.0f - coeff) * level;
                if (st.envelopeDb > p.thresholdDb)
                    d = -(st.envelopeDb - p.thresholdDb) * plan.slopeFactor;
            }

            float yL = st.filterLeft.process (plan.coefficients, inL);
            float yR = st.filterRight.process (plan.coefficients, inR);

            if (plan.gainVaries)
            {
                const float gainL = gainOf (m + p.gainLeftDb + d);
                yL *= gainL;
                yR *= plan.equalGains ? gainL : gainOf (m + p.gainRightDb + d);
            }
            else
            {
                yL *= plan.fixedGainLeft;
                yR *= plan.fixedGainRight;
            }

            if (plan.drive != DriveShape::none)
            {
                yL = shape (plan.drive, plan.preGain * yL);
                yR = shape (plan.drive, plan.preGain * yR);

                if (plan.harmonics)
                {
                    const float h = plan.harmonicsMix;
                    yL = std::sin (3.14159f * yL) * h + (1.0f - h) * yL;
                    yR = std::sin (3.14159f * yR) * h + (1.0f - h) * yR;
                }
            }

            finishBandSample (p, plan, st, inL, inR, yL, yR, L, R);
        }

        //==============================================================================
        // Band by band: one band over a stretch of up to `stretch` samples.

        constexpr int stretch = 64;

        // The C library's functions over a stretch, in loops without the per-sample branching
        // around them: tanh, atan, sin, log10 and the powers of ten run several lanes at a time
        // through the library's own algorithms (dsp::tanhEach, atanEach, sinEach, log10Each,
        // exp10Each: the same bits).

        /** gainOf over a stretch: the same division by 20, then the same power. */
        inline void gainEach (const float* dB, float* out, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                out[i] = dB[i] / 20.0f;
            dsp::exp10Each (out, out, n);
        }

        inline bool allFinite (const float* a, const float* b, int n) noexcept
        {
            std::uint32_t nonFinite = 0;
            for (int i = 0; i < n; ++i)
            {
                std::uint32_t x, y;
                std::memcpy (&x, a + i, sizeof (x));
                std::memcpy (&y, b + i, sizeof (y));
                nonFinite |= ((x & 0x7f800000u) == 0x7f800000u) | ((y & 0x7f800000u) == 0x7f800000u);
            }
            return nonFinite == 0;
        }

        /** What one band's oscillator gave over the current stretch, for the bands after it. */
        struct MotionRun
        {
            float startPhase = 0.0f, endPhase = 0.0f, depthScale = 0.0f;
            const float* sines = nullptr;
            const float* offsets = nullptr;
        };

        /** The motion offset in dB per sample over the stretch (the oscillator advances); fills
            `run` with the oscillator's sines and offsets. Where `shared` is given, an earlier
            band's oscillator walked from the same phase by the same increment over this
            stretch, so the phases it passed, its sines and its end phase are this band's bit for
            bit and are taken instead of worked out again; so are its offsets when the depth is
            the same float. */
        void motionStretch (const BlockPlan& plan, BandState& st, float* sines, float* offsets,
                            const MotionRun* shared, MotionRun& run, int n) noexcept
        {
            run.startPhase = st.motionPhase;
            run.depthScale = plan.depthScale;

            if (shared != nullptr)
            {
                st.motionPhase = shared->endPhase;
                run.endPhase = shared->endPhase;
                run.sines = shared->sines;
                if (sameBits (shared->depthScale, plan.depthScale))
                {
                    run.offsets = shared->offsets;
                    return;
                }
            }
            else
            {
                float phase = st.motionPhase;
                for (int i = 0; i < n; ++i)
                {
                    phase += plan.phaseIncrement;
                    if (phase >= 1.0f)
                        phase -= 1.0f;
                    sines[i] = 6.283185f * phase;
                }
                st.motionPhase = phase;
                run.endPhase = phase;
                dsp::sinEach (sines, sines, n);
                run.sines = sines;
            }

            const float* s = run.sines;
            for (int i = 0; i < n; ++i)
                offsets[i] = s[i] * plan.depthScale * 6.0f;
            run.offsets = offsets;
        }

        /** The detector's input levels over the stretch: log10 of the louder channel. */
        void levelsStretch (const float* inL, const float* inR, float* d, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
                d[i] = std::max (std::abs (inL[i]), std::abs (inR[i])) + 1e-10f;
            dsp::log10Each (d, d, n);
        }

        /** In place, each envelope's gain change in dB: -(e - threshold)·slope above the
            threshold, 0 elsewhere. Both sides are worked out and one kept, four lanes at a time,
            without a branch that the level keeps flipping. */
        inline void gainChanges (float* d, int n, float threshold, float slope) noexcept
        {
            using F = dsp::vectortanh::Lanes<4>::F;
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                F e;
                std::memcpy (&e, d + i, sizeof e);
                e = dsp::vectortanh::select (e > threshold, -(e - threshold) * slope, F {});
                std::memcpy (d + i, &e, sizeof e);
            }
            for (; i < n; ++i)
            {
                const F e { d[i], 0.0f, 0.0f, 0.0f };
                d[i] = dsp::vectortanh::select (e > threshold, -(e - threshold) * slope, F {})[0];
            }
        }

        /** The filter of both channels and, with `Detect`, the detector's envelope, in one loop:
            three recursions that the processor overlaps, none of which reads another. The
            envelope takes both of its next values and keeps one with a lane select, so it has no
            branch to mispredict. `d` holds the levels' log10 on entry and the gain change in dB
            per sample on return. */
        template <bool Detect>
        void filterStretch (const BandParams& p, const BlockPlan& plan, BandState& st, const float* inL,
                            const float* inR, float* outL, float* outR, float* d, int n) noexcept
        {
            using F = dsp::vectortanh::Lanes<4>::F;

            auto left = st.filterLeft;   // kept in registers over the stretch
            auto right = st.filterRight;
            const float attack = plan.attackCoeff, release = plan.releaseCoeff;
            const float attackRest = 1.0f - attack, releaseRest = 1.0f - release;
            F envelope {};
            envelope[0] = st.envelopeDb;

            for (int i = 0; i < n; ++i)
            {
                outL[i] = left.process (plan.coefficients, inL[i]);
                outR[i] = right.process (plan.coefficients, inR[i]);

                if constexpr (Detect)
                {
                    F level {};
                    level[0] = 20.0f * d[i];
                    envelope = dsp::vectortanh::select (level > envelope, envelope * attack + attackRest * level,
                                                        envelope * release + releaseRest * level);
                    d[i] = envelope[0];
                }
            }
            st.filterLeft = left;
            st.filterRight = right;

            if constexpr (Detect)
            {
                st.envelopeDb = envelope[0];
                gainChanges (d, n, p.thresholdDb, plan.slopeFactor);
            }
        }

        void gainStretch (const BandParams& p, const BlockPlan& plan, const float* m, const float* d,
                          float* yL, float* yR, int n) noexcept
        {
            if (! plan.gainVaries)
            {
                for (int i = 0; i < n; ++i)
                {
                    yL[i] *= plan.fixedGainLeft;
                    yR[i] *= plan.fixedGainRight;
                }
                return;
            }

            // Left's gains, then right's after them where they differ: one pass of the power.
            alignas (16) float gain[2 * stretch];
            const float* right = gain;
            for (int i = 0; i < n; ++i)
                gain[i] = m[i] + p.gainLeftDb + d[i];
            if (! plan.equalGains)
            {
                for (int i = 0; i < n; ++i)
                    gain[n + i] = m[i] + p.gainRightDb + d[i];
                right = gain + n;
            }
            gainEach (gain, gain, plan.equalGains ? n : 2 * n);

            for (int i = 0; i < n; ++i)
            {
                yL[i] *= gain[i];
                yR[i] *= right[i];
            }
        }

        /** The drive and its harmonics over n <= 2 · stretch values (both channels of a stretch
            at once: each value is shaped on its own). */
        void driveStretch (const BlockPlan& plan, float* y, int n) noexcept
        {
            switch (plan.drive)
            {
                case DriveShape::soft:
                    for (int i = 0; i < n; ++i)
                        y[i] = 1.5f * (plan.preGain * y[i]);
                    dsp::tanhEach (y, y, n);
                    break;
                case DriveShape::plain:
                    for (int i = 0; i < n; ++i)
                        y[i] = plan.preGain * y[i];
                    dsp::tanhEach (y, y, n);
                    break;
                case DriveShape::tube:
                    for (int i = 0; i < n; ++i)
                        y[i] = 2.0f * (plan.preGain * y[i]);
                    dsp::atanEach (y, y, n);
                    for (int i = 0; i < n; ++i)
                        y[i] = y[i] * 0.636619f;
                    break;
                case DriveShape::none:
                default:
                    return;
            }

            if (plan.harmonics)
            {
                alignas (16) float s[2 * stretch] = {};   // zeroed only to keep the compiler's uninitialised-read check quiet
                for (int i = 0; i < n; ++i)
                    s[i] = 3.14159f * y[i];
                dsp::sinEach (s, s, n);
                const float h = plan.harmonicsMix;
                for (int i = 0; i < n; ++i)
                    y[i] = s[i] * h + (1.0f - h) * y[i];
            }
        }

        void stereoStretch (const BandParams& p, const BlockPlan& plan, float* yL, float* yR, int n) noexcept
        {
            if (p.midMode)
            {
                for (int i = 0; i < n; ++i)
                    yL[i] = yR[i] = (yL[i] + yR[i]) / 2.0f;
            }
            else if (p.sideMode)
            {
                for (int i = 0; i < n; ++i)
                {
                    const float s = (yL[i] - yR[i]) / 2.0f;
                    yL[i] = s;
                    yR[i] = -s;
                }
            }

            if (plan.boost)
                for (int i = 0; i < n; ++i)
                {
                    yL[i] *= plan.boostFactor;
                    yR[i] *= plan.boostFactor;
                }

            if (plan.width)
                for (int i = 0; i < n; ++i)
                {
                    const float mid = (yL[i] + yR[i]) / 2.0f;
                    const float side = (yL[i] - yR[i]) / 2.0f * p.widthPct / 100.0f;
                    yL[i] = mid + side;
                    yR[i] = mid - side;
                }

            if (plan.silencedBySolo)
                for (int i = 0; i < n; ++i)
                    yL[i] = yR[i] = 0.0f;
        }

        /** One band's turn at one stretch: where the stretch is, the band's input as it came,
            its state before the stretch, and its detector's levels (later its gain change). */
        struct BandWork
        {
            int band = 0, n = 0;
            float* L = nullptr;
            float* R = nullptr;
            const float* m = nullptr;
            BandState saved;
            alignas (16) float inL[stretch], inR[stretch], d[stretch];
        };

        /** What comes before the band's filter: its state saved, its input kept, the
            oscillator's offsets and the detector's levels. */
        void beginBandStretch (const BlockPlan& plan, BandState& st, BandWork& w, float* sines, float* offsets,
                               const MotionRun* sharedMotion, MotionRun& motion) noexcept
        {
            const int n = w.n;
            w.saved = st;
            std::copy_n (w.L, n, w.inL);
            std::copy_n (w.R, n, w.inR);

            w.m = offsets;
            if (plan.motion)
            {
                motionStretch (plan, st, sines, offsets, sharedMotion, motion, n);
                w.m = motion.offsets;
            }
            else
            {
                std::fill_n (offsets, n, 0.0f);
            }

            if (plan.dynamics) levelsStretch (w.inL, w.inR, w.d, n);
            else               std::fill_n (w.d, n, 0.0f);
        }

        void filterBandStretch (const BandParams& p, const BlockPlan& plan, BandState& st, BandWork& w) noexcept
        {
            if (plan.dynamics) filterStretch<true> (p, plan, st, w.inL, w.inR, w.L, w.R, w.d, w.n);
            else               filterStretch<false> (p, plan, st, w.inL, w.inR, w.L, w.R, w.d, w.n);
        }

        /** The filters and detectors of K bands, each at a whole stretch of its own, in one loop:
            each band's recursions wait on their own last step, so one band alone leaves the
            processor idle most of the time; K of them side by side fill it. Each band's left and
            right share a register, and every lane takes filterStretch's operations in its order. */
        template <int K>
        void filterTogether (const Snapshot& snapshot, const std::array<BlockPlan, numBands>& plans,
                             std::array<BandState, numBands>& states, BandWork* const* works) noexcept
        {
            using P = dsp::PairLanes;
            using F = dsp::vectortanh::Lanes<4>::F;
            P s0[K], s1[K], b0[K], b1[K], b2[K], a1[K], a2[K];
            F envelope[K];
            float attack[K], release[K], attackRest[K], releaseRest[K];
            bool detect[K];
            const float* inL[K];
            const float* inR[K];
            float* outL[K];
            float* outR[K];
            float* d[K];

            for (int k = 0; k < K; ++k)
            {
                const auto& plan = plans[(size_t) works[k]->band];
                const auto& st = states[(size_t) works[k]->band];
                const auto& c = plan.coefficients;
                s0[k] = dsp::pairOf (st.filterLeft.s[0], st.filterRight.s[0]);
                s1[k] = dsp::pairOf (st.filterLeft.s[1], st.filterRight.s[1]);
                b0[k] = dsp::pairSplat (c.b0); b1[k] = dsp::pairSplat (c.b1); b2[k] = dsp::pairSplat (c.b2);
                a1[k] = dsp::pairSplat (c.a1); a2[k] = dsp::pairSplat (c.a2);
                envelope[k] = F {};
                envelope[k][0] = st.envelopeDb;
                attack[k] = plan.attackCoeff; release[k] = plan.releaseCoeff;
                attackRest[k] = 1.0f - attack[k]; releaseRest[k] = 1.0f - release[k];
                detect[k] = plan.dynamics;
                inL[k] = works[k]->inL; inR[k] = works[k]->inR;
                outL[k] = works[k]->L; outR[k] = works[k]->R; d[k] = works[k]->d;
            }

            for (int i = 0; i < stretch; ++i)
               #pragma GCC unroll 6
                for (int k = 0; k < K; ++k)
                {
                    const P x = dsp::pairOf (inL[k][i], inR[k][i]);
                    const P y = b0[k] * x + s0[k];
                    s0[k] = b1[k] * x - a1[k] * y + s1[k];
                    s1[k] = b2[k] * x - a2[k] * y;
                    outL[k][i] = y[0];
                    outR[k][i] = y[1];

                    if (detect[k])
                    {
                        F level {};
                        level[0] = 20.0f * d[k][i];
                        envelope[k] = dsp::vectortanh::select (level > envelope[k],
                                                               envelope[k] * attack[k] + attackRest[k] * level,
                                                               envelope[k] * release[k] + releaseRest[k] * level);
                        d[k][i] = envelope[k][0];
                    }
                }

            for (int k = 0; k < K; ++k)
            {
                const int band = works[k]->band;
                auto& st = states[(size_t) band];
                st.filterLeft.s[0] = s0[k][0]; st.filterLeft.s[1] = s1[k][0];
                st.filterRight.s[0] = s0[k][1]; st.filterRight.s[1] = s1[k][1];
                if (! detect[k])
                    continue;

                st.envelopeDb = envelope[k][0];
                gainChanges (d[k], stretch, snapshot.bands[(size_t) band].thresholdDb, plans[(size_t) band].slopeFactor);
            }
        }

        /** The filters of the bands in `works`, all at whole stretches, by how many there are. */
        void filterBands (const Snapshot& snapshot, const std::array<BlockPlan, numBands>& plans,
                          std::array<BandState, numBands>& states, BandWork* const* works, int count) noexcept
        {
            switch (count)
            {
                case 0: return;
                case 1:
                {
                    const int b = works[0]->band;
                    return filterBandStretch (snapshot.bands[(size_t) b], plans[(size_t) b], states[(size_t) b], *works[0]);
                }
                case 2:  return filterTogether<2> (snapshot, plans, states, works);
                case 3:  return filterTogether<3> (snapshot, plans, states, works);
                case 4:  return filterTogether<4> (snapshot, plans, states, works);
                case 5:  return filterTogether<5> (snapshot, plans, states, works);
                default: return filterTogether<numBands> (snapshot, plans, states, works);
            }
        }

        /** What comes after the band's filter: gain, drive, stereo stages and mix, and the rerun
            of a stretch in which the band blew up. */
        void finishBandStretch (const BandParams& p, const BlockPlan& plan, BandState& st, BandWork& w) noexcept
        {
            float* L = w.L;
            float* R = w.R;
            const int n = w.n;
            gainStretch (p, plan, w.m, w.d, L, R, n);
            driveStretch (plan, L, 2 * n);   // R follows L
            stereoStretch (p, plan, L, R, n);

            for (int i = 0; i < n; ++i)
            {
                L[i] = w.inL[i] + (L[i] - w.inL[i]) * p.mixPct / 100.0f;
                R[i] = w.inR[i] + (R[i] - w.inR[i]) * p.mixPct / 100.0f;
            }

            if (allFinite (L, R, n))
                return;

            // Rare (an overflow): run the stretch again sample by sample, with the exact
            // per-sample reset at the sample where it happens.
            st = w.saved;
            for (int i = 0; i < n; ++i)
            {
                L[i] = w.inL[i];
                R[i] = w.inR[i];
                exactBandSample (p, plan, st, L[i], R[i]);
            }
        }

        /** Up to this many stretches go through the bands as one group. */
        constexpr int groupStretches = 8;

        /** A group's stretches, dry and in the making, and each band's oscillator over each. */
        struct GroupBuffers
        {
            alignas (16) float dryL[groupStretches][stretch], dryR[groupStretches][stretch];
            // Each stretch's left then its right, n after it, so a stage that treats both
            // channels alike runs over both in one pass.
            alignas (16) float wet[groupStretches][2 * stretch];
            alignas (16) float sines[groupStretches][numBands][stretch], offsets[groupStretches][numBands][stretch];
            MotionRun motion[groupStretches][numBands];
            BandWork works[numBands];
        };

        /** Band b's turn at stretch j of the group: the lookup of an earlier band whose
            oscillator ran in step over the same stretch, then everything before the filter. */
        void beginTurn (const Snapshot& snapshot, const std::array<BlockPlan, numBands>& plans,
                        std::array<BandState, numBands>& states, GroupBuffers& g, int b, int j, int n) noexcept
        {
            const auto& plan = plans[(size_t) b];
            auto& st = states[(size_t) b];
            auto* motion = g.motion[j];
            const MotionRun* shared = nullptr;
            for (int earlier = 0; earlier < b && plan.motion && shared == nullptr; ++earlier)
                if (snapshot.bands[(size_t) earlier].enabled && plans[(size_t) earlier].motion
                    && sameBits (plans[(size_t) earlier].phaseIncrement, plan.phaseIncrement)
                    && sameBits (motion[earlier].startPhase, st.motionPhase))
                    shared = &motion[earlier];

            auto& w = g.works[b];
            w.band = b;
            w.n = n;
            w.L = g.wet[j];
            w.R = g.wet[j] + n;
            beginBandStretch (plan, st, w, g.sines[j][b], g.offsets[j][b], shared, motion[b]);
        }

        /** The bands over a group of stretches as a pipeline: at step t, band b works on stretch
            t - b, which band b - 1 finished at step t - 1. Every band still takes its stretches
            in order and each stretch its bands in order, so every value is the one band by band
            gives; but the filters of one step are independent, and run side by side. */
        void renderGroup (const Snapshot& snapshot, const std::array<BlockPlan, numBands>& plans,
                          std::array<BandState, numBands>& states, GroupBuffers& g, int length) noexcept
        {
            const int count = (length + stretch - 1) / stretch;
            for (int t = 0; t < count + numBands - 1; ++t)
            {
                BandWork* whole[numBands];
                int wholeCount = 0;
                int turns[numBands];
                int turnCount = 0;

                for (int b = 0; b < numBands; ++b)
                {
                    const int j = t - b;
                    if (j < 0 || j >= count || ! snapshot.bands[(size_t) b].enabled)
                        continue;

                    const int n = std::min (stretch, length - j * stretch);
                    beginTurn (snapshot, plans, states, g, b, j, n);
                    turns[turnCount++] = b;
                    if (n == stretch)
                        whole[wholeCount++] = &g.works[b];
                    else
                        filterBandStretch (snapshot.bands[(size_t) b], plans[(size_t) b], states[(size_t) b], g.works[b]);
                }

                filterBands (snapshot, plans, states, whole, wholeCount);

                for (int k = 0; k < turnCount; ++k)
                {
                    const int b = turns[k];
                    finishBandStretch (snapshot.bands[(size_t) b], plans[(size_t) b], states[(size_t) b], g.works[b]);
                }
            }
        }

        /** The global mix, output gain, mono sum and the final tanh of one finished stretch. */
        void outputStretch (const GlobalParams& globals, const float* dryL, const float* dryR, float* L, float* R,
                            float* outL, float* outR, int n) noexcept
        {
            for (int i = 0; i < n; ++i)
            {
                float l = ((L[i] - dryL[i]) * globals.globalMix + dryL[i]) * globals.outGain;
                float r = ((R[i] - dryR[i]) * globals.globalMix + dryR[i]) * globals.outGain;
                if (globals.mono)
                    l = r = (l + r) / 2.0f;
                L[i] = std::isnan (l) ? 0.0f : l;
                R[i] = std::isnan (r) ? 0.0f : r;
            }

            dsp::tanhEach (L, L, n);
            if (! globals.mono)
                dsp::tanhEach (R, R, n);

            for (int i = 0; i < n; ++i)
            {
                outL[i] = L[i];
                outR[i] = globals.mono ? L[i] : R[i];
            }
        }

        void renderStretches (const Snapshot& snapshot, const GlobalParams& globals,
                              const std::array<BlockPlan, numBands>& plans, std::array<BandState, numBands>& states,
                              float* left, float* right, int numSamples) noexcept
        {
            GroupBuffers g;

            for (int groupStart = 0; groupStart < numSamples; groupStart += groupStretches * stretch)
            {
                const int length = std::min (groupStretches * stretch, numSamples - groupStart);
                const int count = (length + stretch - 1) / stretch;

                // All of the group is read before any of it is written: left and right may be
                // one channel.
                for (int j = 0; j < count; ++j)
                {
                    const int n = std::min (stretch, length - j * stretch);
                    const float* inL = left + groupStart + j * stretch;
                    const float* inR = right + groupStart + j * stretch;
                    for (int i = 0; i < n; ++i)
                    {
                        g.dryL[j][i] = g.wet[j][i] = std::isfinite (inL[i]) ? inL[i] : 0.0f;
                        g.dryR[j][i] = g.wet[j][n + i] = std::isfinite (inR[i]) ? inR[i] : 0.0f;
                    }
                }

                renderGroup (snapshot, plans, states, g, length);

                for (int j = 0; j < count; ++j)
                {
                    const int offset = groupStart + j * stretch;
                    const int n = std::min (stretch, length - j * stretch);
                    outputStretch (globals, g.dryL[j], g.dryR[j], g.wet[j], g.wet[j] + n, left + offset,
                                   right + offset, n);
                }
            }
        }
    }

    void Renderer::process (const Snapshot& snapshot, const GlobalParams& globals,
                            float* left, float* right, int numSamples) noexcept
    {
        juce::ScopedNoDenormals noDenormals;

        if (numSamples < 1 || left == nullptr || right == nullptr)
            return;

        const float sr = (float) snapshot.sampleRate;
        const float invSr = 1.0f / sr;

        int soloCount = 0;
        for (const auto& b : snapshot.bands)
            soloCount += b.solo ? 1 : 0;

        std::array<BlockPlan, numBands> plans;
        for (int b = 0; b < numBands; ++b)
        {
            const auto& p = snapshot.bands[(size_t) b];
            if (p.enabled)
                plans[(size_t) b] = planBand (p, states[(size_t) b], sr, invSr,
                                              soloCount - (p.solo ? 1 : 0) > 0);
        }

        renderStretches (snapshot, globals, plans, states, left, right, numSamples);

        for (int b = 0; b < numBands; ++b)
        {
            const auto& p = snapshot.bands[(size_t) b];
            if (p.enabled && p.syncBpm && p.motionOn)
                states[(size_t) b].motionRateHz = 2.0f;
        }
    }
}
