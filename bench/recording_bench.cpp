// The recording panel's capture path on the audio thread: "App Audio" recording at 48 kHz, the
// take growing from the first block (it reaches its cap after 300 s, beyond every run here),
// with the meter fed; 64- and 512-sample blocks. Then the same with SMART GAIN turning, the
// SMART GAIN conditioner alone at its worst case, and the displays' analysis.

#include "BenchSupport.h"

#include "recording/RecordingAnalysis.h"
#include "recording/SmartGainProcessor.h"
#include "recording/TakeCapture.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    void BM_Recording_Capture_Recording (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);

        auto meter = std::make_unique<CaptureMeterState>();
        auto capture = std::make_unique<TakeCapture>();
        capture->meter = meter.get();
        capture->prepare (bench::sampleRate, blockSize);
        capture->inputGain = 1.5f;
        capture->beginTake();

        const auto& stimulus = bench::stimulus();
        const auto pushBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            capture->pushSamples (stimulus.left.data() + start, stimulus.right.data() + start, blockSize);
            benchmark::DoNotOptimize (meter->levelLeft.load (std::memory_order_relaxed));
        };

        const auto silenceRatio = bench::silenceRatio (blockSize, pushBlock);
        bench::measureBlocks (state, bench::sampleRate, blockSize, bench::stimulusSeconds, pushBlock);
        state.counters["silence_ratio"] = silenceRatio;
    }
}

BENCHMARK (BM_Recording_Capture_Recording)->Apply (bench::audioCase);

namespace
{
    /** SMART GAIN between 60 and 100, a new value every block, so the make-up gain glides in
        every block and the limiter works on the loud sections. */
    float movingAmount (int block)
    {
        return 0.8f + 0.2f * (float) std::sin (0.37 * block);
    }

    void BM_Recording_SmartGain (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        auto conditioner = std::make_unique<SmartGainProcessor>();
        conditioner->prepare (bench::sampleRate, blockSize);

        // Unequal channels: the stimulus's own decorrelated sides, the right one 6 dB down.
        const auto& stimulus = bench::stimulus();
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

        bench::measureEffect (state, blockSize, [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = stimulus.left[(size_t) (start + i)];
                right[(size_t) i] = 0.5f * stimulus.right[(size_t) (start + i)];
            }
            conditioner->parameters.amount.store (movingAmount (block), std::memory_order_relaxed);
            conditioner->apply (left.data(), right.data(), blockSize);
            benchmark::DoNotOptimize (left.data());
        });
    }

    void BM_Recording_Capture_SmartGain (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);

        auto meter = std::make_unique<CaptureMeterState>();
        auto capture = std::make_unique<TakeCapture>();
        capture->meter = meter.get();
        capture->prepare (bench::sampleRate, blockSize);
        capture->inputGain = 1.5f;
        capture->beginTake();

        const auto& stimulus = bench::stimulus();
        bench::measureEffect (state, blockSize, [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            capture->smartGainAmount.store (movingAmount (block), std::memory_order_relaxed);
            capture->pushSamples (stimulus.left.data() + start, stimulus.right.data() + start, blockSize);
            benchmark::DoNotOptimize (meter->levelLeft.load (std::memory_order_relaxed));
        });
    }
}

BENCHMARK (BM_Recording_SmartGain)->Apply (bench::audioCase);
BENCHMARK (BM_Recording_Capture_SmartGain)->Apply (bench::audioCase);

namespace
{
    // The displays' analysis on the audio thread alone: three 2048-point transforms per 2048
    // samples and the correlation, at the short blocks where the correlation's per-block cost
    // would show, with no reader (the transforms run all the same).
    void BM_Recording_Analysis (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        auto analysis = std::make_unique<RecordingAnalysis>();
        const auto& stimulus = bench::stimulus();

        bench::measureEffect (state, blockSize, [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            analysis->analyseBlock (stimulus.left.data() + start, stimulus.right.data() + start, blockSize);
        });
    }
}

BENCHMARK (BM_Recording_Analysis)->Arg (32)->Arg (64)->Arg (512)->Iterations (5)->UseManualTime();
