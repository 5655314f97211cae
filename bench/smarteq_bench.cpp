// Smart EQ alone at its worst-case settings: all six bands on, each with dynamics, saturation,
// width, motion synced to the tempo, drive with harmonics at full, alternating mid and side, a
// vocal, drum or bass boost, and different left and right gains (so each channel needs its own
// gain per sample). The drive's soft clip and its tube shape compete for the slowest: the
// report keeps the worse. Rows: steady settings, and settings that move every block (as the
// randomiser and the knobs do), which also redesigns every band's filter each block.

#include "WorstCases.h"

namespace
{
    void runSmartEq (benchmark::State& state, bool tube, bool moving)
    {
        const int blockSize = (int) state.range (0);

        SmartEQProcessor eq;
        eq.prepare (bench::sampleRate, blockSize);
        eq.publishBands (bench::worst::smartEqBands (bench::worst::smartEqKnobs, 0.0f, tube));

        juce::AudioBuffer<float> buffer (2, blockSize);

        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            if (moving)
                bench::worst::move (eq, bench::motion (start), tube);

            bench::copyBlock (buffer, start, blockSize);
            eq.process (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, processBlock);
        state.SetLabel ("SmartEQ");
    }

    void BM_SmartEQ_Steady (benchmark::State& state)      { runSmartEq (state, false, false); }
    void BM_SmartEQ_Moving (benchmark::State& state)      { runSmartEq (state, false, true); }
    void BM_SmartEQ_Tube_Steady (benchmark::State& state) { runSmartEq (state, true, false); }
    void BM_SmartEQ_Tube_Moving (benchmark::State& state) { runSmartEq (state, true, true); }
}

BENCHMARK (BM_SmartEQ_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_SmartEQ_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_SmartEQ_Tube_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_SmartEQ_Tube_Moving)->Apply (bench::audioCase);
