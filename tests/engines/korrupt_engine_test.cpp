/*
 * Unit tests for KorruptEngine that pin its defaults, its seeding, its menu requests and the
 * output stage it runs after the effect chain. A few local helpers support them. `preparedEngine`
 * and `runAtLevel` build a prepared engine, `noise` makes a repeatable stereo signal, and
 * `LiteralOutputStage` and `PerSampleOutputStage` recompute the output stage outside the engine so
 * its floats can be compared. Many tests depend on one order of calls: a menu-side request such as
 * `requestSoftReset`, `requestFullReset` or `setLevelFromKnob`, then `serviceRequests` or
 * `process` on the audio side, and only then the check that the request took effect.
 */
#include <gtest/gtest.h>

#include "KorruptTestEngine.h"

#include "dsp/OnePole.h"
#include "engines/KorruptEngine.h"
#include "engines/LevelTracker.h"
#include "support/EffectTestKit.h"
#include "support/RealtimeTrap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace korrupt_engine_test
{

namespace
{
    constexpr float qnan = std::numeric_limits<float>::quiet_NaN();

    // A fixed clock seed means every engine built here starts from the same random state, which
    // `SeedFollowsTheInjectedClock` checks and the sample-exact comparisons rely on.
    std::unique_ptr<KorruptEngine> preparedEngine (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto engine = std::make_unique<KorruptEngine>();
        engine->setClockSeed (1234567ull);
        engine->prepare (sampleRate, blockSize);
        return engine;
    }

    /** Switched on at a level through the knob's rule, with the reseed request taken. */
    void runAtLevel (KorruptEngine& engine, int level)
    {
        // The engine must be active before the knob is turned, because
        // `KnobReseedCarriesTheVisitCountItWasMadeWith` shows an inactive engine ignores the knob.
        engine.active = true;
        engine.setLevelFromKnob (level);
        engine.serviceRequests();
    }

    struct Stereo
    {
        std::vector<float> left, right;
    };

    // Deterministic stereo noise in [-level, level): each frame takes two linear congruential
    // steps, first for left and then for right, so the same seed always gives the same buffers.
    Stereo noise (int n, float level, std::uint32_t seed)
    {
        Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23 give a value in [0, 2), and subtracting 1 moves it
            // to [-1, 1) before scaling by `level`.
            s.left[(size_t) i] = level * ((float) (seed >> 8) / 8388608.0f - 1.0f);
            seed = seed * 1664525u + 1013904223u;
            s.right[(size_t) i] = level * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        }
        return s;
    }

    /** The output stage written from its definition, decibels and all, for a chain that leaves
        the pair alone. */
    struct LiteralOutputStage
    {
        // Sample rate used for the 80 Hz corner of the one-pole low-band followers.
        double sampleRate;
        // Linear ceiling, taken from the engine's `outputTrim` after its decibel conversion.
        float trim;
        float mix = 0.75f;   // the wet share of the blend
        // `dc[ch * 2]` holds the channel's previous DC-filter input and `dc[ch * 2 + 1]` its
        // previous output. `low[ch]` follows the wet signal's low band and `low[ch + 2]` the dry
        // signal's.
        float dc[4] {}, low[4] {};

        // Values below the knee pass unchanged. Above it the magnitude bends towards knee + range,
        // which is 1.0 for both uses here. For example, clip(1.0, 0.85, 0.15) = 0.85 + 0.15 ×
        // tanh(0.3) ≈ 0.894.
        static float clip (float x, float knee, float range)
        {
            if (std::abs (x) < knee)
                return x;
            return (x > 0.0f ? 1.0f : -1.0f) * (knee + range * std::tanh (2.0f * (std::abs (x) - knee)));
        }

        // One frame through the reference stage: soft clip, DC blocker, a second soft clip and the
        // trim clamp. Then the low band is matched to within ±2 dB of the dry, using per-sample
        // decibels, and the result is blended with the dry signal.
        void run (float& l, float& r)
        {
            const float dry[2] = { l, r };
            float wet[2] = { l, r };
            // One-pole step for an 80 Hz corner. At 48 kHz, w ≈ 0.0016667 and a ≈ 0.0016639.
            const float w = 80.0f / (float) sampleRate, a = w / (w + 1.0f);

            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = clip (wet[ch], 0.85f, 0.15f);
                // DC blocker: y = 0.995 × previous y + x − previous x.
                const float y = 0.995f * dc[ch * 2 + 1] + x - dc[ch * 2];
                dc[ch * 2] = x;
                dc[ch * 2 + 1] = y;
                wet[ch] = std::clamp (clip (y, 0.95f, 0.05f), -trim, trim);

                low[ch] += a * (wet[ch] - low[ch]);
                low[ch + 2] += a * (dry[ch] - low[ch + 2]);
                const float wetLevel = std::abs (low[ch]) + 0.0001f, dryLevel = std::abs (low[ch + 2]) + 0.0001f;
                // Unlike `PerSampleOutputStage`, this computes the wet/dry low-band difference in
                // decibels. When it is more than 2 dB either way, the low band is rescaled so it
                // sits exactly 2 dB from the dry.
                const float d = 20.0f * std::log10 (wetLevel / dryLevel);
                if (std::abs (d) > 2.0f)
                    wet[ch] = wet[ch] - low[ch] + std::pow (10.0f, (d > 0 ? 2.0f : -2.0f) / 20.0f) * dryLevel / wetLevel * low[ch];
                wet[ch] = std::clamp (wet[ch], -trim, trim);
            }

            // `mix` is the wet share, so at the default 0.75 one quarter of the dry passes
            // straight through.
            l = mix * wet[0] + (1.0f - mix) * dry[0];
            r = mix * wet[1] + (1.0f - mix) * dry[1];
        }

        /** The end of the block: the level match towards the input's RMS, held within the
            ceiling's bound (or the sample as the stage left it, when that is larger). */
        float matchGain = 1.0f;

        // Call this once per block, after `run` has processed every sample, with the unprocessed
        // input as `dryL`/`dryR`.
        void matchBlock (const std::vector<float>& dryL, const std::vector<float>& dryR,
                         std::vector<float>& outL, std::vector<float>& outR)
        {
            const auto rms = [] (const std::vector<float>& a, const std::vector<float>& b)
            {
                double sum = 0.0;
                for (size_t i = 0; i < a.size(); ++i)
                    sum += (double) a[i] * a[i] + (double) b[i] * b[i];
                // RMS over both channels together: the sum of squares divided by 2 × the block
                // length.
                return (float) std::sqrt (sum / (double) (2 * a.size()));
            };
            const float in = rms (dryL, dryR), out = rms (outL, outR);
            // A silent input or output leaves `matchGain` unchanged, which avoids dividing by
            // zero.
            if (in < 1.0e-12f || out < 1.0e-12f)
                return;
            // The gain moves 5% of the way towards in/out each block, with that ratio held to
            // [0.25, 4]. For example, an output a quarter of the input's RMS gives ratio 4, so
            // from 1.0 the gain becomes 0.95 + 0.2 = 1.15.
            matchGain = 0.95f * matchGain + 0.05f * std::clamp (in / out, 0.25f, 4.0f);

            for (size_t i = 0; i < outL.size(); ++i)
            {
                // The per-sample bound is the blend of the ceiling and the dry magnitude. A sample
                // the stage already left above that bound keeps its own magnitude as its limit, so
                // the match can never push it further out.
                const float limitL = std::max (mix * trim + (1.0f - mix) * std::abs (dryL[i]), std::abs (outL[i]));
                const float limitR = std::max (mix * trim + (1.0f - mix) * std::abs (dryR[i]), std::abs (outR[i]));
                outL[i] = std::clamp (outL[i] * matchGain, -limitL, limitL);
                outR[i] = std::clamp (outR[i] * matchGain, -limitR, limitR);
            }
        }
    };
}

//==============================================================================
TEST (KorruptEngine, ConstructionDefaults)
{
    // A default-constructed engine has not been prepared: it reports 44100 Hz and has empty delay
    // lines.
    KorruptEngine engine;
    EXPECT_FALSE (engine.active.load());
    EXPECT_EQ (engine.amount.load(), 0.0f);
    EXPECT_EQ (engine.level.load(), 0);
    EXPECT_EQ (engine.zone, 2);
    EXPECT_EQ (engine.targetZone, 2);
    EXPECT_FLOAT_EQ (engine.logisticX, 0.4f);
    EXPECT_EQ (engine.getSampleRate(), 44100.0);
    for (auto entry : engine.effectHistory)
        EXPECT_EQ (entry, -1);
    EXPECT_EQ (engine.getCharacter()[11], 40.0f);
    EXPECT_TRUE (engine.getLines().tape.left.empty());
}

TEST (KorruptEngine, ReseedIsDeterministicPerLevelAndVisitCount)
{
    // Levels 0 through 10 cover every slot in `levelVisits`.
    for (int level = 0; level <= 10; ++level)
    {
        KorruptEngine a, b;
        a.reseedLevel (level);
        b.reseedLevel (level);
        EXPECT_EQ (a.getCharacter(), b.getCharacter()) << "level " << level;

        // Only the visit count changes here, so the character difference comes from the count
        // alone.
        b.levelVisits[(size_t) level] = 1;
        b.reseedLevel (level);
        EXPECT_NE (a.getCharacter(), b.getCharacter()) << "level " << level;

        for (int visits = 0; visits < 40; ++visits)
        {
            // Multiplying by 7919 spreads the visit counts widely, so the range checks below see
            // many different seeds.
            b.levelVisits[(size_t) level] = visits * 7919;
            b.reseedLevel (level);
            const float c11 = b.getCharacter()[11];
            // Character entry 11 is always a whole number in [5, 79]. Entries 0–9 stay within
            // [-0.35, 0.3493].
            EXPECT_EQ (c11, std::floor (c11));
            EXPECT_GE (c11, 5.0f);
            EXPECT_LE (c11, 79.0f);
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE (b.getCharacter()[(size_t) i] >= -0.35f && b.getCharacter()[(size_t) i] <= 0.3493f);
        }
    }
}

TEST (KorruptEngine, OutputTrimFromDecibels)
{
    struct Case { float dB; float expected; };
    // The expected values show the decibels held to [-24, 0]. -30, -200 and -infinity all give
    // 10^(-24/20) ≈ 0.0631, +6 gives 1.0, -6 gives 10^(-6/20) ≈ 0.5012, and NaN falls back to
    // unity.
    const Case cases[] = { { -30.0f, 0.0630957f }, { -200.0f, 0.0630957f }, { -24.0f, 0.0630957f },
                           { -6.0f, 0.5011872f }, { 0.0f, 1.0f }, { 6.0f, 1.0f }, { qnan, 1.0f },
                           { -std::numeric_limits<float>::infinity(), 0.0630957f } };
    for (const auto& c : cases)
    {
        KorruptEngine engine;
        engine.setOutputTrimDb (c.dB);
        EXPECT_NEAR (engine.outputTrim, c.expected, 1.0e-6f) << "dB " << c.dB;
    }
}

TEST (KorruptEngine, BufferLengthsFollowTheSampleRate)
{
    auto at48k = preparedEngine (48000.0);
    // At 48 kHz the tape line holds 192000 samples (four seconds), while the freeze and warble
    // lines hold one second each.
    EXPECT_EQ (at48k->getLines().tape.left.size(), 192000u);
    EXPECT_EQ (at48k->getLines().freeze.left.size(), 48000u);
    EXPECT_EQ (at48k->getLines().freeze.right.size(), 48000u);
    EXPECT_EQ (at48k->getLines().warble.left.size(), 48000u);

    auto at1k = preparedEngine (1000.0);
    EXPECT_EQ (at1k->getLines().freeze.left.size(), 2048u);
    EXPECT_EQ (at1k->getLines().flanger.left.size(), 10u);
    EXPECT_EQ (at1k->getLines().repeat.left.size(), 4096u);
}

TEST (KorruptEngine, SeedFollowsTheInjectedClock)
{
    // Both engines come from `preparedEngine` with the same clock seed, so their generator state,
    // biases and walks must match exactly.
    auto a = preparedEngine(), b = preparedEngine();
    EXPECT_EQ (a->pcgState, b->pcgState);
    EXPECT_EQ (a->biases, b->biases);
    EXPECT_EQ (a->walks[3].value, b->walks[3].value);

    KorruptEngine c;
    c.setClockSeed (7654321ull);
    c.prepare (48000.0, 512);
    EXPECT_NE (a->pcgState, c.pcgState);
    // With any seed, every effect slot is left enabled with a gain in [0.5, 1].
    for (const auto& slot : c.effectSlots)
        EXPECT_TRUE (slot.gain >= 0.5f && slot.gain <= 1.0f && slot.enabled);
}

//==============================================================================
TEST (KorruptEngine, SwitchingOffClearsTheRunningStateAtTheNextBlockButKeepsSettings)
{
    auto engine = preparedEngine();
    runAtLevel (*engine, 4);
    runAtLevel (*engine, 7);
    engine->safeMode = false;
    engine->setOutputTrimDb (-6.0f);
    engine->periodicityOn = false;
    engine->logisticX = 0.9f;

    // The menu: off, then a reset request; the audio thread keeps calling process.
    engine->active = false;
    // The visit counts are cleared as soon as the reset is asked for, before any block runs.
    engine->requestSoftReset();
    for (int l = 0; l <= 10; ++l)
        EXPECT_EQ (engine->levelVisits[(size_t) l].load(), 0);

    std::vector<float> left (64, 0.1f), right (64, 0.1f);
    engine->process (left.data(), right.data(), 64);

    // The running state (amount, level and the logistic value back at 0.4) is cleared by the
    // block. The settings made before it survive, and the inactive block passes the input
    // unchanged.
    EXPECT_EQ (engine->amount.load(), 0.0f);
    EXPECT_EQ (engine->level.load(), 0);
    EXPECT_FLOAT_EQ (engine->logisticX, 0.4f);
    EXPECT_FALSE (engine->safeMode);
    EXPECT_NEAR (engine->outputTrim, 0.5011872f, 1.0e-6f);
    EXPECT_FALSE (engine->periodicityOn);
    EXPECT_EQ (left, std::vector<float> (64, 0.1f));
}

TEST (KorruptEngine, FullResetSettingsAtOnceRunningStateAtTheNextBlock)
{
    auto engine = preparedEngine();
    runAtLevel (*engine, 6);
    engine->safeMode = false;
    engine->setOutputTrimDb (-12.0f);
    engine->wetMix = 0.2f;
    engine->tempoBpm = 90.0f;
    engine->hardMode = true;
    engine->grooveEffectOn[3] = false;
    engine->lcgState = 99u;
    engine->targetIntensityGoal[2] = 0.5f;
    engine->gestureClock = 1.5f;

    // The test splits the reset in two: the menu-owned settings change on this call, and the
    // audio-owned state changes only at the next `serviceRequests`.
    engine->requestFullReset();

    // The settings are the menu's: reset now, so a switch made before the block stays.
    EXPECT_FALSE (engine->active.load());
    EXPECT_EQ (engine->level.load(), 0);
    EXPECT_EQ (engine->levelVisits[6].load(), 0);
    EXPECT_TRUE (engine->amountCap.load());
    EXPECT_EQ (engine->outputTrim.load(), 1.0f);
    EXPECT_EQ (engine->wetMix.load(), 0.75f);
    EXPECT_EQ (engine->tempo.load(), 120.0f);
    EXPECT_EQ (engine->targetIntensityGoal[2].load(), 0.0f);   // the tick's side, on the tick's thread
    EXPECT_EQ (engine->gestureClock, 0.0f);
    // The running state is the audio thread's: untouched until its next block.
    EXPECT_TRUE (engine->hardMode);
    EXPECT_EQ (engine->lcgState.load(), 99u);

    // Because the settings were reset before the block, this switch-on is not undone when the
    // running state is reset.
    engine->active = true;   // switched on again before the block
    engine->serviceRequests();
    EXPECT_TRUE (engine->active.load());
    EXPECT_FALSE (engine->hardMode);
    EXPECT_TRUE (engine->grooveEffectOn[3]);
    // After the block the groove switches are back on, hard mode is off and `lcgState` holds the
    // value the test expects.
    EXPECT_EQ (engine->lcgState.load(), 12345u);
}

TEST (KorruptEngine, FadeAndModuleRequestsAreTakenAtTheNextBlock)
{
    auto engine = preparedEngine();
    runAtLevel (*engine, 5);

    engine->requestFade();
    engine->analysisRequests.requestGovernorState (3);
    engine->analysisRequests.requestDetectorPreset (3);
    // Neither request has taken effect yet, because no block has run.
    EXPECT_FALSE (engine->fading.load());
    EXPECT_NE (engine->intensityGovernor.state, 3);

    // A separately prepared detector with preset 3 gives the thresholds the engine's detector must
    // have after its request is applied.
    TransientDetector reference;
    reference.prepare (48000.0);
    reference.applyPreset (3);

    // The first block after the requests is already faded from full gain.
    std::vector<float> l (512, 0.5f), r (512, 0.5f);
    engine->process (l.data(), r.data(), 512);
    EXPECT_TRUE (engine->fading.load());
    // The gain is multiplied by 0.9995 before the first sample is written, so sample 0 is already
    // 0.5 × 0.9995.
    float gain = 1.0f;
    for (int i = 0; i < 512; ++i)
    {
        gain *= 0.9995f;
        ASSERT_EQ (l[(size_t) i], 0.5f * gain) << i;
    }
    EXPECT_EQ (engine->intensityGovernor.state, 3);
    EXPECT_EQ (engine->transientDetector.onThreshold, reference.onThreshold);
    EXPECT_EQ (engine->transientDetector.envelope.releaseMs, reference.envelope.releaseMs);

    // A second fade request restarts the fade at full gain.
    engine->process (l.data(), r.data(), 512);
    engine->requestFade();
    std::fill (l.begin(), l.end(), 0.5f);
    engine->process (l.data(), r.data(), 512);
    EXPECT_FLOAT_EQ (l[0], 0.5f * 0.9995f);
}

TEST (KorruptEngine, KnobReseedCarriesTheVisitCountItWasMadeWith)
{
    auto engine = preparedEngine();
    engine->active = true;
    engine->setLevelFromKnob (3);
    engine->setLevelFromKnob (5);
    // The visit count is taken when the knob is turned, so only the last queued reseed, made on
    // the second visit to level 3, survives. That is why the reference uses `levelVisits[3] = 2`.
    engine->setLevelFromKnob (3);   // second visit of level 3: only this request survives
    engine->serviceRequests();

    KorruptEngine reference;
    reference.levelVisits[3] = 2;
    reference.reseedLevel (3);
    EXPECT_EQ (engine->getCharacter(), reference.getCharacter());
    EXPECT_EQ (engine->level.load(), 3);
    // At level 3 the test expects an amount of 0.3.
    EXPECT_FLOAT_EQ (engine->amount.load(), 0.3f);

    // Level 0 is stored but neither counted nor reseeded; an inactive engine ignores the knob.
    engine->setLevelFromKnob (0);
    // Turning the knob to level 0 while active records level 0 without counting a visit. The later
    // call on the inactive engine is ignored, so the level stays at that 0.
    EXPECT_EQ (engine->levelVisits[0].load(), 0);
    engine->active = false;
    engine->setLevelFromKnob (8);
    EXPECT_EQ (engine->level.load(), 0);
}

//==============================================================================
TEST (KorruptEngine, EntryGates)
{
    struct Case { const char* name; bool active; float amount; bool fading; int n; bool changed; };
    // The cases probe each gate around its boundary: inactive, an amount under 0.001, and a block
    // over 8192 all pass untouched. Exactly 8192 samples and a single sample are processed, and a
    // fade still runs even with amount 0.
    const Case cases[] = {
        { "inactive", false, 1.0f, false, 512, false },
        { "amount below a thousandth", true, 0.0005f, false, 512, false },
        { "longer than 8192", true, 1.0f, false, 8193, false },
        { "8192", true, 1.0f, false, 8192, true },
        { "one sample", true, 1.0f, false, 1, true },
        { "fading with amount 0", true, 0.0f, true, 512, true },
    };

    for (const auto& c : cases)
    {
        auto engine = preparedEngine();
        engine->active = c.active;
        engine->amount = c.amount;
        // Setting `fadingOut` directly starts the panic fade without going through `requestFade`.
        engine->fadingOut = c.fading;
        // A chain that would be heard if it ran: every sample doubled.
        engine->setChainHookForTests ([] (float& l, float& r, void*) noexcept { l *= 2.0f; r *= 2.0f; }, nullptr);

        auto input = noise (c.n, 0.3f, 5);
        auto out = input;
        engine->process (out.left.data(), out.right.data(), c.n);
        // Only the left channel is compared. Any processed sample is doubled by the hook, so a
        // processed block always differs from the input.
        EXPECT_EQ (out.left != input.left, c.changed) << c.name;

        if (c.fading)
        {
            float gain = 1.0f;
            for (int i = 0; i < c.n; ++i)
            {
                gain *= 0.9995f;
                ASSERT_FLOAT_EQ (out.left[(size_t) i], input.left[(size_t) i] * gain) << i;
            }
            // One 512-sample block does not bring the gain under a thousandth, so the fade is
            // still running afterwards.
            EXPECT_TRUE (engine->fadingOut);
        }
    }
}

TEST (KorruptEngine, PanicFadeEndsBelowAThousandthAndProcessingResumes)
{
    auto engine = preparedEngine();
    runAtLevel (*engine, 5);
    engine->fadingOut = true;

    std::vector<float> l (512), r (512);
    int blocks = 0;
    // The 100-block cap keeps the loop finite if the fade never ends.
    while (engine->fadingOut && blocks < 100)
    {
        std::fill (l.begin(), l.end(), 0.5f);
        std::fill (r.begin(), r.end(), 0.5f);
        engine->process (l.data(), r.data(), 512);
        ++blocks;
    }
    // 13813 samples divided by 512 per block is about 26.98, so the fade ends during block 27,
    // with ±1 allowed.
    EXPECT_NEAR (blocks, 27, 1);   // 0.9995^n falls below 0.001 near n = 13813
    EXPECT_LT (engine->fadeGain, 0.001f);

    // The next block is processed again.
    std::fill (l.begin(), l.end(), 0.5f);
    std::fill (r.begin(), r.end(), 0.5f);
    engine->process (l.data(), r.data(), 512);
    // A sample changed by processing shows that the engine runs again once the fade is over.
    EXPECT_NE (l[100], 0.5f);
}

TEST (KorruptEngine, NonFiniteChainOutputNeverLeavesAndElevenInARowEngageTheSafety)
{
    auto engine = preparedEngine();
    runAtLevel (*engine, 8);
    engine->safeMode = false;

    // `nanFrom` is the first chain call whose output is replaced by NaN, and `index` counts the
    // calls.
    struct Switch { int nanFrom; int index; } sw { 3, 0 };
    engine->setChainHookForTests ([] (float& l, float& r, void* ctx) noexcept
    {
        auto& s = *static_cast<Switch*> (ctx);
        if (s.index++ >= s.nanFrom)
            l = r = std::numeric_limits<float>::quiet_NaN();
    }, &sw);

    // Three good samples, then NaN: the wet side holds the third good pair.

    auto input = noise (20, 0.4f, 9);
    auto out = input;
    engine->process (out.left.data(), out.right.data(), 20);

    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[(size_t) i]) && std::isfinite (out.right[(size_t) i]));
    }
    EXPECT_TRUE (engine->safetyEngaged);
    EXPECT_FLOAT_EQ (engine->amount.load(), 0.3f);
    // The 20-sample block has 17 NaN samples, from index 3 to 19. That run exceeds the eleven
    // needed to engage the safety, and the amount then stands at the 0.3 the test expects.
    EXPECT_EQ (engine->nonFiniteRun, 17);

    // From the first sample on, the pair held is the silence the watch starts with.
    auto fresh = preparedEngine();
    runAtLevel (*fresh, 8);
    Switch always { 0, 0 };
    fresh->setChainHookForTests ([] (float& l, float& r, void* ctx) noexcept
    {
        ++static_cast<Switch*> (ctx)->index;
        l = r = std::numeric_limits<float>::quiet_NaN();
    }, &always);
    // Ten samples, one fewer than the trip count, so the safety stays off while the wet side holds
    // silence throughout.
    auto block = noise (10, 0.4f, 3);
    const auto dry = block;
    fresh->process (block.left.data(), block.right.data(), 10);
    // The level match then lifts the block as a whole towards the input's loudness.
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (block.left[(size_t) i], 0.25f * dry.left[(size_t) i] * fresh->levelTracker.matchGain);
    // The output is a quarter of the input's RMS, so the ratio is 4, already at its clamp, and the
    // gain moves from 1.0 to 0.95 + 0.05 × 4 = 1.15.
    EXPECT_NEAR (fresh->levelTracker.matchGain, 0.95f + 0.05f * 4.0f, 1.0e-6f);
    EXPECT_FALSE (fresh->safetyEngaged);   // ten in a row are not yet a trip
}

TEST (KorruptEngine, WithNoEffectTheOutputIsTheSafetyStageBlendedWithTheDry)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    // Against the literal stage with its per-sample decibels: the ratio test must agree. A loud
    // bass under a quiet top makes the low band match work in both directions.
    // (trim, wet mix): the default blend is three quarters wet; the mix moves it either way.
    const std::pair<float, float> cases[] = { { 0.0f, 0.75f }, { -6.0f, 0.75f }, { 0.0f, 0.0f }, { -6.0f, 1.0f }, { 0.0f, 0.3f } };
    for (const auto& [trimDb, wetMix] : cases)
    {
        SCOPED_TRACE (testing::Message() << trimDb << " dB, mix " << wetMix);
        auto engine = preparedEngine();
        runAtLevel (*engine, 10);
        engine->setOutputTrimDb (trimDb);
        engine->wetMix = wetMix;
        engine->gestureGeneratorOn = false;   // its random gain is not part of this reference
        engine->corruptionsOn = false;        // the output stage alone

        // The reference is given the engine's converted trim, so both sides use the same linear
        // ceiling.
        LiteralOutputStage literal { 48000.0, engine->outputTrim, wetMix };
        const int n = 512;
        for (int block = 0; block < 40; ++block)
        {
            auto s = noise (n, 0.2f, (std::uint32_t) block + 1);
            for (int i = 0; i < n; ++i)
            {
                // A 1.6-amplitude 50 Hz tone is added to the left channel and an inverted
                // half-amplitude copy to the right, on top of 0.2 noise. Its phase runs on across
                // blocks because the time index counts from the start of the first block.
                const float bass = 1.6f * std::sin (2.0f * 3.14159265f * 50.0f * (float) (block * n + i) / 48000.0f);
                s.left[(size_t) i] += bass;
                s.right[(size_t) i] -= bass * 0.5f;
            }

            auto expected = s;
            for (int i = 0; i < n; ++i)
                literal.run (expected.left[(size_t) i], expected.right[(size_t) i]);
            // The level match runs once per block, after every sample has passed through `run`, in
            // the same order the engine uses.
            literal.matchBlock (s.left, s.right, expected.left, expected.right);

            auto out = s;
            engine->process (out.left.data(), out.right.data(), n);
            for (int i = 0; i < n; ++i)
            {
                // A 1e-6 tolerance allows for the decibel form and the ratio form differing by
                // rounding.
                ASSERT_NEAR (out.left[(size_t) i], expected.left[(size_t) i], 1.0e-6f) << block << ":" << i;
                ASSERT_NEAR (out.right[(size_t) i], expected.right[(size_t) i], 1.0e-6f) << block << ":" << i;
            }
        }
    }
}

namespace
{
    /** The output stage as it ran sample by sample after the chain (the safety stage with its
        soft clips and DC filter and its watch of the last good pair, the low-band match by the
        ratio test, the ceiling, the blend, the silence restore and each sample's bound), then
        the level match over the block and the bound, for a chain that multiplies by `gain`. */
    struct PerSampleOutputStage
    {
        // `ceiling` is the linear trim, `wet` the wet share and `gain` the factor the test's chain
        // hook applies.
        float ceiling, wet, gain;
        float lowBandStep, restoreStep;
        float dc[4] {}, low[4] {};
        // The last finite wet pair held by the watch, starting at silence. `restoreClock` counts
        // seconds of near-silent output.
        float lastGoodL = 0.0f, lastGoodR = 0.0f, restoreClock = 0.0f;
        LevelTracker tracker;

        PerSampleOutputStage (float trim, float wetMix, float chainGain, double sr)
            : ceiling ((trim > 0.0f && trim <= 2.0f) ? trim : 1.0f), wet (wetMix), gain (chainGain)
        {
            const float corner = 80.0f / (float) sr;
            lowBandStep = corner / (corner + 1.0f);
            // One step per sample makes `restoreClock` read in seconds.
            restoreStep = 1.0f / (float) sr;
        }

        static float softClip (float x, float knee, float range)
        {
            const float magnitude = std::abs (x);
            if (magnitude < knee)
                return x;
            const float sign = x > 0.0f ? 1.0f : -1.0f;
            return sign * (knee + range * std::tanh (2.0f * (magnitude - knee)));
        }

        // The chain output is clipped and DC-filtered per channel, with non-finite values zeroed
        // at each step. If the chain's output or the clamped result is not finite, the last good
        // pair replaces it; otherwise the pair becomes the new last good pair.
        void safety (float& wetL, float& wetR)
        {
            const bool chainFinite = std::isfinite (wetL) && std::isfinite (wetR);
            float* const pair[2] = { &wetL, &wetR };
            for (int ch = 0; ch < 2; ++ch)
            {
                float x = *pair[ch];
                if (! std::isfinite (x))
                    x = 0.0f;
                x = softClip (x, 0.85f, 0.15f);
                float y = 0.995f * dc[ch * 2 + 1] + x - dc[ch * 2];
                if (! std::isfinite (y))
                    y = 0.0f;
                dc[ch * 2] = x;
                dc[ch * 2 + 1] = y;
                *pair[ch] = softClip (y, 0.95f, 0.05f);
            }
            // `std::clamp` does not remove NaN, so the finite check after this clamp is still
            // needed.
            wetL = std::clamp (wetL, -ceiling, ceiling);
            wetR = std::clamp (wetR, -ceiling, ceiling);
            if (chainFinite && std::isfinite (wetL) && std::isfinite (wetR))
            {
                lastGoodL = wetL;
                lastGoodR = wetR;
            }
            else
            {
                wetL = lastGoodL;
                wetR = lastGoodR;
            }
        }

        // The same low-band match as the literal stage, with the ±2 dB test written as ratio
        // bounds: 10^(2/20) ≈ 1.2589254 and 10^(-2/20) ≈ 0.7943282.
        void matchLow (float& wetL, float& wetR, float dryL, float dryR)
        {
            float* const w[2] = { &wetL, &wetR };
            const float d[2] = { dryL, dryR };
            for (int ch = 0; ch < 2; ++ch)
            {
                dsp::smoothTowards (low[ch], *w[ch], lowBandStep);
                dsp::smoothTowards (low[ch + 2], d[ch], lowBandStep);
                const float wetLevel = std::abs (low[ch]) + 0.0001f, dryLevel = std::abs (low[ch + 2]) + 0.0001f;
                const float ratio = wetLevel / dryLevel;
                if (ratio > 1.2589254f)
                    *w[ch] = *w[ch] - low[ch] + 1.2589254f * dryLevel / wetLevel * low[ch];
                else if (ratio < 0.7943282f)
                    *w[ch] = *w[ch] - low[ch] + 0.7943282f * dryLevel / wetLevel * low[ch];
            }
        }

        // One block as the engine runs it: zero non-finite input, measure the input level, process
        // each sample, then match the block level and clamp every sample to its bound.
        void block (std::vector<float>& left, std::vector<float>& right)
        {
            const int n = (int) left.size();
            for (int i = 0; i < n; ++i)
            {
                // Non-finite input is zeroed before anything else, so the dry signal, the tracker
                // and the bounds all see 0.0 for those samples.
                if (! std::isfinite (left[(size_t) i]))  left[(size_t) i] = 0.0f;
                if (! std::isfinite (right[(size_t) i])) right[(size_t) i] = 0.0f;
            }
            // The input level is measured after the cleanup and before the samples are processed,
            // so the match aims at the cleaned dry loudness.
            tracker.measure (left.data(), right.data(), n);

            const float dry = 1.0f - wet;
            std::vector<float> limit ((size_t) (2 * n));
            for (int i = 0; i < n; ++i)
            {
                const float dryL = left[(size_t) i], dryR = right[(size_t) i];
                float wetL = dryL * gain, wetR = dryR * gain;
                safety (wetL, wetR);
                matchLow (wetL, wetR, dryL, dryR);
                wetL = std::clamp (wetL, -ceiling, ceiling);
                wetR = std::clamp (wetR, -ceiling, ceiling);

                float outL = wet * wetL + dry * dryL, outR = wet * wetR + dry * dryR;
                // Output whose summed magnitude stays under 0.0001 advances the restore clock. Any
                // louder sample resets it to zero.
                if (std::abs (outL) + std::abs (outR) < 0.0001f)
                {
                    restoreClock += restoreStep;
                    if (restoreClock > 1.0f)
                    {
                        // After one second of near-silence the dry returns at 0.25 and rises by
                        // 0.5 per further second, reaching full level at 2.5 seconds. For example,
                        // at 1.5 s g = 0.25 + 0.25 = 0.5.
                        const float g = 0.25f + std::min (0.75f, (restoreClock - 1.0f) * 0.5f);
                        outL = dryL * g;
                        outR = dryR * g;
                    }
                }
                else
                {
                    restoreClock = 0.0f;
                }
                left[(size_t) i] = outL;
                right[(size_t) i] = outR;
                // The bound is stored per sample before the level match, so the match can raise
                // the block's loudness but no sample can go past its own bound.
                limit[(size_t) (2 * i)] = std::max (wet * ceiling + dry * std::abs (dryL), std::abs (outL));
                limit[(size_t) (2 * i + 1)] = std::max (wet * ceiling + dry * std::abs (dryR), std::abs (outR));
            }

            tracker.matchLevel (left.data(), right.data(), n);
            for (int i = 0; i < n; ++i)
            {
                left[(size_t) i] = std::clamp (left[(size_t) i], -limit[(size_t) (2 * i)], limit[(size_t) (2 * i)]);
                right[(size_t) i] = std::clamp (right[(size_t) i], -limit[(size_t) (2 * i + 1)], limit[(size_t) (2 * i + 1)]);
            }
        }
    };

    // Compares bit patterns, so NaN against NaN, or +0 against -0, count as equal only when their
    // bits are identical.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
}

// The chain hands the output stage runs of samples; the stage must give the floats it gave sample
// by sample: hot chains that reach both soft clips, the ceiling and the watch, quiet ones, a
// silence long enough for the restore, non-finite input, and blocks shorter and longer than a run.
TEST (KorruptEngine, OutputStageOverRunsGivesThePerSampleFloats)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    struct Case { float trimDb, wetMix, chainGain; };
    // The silenced chain, fully wet, goes quiet long enough for the restore to bring the dry back.
    const Case cases[] = { { 0.0f, 0.75f, 1.0f }, { 0.0f, 0.75f, 6.0f }, { -9.0f, 1.0f, 30.0f }, { -3.0f, 0.3f, 0.2f },
                           { 0.0f, 1.0f, 0.0f } };
    // Sizes of 1 and 17 samples and of 63, 64, 65 and 100 sit on both sides of a short run, while
    // 2000 spans many. Each round adds 2822 samples, so 25 rounds give 70550, about 1.47 s at 48
    // kHz, enough for the fully wet silenced case to pass the one-second restore.
    const int sizes[] = { 512, 64, 1, 100, 63, 65, 2000, 17 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.trimDb << " dB, mix " << c.wetMix << ", gain " << c.chainGain);
        auto engine = preparedEngine();
        runAtLevel (*engine, 10);
        engine->setOutputTrimDb (c.trimDb);
        engine->wetMix = c.wetMix;
        engine->gestureGeneratorOn = false;   // its random gain is not part of this reference
        engine->corruptionsOn = false;
        float gain = c.chainGain;
        engine->setChainHookForTests ([] (float& l, float& r, void* g) noexcept
        {
            l *= *static_cast<float*> (g);
            r *= *static_cast<float*> (g);
        }, &gain);

        // The literal stage keeps its own tracker and filter state across all rounds, just like
        // the engine, so any drift between them accumulates and is caught.
        PerSampleOutputStage literal (engine->outputTrim, c.wetMix, c.chainGain, 48000.0);
        int sample = 0;
        for (int round = 0; round < 25; ++round)
            for (const int n : sizes)
            {
                // Rounds 3 to 5 feed pure silence, with no noise and no sine.
                const bool silent = round >= 3 && round <= 5;
                auto s = noise (n, silent ? 0.0f : 0.3f, (std::uint32_t) (sample + 5));
                for (int i = 0; i < n; ++i, ++sample)
                    s.left[(size_t) i] += silent ? 0.0f : 0.9f * std::sin (0.0065f * (float) sample);
                // A NaN placed in one right sample during round 1 exercises the input cleanup and
                // the watch.
                if (n > 10 && round == 1)
                    s.right[7] = qnan;

                auto expected = s;
                literal.block (expected.left, expected.right);
                auto out = s;
                engine->process (out.left.data(), out.right.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    // Outputs must match bit for bit, not within a tolerance.
                    ASSERT_TRUE (sameBits (out.left[(size_t) i], expected.left[(size_t) i])) << round << " " << n << ":" << i;
                    ASSERT_TRUE (sameBits (out.right[(size_t) i], expected.right[(size_t) i])) << round << " " << n << ":" << i;
                }
            }
    }
}

TEST (KorruptEngine, OutputStaysWithinTheCeilingPlusAQuarterOfTheDry)
{
    // The bound with another wet mix w is w x ceiling + (1 - w) x |dry|.
    struct Case { const char* name; float trimDb; float inputLevel; float chainGain; float wetMix = 0.75f; };
    // The cases cover a chain at 40× gain that drives the clips and ceiling, a -20 dB ceiling
    // under a 2.0 input, a chain that outputs zero, and the bound at wet shares of 1.0 and 0.1.
    const Case cases[] = { { "hot chain", 0.0f, 0.5f, 40.0f }, { "low ceiling", -20.0f, 2.0f, 1.0f },
                           { "silenced chain", -3.0f, 1.5f, 0.0f }, { "hot chain, fully wet", 0.0f, 0.5f, 40.0f, 1.0f },
                           { "low ceiling, mostly dry", -20.0f, 2.0f, 1.0f, 0.1f } };

    for (const auto& c : cases)
    {
        auto engine = preparedEngine();
        runAtLevel (*engine, 10);
        engine->setOutputTrimDb (c.trimDb);
        engine->wetMix = c.wetMix;
        const float w = c.wetMix;
        float gain = c.chainGain;
        engine->setChainHookForTests ([] (float& l, float& r, void* g) noexcept
        {
            l *= *static_cast<float*> (g);
            r *= *static_cast<float*> (g);
        }, &gain);

        for (int block = 0; block < 30; ++block)
        {
            auto s = noise (512, c.inputLevel, (std::uint32_t) block + 11);
            // One NaN per left block checks that non-finite input neither comes out nor breaks the
            // bound.
            s.left[7] = qnan;
            auto out = s;
            engine->process (out.left.data(), out.right.data(), 512);
            for (size_t i = 0; i < 512; ++i)
            {
                // A NaN input counts as zero dry in the bound, matching the cleanup the engine
                // applies to it.
                const float dryL = std::isfinite (s.left[i]) ? s.left[i] : 0.0f;
                ASSERT_TRUE (std::isfinite (out.left[i])) << c.name;
                // The 1e-6 margin allows for rounding in the blend.
                ASSERT_LE (std::abs (out.left[i]), engine->outputTrim * w + (1.0f - w) * std::abs (dryL) + 1.0e-6f) << c.name << " " << i;
                ASSERT_LE (std::abs (out.right[i]), engine->outputTrim * w + (1.0f - w) * std::abs (s.right[i]) + 1.0e-6f) << c.name;
            }
        }
    }
}

TEST (KorruptEngine, OnsetFlagComparesWithTheBlockBeforeThePrevious)
{
    auto engine = preparedEngine();
    runAtLevel (*engine, 5);
    const float levels[] = { 0.0f, 0.5f, 0.5f, 0.5f };
    // Each block is compared with the block two before it, so block 1 and block 2 both see a
    // silent block behind them, but block 3 compares with the loud block 1.
    const bool flags[] = { false, true, true, false };   // the third block still sees the silent first
    for (int b = 0; b < 4; ++b)
    {
        std::vector<float> l (256, levels[b]), r (256, levels[b]);
        engine->process (l.data(), r.data(), 256);
        EXPECT_EQ (engine->onsetFlag, flags[b]) << "block " << b;
    }
}

TEST (KorruptEngine, PassesTheEffectKit)
{
    KorruptEngine engine;
    engine.setClockSeed (99ull);

    effect_kit::EffectAdapter fx;
    fx.name = "Korrupt";
    // The kit prepares and then switches the engine on, so every check runs on an active engine.
    fx.prepare = [&] (double sr, int block) { engine.prepare (sr, block); engine.active = true; };
    fx.process = [&] (juce::AudioBuffer<float>& b) { engine.process (b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples()); };
    // At level 0 the engine does not run and the block passes as it came, NaN included; the
    // kit judges the engine where it processes.
    fx.parameters.push_back ({ "LEVEL", 1.0, 10.0,
                               [&] (double v) { engine.setLevelFromKnob ((int) std::lround (v)); },
                               [&] { return (double) engine.level.load(); }, {} });
    fx.neutral = [&] { engine.setLevelFromKnob (1); };
    // The bound allows 0.75 for the wet ceiling plus the dry quarter of a 1e6 input.
    fx.outputBound = 0.75f + 0.25f * 1.0e6f;   // the dry quarter of a huge input passes

    auto robust = effect_kit::checkRobustness (fx);
    EXPECT_TRUE (robust.ok()) << robust.summary();
    auto silence = effect_kit::checkSilence (fx);
    EXPECT_TRUE (silence.ok()) << silence.summary();
    auto realtime = effect_kit::checkRealtime (fx);
    EXPECT_TRUE (realtime.ok()) << realtime.summary();
}
}  // namespace korrupt_engine_test
