// The Stereo Utility Max alone at its worst case, 48 kHz, 64- and 512-sample blocks: every stage
// on (widest bands and width, balance, mono bass, mid and side gains, level and time
// differences, fine delays, full phase rotation, side dynamics, Haas, full pitch spread, the
// fastest and deepest chorus, rotation, full centre extraction, the decorrelation cascade and
// the largest diffused room), both mixes at 100 and the spectrum display fed. Three settings
// compete for the slowest: the side dynamics compressing 4:1 or expanding 0.5:1, and the
// cascade half mixed with the direct sound (IACC 50); the report keeps the worst. The moving
// rows also move every continuous knob and the offsets.

#include "BenchSpectrumFeed.h"
#include "WorstCases.h"

namespace
{
    using bench::worst::StereoCase;

    void runStereoUtility (benchmark::State& state, StereoCase which, bool moving)
    {
        const int blockSize = (int) state.range (0);

        StereoUtilityMaxProcessor fx;
        bench::SpectrumFeed feed;
        fx.setOutputTap (&feed);
        fx.prepare (bench::sampleRate, blockSize);

        auto& p = fx.parameters;
        const auto worst = bench::worst::stereoUtility (which);
        bench::worst::setUp (p, worst);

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
        fx.setOutputTap (nullptr);
        state.SetLabel ("StereoUtility");
    }

    void BM_StereoUtility_Steady (benchmark::State& state)           { runStereoUtility (state, StereoCase::compressing, false); }
    void BM_StereoUtility_Moving (benchmark::State& state)           { runStereoUtility (state, StereoCase::compressing, true); }
    void BM_StereoUtility_Expanding_Steady (benchmark::State& state) { runStereoUtility (state, StereoCase::expanding, false); }
    void BM_StereoUtility_Expanding_Moving (benchmark::State& state) { runStereoUtility (state, StereoCase::expanding, true); }
    void BM_StereoUtility_Iacc50_Steady (benchmark::State& state)    { runStereoUtility (state, StereoCase::iacc, false); }
    void BM_StereoUtility_Iacc50_Moving (benchmark::State& state)    { runStereoUtility (state, StereoCase::iacc, true); }
}

BENCHMARK (BM_StereoUtility_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_StereoUtility_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_StereoUtility_Expanding_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_StereoUtility_Expanding_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_StereoUtility_Iacc50_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_StereoUtility_Iacc50_Moving)->Apply (bench::audioCase);
