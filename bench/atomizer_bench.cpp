// The Atomizer alone at its worst case, 48 kHz, 64- and 512-sample blocks: every stage on
// (INTNS 100, EXCITE 100, odd and even harmonics, the fastest and deepest sweep, FDBK 70, SUB
// 100, DYN 100 so the gate blends in too, SCOOP 90 self-oscillating, AIR +12, COMP 100) and the
// channels driven apart (R MIX below L MIX, the sweep a quarter cycle apart). The moving row
// also moves every continuous knob, XOVER and SCOOP included (so the notch is worked out every
// block), and the Korrupt and randomiser offsets.

#include "WorstCases.h"

namespace
{
    void runAtomizer (benchmark::State& state, bool moving)
    {
        const int blockSize = (int) state.range (0);

        AtomizerProcessor fx;
        fx.prepare (bench::sampleRate, blockSize);

        const auto worst = bench::worst::atomizer();
        bench::worst::setUp (fx.parameters, worst);

        juce::AudioBuffer<float> buffer (2, blockSize);

        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);

            if (moving)
                bench::worst::move (fx.parameters, worst, bench::motion (start));

            bench::copyBlock (buffer, start, blockSize);
            fx.process (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, processBlock);
    }

    void BM_Atomizer_Steady (benchmark::State& state) { runAtomizer (state, false); }
    void BM_Atomizer_Moving (benchmark::State& state) { runAtomizer (state, true); }
}

BENCHMARK (BM_Atomizer_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_Atomizer_Moving)->Apply (bench::audioCase);
