// The multi-effect imager alone at its worst case, 48 kHz, 64- and 512-sample blocks: every
// stage on (PAN, DIST, DLY, VERB, EXC, HRTF, M/S, C>F), QUALITY 100, MASTER 100, the LFOs at
// 20 Hz, with the features of a noisy picture handed over through the published set the
// analysis uses; a second case runs MANUAL with DRIVE, DLY, VERB and EXC at 100. The moving
// rows move the knobs and publish a new feature set every block, so the two-ear filters are
// designed anew each block. The true worst case adds the two modulation sources that cannot be
// filled through the array sine: the smooth random shape and the chaos generator, each with
// every feature moving and the channels apart (the right one 6 dB down).

#include "WorstCases.h"

namespace
{
    using bench::worst::ImagerSource;

    void runImager (benchmark::State& state, bool manual, bool moving, ImagerSource source = ImagerSource::sine)
    {
        const int blockSize = (int) state.range (0);

        MultiEffectImagerProProcessor fx;
        fx.prepare (bench::sampleRate, blockSize);

        const auto worst = bench::worst::imager (manual, source);
        bench::worst::setUp (fx.parameters, worst);

        juce::AudioBuffer<float> buffer (2, blockSize);

        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);

            if (moving)
                bench::worst::move (fx.parameters, worst, bench::motion (start));

            bench::copyBlock (buffer, start, blockSize);
            if (worst.apart())
                buffer.applyGain (1, 0, blockSize, 0.5f);
            fx.process (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, processBlock);
    }

    void BM_Imager_Steady (benchmark::State& state)        { runImager (state, false, false); }
    void BM_Imager_Moving (benchmark::State& state)        { runImager (state, false, true); }
    void BM_Imager_Manual_Steady (benchmark::State& state) { runImager (state, true, false); }
    void BM_Imager_Manual_Moving (benchmark::State& state) { runImager (state, true, true); }
    void BM_Imager_Random_Moving (benchmark::State& state) { runImager (state, false, true, ImagerSource::smoothRandom); }
    void BM_Imager_Chaos_Moving (benchmark::State& state)  { runImager (state, false, true, ImagerSource::chaos); }
}

BENCHMARK (BM_Imager_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Manual_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Manual_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Random_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_Imager_Chaos_Moving)->Apply (bench::audioCase);
