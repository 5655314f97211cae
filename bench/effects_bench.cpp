// The core effects alone at their worst-case settings, 48 kHz, 64- and 512-sample blocks.
// Each case runs steady (settings fixed) and moving (every continuous knob of the case follows
// a 2 s sine of +-10 % of its range, written once per block, and the offsets other subsystems
// write move likewise); the report takes the worse of the two rows.

#include "WorstCases.h"

namespace
{
    //==============================================================================
    // Distortion Suite, its processor alone: each mode with the input at +12 and at +48 dB.

    void runDistortionSuite (benchmark::State& state, int mode, double inputDb, bool moving)
    {
        const int blockSize = (int) state.range (0);

        DistortionSuiteProcessor processor;
        processor.prepare (bench::sampleRate, blockSize);

        const auto settings = bench::worst::distortion (mode, inputDb);
        bench::worst::setUp (processor, mode, settings);

        juce::AudioBuffer<float> buffer (2, blockSize);

        // The moving rows include writing the parameters (message-thread work in the real road).
        auto processBlock = [&] (int block)
        {
            const int start = bench::blockStart (block, blockSize);
            if (moving)
                bench::worst::move (processor, settings, bench::motion (start));

            bench::copyBlock (buffer, start, blockSize);
            processor.process (buffer, 0, blockSize);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        bench::measureEffect (state, blockSize, processBlock);
        // One row in the report for the three modes and both inputs: the worst of them.
        state.SetLabel ("DistortionSuite");
    }

    constexpr int distorter = DistortionSuiteProcessor::distorterMode;
    constexpr int bitcrush = DistortionSuiteProcessor::bitcrushMode;
    constexpr int kompressor = DistortionSuiteProcessor::kompressorMode;

    void BM_DistortionSuite_Distorter_Steady (benchmark::State& state)     { runDistortionSuite (state, distorter, 12.0, false); }
    void BM_DistortionSuite_Distorter_Moving (benchmark::State& state)     { runDistortionSuite (state, distorter, 12.0, true); }
    void BM_DistortionSuite_Distorter48_Steady (benchmark::State& state)   { runDistortionSuite (state, distorter, 48.0, false); }
    void BM_DistortionSuite_Distorter48_Moving (benchmark::State& state)   { runDistortionSuite (state, distorter, 48.0, true); }
    void BM_DistortionSuite_Bitcrush_Steady (benchmark::State& state)      { runDistortionSuite (state, bitcrush, 12.0, false); }
    void BM_DistortionSuite_Bitcrush_Moving (benchmark::State& state)      { runDistortionSuite (state, bitcrush, 12.0, true); }
    void BM_DistortionSuite_Bitcrush48_Steady (benchmark::State& state)    { runDistortionSuite (state, bitcrush, 48.0, false); }
    void BM_DistortionSuite_Bitcrush48_Moving (benchmark::State& state)    { runDistortionSuite (state, bitcrush, 48.0, true); }
    void BM_DistortionSuite_Kompressor_Steady (benchmark::State& state)    { runDistortionSuite (state, kompressor, 12.0, false); }
    void BM_DistortionSuite_Kompressor_Moving (benchmark::State& state)    { runDistortionSuite (state, kompressor, 12.0, true); }
    void BM_DistortionSuite_Kompressor48_Steady (benchmark::State& state)  { runDistortionSuite (state, kompressor, 48.0, false); }
    void BM_DistortionSuite_Kompressor48_Moving (benchmark::State& state)  { runDistortionSuite (state, kompressor, 48.0, true); }
}

BENCHMARK (BM_DistortionSuite_Distorter_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Distorter_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Distorter48_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Distorter48_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Bitcrush_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Bitcrush_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Bitcrush48_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Bitcrush48_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Kompressor_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Kompressor_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Kompressor48_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_DistortionSuite_Kompressor48_Moving)->Apply (bench::audioCase);
