// The machine's own share of a slow block. Every block does the same fixed work, a chain of
// dependent multiply-adds on data that stays in the first-level cache, sized to take about as long
// as a block of the whole road at its worst case (about 12 times real time on a 2.6 GHz Xeon).
// Nothing in it depends on the signal, so its spread between the median and the 99.9th-percentile
// block is what the machine adds (interrupts, other tenants of a virtual machine, frequency
// changes): read the road's percentiles beside it.

#include "BenchSupport.h"

#include <array>

namespace
{
    constexpr int stepsPerSample = 1000;

    void BM_MachineNoise_FixedWork (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        std::array<float, 256> table {};
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = 1.0e-3f * (float) i;

        float carried = 0.0f;
        const auto renderBlock = [&] (int)
        {
            float v = carried;
            const int steps = stepsPerSample * blockSize;
            for (int k = 0; k < steps; ++k)
                v = v * 0.999f + table[(size_t) (k & 255)];
            carried = v;
            benchmark::DoNotOptimize (carried);
        };

        bench::measureBlocks (state, bench::sampleRate, blockSize, bench::stimulusSeconds, renderBlock);
    }
}

BENCHMARK (BM_MachineNoise_FixedWork)->Apply (bench::audioCase);
