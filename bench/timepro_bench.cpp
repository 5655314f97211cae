// TimePro alone at its worst case, 48 kHz, 64- and 512-sample blocks, in each mode that
// processes so far, fully wet: Micro-Pitch with the widest detune, longest delay, full width
// and the fastest, deepest drift; Granular with the densest, longest grains played two
// octaves down (about 40 grains in flight). The moving rows also move every continuous knob.

#include "WorstCases.h"

#include "platform/CrtRand.h"

namespace
{
    void runTimePro (benchmark::State& state, int mode, bool moving)
    {
        const int blockSize = (int) state.range (0);
        platform::crtSrand (1);

        HeightAndWeightProcessor fx;
        fx.prepare (bench::sampleRate, blockSize);
        auto& p = fx.parameters;
        const auto worst = bench::worst::timePro (mode);
        bench::worst::setUp (p, mode, worst);

        juce::AudioBuffer<float> buffer (2, blockSize);
        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            if (moving)
                bench::worst::move (p, worst, bench::motion (start));

            bench::copyBlock (buffer, start, blockSize);
            fx.process (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, processBlock);
    }

    void BM_TimePro_MicroPitch_Steady (benchmark::State& state) { runTimePro (state, 0, false); }
    void BM_TimePro_MicroPitch_Moving (benchmark::State& state) { runTimePro (state, 0, true); }
    void BM_TimePro_Granular_Steady (benchmark::State& state)   { runTimePro (state, 1, false); }
    void BM_TimePro_Granular_Moving (benchmark::State& state)   { runTimePro (state, 1, true); }
}

BENCHMARK (BM_TimePro_MicroPitch_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_MicroPitch_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Granular_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Granular_Moving)->Apply (bench::audioCase);
