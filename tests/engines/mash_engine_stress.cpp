#include <gtest/gtest.h>

#include "engines/EngineStressRenderer.h"
#include "engines/MashEngine.h"
#include "support/RealtimeTrap.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace mash_engine_stress
{

// The ToneMax menu switches the engine on and off and its knob moves the amount while a second
// thread renders through it, as the audio device does. The renderer owns the slots; after the
// last switch-off its next block has none active, and nothing it does allocates or leaves
// non-finite.
TEST (MashEngineStress, TogglesWhileRendering)
{
    MashEngine engine;
    engine.setClockSeed (11ull);
    engine.prepare (48000.0, 512);
    engine.amount = 1.0f;

    stress::EngineRenderer audio ([&] (float* l, float* r, int n) { engine.process (l, r, n); }, { 0.5f, -0.7f, INFINITY, 1 });
    auto& blocksRendered = audio.blocksRendered;

    const stress::Deadline deadline;
    for (int edit = 0; (edit < 10000 || blocksRendered.load() < 2000) && ! deadline.passed(); ++edit)
    {
        if (edit % 5 == 0)
            engine.toggleEnabled();
        engine.amount = (float) (edit % 101) / 100.0f;
        engine.tempoBpm = 20.0f + (float) (edit % 380);
        if (edit % 100 == 0)
            std::this_thread::yield();
    }

    if (engine.enabled.load())
        engine.toggleEnabled();

    audio.stopAfterTwoMoreBlocks (deadline);

    EXPECT_GT (blocksRendered.load(), 0);
    EXPECT_EQ (audio.badBlocks.load(), 0);
    EXPECT_EQ (audio.dirtyBlocks.load(), 0);
    for (const auto& slot : engine.slots)
        EXPECT_FALSE (slot.active);
}

// The engine menus' commands (event types, styles, fixed divisions, density, resets, analysis
// module changes and switches) while a second thread renders: the renderer takes every request,
// never allocates and never leaves a non-finite sample.
TEST (MashEngineStress, MenuCommandsWhileRendering)
{
    MashEngine engine;
    engine.setClockSeed (13ull);
    engine.prepare (48000.0, 512);
    engine.amount = 1.0f;
    engine.enabled = true;

    stress::EngineRenderer audio ([&] (float* l, float* r, int n) { engine.process (l, r, n); }, { 0.5f, -0.7f, INFINITY, 3 });
    auto& blocksRendered = audio.blocksRendered;

    const stress::Deadline deadline;
    for (int edit = 0; (edit < 10000 || blocksRendered.load() < 2000) && ! deadline.passed(); ++edit)
    {
        auto& type = engine.eventTypeEnabled[(size_t) (edit % 8)];
        type.store (! type.load());
        engine.style = edit % 6;
        engine.applyStyle();
        engine.useFixedDivision = edit % 3 == 0;
        engine.fixedDivision = edit % 14;
        engine.eventDensity = 0.25f * (float) (edit % 5);
        if (edit % 7 == 0)
            engine.requestReset();
        stress::editAnalysisModules (engine, edit);
        if (edit % 100 == 0)
            std::this_thread::yield();
    }

    // A reset asked for last is taken by the next block.
    engine.requestReset();
    audio.stopAfterTwoMoreBlocks (deadline);

    EXPECT_GT (blocksRendered.load(), 0);
    EXPECT_EQ (audio.badBlocks.load(), 0);
    EXPECT_EQ (audio.dirtyBlocks.load(), 0);
}
}  // namespace mash_engine_stress
