#include <gtest/gtest.h>

#include "engines/KorruptEngine.h"
#include "engines/KorruptTestEngine.h"
#include "support/RealtimeTrap.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    constexpr std::uint64_t toneSeed = 4711;

    using Effect = std::function<void (KorruptEngine&, float&, float&, float)>;

    struct Named { const char* name; Effect run; };

    const std::vector<Named>& toneEffects()
    {
        static const std::vector<Named> effects {
            { "bit crusher", [] (KorruptEngine& e, float& l, float& r, float x) { e.bitCrusher (l, r, x); } },
            { "sweep filter", [] (KorruptEngine& e, float& l, float& r, float x) { e.sweepFilter (l, r, x); } },
            { "polarity flip", [] (KorruptEngine& e, float& l, float& r, float x) { e.polarityFlip (l, r, x); } },
            { "ring bank", [] (KorruptEngine& e, float& l, float& r, float x) { e.ringBank (l, r, x); } },
            { "duck tremolo", [] (KorruptEngine& e, float& l, float& r, float x) { e.duckTremolo (l, r, x); } },
            { "step tremolo", [] (KorruptEngine& e, float& l, float& r, float x) { e.stepTremolo (l, r, x); } },
            { "feedback drive", [] (KorruptEngine& e, float& l, float& r, float x) { e.feedbackDrive (l, r, x); } },
            { "block glitch", [] (KorruptEngine& e, float& l, float& r, float x)
              {
                  e.glitchDrive = 1.5f * x; e.glitchReplay = 0.8f * x; e.glitchBalance = std::sin (7.0f * x);
                  e.haasSmear (l, r, x);   // fills the lines the replay reads
                  e.blockGlitch (l, r);
              } },
            { "biased shaper", [] (KorruptEngine& e, float& l, float& r, float x) { e.biasedShaper (l, r, x); } },
            { "exciter", [] (KorruptEngine& e, float& l, float& r, float x) { e.exciter (l, r, x); } },
            { "auto pan", [] (KorruptEngine& e, float& l, float& r, float x) { e.autoPan (l, r, x); } },
            { "band sweep", [] (KorruptEngine& e, float& l, float& r, float x) { e.bandSweep (l, r, x); } },
            { "phaser", [] (KorruptEngine& e, float& l, float& r, float x) { e.phaser (l, r, x); } },
            { "resonator bank", [] (KorruptEngine& e, float& l, float& r, float x) { e.resonatorBank (l, r, x); } },
            { "voice panner", [] (KorruptEngine& e, float& l, float& r, float x) { e.voicePanner (l, r, x); } },
        };
        return effects;
    }
}

//==============================================================================
TEST (KorruptTone, BitCrusherDepthAndHold)
{
    struct Case { float x; float steps; int hold; };
    // x = 1: G = 4, three bits; x = 0.02: G = 23, 22 bits; the hold grows toward x^1.6 = 1/0.92.
    const Case cases[] = { { 1.0f, 8.0f, 12 }, { 0.02f, 4194304.0f, 1 }, { 0.5f, (float) (1 << 15), 1 }, { 1.2f, 8.0f, 1 } };
    for (const auto& c : cases)
    {
        auto engine = preparedKorrupt (toneSeed);
        float l = 0.3f, r = -0.71f;
        engine->bitCrusher (l, r, c.x);
        EXPECT_EQ (engine->toneCoefficients.crusherStep, c.steps) << c.x;
        EXPECT_EQ (engine->toneCoefficients.crusherHold, c.hold) << c.x;

        const float qL = std::round (c.steps * 0.3f) / c.steps;
        const float held = c.hold == 1 ? qL : 0.0f;   // the held pair is taken on the hold-th sample
        EXPECT_FLOAT_EQ (l, 0.5f * c.x * held + (1.0f - 0.5f * c.x) * qL) << c.x;
    }
}

TEST (KorruptTone, RingBankModulatorCount)
{
    struct Case { float x; int modulators; };
    for (const auto& c : { Case { 0.3f, 1 }, Case { 1.0f, 4 }, Case { 0.2f, 1 }, Case { 0.05f, 0 } })
    {
        auto engine = preparedKorrupt (toneSeed);
        engine->toneState.ring.counter = 100;
        engine->lcgState = 777u;   // 0.0002 x never beats 0.777: no flip
        float l = 0.5f, r = 0.5f;
        engine->ringBank (l, r, c.x);

        float expected = 0.5f;
        for (int k = 0; k < c.modulators; ++k)
        {
            const float f = (float) ((1234u * (unsigned) k + 777u) % 10000u) / 10000.0f * 8000.0f + 200.0f;
            expected *= 1.0f - std::abs (0.5f * c.x * std::sin (juce::MathConstants<float>::twoPi * f / 48000.0f * 100.0f));
        }
        EXPECT_FLOAT_EQ (l, expected) << c.x;
        EXPECT_EQ (engine->toneState.ring.counter, 101);
    }
}

TEST (KorruptTone, StepTremoloQuantizerTable)
{
    struct Case { float x; int k; };
    const Case cases[] = { { 0.05f, 31 }, { 0.5f, 19 }, { 1.0f, 2 }, { 1.05f, 1 }, { 1.06f, 0 }, { 1.55f, -21 } };
    for (const auto& c : cases)
    {
        auto engine = preparedKorrupt (toneSeed);
        for (int i = 0; i < 200; ++i)
        {
            float l = 0.37f * std::sin (0.05f * (float) i), r = 0.2f;
            engine->stepTremolo (l, r, c.x);
            ASSERT_EQ (engine->toneCoefficients.stepK, c.k) << c.x;
            if (c.k != 0)
            {
                const float steps = l / (2.0f / (float) std::abs (c.k));
                ASSERT_NEAR (steps, std::round (steps), 1.0e-4f) << c.x;
            }
        }
    }
}

TEST (KorruptTone, FeedbackDriveRespectsSafeMode)
{
    struct Case { float x; bool safe; };
    for (const auto& c : { Case { 0.5f, true }, Case { 1.0f, true }, Case { 2.0f, true }, Case { 1.0f, false } })
    {
        auto engine = preparedKorrupt (toneSeed);
        engine->safeMode = c.safe;
        float largest = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            engine->lcgState = (std::uint32_t) i * 2654435761u;   // lets the sign flip now and then
            float l = 0.5f * std::sin (0.01f * (float) i), r = -l;
            engine->feedbackDrive (l, r, c.x);
            largest = std::max (largest, std::abs (engine->toneState.feedback.gain));
            ASSERT_LE (std::abs (l), 1.0f);
        }

        float h = 0.78f * std::pow (c.x, 2.2f) + 0.2f;
        if (c.safe)
        {
            h = std::min (h, 0.85f);
            EXPECT_LE (largest, 0.85f + 0.1f * c.x + 1.0e-6f) << c.x;
        }
        const float reachable = std::min (std::min (h, 0.98f) + 0.1f * c.x, 0.98f);
        EXPECT_LE (largest, reachable + 1.0e-6f) << c.x << " safe " << c.safe;
        EXPECT_GT (largest, reachable - 0.01f) << c.x << " safe " << c.safe;
    }
}

TEST (KorruptTone, VoicePannerStartsNoVoiceBelowOneThreeHundredth)
{
    struct Case { float x; bool someActive; };
    for (const auto& c : { Case { 1.0f / 300.0f - 1.0e-5f, false }, Case { 1.0f, true } })
    {
        for (std::uint64_t seed = 1; seed <= 20; ++seed)
        {
            auto engine = preparedKorrupt (toneSeed);
            engine->pcgState = seed * 0x9E3779B97F4A7C15ull;
            engine->toneState.panner.clock = 10.0f;   // the next sample redraws every voice
            float l = 0.3f, r = 0.1f;
            engine->voicePanner (l, r, c.x);
            int active = 0;
            for (const auto& v : engine->toneState.panner.voices)
                active += v.active ? 1 : 0;
            if (c.someActive)
            {
                EXPECT_GT (active, 0) << seed;
            }
            else
                EXPECT_EQ (active, 0) << seed;
            EXPECT_EQ (engine->toneState.panner.clock, 0.0f);
        }
    }
}

TEST (KorruptTone, ResonatorCoefficientsPerBlockAreTheLiteralForm)
{
    auto engine = preparedKorrupt (toneSeed);
    const float x = 0.8f;
    std::array<std::array<float, 2>, 5> y1 {}, y2 {};
    const float twoPi = juce::MathConstants<float>::twoPi;
    for (int block = 0; block < 40; ++block)
    {
        engine->engineTime += 512.0f / 48000.0f;
        for (int i = 0; i < 512; ++i)
        {
            const float in = 0.6f * std::sin (0.031f * (float) (block * 512 + i));
            float l = in, r = -0.5f * in;

            // The per-sample form, every coefficient evaluated again for this sample.
            const float f0 = 110.0f + 20.0f * x * std::sin (0.05f * engine->engineTime);
            const float radius = 0.995f - 0.02f * x;
            const float gain = (1.0f - radius * radius) / 2.0f;
            float sum[2] = { 0.0f, 0.0f };
            const float ins[2] = { l, r };
            for (size_t n = 0; n < 5; ++n)
            {
                const float c = 2.0f * radius * std::cos (twoPi * ((float) (n + 1) * f0) / 48000.0f);
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    const float y = gain * ins[ch] + c * y1[n][ch] - radius * radius * y2[n][ch];
                    y2[n][ch] = y1[n][ch];
                    y1[n][ch] = y;
                    sum[ch] += y / (float) (n + 1);
                }
            }
            const float k = 0.4f * x;
            const float expectL = k * sum[0] + (1.0f - 0.5f * k) * l, expectR = k * sum[1] + (1.0f - 0.5f * k) * r;

            engine->resonatorBank (l, r, x);
            ASSERT_EQ (l, expectL) << block << " " << i;
            ASSERT_EQ (r, expectR) << block << " " << i;
        }
    }
}

TEST (KorruptTone, EveryEffectStaysFiniteAndAllocatesNothing)
{
    for (const double sr : { 3000.0, 44100.0, 192000.0 })
        for (const float x : { 0.02f, 0.5f, 1.0f, 1.6f, 3.0f })
            for (const auto& effect : toneEffects())
            {
                auto engine = preparedKorrupt (toneSeed, sr);
                std::uint32_t state = 99;
                testing_rt::RealtimeScope scope;
                for (int i = 0; i < 12000; ++i)
                {
                    state = state * 1664525u + 1013904223u;
                    float l = 4.0f * ((float) (state >> 8) / 8388608.0f - 1.0f);
                    float r = (i / 300) % 2 == 0 ? 0.0f : 1.0f;   // silence, then a held level
                    effect.run (*engine, l, r, x);
                    ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << effect.name << " x " << x << " sr " << sr << " at " << i;
                }
                if (testing_rt::trapAvailable())
                {
                    EXPECT_TRUE (scope.counts().clean()) << effect.name;
                }
            }
}

// The feedback drive's tanh pair and the voice panner's vector passes of sines and cosines give
// the same floats as the literal per-value form, sample after sample with the voices and the
// feedback memory moving.
TEST (KorruptTone, VectorPassesGiveTheLiteralFloats)
{
    const float pi = juce::MathConstants<float>::pi;

    for (const float x : { 0.3f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (x);
        auto engine = preparedKorrupt (toneSeed);
        engine->safeMode = false;

        for (int i = 0; i < 20000; ++i)
        {
            const float in = 0.9f * std::sin (0.013f * (float) i) + 0.4f * std::sin (0.29f * (float) i);
            engine->lcgState = (std::uint32_t) i * 2654435761u;

            // Feedback drive: tanh of the input plus the fed-back output.
            const auto& fb = engine->toneState.feedback;
            const float lastL = fb.lastL, lastR = fb.lastR;
            float l = in, r = -0.7f * in;
            engine->feedbackDrive (l, r, x);
            ASSERT_EQ (l, std::tanh (in + fb.gain * lastL)) << i;
            ASSERT_EQ (r, std::tanh (-0.7f * in + fb.gain * lastR)) << i;

            // Voice panner: the weighted pan sums over the sounding voices, in voice order.
            const float pl = in, pr = 0.5f * in;
            l = pl;
            r = pr;
            engine->voicePanner (l, r, x);
            float W = 0.0f, C = 0.0f, S = 0.0f;
            for (const auto& v : engine->toneState.panner.voices)
            {
                if (! v.active)
                    continue;
                const float weight = 1.0f / (0.5f * v.rate + 1.0f);
                W += weight;
                C += std::cos (v.value * pi / 2.0f) * weight;
                S += std::sin (v.value * pi / 2.0f) * weight;
            }
            float expectL = pl, expectR = pr;
            if (W > 0.01f)
            {
                const float m = std::min (0.5f, 0.7f * x);
                const float l2 = 0.5f * ((1.0f - S / W) * pr + (C / W) * pl) * m + (1.0f - m) * pl;
                const float r2 = 0.5f * ((1.0f - C / W) * pl + (S / W) * pr) * m + (1.0f - m) * pr;
                const float after = std::sqrt (l2 * l2 + r2 * r2);
                const float scale = after > 0.001f ? std::clamp (std::sqrt (pl * pl + pr * pr) / after, 0.8f, 1.2f) : 1.0f;
                expectL = l2 * scale;
                expectR = r2 * scale;
            }
            ASSERT_EQ (l, expectL) << i;
            ASSERT_EQ (r, expectR) << i;
        }
    }
}
