/*
 * Tests the engine's groove effects one per-sample method at a time: tempo echo, tempo gate, poly
 * tremolo, swell, beat repeat, freeze and tape stop. Each test builds an engine with
 * preparedKorrupt and calls one method. It then recomputes the expected output in the test from
 * fields read back out of grooveState. Some tests write grooveState fields directly to force a
 * phase, clock or state before a call. The last two tests run every effect and the whole process()
 * inside a RealtimeScope, checking that the output stays finite and checking the scope's counts
 * where a trap is available.
 */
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
#include <set>
#include <vector>

namespace korrupt_groove_test
{

namespace
{
    // A fixed seed makes every engine built with it draw the same random sequence, so exact
    // expectations repeat from run to run.
    constexpr std::uint64_t grooveSeed = 2024;

    // One linear-congruential step, which the echo test applies to pcgState to predict the random
    // value the engine draws next.
    std::uint64_t nextPcg (std::uint64_t s) { return s * 6364136223846793005ull + 1ull; }
    // Takes the top 32 bits and divides by 2^32, giving a value in [0, 1).
    float unitOf (std::uint64_t s) { return (float) ((double) (s >> 32) / 4294967296.0); }
}

//==============================================================================
TEST (KorruptGroove, TempoEchoDelayIsHalfAnEighthPlusJitterAndSwing)
{
    struct Case { float x; };
    for (const auto& c : { Case { 0.3f }, Case { 1.0f } })
    {
        auto engine = preparedKorrupt (grooveSeed);
        engine->tempoBpm = 120.0f;
        // At 120 bpm, g is 3000 samples, and the base delay is half of it, 1500 samples.
        const float g = 3000.0f;   // 48000 / 2 beats / 8
        bool sawEven = false, sawOdd = false;
        for (int k = 0; k < 30000; ++k)
        {
            // The stored value names its sample, so the echo tells how old it is.
            float l = (float) k / 10000.0f, r = 0.0f;
            // The counter plus one is the value it holds during this call, so odd or even is
            // decided from it.
            const float counter = engine->grooveState.echo.counter + 1.0f;
            // Drawn before the call from the state the engine is about to consume.
            const float v = unitOf (nextPcg (engine->pcgState));
            engine->tempoEcho (l, r, c.x);
            // The first 4000 samples are skipped. The longest delay, 1500 + 90 + 450 at x = 1, is
            // still below 4000, so every checked echo reads a sample already written.
            if (k < 4000)
                continue;

            const bool odd = ((int) (counter / g)) % 2 == 1;
            const float swing = odd ? 0.3f * c.x * 0.5f * g : 0.0f;
            // At x = 1 the jitter spans ±90 samples. With v = 0.5 the jitter is zero, so an even
            // slot gives 1500 and an odd slot adds 0.3 * 0.5 * 3000 = 450 for 1950.
            const int expected = (int) (c.x * 0.3f * g * 0.1f * (2.0f * v - 1.0f) + 0.5f * g + swing);
            const float m = 0.5f * c.x;
            // The output is (1 - m) * dry + m * echo, with dry = k / 10000. This line solves for
            // the echo; at x = 0.3, m is 0.15.
            const float echoed = (l - (1.0f - m) * (float) k / 10000.0f) / m;
            const int delay = k - (int) std::lround (echoed * 10000.0f);
            ASSERT_EQ (delay, expected) << "x " << c.x << " at " << k;
            // The bounds allow one extra sample either way for the truncation to int.
            ASSERT_GE (delay, (int) (1500.0f - 90.0f * c.x) - 1);
            ASSERT_LE (delay, (int) (1500.0f + 90.0f * c.x + swing) + 1);
            (odd ? sawOdd : sawEven) = true;
        }
        // Both swing slots must occur, so the swing term is actually exercised.
        EXPECT_TRUE (sawEven && sawOdd);
    }
}

TEST (KorruptGroove, TempoGateOpensTwicePerBeatAndItsStepIsTheLiteralExp)
{
    auto engine = preparedKorrupt (grooveSeed);
    engine->tempoBpm = 120.0f;
    const float sr = 48000.0f;
    // These mirror the engine's gate phase and smoothed gain, starting where a fresh engine is
    // assumed to start.
    float phase = 0.0f, gain = 1.0f;
    std::vector<float> out;
    for (int i = 0; i < 48000; ++i)
    {
        float l = 1.0f, r = 1.0f;
        engine->tempoGate (l, r, 1.0f);

        // The per-sample form with its exp evaluated every sample.
        phase += 2.0f * 120.0f / 60.0f / sr;
        if (phase >= 1.0f)
            phase -= std::floor (phase);
        // Adding 10 before fmod keeps the argument positive.
        const float q = std::fmod (phase + 0.0f + 10.0f, 1.0f);
        // The target sits at 0.5 for the first tenth of each cycle, then rises to 1 along a power
        // curve with exponent 1 - 0.8 * 0.5 = 0.6.
        const float target = q < 0.1f ? 0.5f : 0.5f + 0.5f * std::pow ((q - 0.1f) / 0.9f, 1.0f - 0.8f * 0.5f);
        // Falling gain uses 5 ms and rising gain 150 ms, so the gate closes fast and opens slowly.
        const float time = target < gain ? 0.005f : 0.15f;
        // A one-pole step; at 5 ms and 48 kHz the coefficient is 1 - exp(-1/240).
        gain += (target - gain) * (1.0f - std::exp (-1.0f / (time * sr)));
        // Exact equality, so the engine must produce this very float and not an approximation of
        // the exp.
        ASSERT_EQ (l, gain) << i;

        out.push_back (l);
    }

    int dips = 0;
    float lowest = 1.0f;
    // A dip is a local minimum below 0.6, which only the closed part of the gate reaches.
    for (size_t i = 1; i + 1 < out.size(); ++i)
        if (out[i] < out[i - 1] && out[i] <= out[i + 1] && out[i] < 0.6f)
        {
            ++dips;
            lowest = std::min (lowest, out[i]);
        }
    EXPECT_EQ (dips, 4);            // two beats in the second, two openings per beat
    EXPECT_LT (lowest, 0.51f);      // depth 0.5 at x = 1
}

// The poly tremolo's and the swell's sines come a run of samples ahead; each must be the library's
// float of the per-sample expression, through tempo steps, level changes, wraps and a phase set
// from outside.
TEST (KorruptGroove, PolyTremoloAndSwellTakeTheLibrarySines)
{
    const LiteralKorruptMath literalMath;   // the run forms held to the library's floats
    const float twoPi = juce::MathConstants<float>::twoPi;
    auto engine = preparedKorrupt (grooveSeed);
    for (int i = 0; i < 40000; ++i)
    {
        // The tempo changes every 700 samples, landing between 60 and about 360 bpm.
        if (i % 700 == 0)
            engine->tempoBpm = 60.0f + (float) (i % 9000) / 30.0f;
        // Phases set just below 1 force a wrap within the next few samples.
        if (i == 12345)
            engine->grooveState.poly.gain.phase = 0.99999f;
        if (i == 20000)
            engine->grooveState.swell.fastPhase = 0.99995f;
        if (i == 30000)
            engine->grooveState.swell.slowPhase = 0.9999f;
        // x rises above 1 after 15000 samples to check levels beyond unity.
        const float x = i < 15000 ? 0.8f : 1.3f;
        const float in = 0.7f * std::sin (0.01f * (float) i);

        float l = in, r = -in;
        engine->polyTremolo (l, r, x);
        const auto& p = engine->grooveState.poly;
        // The expectation uses the phases the call left behind, so it matches whatever phase the
        // engine sampled after advancing.
        const float g = 1.0f + 0.3f * (0.1f * (std::sin (twoPi * p.gain.phase) * p.gain.depth * x));
        // Pan is clamped to [-1, 1]; a positive d cuts the left channel and a negative d cuts the
        // right.
        const float d = std::clamp (0.3f * (std::sin (twoPi * p.pan.phase) * p.pan.depth * x), -1.0f, 1.0f);
        ASSERT_EQ (l, (1.0f - std::max (d, 0.0f)) * g * in) << i;
        ASSERT_EQ (r, (1.0f + std::min (d, 0.0f)) * g * -in) << i;

        l = in;
        r = 0.5f * in;
        engine->swell (l, r, x);
        const auto& s = engine->grooveState.swell;
        const float value = std::clamp (std::sin (twoPi * s.slowPhase), -1.0f, 1.0f);
        // The swell gain is held within 0.7 to 1.3 whatever x is.
        const float gain = std::clamp (1.0f + (0.08f * std::sin (twoPi * s.fastPhase) + 0.12f * value) * x * 0.85f, 0.7f, 1.3f);
        ASSERT_EQ (s.value, value) << i;
        ASSERT_EQ (l, in * gain) << i;
        ASSERT_EQ (r, 0.5f * in * gain) << i;
    }
}

TEST (KorruptGroove, BeatRepeatCounts)
{
    struct Case { float x; int fewest, most; };
    // At x = 0.1 and 0.25, every seed must give exactly 2 repeats; at x = 1 the 60 seeds must span
    // 2 to 5.
    for (const auto& c : { Case { 0.1f, 2, 2 }, Case { 0.25f, 2, 2 }, Case { 1.0f, 2, 5 } })
    {
        std::set<int> totals;
        for (std::uint64_t seed = 1; seed <= 60; ++seed)
        {
            auto engine = preparedKorrupt (seed);
            auto& s = engine->grooveState.repeat;
            for (int i = 0; i < 200000 && ! s.repeating; ++i)
            {
                // Pinning the clock at 5 gives every call the chance to start a repeat; the loop
                // stops once repeating is set.
                s.clock = 5.0f;
                float l = 0.1f, r = 0.1f;
                engine->beatRepeat (l, r, c.x);
            }
            ASSERT_TRUE (s.repeating) << seed;
            totals.insert (s.total);
        }
        EXPECT_EQ (*totals.begin(), c.fewest) << c.x;
        EXPECT_EQ (*totals.rbegin(), c.most) << c.x;
    }
}

TEST (KorruptGroove, FreezeHoldsOneSampleForThirtyToThreeHundredMilliseconds)
{
    for (const float x : { 0.05f, 0.5f, 1.0f, 3.0f })
    {
        auto engine = preparedKorrupt (grooveSeed);
        auto& s = engine->grooveState.freeze;
        float heldValue = 0.0f;
        int k = 0;
        for (; k < 400000 && ! s.frozen; ++k)
        {
            // The clock is kept at least at 2.5 so a capture can trigger.
            s.clock = std::max (s.clock, 2.5f);
            float l = 0.001f * (float) (k % 997), r = -l;
            // This is the input of the triggering sample, which the freeze is expected to hold.
            heldValue = l;
            engine->freezeCapture (l, r, x);
        }
        ASSERT_TRUE (s.frozen);
        EXPECT_GE (s.length, 0.03f);
        // For example, x = 0.05 allows at most 0.0625 s, while x = 1 and x = 3 both cap at 0.3 s.
        EXPECT_LE (s.length, std::min (0.3f, 0.05f + 0.25f * x) + 1.0e-6f);

        // Starts at 1 to count the capture sample itself.
        int frozenSamples = 1;
        while (s.frozen)
        {
            float l = 5.0f, r = 5.0f;
            engine->freezeCapture (l, r, x);
            const float t = s.freezeClock;
            // Within 5 ms of either end the output may crossfade between the held value and the
            // input of 5.
            if (t > 0.005f && t < s.length - 0.005f)
            {
                ASSERT_EQ (l, heldValue) << t;
            }                    // fully the held sample
            else
                ASSERT_TRUE (l >= std::min (heldValue, 5.0f) && l <= 5.0f);   // a 5 ms fade
            ++frozenSamples;
            ASSERT_LT (frozenSamples, 48000);
        }
        // The number of frozen samples must match the length to within 20 samples.
        EXPECT_NEAR ((float) frozenSamples / 48000.0f, s.length, 20.0f / 48000.0f) << x;
    }
}

TEST (KorruptGroove, TapeStopNoiseRisesOnlyWhileStoppingAndSilenceStaysSilent)
{
    auto engine = preparedKorrupt (grooveSeed);
    engine->tempoBpm = 240.0f;   // a short stop: 2 to 5 bars of one second
    auto& s = engine->grooveState.tape;
    std::set<int> visited;
    float previousNoise = 0.0f;
    // Runs until all five states have been seen, or for at most 40 seconds.
    for (int i = 0; i < 48000 * 40 && visited.size() < 5; ++i)
    {
        // Read before the call, so each output is judged by the state it was produced in.
        const int state = s.state;
        float l = 0.0f, r = 0.0f;
        engine->tapeStop (l, r, 1.0f);
        visited.insert (state);
        if (state == 1)
        {
            // With silent input, noise never falls while stopping, and it bounds the output, which
            // is the same on both channels.
            ASSERT_GE (s.noise, previousNoise) << i;
            ASSERT_LE (std::abs (l), s.noise + 1.0e-7f);
            ASSERT_EQ (l, r);
            previousNoise = s.noise;
        }
        else
        {
            ASSERT_EQ (l, 0.0f) << "state " << state;
            if (state != 1 && s.state != 1)
                previousNoise = 0.0f;
        }
    }
    EXPECT_EQ (visited, (std::set<int> { 0, 1, 2, 3, 4 }));

    // On a signal the stopping tape hisses; states 2 to 4 pass a signal exactly.
    s.state = 1;
    // Ninety percent into the stop, where the test expects the hiss to exceed 0.2.
    s.clock = 0.9f * s.duration;
    float hissL = 0.25f, hissR = 0.25f;
    engine->tapeStop (hissL, hissR, 1.0f);
    EXPECT_GT (s.noise, 0.2f);
    EXPECT_NE (hissL, 0.25f);

    for (const int state : { 2, 3, 4 })
    {
        s.state = state;
        s.clock = 0.0f;
        // The clock and wait are both set so the call runs in the chosen state.
        s.wait = 10.0f;
        float l = 0.37f, r = -0.2f;
        engine->tapeStop (l, r, 1.0f);
        EXPECT_EQ (l, 0.37f);
        EXPECT_EQ (r, -0.2f);
    }
}

TEST (KorruptGroove, TapeStopMemoryFollowsTheSignal)
{
    auto engine = preparedKorrupt (grooveSeed);
    auto& s = engine->grooveState.tape;
    s.state = 1;
    s.clock = 0.0f;
    s.duration = 1000.0f;   // the cutoff stays at 200 Hz
    // This is the one-pole feedback coefficient for 200 Hz, about 0.974.
    const float h = 1.0f / (juce::MathConstants<float>::twoPi * 200.0f / 48000.0f + 1.0f);
    // ln h is about -0.026, giving about 194 samples. After that, h^n is about e^-5, or 0.7
    // percent.
    const int fiveTimeConstants = (int) std::ceil (-5.0f / std::log (h));
    for (int i = 0; i < fiveTimeConstants; ++i)
    {
        float l = 0.8f, r = -0.4f;
        engine->tapeStop (l, r, 1.0f);
    }
    // After five time constants, each channel's memory must be within 1 percent of its constant
    // input.
    EXPECT_GE (s.memL, 0.99f * 0.8f);
    EXPECT_LE (s.memR, 0.99f * -0.4f);
}

//==============================================================================
TEST (KorruptGroove, EveryEffectStaysFiniteAndAllocatesNothing)
{
    using Effect = void (KorruptEngine::*) (float&, float&, float) noexcept;
    // Member pointers let a single loop drive every effect through the same signature.
    const std::pair<const char*, Effect> effects[] = {
        { "tempo echo", &KorruptEngine::tempoEcho }, { "tempo gate", &KorruptEngine::tempoGate },
        { "beat repeat", &KorruptEngine::beatRepeat }, { "tape stop", &KorruptEngine::tapeStop },
        { "poly tremolo", &KorruptEngine::polyTremolo }, { "pitch wobble", &KorruptEngine::pitchWobble },
        { "springs", &KorruptEngine::springModulators }, { "swell", &KorruptEngine::swell },
        { "beat pump", &KorruptEngine::beatPump }, { "freeze", &KorruptEngine::freezeCapture },
    };
    // Extremes: a 1 kHz rate, zero tempo and x of 3 sit next to ordinary values.
    for (const double sr : { 1000.0, 44100.0, 192000.0 })
        for (const float bpm : { 0.0f, 120.0f, 400.0f })
            for (const float x : { 0.02f, 1.0f, 3.0f })
                for (const auto& [name, effect] : effects)
                {
                    auto engine = preparedKorrupt (grooveSeed, sr);
                    engine->tempoBpm = bpm;
                    std::uint32_t state = 7;
                    testing_rt::RealtimeScope scope;
                    for (int i = 0; i < 20000; ++i)
                    {
                        state = state * 1664525u + 1013904223u;
                        // The upper 24 bits map to [-1, 1), and scaling by 30 drives inputs far
                        // above full scale.
                        float l = 30.0f * ((float) (state >> 8) / 8388608.0f - 1.0f), r = -l;
                        engine->onsetFlag = i % 500 == 0;
                        // The repeat clock is advanced for every effect, not only beat repeat.
                        engine->grooveState.repeat.clock += 0.001f;
                        ((*engine).*effect) (l, r, x);
                        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << name << " sr " << sr << " bpm " << bpm << " x " << x;
                    }
                    // The counts are only meaningful when the trap is installed.
                    if (testing_rt::trapAvailable())
                    {
                        EXPECT_TRUE (scope.counts().clean()) << name;
                    }
                }
}

TEST (KorruptGroove, WholeEngineStaysWithinTheBoundAtEveryBlockSize)
{
    for (const int n : { 32, 64, 512, 4096 })
    {
        auto engine = preparedKorrupt ((std::uint64_t) n);
        engine->safeMode = false;
        engine->governorOn = false;   // the full amount reaches every level
        std::vector<float> l ((size_t) n), r ((size_t) n), dl ((size_t) n), dr ((size_t) n);
        std::uint32_t state = (std::uint32_t) n;
        // About 12 seconds of audio, whatever the block size.
        const int blocks = 48000 * 12 / n;
        bool grooveRan = false;
        for (int block = 0; block < blocks; ++block)
        {
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                state = state * 1664525u + 1013904223u;
                const int t = block * n + (int) i;
                // A 300-sample click every half second gives onsets to react to.
                const float click = (t % 24000) < 300 ? 0.9f : 0.0f;
                dl[i] = 0.5f * ((float) (state >> 8) / 8388608.0f - 1.0f) * (0.2f + click);
                dr[i] = 0.4f * std::sin (0.013f * (float) t) + click;
            }
            // The engine works on copies, so dl and dr keep the dry input for the bound.
            l = dl;
            r = dr;
            {
                testing_rt::RealtimeScope scope;
                engine->process (l.data(), r.data(), n);
                // The first block is left out of the realtime check.
                if (block > 0 && testing_rt::trapAvailable())
                {
                    ASSERT_TRUE (scope.counts().clean()) << n << " " << block;
                }
            }
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << n;
                // Output may reach 0.75 of outputTrim plus a quarter of the dry magnitude.
                ASSERT_LE (std::abs (l[i]), engine->outputTrim * 0.75f + 0.25f * std::abs (dl[i]) + 1.0e-6f) << n;
                ASSERT_LE (std::abs (r[i]), engine->outputTrim * 0.75f + 0.25f * std::abs (dr[i]) + 1.0e-6f) << n;
            }
            // Records whether any groove level ever passed 0.01, proving the effects actually ran.
            for (float g : engine->levels.groove)
                grooveRan = grooveRan || g > 0.01f;
        }
        EXPECT_TRUE (grooveRan) << n;
        EXPECT_TRUE (std::isfinite (engine->tempoBpm.load())) << n;
    }
}
}  // namespace korrupt_groove_test
