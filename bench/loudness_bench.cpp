// The loudness measurement alone over the stereo stimulus, 48 kHz, 64- and 512-sample blocks:
// the weighting filters and squares of every sample, and at each 100 ms step the windows, the
// gated histograms, the integrated value and the range. The worst block is the one that
// closes a step with a full history to walk; the finalizer's own rows include this cost.

#include "BenchSupport.h"

#include "dsp/LoudnessMeter.h"

namespace
{
    void BM_LoudnessMeter (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);

        dsp::LoudnessMeter meter;
        meter.prepare (bench::sampleRate);

        auto processBlock = [&] (int block)
        {
            juce::ScopedNoDenormals noDenormals;
            const int start = bench::blockStart (block, blockSize);
            meter.process (bench::stimulus().left.data() + start, bench::stimulus().right.data() + start, blockSize);
            benchmark::DoNotOptimize (meter.integratedLufs());
        };

        bench::measureEffect (state, blockSize, processBlock);
    }
}

BENCHMARK (BM_LoudnessMeter)->Apply (bench::audioCase);
