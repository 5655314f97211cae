#pragma once

#include "main/audio/CircuitBend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

// The circuit bend as it was written before it went a stretch of samples at a time: every
// corruption applied to one sample after the other, each random draw taken where the sample
// needs it, std::round, std::tanh and std::sin called per sample. It keeps its own copy of the
// stage's memory and its own generator, seeded as the stage's is.
namespace circuit_bend_literal
{
    struct Stage
    {
        explicit Stage (std::uint32_t seed) : generator (seed) {}

        int holdCounter = 0;
        float heldLeft = 0.0f, heldRight = 0.0f;
        float feedbackLeft = 0.0f, feedbackRight = 0.0f;
        std::array<float, CircuitBend::historySize> historyLeft {}, historyRight {};
        int writePos = 0;
        std::mt19937 generator;

        static float finiteOrZero (float x) { return std::isfinite (x) ? x : 0.0f; }

        static float flipBit (float x, int bit)
        {
            std::uint32_t pattern;
            std::memcpy (&pattern, &x, sizeof (pattern));
            pattern ^= 1u << bit;
            std::memcpy (&x, &pattern, sizeof (x));
            return x;
        }

        float nextUniform() { return (float) (generator() >> 8) * (1.0f / 16777216.0f); }
        int nextRingIndex() { return (int) (generator() >> 20); }

        void process (float* left, float* right, int numSamples, int mode, float amountNow)
        {
            if (! (amountNow > 0.0f))
                return;

            const float a = std::min (amountNow, 100.0f) / 100.0f;
            const float q = std::exp2 (16.0f - 14.0f * a);
            const int period = 1 + (int) (31.0f * a);
            auto on = [mode] (int m) { return mode == m || mode == CircuitBend::fullBend; };
            const bool crush = on (0) && a > 0.05f, hold = on (1) && a > 0.1f, wrap = on (2) && a > 0.15f,
                       replay = on (3) && a > 0.2f, feedback = on (4) && a > 0.25f, smear = on (5) && a > 0.3f,
                       flip = on (6) && a > 0.35f;
            constexpr int ringMask = CircuitBend::historySize - 1;

            for (int i = 0; i < numSamples; ++i)
            {
                float l = finiteOrZero (left[i]);
                float r = finiteOrZero (right[i]);
                historyLeft[(size_t) writePos] = l;
                historyRight[(size_t) writePos] = r;
                writePos = (writePos + 1) & ringMask;

                if (crush)
                {
                    l = std::round (l * q) / q;
                    r = std::round (r * q) / q;
                }
                if (hold)
                {
                    if (++holdCounter >= period)
                    {
                        holdCounter = 0;
                        heldLeft = l;
                        heldRight = r;
                    }
                    l = heldLeft;
                    r = heldRight;
                }
                if (wrap)
                {
                    l = std::fmod (l * (7.0f * a + 1.0f) + 3.0f, 2.0f) - 1.0f;
                    r = std::fmod (r * (7.0f * a + 1.0f) + 3.0f, 2.0f) - 1.0f;
                }
                if (replay && 0.5f * a > nextUniform())
                {
                    const auto slot = (size_t) nextRingIndex();
                    l = historyLeft[slot];
                    r = historyRight[slot];
                }
                if (feedback)
                {
                    l += 0.85f * a * feedbackLeft;
                    feedbackLeft = finiteOrZero (std::tanh (l));
                    r += 0.85f * a * feedbackRight;
                    feedbackRight = finiteOrZero (std::tanh (r));
                }
                if (smear)
                {
                    const float t = 0.1f * (float) i;
                    const int dl = (int) finiteOrZero (std::abs (std::sin (l * a * 10.0f + t) * a) * 64.0f);
                    const int dr = (int) finiteOrZero (std::abs (std::sin (r * a * 10.0f + t + 0.5f) * a) * 64.0f);
                    l = 0.5f * a * historyLeft[(size_t) ((writePos - dl) & ringMask)] + (1.0f - 0.5f * a) * l;
                    r = 0.5f * a * historyRight[(size_t) ((writePos - dr) & ringMask)] + (1.0f - 0.5f * a) * r;
                }
                if (flip && 0.02f * a > nextUniform())
                {
                    const int flips = 1 + (int) (7.0f * nextUniform());
                    for (int f = 0; f < flips; ++f)
                    {
                        const int bit = (int) (23.0f * nextUniform());
                        l = flipBit (l, bit);
                        r = flipBit (r, bit);
                    }
                    l = finiteOrZero (l);
                    r = finiteOrZero (r);
                }

                left[i] = std::clamp (finiteOrZero (l), -1.0f, 1.0f);
                right[i] = std::clamp (finiteOrZero (r), -1.0f, 1.0f);
            }
        }
    };
}
