// The finalizer alone with every stage on (six band drives in M/S, the costliest mode, both
// ATOMIZE dips, every character stage, DC filter), 48 kHz, 64- and 512-sample blocks. Each case runs
// steady (settings fixed) and moving (every continuous parameter follows a 2 s sine of +-10 %
// of its range, written once per block; tone moves also recompute the equaliser sets, which is
// message-thread work in the real road). The report takes the worse of the two rows.

#include "WorstCases.h"

namespace
{
    void runFinalizer (benchmark::State& state, bool moving)
    {
        const int blockSize = (int) state.range (0);

        FinalizerSettings fin;
        FinalizerProcessor processor (fin);
        processor.prepare (bench::sampleRate, blockSize);

        const auto settings = bench::worst::finalizer (fin);
        processor.updateEqCoefficients();

        juce::AudioBuffer<float> buffer (2, blockSize);

        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            if (moving)
            {
                bench::worst::move (settings, bench::motion (start));
                processor.updateEqCoefficients();
            }

            bench::copyBlock (buffer, start, blockSize);
            processor.process (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, processBlock);
    }

    void BM_Finalizer_EveryStage_Steady (benchmark::State& state) { runFinalizer (state, false); }
    void BM_Finalizer_EveryStage_Moving (benchmark::State& state) { runFinalizer (state, true); }
}

BENCHMARK (BM_Finalizer_EveryStage_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_Finalizer_EveryStage_Moving)->Apply (bench::audioCase);
