// The Korrupt engine switched on at full amount with every analysis module on (level tracker,
// transient detector with its mel front end and network, periodicity analyser, governor,
// gesture generator), its frame (block-rate sources and clocks, output safety stage, low-band
// match and dry blend) and the modulation push the road makes before every block, with every
// target moving and the tempo moving; the channels differ in level. 48 kHz, blocks of 32, 64,
// 512 and 4096 samples. The corruption chain runs all of its effects: delay lines, tone and
// amplitude, and the tempo-following groove effects with the tempo tracker.

#include "BenchSupport.h"

#include "engines/KorruptEngine.h"

#include <array>
#include <atomic>
#include <memory>

namespace
{
    void runKorrupt (benchmark::State& state, bool governed, bool moving = true)
    {
        const int blockSize = (int) state.range (0);

        auto engine = std::make_unique<KorruptEngine>();
        engine->setClockSeed (1ull);
        engine->prepare (bench::sampleRate, blockSize);
        engine->active = true;
        engine->timerTick();   // the idle tick after switching on frees the gesture slots
        engine->setLevelFromKnob (10);
        engine->safeMode = false;
        engine->governorOn = governed;

        std::array<std::atomic<float>, 26> fields {};
        KorruptEngine::TargetFields wiring;
        size_t next = 0;
        for (auto* group : { wiring.stereoUtility.data(), wiring.delayVerb.data() })
            for (size_t i = 0; i < 4; ++i)
                group[i] = &fields[next++];
        for (auto* group : { wiring.distortion.data(), wiring.atomizer.data() })
            for (size_t i = 0; i < 3; ++i)
                group[i] = &fields[next++];
        for (auto& f : wiring.finalizer)
            f = &fields[next++];
        engine->setModulationTargets (wiring);

        // Two seconds of ticks: every target at full intensity, events and gestures running.
        for (int t = 0; t < 60; ++t)
            engine->timerTick();

        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto renderBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            bench::copyBlock (buffer, start, blockSize);
            buffer.applyGain (1, 0, blockSize, 0.6f);
            if (moving)
                engine->tempoBpm = (float) bench::moved (120.0, 20.0, 400.0, bench::motion (start));
            engine->applyModulationTargets();
            engine->process (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        const auto silenceRatio = bench::silenceRatio (blockSize, renderBlock);
        bench::measureBlocks (state, bench::sampleRate, blockSize, bench::stimulusSeconds, renderBlock);
        state.counters["silence_ratio"] = silenceRatio;
    }

    void BM_Korrupt_Frame_FullAmount (benchmark::State& state) { runKorrupt (state, true); }

    // Without the governor the full amount reaches every level: the delay-line corruptions all
    // run, the texture's worst case.
    void BM_Korrupt_Texture_FullAmount (benchmark::State& state) { runKorrupt (state, false); }

    // The whole engine, every module and every effect switch on (the groove effects included),
    // with the tempo held (steady: the tracker alone moves it) or swept every block (moving).
    // The autocorrelation of the tempo tracker runs once per 2048 samples: its block shows in
    // the worst block and the 99.9th percentile.
    void BM_Korrupt_Whole_Steady (benchmark::State& state) { runKorrupt (state, true, false); }
    void BM_Korrupt_Whole_Moving (benchmark::State& state) { runKorrupt (state, true, true); }
    void BM_Korrupt_Whole_Ungoverned_Moving (benchmark::State& state) { runKorrupt (state, false, true); }
}

BENCHMARK (BM_Korrupt_Frame_FullAmount)->Arg (32)->Arg (64)->Arg (512)->Arg (4096)->Iterations (5)->UseManualTime();
BENCHMARK (BM_Korrupt_Texture_FullAmount)->Apply (bench::audioCase);
BENCHMARK (BM_Korrupt_Whole_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_Korrupt_Whole_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_Korrupt_Whole_Ungoverned_Moving)->Apply (bench::audioCase);
