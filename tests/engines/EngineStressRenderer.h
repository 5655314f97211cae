#pragma once

#include "support/RealtimeTrap.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// The audio device's side of the engine stress tests: a thread that renders noise through an
// engine in blocks of 64 or 512 samples until stopped, counting the blocks, the blocks with a
// non-finite or out-of-bound sample and, after the first, the blocks that allocated or locked.
namespace stress
{
    class EngineRenderer
    {
    public:
        struct Signal
        {
            float level = 1.0f;        // the left channel's noise peak
            float rightScale = -1.0f;  // the right channel is the left scaled by this
            float rightBound = INFINITY;   // largest magnitude allowed on the right after the block
            std::uint32_t seed = 1;
        };

        /** Starts rendering at once; `renderBlock` runs on the thread inside a real-time scope. */
        EngineRenderer (std::function<void (float*, float*, int)> renderBlock, Signal signal)
            : process (std::move (renderBlock)), thread ([this, signal] { run (signal); })
        {
        }

        ~EngineRenderer() { stop(); }

        void stop()
        {
            stopRequested = true;
            if (thread.joinable())
                thread.join();
        }

        /** Lets two more blocks render, so that every request made so far is taken, then stops. */
        void stopAfterTwoMoreBlocks (const Deadline& deadline)
        {
            deadline.waitFor (blocksRendered, blocksRendered.load() + 2);
            stop();
        }

        std::atomic<int> blocksRendered { 0 }, badBlocks { 0 }, dirtyBlocks { 0 };

    private:
        void run (Signal s)
        {
            std::vector<float> left (512), right (512);
            std::uint32_t seed = s.seed;
            bool warm = false;
            while (! stopRequested.load())
            {
                const int n = (seed % 2 == 0) ? 64 : 512;
                for (int i = 0; i < n; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    left[(size_t) i] = s.level * ((float) (seed >> 8) / 8388608.0f - 1.0f);
                    right[(size_t) i] = s.rightScale * left[(size_t) i];
                }

                {
                    testing_rt::RealtimeScope scope;
                    process (left.data(), right.data(), n);
                    if (warm && ! scope.counts().clean())
                        dirtyBlocks.fetch_add (1);
                }
                warm = true;

                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (left[(size_t) i]) || ! (std::abs (right[(size_t) i]) <= s.rightBound))
                    {
                        badBlocks.fetch_add (1);
                        break;
                    }
                blocksRendered.fetch_add (1);
            }
        }

        std::function<void (float*, float*, int)> process;
        std::atomic<bool> stopRequested { false };
        std::thread thread;
    };

    /** One edit of the analysis-module commands both engines' menus give: a governor state, a
        detector preset and sensitivity, and the three module switches. */
    template <typename Engine>
    void editAnalysisModules (Engine& engine, int edit)
    {
        engine.analysisRequests.requestGovernorState (edit % 6);
        engine.analysisRequests.requestDetectorPreset (edit % 4);
        engine.analysisRequests.requestDetectorSensitivity (0.1f * (float) (edit % 11));
        engine.periodicityOn = edit % 4 != 0;
        engine.governorOn = edit % 5 != 0;
        engine.gestureGeneratorOn = edit % 6 != 0;
    }
}
