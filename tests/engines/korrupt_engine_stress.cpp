#include <gtest/gtest.h>

#include "engines/EngineStressRenderer.h"
#include "engines/KorruptEngine.h"
#include "support/RealtimeTrap.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace korrupt_engine_stress
{

// The menu and the knob switch the engine, move its level and ask for resets while a second
// thread renders through it, as the audio device does. Every request is taken by the renderer;
// nothing it writes may leave non-finite or allocate.
TEST (KorruptEngineStress, TogglesAndReseedsWhileRendering)
{
    KorruptEngine engine;
    engine.setClockSeed (5ull);
    engine.prepare (48000.0, 512);

    stress::EngineRenderer audio ([&] (float* l, float* r, int n) { engine.serviceRequests(); engine.process (l, r, n); },
                                  { 1.0f, -1.0f, 1.25f, 1 });
    auto& blocksRendered = audio.blocksRendered;

    const stress::Deadline deadline;
    for (int edit = 0; (edit < 10000 || blocksRendered.load() < 2000) && ! deadline.passed(); ++edit)
    {
        if (edit % 3 == 0)
        {
            const bool wasOn = engine.active.load();
            engine.active = ! wasOn;
            if (wasOn)
                engine.requestSoftReset();
        }
        engine.setLevelFromKnob (edit % 11);
        engine.requestReseed ((edit * 7) % 11);
        if (edit % 100 == 0)
            std::this_thread::yield();
    }

    audio.stop();

    EXPECT_GT (blocksRendered.load(), 0);
    EXPECT_EQ (audio.badBlocks.load(), 0);
    EXPECT_EQ (audio.dirtyBlocks.load(), 0);

    // With the engine off and a reset asked for, one block leaves it cleared.
    engine.active = false;
    engine.requestSoftReset();
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    engine.process (l.data(), r.data(), 64);
    EXPECT_EQ (engine.amount.load(), 0.0f);
    EXPECT_EQ (engine.level.load(), 0);
    for (const auto& visits : engine.levelVisits)
        EXPECT_EQ (visits.load(), 0);
}

// The engine menus' commands (amount cap, trim, wet mix, tempo, fades, full resets, analysis
// module changes and switches) while a second thread renders: every request is taken by the
// renderer, and nothing it writes may leave non-finite, exceed its bound or allocate.
TEST (KorruptEngineStress, MenuCommandsWhileRendering)
{
    KorruptEngine engine;
    engine.setClockSeed (7ull);
    engine.prepare (48000.0, 512);

    stress::EngineRenderer audio ([&] (float* l, float* r, int n) { engine.serviceRequests(); engine.process (l, r, n); },
                                  { 1.0f, -1.0f, 1.25f, 5 });
    auto& blocksRendered = audio.blocksRendered;

    static constexpr float trims[] = { 0.0f, -1.0f, -3.0f, -6.0f, -12.0f, -24.0f };
    static constexpr float mixes[] = { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f };
    const stress::Deadline deadline;
    for (int edit = 0; (edit < 10000 || blocksRendered.load() < 2000) && ! deadline.passed(); ++edit)
    {
        if (! engine.active.load())
            engine.toggleActive();
        engine.setLevelFromKnob (1 + edit % 10);
        engine.amountCap = edit % 2 == 0;
        engine.setOutputTrimDb (trims[edit % 6]);
        engine.wetMix = mixes[(edit / 6) % 6];
        engine.tempo = 30.0f + (float) (edit % 271);
        if (edit % 50 == 0)
            engine.requestFade();
        if (edit % 97 == 0)
            engine.requestFullReset();
        stress::editAnalysisModules (engine, edit);
        if (edit % 100 == 0)
            std::this_thread::yield();
    }

    // A full reset asked for last switches the engine off for good.
    engine.requestFullReset();
    audio.stopAfterTwoMoreBlocks (deadline);

    EXPECT_GT (blocksRendered.load(), 0);
    EXPECT_EQ (audio.badBlocks.load(), 0);
    EXPECT_EQ (audio.dirtyBlocks.load(), 0);
    EXPECT_FALSE (engine.active.load());
    EXPECT_TRUE (engine.amountCap.load());
}
}  // namespace korrupt_engine_stress
