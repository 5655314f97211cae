// The Mash engine at full amount: the 16 s recording, up to four slices sounding, its analysis
// modules (the transient detector's front end and network, periodicity, governor), the gain
// gesture and the level match; the tempo moves every block and the channels differ in level.
// 48 kHz, blocks of 32, 64, 512 and 4096 samples.

#include "BenchSupport.h"

#include "engines/MashEngine.h"

#include <memory>

namespace
{
    void BM_Mash_FullAmount (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);

        auto engine = std::make_unique<MashEngine>();
        engine->setClockSeed (1ull);
        engine->prepare (bench::sampleRate, blockSize);
        engine->enabled = true;
        engine->amount = 1.0f;

        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto renderBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            bench::copyBlock (buffer, start, blockSize);
            buffer.applyGain (1, 0, blockSize, 0.6f);
            engine->tempoBpm = (float) bench::moved (120.0, 20.0, 400.0, bench::motion (start));
            engine->process (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, renderBlock);
    }
}

BENCHMARK (BM_Mash_FullAmount)->Arg (32)->Arg (64)->Arg (512)->Arg (4096)->Iterations (5)->UseManualTime();
