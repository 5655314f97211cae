#include <gtest/gtest.h>

#include "engines/KorruptEngine.h"
#include "support/RealtimeTrap.h"
#include "support/StressDeadline.h"

#include <array>
#include <atomic>
#include <thread>

// Nudges fire on the audio thread and raise the goals the tick owns; the tick takes the raises
// on the message thread. While both run flat out, every raise must reach exactly one tick: none
// lost to a racing add, none counted twice. At amount 0 a tick's goal is its raise alone, so the
// goals the ticks saw add up to everything the nudges raised.
TEST (KorruptNudgeStress, EveryGoalRaiseReachesOneTick)
{
    KorruptEngine engine;
    engine.setClockSeed (23ull);
    engine.prepare (48000.0, 64);
    engine.active = true;
    engine.amount = 0.0f;   // no nudge of its own and no goal besides the raises

    // A raise of exactly 1/8, so every sum of raises below is exact in float and double.
    const float nudgeAmount = 0.125f / 0.3f;
    const float raise = 0.3f * nudgeAmount;
    ASSERT_EQ (raise, 0.125f);
    constexpr int totalNudges = 200000;

    std::atomic<bool> stop { false };
    std::atomic<int> fired { 0 }, dirty { 0 };
    std::array<int, 5> firedPerGoal {};

    std::thread audio ([&]
    {
        bool warm = false;
        for (int n = 0; n < totalNudges && ! stop.load(); ++n)
        {
            const int goal = n % 5;
            engine.nudges[0] = { 0.0f, 10 + goal, nudgeAmount };
            engine.nudgeCount = 1;
            {
                testing_rt::RealtimeScope scope;
                engine.stepNudges (0.001f);
                if (warm && ! scope.counts().clean())
                    dirty.fetch_add (1);
            }
            warm = true;
            ++firedPerGoal[(size_t) goal];
            fired.fetch_add (1);
        }
    });

    std::array<double, 5> seen {};
    const stress::Deadline deadline;
    for (int tick = 0; (tick < 20000 || fired.load() < totalNudges) && ! deadline.passed(); ++tick)
    {
        engine.updateTargetIntensities();
        for (size_t k = 0; k < 5; ++k)
            seen[k] += engine.targetIntensityGoal[k];
        if (tick % 128 == 0)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    // What the last ticks did not take yet.
    engine.updateTargetIntensities();
    for (size_t k = 0; k < 5; ++k)
        seen[k] += engine.targetIntensityGoal[k];

    EXPECT_EQ (fired.load(), totalNudges);
    EXPECT_EQ (dirty.load(), 0);
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ (seen[k], (double) firedPerGoal[k] * raise) << "goal " << k << " fired " << firedPerGoal[k];
        EXPECT_EQ (engine.goalRaises[k].load(), 0.0f);
    }
}
