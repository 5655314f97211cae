#include <gtest/gtest.h>

#include "engines/KorruptEngine.h"
#include "support/RealtimeTrap.h"
#include "support/StressDeadline.h"

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

namespace korrupt_nudge_stress
{

// Nudges fire on the audio thread and raise the goals that the tick, on the message thread,
// sets again on every step. While both run flat out no write is torn: at amount 0 the tick's
// goal is 0, so every goal either side sees is a whole number of raises, and once the nudges
// stop the next tick leaves every goal at 0. The nudges' side takes no lock and allocates nothing.
TEST (KorruptNudgeStress, GoalRaisesAndTickWritesNeverTear)
{
    KorruptEngine engine;
    engine.setClockSeed (23ull);
    engine.prepare (48000.0, 64);
    engine.active = true;
    engine.amount = 0.0f;   // no nudge of its own and no goal besides the raises

    // A raise of exactly 1/8, so every sum of raises below is exact in float.
    const float nudgeAmount = 0.125f / 0.3f;
    const float raise = 0.3f * nudgeAmount;
    ASSERT_EQ (raise, 0.125f);
    constexpr int totalNudges = 200000;

    const auto wholeRaises = [raise] (float goal)
    {
        const float count = goal / raise;
        return goal >= 0.0f && count == std::floor (count);
    };

    std::atomic<bool> stop { false };
    std::atomic<int> fired { 0 }, dirty { 0 }, torn { 0 };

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
            if (! wholeRaises (engine.targetIntensityGoal[(size_t) goal].load()))
                torn.fetch_add (1);
            warm = true;
            fired.fetch_add (1);
        }
    });

    const stress::Deadline deadline;
    for (int tick = 0; (tick < 20000 || fired.load() < totalNudges) && ! deadline.passed(); ++tick)
    {
        engine.updateTargetIntensities();
        for (size_t k = 0; k < 5; ++k)
            if (! wholeRaises (engine.targetIntensityGoal[k].load()) || engine.targetIntensity[k] != 0.0f)
                torn.fetch_add (1);
        if (tick % 128 == 0)
            std::this_thread::yield();
    }

    stop = true;
    audio.join();

    engine.updateTargetIntensities();

    EXPECT_EQ (fired.load(), totalNudges);
    EXPECT_EQ (dirty.load(), 0);
    EXPECT_EQ (torn.load(), 0);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ (engine.targetIntensityGoal[k].load(), 0.0f) << "goal " << k;
}
}  // namespace korrupt_nudge_stress
