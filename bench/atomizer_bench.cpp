// The Atomizer alone at its worst case, 48 kHz, 64- and 512-sample blocks: every stage on
// (INTNS 100, EXCITE 100, odd and even harmonics, the fastest and deepest sweep, FDBK 70, SUB
// 100, DYN 100 so the gate blends in too, SCOOP 90 self-oscillating, AIR +12, COMP 100) and the
// channels driven apart (R MIX below L MIX, the sweep a quarter cycle apart). The moving row
// also moves every continuous knob, XOVER and SCOOP included (so the notch is worked out every
// block), and the Korrupt and randomiser offsets.

#include "BenchSupport.h"

#include "effects/atomizer/AtomizerProcessor.h"

#include <utility>
#include <vector>

namespace
{
    using P = AtomizerParameters;

    void runAtomizer (benchmark::State& state, bool moving)
    {
        const int blockSize = (int) state.range (0);

        AtomizerProcessor fx;
        fx.prepare (bench::sampleRate, blockSize);

        auto& p = fx.parameters;
        const std::vector<std::pair<P::Knob, float>> worst {
            { P::intensity, 100.0f }, { P::excite, 100.0f }, { P::character, 75.0f }, { P::rate, 5.0f },
            { P::depth, 5.0f }, { P::feedback, 70.0f }, { P::sub, 100.0f }, { P::dynamics, 100.0f },
            { P::scoop, 90.0f }, { P::air, 12.0f }, { P::comp, 100.0f }, { P::leftMix, 100.0f },
            { P::rightMix, 85.0f }, { P::focus, 3000.0f }, { P::stereoOffset, 90.0f }, { P::tone, 3.0f },
            { P::output, -3.0f }, { P::crossover, 1000.0f }
        };
        for (const auto& [knob, value] : worst)
            p.setKnob (knob, value);

        juce::AudioBuffer<float> buffer (2, blockSize);

        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);

            if (moving)
            {
                const auto s = bench::motion (start);
                bench::moveKnobs (worst, s, [] (auto knob) -> const auto& { return P::knobTable()[(size_t) knob]; },
                                  [&p] (auto knob, float value) { p.setKnob (knob, value); });
                p.korruptOffsets[0] = (float) (10.0 * s);
                p.korruptOffsets[1] = (float) (10.0 * s);
                p.korruptOffsets[2] = (float) (10.0 + 10.0 * s);
                p.randomiserOffsetTargets[0] = (float) (20.0 + 20.0 * s);
                p.randomiserOffsetTargets[1] = (float) (15.0 + 15.0 * s);
                p.randomiserOffsetTargets[2] = (float) (15.0 + 15.0 * s);
            }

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
