#include <gtest/gtest.h>

#include "engines/KorruptEngine.h"
#include "engines/KorruptLineIndex.h"
#include "engines/KorruptTestEngine.h"
#include "support/RealtimeTrap.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace korrupt_tone_test
{

namespace
{
    constexpr std::uint64_t toneSeed = 4711;

    std::uint32_t floatBits (float v)
    {
        std::uint32_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    }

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

// The crusher's quantiser multiplies by the step's inverse (a power of two) and rounds without the
// library call; the held and mixed pair must be the floats of round (H x) / H, at every depth,
// for quiet, loud, negative and tiny samples.
TEST (KorruptTone, BitCrusherQuantisesAsRoundOverTheStep)
{
    for (const float x : { 0.02f, 0.3f, 0.5f, 0.77f, 1.0f, 1.2f, 2.5f })
    {
        auto engine = preparedKorrupt (toneSeed);
        std::uint32_t state = 3;
        for (int i = 0; i < 5000; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float u = (float) (state >> 8) / 8388608.0f - 1.0f;
            const float l = i % 3 == 0 ? 1.0e-7f * u : 3.0f * u, r = -0.5f * u * u;
            const auto before = engine->toneState.crusher;

            float outL = l, outR = r;
            engine->bitCrusher (outL, outR, x);
            const float H = engine->toneCoefficients.crusherStep;
            const float qL = std::round (H * l) / H, qR = std::round (H * r) / H;
            const bool take = before.count + 1 >= engine->toneCoefficients.crusherHold;
            const float heldL = take ? qL : before.heldL, heldR = take ? qR : before.heldR;
            ASSERT_EQ (floatBits (outL), floatBits (0.5f * x * heldL + (1.0f - 0.5f * x) * qL)) << x << " " << i;
            ASSERT_EQ (floatBits (outR), floatBits (0.5f * x * heldR + (1.0f - 0.5f * x) * qR)) << x << " " << i;
        }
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
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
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

namespace
{
    /** The voice panner's voices as they stepped per sample: the clock, the redraw of all six
        voices, then each sounding voice's phase and wave, the sine voices by std::sin. */
    void literalVoices (KorruptEngine::ToneEffectState::Panner& s, std::uint64_t& pcg, float x, float sr)
    {
        const float twoPi = juce::MathConstants<float>::twoPi;
        const auto step = [&pcg] { return pcg = pcg * 6364136223846793005ull + 1ull; };
        const auto bits = [] (std::uint64_t v, int from, int count) { return (std::uint32_t) ((v >> from) & ((1ull << count) - 1ull)); };

        s.clock += 1.0f / sr;
        if (s.clock > (float) (pcg % 300u) / 100.0f + 2.0f)
        {
            s.clock = 0.0f;
            const float rateDivisors[6] = { 655350.0f, 163840.0f, 43690.0f, 10922.0f, 32768.0f, 21845.0f };
            const float rateFloors[6] = { 0.02f, 0.1f, 0.5f, 2.0f, 0.5f, 1.0f };
            const float depthDivisors[5] = { 1275.0f, 850.0f, 1020.0f, 1275.0f, 850.0f };
            const float depthFloors[5] = { 0.8f, 0.6f, 0.5f, 0.3f, 0.7f };
            for (size_t i = 0; i < 6; ++i)
            {
                auto& v = s.voices[i];
                const auto state = step();
                const float e = (float) bits (state, 32, 16), b = (float) bits (state, 16, 8);
                v.rate = e / rateDivisors[i] + rateFloors[i];
                v.depth = i < 5 ? b / depthDivisors[i] + depthFloors[i] : 0.9f;
                const int shapes[6] = { 0, 1, (int) (state % 3u), 0, 3, 4 };
                v.shape = shapes[i];
                const auto next = step();
                v.phase = (float) bits (next, 32, 16) / 65535.0f;
                v.active = (int) bits (next, 16, 8) < (int) (300.0f * x);
            }
        }

        for (auto& v : s.voices)
        {
            if (! v.active)
                continue;
            v.phase += v.rate / sr;
            if (v.phase > 1.0f)
                v.phase -= 1.0f;
            const float c = v.phase;
            const float d = std::min ({ c, std::abs (c - 0.5f), 1.0f - c });
            const float triangle = c < 0.5f ? 2.0f * c : 2.0f - 2.0f * c;
            float wave;
            switch (v.shape)
            {
                case 0: wave = 0.5f * std::sin (twoPi * c) + 0.5f; break;
                case 1: wave = triangle; break;
                case 2: { const float k = std::min (50.0f * d, 1.0f); wave = (1.0f - k) * v.value + k * (c < 0.5f ? 0.0f : 1.0f); break; }
                case 3:
                    if (v.rate / sr * 2.0f > c)
                        v.glide = (float) bits (step(), 32, 16) / 65535.0f;
                    wave = v.value + (v.glide - v.value) * 0.01f;
                    break;
                default: wave = triangle < 0.5f ? 2.0f * triangle * triangle : 1.0f - 2.0f * (1.0f - triangle) * (1.0f - triangle); break;
            }
            v.value = (wave - 0.5f) * v.depth + 0.5f;
        }
    }
}

// The sine-shaped voices take their sines a run ahead; through redraws (new phases and rates,
// voices falling silent and sounding again) every voice must step to the literal form's floats
// and draws.
TEST (KorruptTone, PanVoicesStepAsTheLiteralForm)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    for (const float x : { 0.2f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (x);
        auto engine = preparedKorrupt (toneSeed + 1);
        auto& panner = engine->toneState.panner;
        for (int i = 0; i < 60000; ++i)
        {
            if (i % 7000 == 0)
                panner.clock = 10.0f;   // a redraw now
            auto expect = panner;
            auto pcg = engine->pcgState;
            literalVoices (expect, pcg, x, 48000.0f);

            float l = 0.3f, r = -0.2f;
            engine->voicePanner (l, r, x);
            ASSERT_EQ (engine->pcgState, pcg) << i;
            for (size_t v = 0; v < 6; ++v)
            {
                ASSERT_EQ (floatBits (panner.voices[v].value), floatBits (expect.voices[v].value)) << i << " voice " << v;
                ASSERT_EQ (floatBits (panner.voices[v].phase), floatBits (expect.voices[v].phase)) << i << " voice " << v;
                ASSERT_EQ (panner.voices[v].active, expect.voices[v].active) << i << " voice " << v;
            }
        }
    }
}

//==============================================================================
namespace
{
    /** The corruption chain as one pair goes through it: every effect in the chain's order,
        then the groove effects behind their switches. */
    void literalChain (KorruptEngine& e, float& l, float& r)
    {
        const auto& v = e.levels;
        const auto on = [] (float level) { return level > 0.01f; };

        if (on (v.varispeedEcho)) e.varispeedEcho (l, r, v.varispeedEcho);
        if (on (v.warble))        e.pitchWarble (l, r, v.warble);
        if (on (v.crusher))       e.bitCrusher (l, r, v.crusher);
        if (on (v.sweepFilter))   e.sweepFilter (l, r, v.sweepFilter);
        if (on (v.polarity))      e.polarityFlip (l, r, v.polarity);
        if (on (v.ringBank))      e.ringBank (l, r, v.ringBank);
        if (on (v.haasSmear))     e.haasSmear (l, r, v.haasSmear);
        if (on (v.duckTremolo))   e.duckTremolo (l, r, v.duckTremolo);
        if (on (v.stepTremolo))   e.stepTremolo (l, r, v.stepTremolo);
        if (on (v.feedbackDrive)) e.feedbackDrive (l, r, v.feedbackDrive);
        if (e.glitchActive)       e.blockGlitch (l, r);
        if (on (v.driftEcho))     e.driftEcho (l, r, v.driftEcho);
        if (on (v.shaper))        e.biasedShaper (l, r, v.shaper);
        if (on (v.tripleTap))     e.tripleTap (l, r, v.tripleTap);
        if (on (v.exciter))       e.exciter (l, r, v.exciter);
        if (on (v.autoPan))       e.autoPan (l, r, v.autoPan);
        if (on (v.doppler))       e.doppler (l, r, v.doppler);
        if (on (v.bandSweep))     e.bandSweep (l, r, v.bandSweep);
        if (on (v.comb))          e.multiTapComb (l, r, v.comb);
        if (on (v.phaser))        e.phaser (l, r, v.phaser);
        if (on (v.flanger))       e.flanger (l, r, v.flanger);
        if (on (v.chorus))        e.chorus (l, r, v.chorus);
        if (on (v.grainCloud))    e.grainCloud (l, r, v.grainCloud);
        if (on (v.resonator))     e.resonatorBank (l, r, v.resonator);
        if (on (v.voicePanner))   e.voicePanner (l, r, v.voicePanner);

        const auto& g = v.groove;
        const auto grooveOn = [&e, &g] (int k) { return e.grooveEffectOn[(size_t) k] && g[(size_t) k] > 0.01f; };
        if (grooveOn (0)) e.tempoEcho (l, r, g[0]);
        if (grooveOn (1)) e.tempoGate (l, r, g[1]);
        if (grooveOn (2)) e.beatRepeat (l, r, g[2]);
        if (grooveOn (3)) e.tapeStop (l, r, g[3]);
        if (grooveOn (4)) e.polyTremolo (l, r, g[4]);
        if (grooveOn (5)) e.pitchWobble (l, r, g[5]);
        if (grooveOn (6)) e.springModulators (l, r, g[6]);
        if (grooveOn (7)) e.swell (l, r, g[7]);
        if (grooveOn (8)) e.beatPump (l, r, g[8]);
        if (grooveOn (9)) e.freezeCapture (l, r, g[9]);
    }

    /** One block through the literal per-sample chain and through the engine's runs: every
        output sample must carry the same bits, and both generators end in the same state. */
    ::testing::AssertionResult runsGiveLiteralChain (KorruptEngine& literal, KorruptEngine& runs, std::vector<float> l, std::vector<float> r)
    {
        auto expectL = l, expectR = r;
        for (size_t i = 0; i < l.size(); ++i)
            literalChain (literal, expectL[i], expectR[i]);
        runs.runCorruptions (l.data(), r.data(), (int) l.size());

        for (size_t i = 0; i < l.size(); ++i)
            if (floatBits (l[i]) != floatBits (expectL[i]) || floatBits (r[i]) != floatBits (expectR[i]))
                return ::testing::AssertionFailure() << "sample " << i << ": " << l[i] << ", " << r[i]
                                                     << " where the per-sample chain gives " << expectL[i] << ", " << expectR[i];
        if (runs.lcgState.load() != literal.lcgState.load())
            return ::testing::AssertionFailure() << "the LCG ends elsewhere";
        if (runs.pcgState != literal.pcgState)
            return ::testing::AssertionFailure() << "the PCG ends elsewhere";
        return ::testing::AssertionSuccess();
    }

    /** What a block would set before the chain: every level from one value (spread a little
        per effect), the glitch, the block-constant sources, the tempo and a switch or two. */
    void setChainBlock (KorruptEngine& e, float x, int block)
    {
        auto& L = e.levels;
        float spread = 0.6f;
        for (float* level : { &L.warble, &L.crusher, &L.polarity, &L.ringBank, &L.stepTremolo, &L.feedbackDrive,
                              &L.duckTremolo, &L.haasSmear, &L.sweepFilter, &L.varispeedEcho, &L.bandSweep, &L.comb,
                              &L.phaser, &L.flanger, &L.chorus, &L.grainCloud, &L.resonator, &L.voicePanner,
                              &L.driftEcho, &L.shaper, &L.tripleTap, &L.exciter, &L.autoPan, &L.doppler })
        {
            *level = x * spread;
            spread += 0.03f;
        }
        for (size_t k = 0; k < L.groove.size(); ++k)
            L.groove[k] = x * (0.5f + 0.07f * (float) k);

        e.glitchActive = block % 3 != 2;
        e.glitchDrive = 1.2f * x;
        e.glitchReplay = 0.6f;
        e.glitchBalance = block % 2 == 0 ? 0.3f : -0.4f;
        e.engineTime += 0.0107f * (float) (block + 1);
        e.lorenzX = -10.0f + (float) block;
        e.onsetFlag = block % 2 == 0;
        e.tempoBpm = 90.0f + 13.0f * (float) block;
        e.hardMode = block % 4 == 3;
        e.grooveEffectOn.fill (true);
        e.grooveEffectOn[(size_t) (block % 10)] = block % 5 == 4;
    }
}

// The chain runs stretches of effects that share no state over a run of samples each; the result
// must be the per-sample chain's, bit for bit: blocks of many sizes (shorter and longer than a
// run), every effect on at ordinary and extreme levels, some blocks with nothing on, silence and
// a signal loud enough to saturate, the glitch and the switches changing between blocks.
TEST (KorruptChain, RunsOfEffectsGiveThePerSampleChainBitForBit)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    auto literal = preparedKorrupt (toneSeed);
    auto runs = preparedKorrupt (toneSeed);
    for (auto* e : { literal.get(), runs.get() })
        e->safeMode = false;

    const int sizes[] = { 64, 1, 100, 512, 17, 300, 3, 128, 65, 512, 64, 200, 7, 1000, 63, 256 };
    const float xs[] = { 0.4f, 1.0f, 0.005f, 1.7f, 0.7f };
    std::uint32_t seed = 17;
    int block = 0, sample = 0;
    for (const int n : sizes)
    {
        const float x = xs[(size_t) block % std::size (xs)];
        setChainBlock (*literal, x, block);
        setChainBlock (*runs, x, block);

        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i, ++sample)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = (float) (seed >> 8) / 8388608.0f - 1.0f;
            const bool silent = block == 6 || (sample / 700) % 5 == 3;
            const float level = block % 4 == 1 ? 1.6f : 0.4f;
            l[(size_t) i] = silent ? 0.0f : level * (0.6f * noise + 0.4f * std::sin (0.031f * (float) sample));
            r[(size_t) i] = silent ? 0.0f : level * (0.5f * noise - 0.5f * std::sin (0.017f * (float) sample));
        }

        ASSERT_TRUE (runsGiveLiteralChain (*literal, *runs, l, r)) << "block " << block;
        ++block;
    }
}

// The LCG stretch takes its run's draws before its effects run one after another. Over seconds
// of signal every clock fires many times (the amount raised so the varispeed and duck clocks run
// fast), and with effects switched off the readers see the generator at other points of the
// chain: the ring bank after the sweep when the flip is off, the drive after the flip when the
// duck is off, the glitch replaying a smear line nobody writes in the run. Signals near the
// largest float overflow the sweep filter's output, whose restart is decided before its tanh.
TEST (KorruptChain, LcgStretchDrawnAheadGivesThePerSampleChainBitForBit)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    struct Case
    {
        const char* name;
        float x, amount, level;
        std::vector<float KorruptEngine::Levels::*> off;
    };
    using L = KorruptEngine::Levels;
    const Case cases[] = {
        { "all on", 1.0f, 40.0f, 0.5f, {} },
        { "no flip, duck or smear", 0.8f, 60.0f, 0.9f, { &L::polarity, &L::duckTremolo, &L::haasSmear } },
        { "extreme level, huge signal", 1.7f, 25.0f, 3.0e37f, { &L::feedbackDrive } },
        { "filter and ring bank alone", 0.3f, 80.0f, 0.6f,
          { &L::varispeedEcho, &L::warble, &L::crusher, &L::polarity, &L::haasSmear, &L::duckTremolo,
            &L::stepTremolo, &L::feedbackDrive, &L::driftEcho, &L::shaper } },
    };
    const int sizes[] = { 512, 37, 64, 1, 200, 129, 63, 480, 5, 333 };

    for (const auto& c : cases)
    {
        auto literal = preparedKorrupt (toneSeed + 3);
        auto runs = preparedKorrupt (toneSeed + 3);
        std::uint32_t seed = 5;
        int block = 0, sample = 0;
        while (sample < 2 * 48000)
        {
            const int n = sizes[(size_t) block % std::size (sizes)];
            for (auto* e : { literal.get(), runs.get() })
            {
                e->safeMode = false;
                e->amount = c.amount;
                setChainBlock (*e, c.x, block);
                for (auto level : c.off)
                    e->levels.*level = 0.0f;
                e->glitchReplay = block % 5 == 1 ? 0.05f : 0.7f;
            }

            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (int i = 0; i < n; ++i, ++sample)
            {
                seed = seed * 1664525u + 1013904223u;
                const float noise = (float) (seed >> 8) / 8388608.0f - 1.0f;
                l[(size_t) i] = c.level * (0.7f * noise + 0.3f * std::sin (0.021f * (float) sample));
                r[(size_t) i] = c.level * (0.3f * noise - 0.7f * std::sin (0.013f * (float) sample));
            }
            ASSERT_TRUE (runsGiveLiteralChain (*literal, *runs, l, r)) << c.name << ", block " << block;
            ++block;
        }
        EXPECT_EQ (runs->delayState.varispeed.clock, literal->delayState.varispeed.clock) << c.name;
        EXPECT_EQ (runs->toneState.duck.clock, literal->toneState.duck.clock) << c.name;
    }
}

// The grain windows' cosines come a run ahead and the comb's sine once per engine time; both
// must be the library's floats of the per-sample expressions, through grain starts and ends,
// level changes (new grain lengths) and every change of the engine's time.
TEST (KorruptDelays, GrainWindowsAndCombSineAreTheLibraryFloats)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    const float twoPi = juce::MathConstants<float>::twoPi;
    auto engine = preparedKorrupt (toneSeed);
    const float sr = 48000.0f;

    for (int i = 0; i < 40000; ++i)
    {
        const float x = (i / 5000) % 2 == 0 ? 0.8f : 1.9f;
        if (i % 480 == 0)
            engine->engineTime = 3.0f + 0.01f * (float) (i / 480);
        const float in = 0.8f * std::sin (0.0123f * (float) i), inR = 0.3f * std::cos (0.041f * (float) i);

        // Grain cloud: the literal step on a copy of the state it starts from.
        auto grains = engine->delayState.grains;
        auto pcg = engine->pcgState;
        const int w = engine->getLines().grain.writeIndex;
        float l = in, r = inR;
        engine->grainCloud (l, r, x);

        grains.clock += 1.0f / sr;
        if (grains.clock >= 1.0f / (20.0f * x + 5.0f))
        {
            grains.clock = 0.0f;
            auto& grain = grains.grains[(size_t) grains.next];
            grains.next = (grains.next + 1) % (int) grains.grains.size();
            pcg = pcg * 6364136223846793005ull + 1ull;
            const auto h1 = (std::uint32_t) ((pcg >> 32) & 0xffffu), h2 = (std::uint32_t) ((pcg >> 16) & 0xffffu),
                       h3 = (std::uint32_t) (pcg & 0xffffu);
            grain = { 0.0f, (float) h1 / 655350.0f * x + 0.02f, (float) h2 / 327675.0f + 0.9f, (float) h3 / 65535.0f,
                      0.4f * x + 0.3f, true };
        }
        const auto& line = engine->getLines().grain;
        const int n = (int) line.left.size();
        float sumL = 0.0f, sumR = 0.0f;
        for (auto& grain : grains.grains)
        {
            if (! grain.active)
                continue;
            grain.age += 1.0f / sr;
            if (grain.age >= grain.length)
            {
                grain.active = false;
                continue;
            }
            const float window = (1.0f - std::cos (twoPi * grain.age / grain.length)) / 2.0f;
            const int read = korruptline::wrap ((std::int64_t) (int) (grain.age * grain.pitch * sr) + w - std::max ((int) (grain.length * sr), 1), n);
            sumL += window * grain.gain * (1.0f - grain.pan) * line.left[(size_t) read];
            sumR += window * grain.gain * grain.pan * line.right[(size_t) read];
        }
        ASSERT_EQ (floatBits (l), floatBits (in + 0.5f * x * sumL)) << i;
        ASSERT_EQ (floatBits (r), floatBits (inR + 0.5f * x * sumR)) << i;
        ASSERT_EQ (engine->pcgState, pcg) << i;

        // Comb: its depth glides toward the sine of the engine's time.
        const float depth = engine->delayState.comb.depth;
        l = in;
        r = inR;
        engine->multiTapComb (l, r, x);
        const float c = (0.5f * std::sin (0.3f * engine->engineTime) + 0.5f) * x;
        ASSERT_EQ (floatBits (engine->delayState.comb.depth), floatBits (depth + (c - depth) * 0.01f)) << i;
    }
}

// The PCG stretch (grain cloud, resonator, voice panner, the ten groove effects) steps its clocks
// for a run before its effects run one after another. Over seconds of signal the beat repeat, the
// tape stop and the freeze start and finish (each clock draws, reads the generator's state or
// the write index of its line as it starts), grains start and end, the voices are drawn anew and
// the onsets push the wobble; blocks of uneven sizes split the runs anywhere, and switches that
// change between blocks stop a clock for a while.
TEST (KorruptChain, PcgStretchSteppedAheadGivesThePerSampleChainBitForBit)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    struct Case
    {
        const char* name;
        float x, level;
        bool onsets, grooveOnly, switchesMove;
    };
    const Case cases[] = {
        { "all on, onsets", 0.9f, 0.5f, true, false, false },
        { "groove alone, switches moving", 0.75f, 0.8f, true, true, true },
        { "extreme level, loud", 1.7f, 1.5f, false, false, true },
        { "low level, quiet", 0.3f, 0.05f, true, false, false },
    };
    const int sizes[] = { 512, 37, 64, 1, 200, 129, 63, 480, 5, 333, 96 };

    for (const auto& c : cases)
    {
        auto literal = preparedKorrupt (toneSeed + 11);
        auto runs = preparedKorrupt (toneSeed + 11);
        std::uint32_t seed = 9;
        int block = 0, sample = 0;
        bool repeated = false, taped = false, froze = false;
        while (sample < 6 * 48000)
        {
            const int n = sizes[(size_t) block % std::size (sizes)];
            for (auto* e : { literal.get(), runs.get() })
            {
                e->safeMode = false;
                setChainBlock (*e, c.x, block);
                e->onsetFlag = c.onsets && block % 3 != 1;
                e->tempoBpm = 100.0f + 7.0f * (float) (block % 9);
                e->glitchActive = false;
                if (c.grooveOnly)
                {
                    const auto groove = e->levels.groove;
                    e->levels = {};
                    e->levels.groove = groove;
                }
                e->grooveEffectOn.fill (true);
                if (c.switchesMove && block % 7 == 3)
                    e->grooveEffectOn[(size_t) (block % 10)] = false;
            }

            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (int i = 0; i < n; ++i, ++sample)
            {
                seed = seed * 1664525u + 1013904223u;
                const float noise = (float) (seed >> 8) / 8388608.0f - 1.0f;
                const bool silent = (sample / 9000) % 7 == 5;
                l[(size_t) i] = silent ? 0.0f : c.level * (0.6f * noise + 0.4f * std::sin (0.011f * (float) sample));
                r[(size_t) i] = silent ? 0.0f : c.level * (0.4f * noise - 0.6f * std::sin (0.007f * (float) sample));
            }
            ASSERT_TRUE (runsGiveLiteralChain (*literal, *runs, l, r)) << c.name << ", block " << block;

            const auto& g = runs->grooveState;
            repeated = repeated || g.repeat.repeating;
            taped = taped || g.tape.state == 1;
            froze = froze || g.freeze.frozen;
            ++block;
        }

        // The fixture is only as good as the events it reaches.
        EXPECT_TRUE (repeated) << c.name;
        EXPECT_TRUE (taped) << c.name;
        EXPECT_TRUE (froze) << c.name;
        for (auto line : { &KorruptEngine::Lines::repeat, &KorruptEngine::Lines::freeze, &KorruptEngine::Lines::wobble })
            EXPECT_EQ ((runs->getLines().*line).writeIndex, (literal->getLines().*line).writeIndex) << c.name;
        // The springs step apart from their draws: all eight, not only the two the gains hear.
        for (size_t k = 0; k < runs->grooveState.springs.size(); ++k)
        {
            const auto& a = runs->grooveState.springs[k];
            const auto& b = literal->grooveState.springs[k];
            EXPECT_EQ (floatBits (a.value), floatBits (b.value)) << c.name << ", spring " << k;
            EXPECT_EQ (floatBits (a.velocity), floatBits (b.velocity)) << c.name << ", spring " << k;
            EXPECT_EQ (floatBits (a.target), floatBits (b.target)) << c.name << ", spring " << k;
        }
    }
}
}  // namespace korrupt_tone_test
