/*
 * Copies out of a MashEngine everything its slot rendering reads and changes (the four slots, both
 * history rings, the write position, the last good wet pair, lx, lz and the sample rate), then
 * renders blocks on that copy alone. renderBlock writes each dry sample into the ring, sums every
 * active slot's output from renderSlot with its fade and level weight, scales by the square root
 * of the active count and blends with the dry sample through tanh. renderSlot repairs a slot's
 * length and start, steps its modulation by type, reads the ring with linear interpolation and
 * handles the end of each pass.
 */
#pragma once

#include "engines/MashEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// The Mash engine's block rendering as it was written before it went a stretch of samples at a
// time: every active slot rendered sample by sample through one call, the mix's two tanh per
// sample. It runs on a copy of the state the engine's rendering reads and changes.
namespace mash_literal
{
    struct State
    {
        // The engine is taken as const and every member is copied, so rendering here never changes
        // the engine's own slots or history.
        explicit State (const MashEngine& e)
            : slots (e.slots), historyLeft (e.historyLeft), historyRight (e.historyRight), writePos (e.writePos),
              lastWetLeft (e.lastWetLeft), lastWetRight (e.lastWetRight), lx (e.lx), lz (e.lz),
              sampleRate (e.getSampleRate()) {}

        std::array<MashEngine::Slot, 4> slots;
        std::vector<float> historyLeft, historyRight;
        int writePos;
        float lastWetLeft, lastWetRight, lx, lz;
        double sampleRate;

        void renderSlot (MashEngine::Slot& slot, float& outLeft, float& outRight)
        {
            outLeft = outRight = 0.0f;
            const int h = (int) historyLeft.size();
            // A ring shorter than 64 samples cannot hold a slot; the slot is switched off and
            // gives silence.
            if (h < 64)
            {
                slot.active = false;
                return;
            }
            // Lengths in [1, h] are kept as they are; others are forced into [64, h - 1]. With h =
            // 1000, a length of 0 becomes 64 and 5000 becomes 999.
            if (slot.length < 1 || slot.length > h)
                slot.length = std::min (std::max (slot.length, 64), h - 1);
            if (slot.readStart < 0 || slot.readStart >= h)
                slot.readStart = 0;

            const float sr = (float) sampleRate;
            const float lengthSeconds = (float) slot.length / sr;
            slot.age += 1.0f / sr;

            float m = 1.0f;
            switch (slot.type)
            {
                // Tape glides its rate toward rateTarget by at most 3 / sampleRate per sample: at
                // 48 kHz, going from 1.0 to 0.1 takes 14400 samples, 0.3 s. Its gain stays 1.
                case MashEngine::tape:
                {
                    const double step = 3.0 / sampleRate;
                    slot.rate = slot.rate < slot.rateTarget ? std::min (slot.rate + step, slot.rateTarget)
                                                            : std::max (slot.rate - step, slot.rateTarget);
                    break;
                }
                // Gate runs eight on-off cycles per slot length; the phase stays in [0, 1) and the
                // first half of each cycle is on.
                case MashEngine::gate:
                    if (slot.lfoPhase > 1000.0f)
                        slot.lfoPhase = 0.0f;
                    slot.lfoPhase = std::fmod (slot.lfoPhase + 8.0f / std::max (lengthSeconds, 0.01f) / sr, 1.0f);
                    m = slot.lfoPhase < 0.5f ? 1.0f : 0.0f;
                    break;
                // Fade ramps over the slot's length from its age; a fadeDir that is not negative,
                // NaN included, gives a fade out.
                case MashEngine::fade:
                    m = std::clamp (slot.age / std::max (lengthSeconds, 0.001f), 0.0f, 1.0f);
                    if (! (slot.fadeDir < 0.0f))
                        m = 1.0f - m;
                    break;
                case MashEngine::chaos:
                    m = 0.7f * lz + 0.3f;
                    break;
                // Glitch's phase rate is 8 * lx + 4 cycles a second; squaring the raised sine
                // keeps m within [0, 1].
                case MashEngine::glitch:
                {
                    slot.lfoPhase += (8.0f * lx + 4.0f) / sr;
                    if (slot.lfoPhase > 1000.0f)
                        slot.lfoPhase = 0.0f;
                    const float s = 0.5f * std::sin (6.28f * slot.lfoPhase) + 0.5f;
                    m = s * s;
                    break;
                }
                default:
                    break;
            }
            slot.gain = std::clamp (m, 0.0f, 1.0f);

            if (slot.position < 0.0 || slot.position >= slot.length)
                slot.position = 0.0;
            // Example: length 100, position 10.25 gives i = 10, frac = 0.25, second = 11; reversed
            // they become 89 and 88, so interpolation runs backward through the slot.
            const int i = std::clamp ((int) slot.position, 0, slot.length - 1);
            const float frac = std::clamp ((float) (slot.position - i), 0.0f, 1.0f);
            int first = i, second = std::min (i + 1, slot.length - 1);
            if (slot.reverse)
            {
                first = slot.length - 1 - first;
                second = slot.length - 1 - second;
            }
            // readStart is below h and each index below length, which is at most h, so one modulo
            // is enough to wrap.
            const int p0 = (slot.readStart + first) % h, p1 = (slot.readStart + second) % h;
            const float l = historyLeft[(size_t) p0] + (historyLeft[(size_t) p1] - historyLeft[(size_t) p0]) * frac;
            const float r = historyRight[(size_t) p0] + (historyRight[(size_t) p1] - historyRight[(size_t) p0]) * frac;

            outLeft = slot.panLeft * l * slot.gain;
            outRight = slot.panRight * r * slot.gain;
            if (! std::isfinite (outLeft))  outLeft = 0.0f;
            if (! std::isfinite (outRight)) outRight = 0.0f;

            // A pass ends when the position reaches the length or the rate has stalled at 0.001 or
            // below. A repeat restarts it with its age reset, and a tape slot starts again from
            // 1.0 or 0.1 so that it glides once more.
            slot.position += slot.rate;
            if (slot.position >= slot.length || slot.rate <= 0.001)
            {
                if (++slot.repeatCount < slot.repeats)
                {
                    slot.position = 0.0;
                    slot.age = 0.0f;
                    if (slot.type == MashEngine::tape)
                        slot.rate = slot.rateTarget < 0.5 ? 1.0 : 0.1;
                }
                else
                {
                    slot.active = false;
                }
            }
        }

        void renderBlock (float* left, float* right, int n, float a)
        {
            const int h = (int) historyLeft.size();
            // Example: a = 0 gives a wet share of 0.6, a = 1 gives 1.0.
            const float mixSetting = std::clamp (0.4f * a + 0.6f, 0.0f, 1.0f);

            for (int i = 0; i < n; ++i)
            {
                const float dryL = left[i], dryR = right[i];
                // The dry sample goes into the ring before the slots read it, so a slot can read
                // the current sample.
                historyLeft[(size_t) writePos] = dryL;
                historyRight[(size_t) writePos] = dryR;
                writePos = (writePos + 1) % h;

                float wetL = 0.0f, wetR = 0.0f;
                int k = 0;
                for (auto& slot : slots)
                {
                    if (! slot.active)
                        continue;
                    float sl = 0.0f, sr = 0.0f;
                    renderSlot (slot, sl, sr);
                    const float weight = std::clamp (slot.fadeOut * slot.fadeIn, 0.0f, 1.0f) * std::clamp (slot.level, 0.0f, 2.0f);
                    wetL += weight * sl;
                    wetR += weight * sr;
                    ++k;
                }

                // With no slot active the sample stays dry and does not pass through tanh.
                if (k == 0)
                    continue;

                // Example: four active slots each giving 0.5 sum to 2 and are scaled to 1.
                const float norm = std::sqrt ((float) k);
                wetL /= norm;
                wetR /= norm;
                float mix = mixSetting;
                // A wet pair that is not finite or is beyond 10 is replaced with the last good
                // pair at half the mix; only good pairs are kept for that.
                if (! std::isfinite (wetL) || ! std::isfinite (wetR) || std::abs (wetL) > 10.0f || std::abs (wetR) > 10.0f)
                {
                    mix *= 0.5f;
                    wetL = lastWetLeft;
                    wetR = lastWetRight;
                }
                else
                {
                    lastWetLeft = wetL;
                    lastWetRight = wetR;
                }

                // A non-finite result after tanh falls back to the dry sample.
                const float outL = std::tanh (mix * wetL + (1.0f - mix) * dryL);
                const float outR = std::tanh (mix * wetR + (1.0f - mix) * dryR);
                left[i] = std::isfinite (outL) ? outL : dryL;
                right[i] = std::isfinite (outR) ? outR : dryR;
            }
        }
    };
}
