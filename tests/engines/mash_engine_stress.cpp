#include <gtest/gtest.h>

#include "engines/MashEngine.h"
#include "support/RealtimeTrap.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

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

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 }, badBlocks { 0 }, dirtyBlocks { 0 };

    std::thread audio ([&]
    {
        std::vector<float> left (512), right (512);
        std::uint32_t seed = 1;
        bool warm = false;
        while (! stop.load())
        {
            const int n = (seed % 2 == 0) ? 64 : 512;
            for (int i = 0; i < n; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                left[(size_t) i] = 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
                right[(size_t) i] = -0.7f * left[(size_t) i];
            }

            {
                testing_rt::RealtimeScope scope;
                engine.process (left.data(), right.data(), n);
                if (warm && ! scope.counts().clean())
                    dirtyBlocks.fetch_add (1);
            }
            warm = true;

            for (int i = 0; i < n; ++i)
                if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                {
                    badBlocks.fetch_add (1);
                    break;
                }
            blocksRendered.fetch_add (1);
        }
    });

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

    const int seen = blocksRendered.load();
    deadline.waitFor (blocksRendered, seen + 2);
    stop = true;
    audio.join();

    EXPECT_GT (blocksRendered.load(), 0);
    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_EQ (dirtyBlocks.load(), 0);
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

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 }, badBlocks { 0 }, dirtyBlocks { 0 };

    std::thread audio ([&]
    {
        std::vector<float> left (512), right (512);
        std::uint32_t seed = 3;
        bool warm = false;
        while (! stop.load())
        {
            const int n = (seed % 2 == 0) ? 64 : 512;
            for (int i = 0; i < n; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                left[(size_t) i] = 0.5f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
                right[(size_t) i] = -0.7f * left[(size_t) i];
            }

            {
                testing_rt::RealtimeScope scope;
                engine.process (left.data(), right.data(), n);
                if (warm && ! scope.counts().clean())
                    dirtyBlocks.fetch_add (1);
            }
            warm = true;

            for (int i = 0; i < n; ++i)
                if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                {
                    badBlocks.fetch_add (1);
                    break;
                }
            blocksRendered.fetch_add (1);
        }
    });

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
        engine.analysisRequests.requestGovernorState (edit % 6);
        engine.analysisRequests.requestDetectorPreset (edit % 4);
        engine.analysisRequests.requestDetectorSensitivity (0.1f * (float) (edit % 11));
        engine.periodicityOn = edit % 4 != 0;
        engine.governorOn = edit % 5 != 0;
        engine.gestureGeneratorOn = edit % 6 != 0;
        if (edit % 100 == 0)
            std::this_thread::yield();
    }

    // A reset asked for last is taken by the next block.
    engine.requestReset();
    const int seen = blocksRendered.load();
    deadline.waitFor (blocksRendered, seen + 2);
    stop = true;
    audio.join();

    EXPECT_GT (blocksRendered.load(), 0);
    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_EQ (dirtyBlocks.load(), 0);
}
