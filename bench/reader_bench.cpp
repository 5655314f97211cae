// The dictionary reader alone at its worst case, 48 kHz, 64- and 512-sample blocks: a generated
// 1000-word text read at the fastest clock (AGGRO, SYNC at 240 BPM), micro-pitch, granular and
// half-time on, MIX 100. The reading clock ticks every 33 ms of audio, outside the timed block,
// as the message thread does. The moving row also pushes the engines' targets every block,
// with a pitch that puts the grains between frames and the fastest grain clock.

#include "WorstCases.h"

namespace
{
    void runReader (benchmark::State& state, bool moving)
    {
        const int blockSize = (int) state.range (0);

        DictionaryReader reader (nullptr);
        reader.prepare (bench::sampleRate);
        bench::worst::setUp (reader);

        juce::AudioBuffer<float> buffer (2, blockSize);
        const int samplesPerTick = (int) (bench::sampleRate * 0.033);
        int nextTick = 0;

        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            if (block == 0)
                nextTick = 0;   // every pass starts the block count again
            if (block * blockSize >= nextTick)
            {
                nextTick = block * blockSize + samplesPerTick;
                if (moving)
                    bench::worst::move (reader, bench::motion (start));

                reader.timerCallback();
            }

            bench::copyBlock (buffer, start, blockSize);
            reader.process (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, processBlock);
    }

    void BM_Reader_Steady (benchmark::State& state) { runReader (state, false); }
    void BM_Reader_Moving (benchmark::State& state) { runReader (state, true); }
}

BENCHMARK (BM_Reader_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_Reader_Moving)->Apply (bench::audioCase);
