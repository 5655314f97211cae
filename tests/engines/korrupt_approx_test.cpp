#include <gtest/gtest.h>

#include "KorruptTestEngine.h"
#include "support/RenderComparison.h"

#include "dsp/ApproxMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace korrupt_approx_test
{

// The Korrupt chain's sines, cosines and tanh through the close forms, against the same engine
// with the library's forms (the literal chain): the first blocks within 1e-6; past them the
// clocks, the chaotic feedback and the signal-dependent switches let single samples wander, so
// a ten-second render is compared by its level and its band energies, within 0.01 dB. Non-finite
// input, a full reset and the output bounds behave as in the literal chain.
namespace
{
    constexpr double approxRate = 48000.0;
    constexpr int approxBlock = 512;

    struct KorruptRender
    {
        std::vector<float> left, right;
        bool finite = true, bounded = true;
        int firstOutOfBounds = -1;
    };

    /** Program-like input: noise under two tones, with a kick every half second, the right
        channel quieter. Non-finite values where `poison` says. */
    void fillBlock (std::vector<float>& l, std::vector<float>& r, int block, std::uint32_t& seed, bool poison)
    {
        for (int i = 0; i < approxBlock; ++i)
        {
            const int t = block * approxBlock + i;
            seed = seed * 1664525u + 1013904223u;
            const float noise = ((float) (seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
            const float kick = (t % 24000) < 2400 ? 0.8f * std::exp (-(float) (t % 24000) / 600.0f) * std::sin (0.013f * (float) (t % 24000)) : 0.0f;
            const float tone = 0.3f * std::sin (0.0575f * (float) t) + 0.1f * std::sin (0.61f * (float) t);
            l[(size_t) i] = noise + kick + tone;
            r[(size_t) i] = 0.6f * (noise - kick + tone);
        }
        if (poison)
        {
            l[17] = std::numeric_limits<float>::quiet_NaN();
            r[300] = std::numeric_limits<float>::infinity();
            l[301] = -std::numeric_limits<float>::infinity();
        }
    }

    /** The bench's worst case: level 10, ungoverned, every module and effect on, the tempo
        moving, the control tick every 32 ms; `resetAt` asks for a full reset before that block
        and switches the engine back on. */
    KorruptRender renderKorrupt (bool literal, int blocks, int poisonEvery = 0, int resetAt = -1)
    {
        dsp::approx::useLibraryForms (literal);
        auto engine = preparedKorrupt (7);
        engine->prepare (approxRate, approxBlock);
        engine->safeMode = false;
        engine->governorOn = false;
        engine->timerTick();
        for (int t = 0; t < 60; ++t)
            engine->timerTick();

        KorruptRender out;
        std::vector<float> l ((size_t) approxBlock), r ((size_t) approxBlock);
        std::uint32_t seed = 99;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == resetAt)
            {
                engine->requestFullReset();
                std::fill (l.begin(), l.end(), 0.0f);
                std::fill (r.begin(), r.end(), 0.0f);
                engine->process (l.data(), r.data(), approxBlock);   // takes the reset
                engine->active = true;
                engine->setLevelFromKnob (10);
                engine->safeMode = false;
                engine->governorOn = false;
            }
            if (b % 3 == 0)
                engine->timerTick();
            fillBlock (l, r, b, seed, poisonEvery > 0 && b % poisonEvery == 1);
            const auto dryL = l, dryR = r;
            engine->tempoBpm = 120.0f + 40.0f * std::sin (0.02f * (float) b);
            juce::ScopedNoDenormals noDenormals;
            engine->process (l.data(), r.data(), approxBlock);

            const float ceiling = engine->outputTrim.load(), w = engine->wetMix.load();
            for (size_t i = 0; i < (size_t) approxBlock; ++i)
            {
                out.finite = out.finite && std::isfinite (l[i]) && std::isfinite (r[i]);
                const float dl = std::isfinite (dryL[i]) ? std::abs (dryL[i]) : 0.0f;
                const float dr = std::isfinite (dryR[i]) ? std::abs (dryR[i]) : 0.0f;
                // The ceiling's share and the dry's, or the dry itself where the silence watch
                // restores it.
                const auto bound = [&] (float d) { return std::max (ceiling * w + (1.0f - w) * d, d) + 1.0e-6f; };
                if (! (std::abs (l[i]) <= bound (dl) && std::abs (r[i]) <= bound (dr)) && out.bounded)
                {
                    out.bounded = false;
                    out.firstOutOfBounds = b * approxBlock + (int) i;
                }
            }
            out.left.insert (out.left.end(), l.begin(), l.end());
            out.right.insert (out.right.end(), r.begin(), r.end());
        }
        dsp::approx::useLibraryForms (false);
        return out;
    }
}

TEST (KorruptApproximation, FirstBlocksWithinOneMillionthAndTheRenderWithinAHundredthOfADecibel)
{
    const int blocks = (int) (10.0 * approxRate / approxBlock);
    const auto literal = renderKorrupt (true, blocks);
    const auto close = renderKorrupt (false, blocks);

    EXPECT_LE (largestDifference (literal, close, 0, 2 * approxBlock), 1.0e-6f);

    for (const bool left : { true, false })
    {
        const auto a = bandEnergies (left ? literal.left : literal.right, approxRate), b = bandEnergies (left ? close.left : close.right, approxRate);
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR (a[k], b[k], 0.01) << (left ? "left" : "right") << ", band " << k;
    }
    EXPECT_TRUE (literal.finite && close.finite);
    EXPECT_TRUE (literal.bounded && close.bounded) << literal.firstOutOfBounds << ", " << close.firstOutOfBounds;
}

TEST (KorruptApproximation, NonFiniteInputResetsAndBoundsAsTheLiteralChain)
{
    const int blocks = 200;
    const auto literal = renderKorrupt (true, blocks, 7, 120);
    const auto close = renderKorrupt (false, blocks, 7, 120);

    EXPECT_TRUE (literal.finite && close.finite);
    EXPECT_TRUE (literal.bounded && close.bounded) << literal.firstOutOfBounds << ", " << close.firstOutOfBounds;

    // The poisoned samples give the same output in both, and so do the first blocks after
    // the reset, which starts both chains from the same rest.
    EXPECT_LE (largestDifference (literal, close, 0, 2 * approxBlock), 1.0e-6f);
    EXPECT_LE (largestDifference (literal, close, 120 * approxBlock, 122 * approxBlock), 1.0e-6f);
}

namespace
{
    /** One stage of the chain alone (every other level at 0, the glitch as given) through the
        engine's runs, with the library's forms or the close ones, over `seconds` of full-scale
        input in blocks of 512; both outputs, interleaved. */
    std::vector<float> renderStage (bool literal, float KorruptEngine::Levels::* stage, float x, bool glitch, double seconds)
    {
        dsp::approx::useLibraryForms (literal);
        auto engine = preparedKorrupt (11);
        engine->safeMode = false;
        engine->levels = {};
        if (stage != nullptr)
            engine->levels.*stage = x;
        engine->glitchActive = glitch;
        engine->glitchDrive = 1.2f * x;
        engine->glitchReplay = 0.0f;
        engine->glitchBalance = 0.0f;
        engine->lorenzX = 7.0f;

        std::vector<float> out, l ((size_t) approxBlock), r ((size_t) approxBlock);
        std::uint32_t seed = 3;
        const int blocks = (int) (seconds * approxRate / approxBlock);
        for (int b = 0; b < blocks; ++b)
        {
            fillBlock (l, r, b, seed, false);
            // Full scale: the fixture's peaks (1.3 at most) brought to 1.
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] *= 0.75f;
                r[i] *= 0.75f;
            }
            engine->engineTime += 0.0107f;
            juce::ScopedNoDenormals noDenormals;
            engine->runCorruptions (l.data(), r.data(), approxBlock);
            for (size_t i = 0; i < l.size(); ++i)
            {
                out.push_back (l[i]);
                out.push_back (r[i]);
            }
        }
        dsp::approx::useLibraryForms (false);
        return out;
    }
}

// Each stage whose run takes a close form, alone, against the same stage with the library's
// forms: every sample of two seconds within 1e-6, at a low, a full and an extreme level. (The
// step tremolo's quantiser and the smear's whole-sample delay turn a sine's last bit into a
// step now and then; they are held to the literal chain by the level and band comparison above.)
TEST (KorruptApproximation, EachCloseStageAloneStaysWithinOneMillionthOfItsLiteralForm)
{
    using L = KorruptEngine::Levels;
    struct Stage { const char* name; float L::* level; bool glitch; };
    const Stage stages[] = {
        { "sweep filter", &L::sweepFilter, false }, { "ring bank", &L::ringBank, false },
        { "duck tremolo", &L::duckTremolo, false }, { "feedback drive", &L::feedbackDrive, false },
        { "band sweep", &L::bandSweep, false },     { "phaser", &L::phaser, false },
        { "auto-pan", &L::autoPan, false },         { "voice panner", &L::voicePanner, false },
        { "glitch drive", nullptr, true },
    };
    for (const auto& stage : stages)
        for (const float x : { 0.3f, 1.0f, 1.7f })
        {
            const auto literal = renderStage (true, stage.level, x, stage.glitch, 2.0);
            const auto close = renderStage (false, stage.level, x, stage.glitch, 2.0);
            float worst = 0.0f;
            size_t worstAt = 0;
            for (size_t i = 0; i < literal.size(); ++i)
            {
                const float d = std::abs (literal[i] - close[i]);
                if (! (d <= worst))
                {
                    worst = d;
                    worstAt = i;
                }
            }
            EXPECT_LE (worst, 1.0e-6f) << stage.name << " at " << x << ", sample " << worstAt / 2 << " of " << literal[worstAt];
        }
}
}  // namespace korrupt_approx_test
