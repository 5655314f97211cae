/*
 * Runs KorruptEngine on pseudo-random noise and checks what its analysis modules are left holding:
 * the detector preset and module rates set by prepare, the switch that turns each module on or
 * off, the amount scaled by the governor and safe mode, and the gesture style picked from the
 * zone. runningEngine builds a prepared, active engine with a fixed seed and a level, and calls
 * serviceRequests before it is returned; runNoise then sends it a given number of 512-sample
 * blocks.
 */
#include <gtest/gtest.h>

#include "engines/KorruptEngine.h"

#include <cmath>
#include <memory>
#include <vector>

namespace korrupt_analysis_test
{

namespace
{
    std::unique_ptr<KorruptEngine> runningEngine (int level = 10)
    {
        auto engine = std::make_unique<KorruptEngine>();
        engine->setClockSeed (4242ull);
        engine->prepare (48000.0, 512);
        engine->active = true;
        engine->setLevelFromKnob (level);
        engine->serviceRequests();
        return engine;
    }

    void runNoise (KorruptEngine& engine, int blocks, float level = 0.3f)
    {
        std::vector<float> l (512), r (512);
        std::uint32_t seed = 17;
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t i = 0; i < 512; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                l[i] = level * ((float) (seed >> 8) / 8388608.0f - 1.0f);
                // The right channel is half the left, so the two channels differ in level.
                r[i] = 0.5f * l[i];
            }
            engine.process (l.data(), r.data(), 512);
        }
    }
}

TEST (KorruptAnalysis, PrepareSetsTheDetectorsPresetAndTheModulesRates)
{
    auto engine = runningEngine();
    const auto& d = engine->transientDetector;
    // These are preset 1's values, the same as in the detector's preset table.
    EXPECT_FLOAT_EQ (d.onThreshold, 0.45f);
    EXPECT_FLOAT_EQ (d.offThreshold, 0.18f);
    EXPECT_EQ (d.refractorySamples, 720);
    EXPECT_FLOAT_EQ (d.cusumHigh, 1.8f);
    EXPECT_FLOAT_EQ (d.cusumLow, -1.8f);
    EXPECT_FLOAT_EQ (d.cusumDrift, 0.4f);
    EXPECT_EQ (d.envelope.attackSamples, 24);
    EXPECT_EQ (d.envelope.holdSamples, 144);
    EXPECT_FLOAT_EQ (d.envelope.releaseMs, 30.0f);
    EXPECT_EQ (engine->periodicityAnalyzer.blockSize, 512);
    EXPECT_EQ (engine->intensityGovernor.blockSize, 512);
    // 480 samples is 10 ms at 48 kHz.
    EXPECT_EQ (engine->gestureGenerator.controlInterval, 480);
}

TEST (KorruptAnalysis, EachSwitchRunsItsModuleOncePerBlock)
{
    struct Case { const char* name; bool detector, periodicity, governor, gestures; };
    const Case cases[] = { { "all on", true, true, true, true }, { "all off", false, false, false, false },
                           { "detector only", true, false, false, false }, { "governor and gestures", false, false, true, true } };

    for (const auto& c : cases)
    {
        auto engine = runningEngine();
        engine->transientDetectorOn = c.detector;
        engine->periodicityOn = c.periodicity;
        engine->governorOn = c.governor;
        engine->gestureGeneratorOn = c.gestures;
        runNoise (*engine, 40);

        // A module that is switched off never advances its own clock, frame count or time.
        EXPECT_EQ (engine->transientDetector.sampleClock, c.detector ? 40 * 512 : 0) << c.name;
        EXPECT_EQ (engine->periodicityAnalyzer.frameCount, c.periodicity ? 40 : 0) << c.name;
        // 40 blocks of 512 at 48 kHz add up to about 0.4267 seconds.
        EXPECT_NEAR (engine->intensityGovernor.totalTime, c.governor ? 40 * 512 / 48000.0f : 0.0f, 1.0e-4f) << c.name;
        EXPECT_EQ (engine->gestureGenerator.fastDb != 0.0f, c.gestures) << c.name;
        // The input level is measured even with every switch off.
        EXPECT_GT (engine->levelTracker.inputRms, 0.1f) << c.name;   // the measure always runs
    }
}

TEST (KorruptAnalysis, TheGovernorScalesTheEffectiveAmount)
{
    // Without a loop the governor stays idle, which leaves a tenth of the amount.
    struct Case { bool safeMode, governor; float expected; };
    // Safe mode alone gives 0.7 of the amount, an idle governor alone gives 0.1, and both give 0.7
    // * 0.1 = 0.07.
    for (const auto& c : { Case { true, true, 0.07f }, Case { false, true, 0.1f }, Case { true, false, 0.7f },
                           Case { false, false, 1.0f } })
    {
        auto engine = runningEngine();
        engine->safeMode = c.safeMode;
        engine->governorOn = c.governor;
        runNoise (*engine, 5);
        EXPECT_FLOAT_EQ (engine->effectiveAmount, c.expected) << c.safeMode << c.governor;
        EXPECT_EQ (engine->governorOutput.state, 0);
    }
}

TEST (KorruptAnalysis, TheGestureStyleFollowsTheZone)
{
    struct Case { int zone; int style; };
    // Zones 2 and 3 set the chaos style; zones 0 and 4 set breathe.
    for (const auto& c : { Case { 2, GestureGenerator::chaos }, Case { 3, GestureGenerator::chaos },
                           Case { 0, GestureGenerator::breathe }, Case { 4, GestureGenerator::breathe } })
    {
        auto engine = runningEngine();
        engine->zone = engine->targetZone = c.zone;
        runNoise (*engine, 1);
        EXPECT_EQ (engine->gestureGenerator.style, c.style) << c.zone;
        EXPECT_FLOAT_EQ (engine->gestureGenerator.amount, 1.0f);
    }
}
}  // namespace korrupt_analysis_test
