// The DelayVerb alone at its worst case, 48 kHz, 64- and 512-sample blocks: both mixes of the
// delay and of the reverb at 100, FDBK 95, the deepest and fastest wobble, the largest and
// longest room with full damping, SYNC on at 120 BPM, the spectrum display fed, and the XY pad
// at full ping-pong sweeping sideways every block. The moving row also moves every continuous
// knob and the offsets. The longest-note row plays a dotted 1/1 at 40 BPM, longer than the line:
// the delay at the line's longest, 5 s behind the writes, with the wobble held inside the line.

#include "BenchSpectrumFeed.h"
#include "WorstCases.h"

namespace
{
    void runDelayVerb (benchmark::State& state, bool moving, bool longestNote = false)
    {
        const int blockSize = (int) state.range (0);

        DelayVerbProcessor fx;
        bench::SpectrumFeed feed;
        fx.setOutputTap (&feed);
        fx.prepare (bench::sampleRate, blockSize);

        auto& p = fx.parameters;
        const auto worst = bench::worst::delayVerb();
        bench::worst::setUp (p, worst);
        if (longestNote)
        {
            p.note = 5.0f;
            p.type = 1.0f;
            p.bpm = 40.0f;
        }

        juce::AudioBuffer<float> buffer (2, blockSize);

        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            bench::worst::movePad (p, block);   // a new pan every block
            if (moving)
                bench::worst::move (p, worst, bench::motion (start));

            bench::copyBlock (buffer, start, blockSize);
            fx.process (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, processBlock);
        fx.setOutputTap (nullptr);
    }

    void BM_DelayVerb_Steady (benchmark::State& state) { runDelayVerb (state, false); }
    void BM_DelayVerb_Moving (benchmark::State& state) { runDelayVerb (state, true); }
    void BM_DelayVerb_LongestNote (benchmark::State& state) { runDelayVerb (state, false, true); }
}

BENCHMARK (BM_DelayVerb_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_DelayVerb_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_DelayVerb_LongestNote)->Apply (bench::audioCase);
