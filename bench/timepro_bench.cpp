// TimePro alone at its worst case, 48 kHz, 64- and 512-sample blocks, in each of its twelve
// modes, fully wet and with the trigger on (bench::worst::timePro lists the settings); the
// report's TimePro figure is the worst of these rows. The moving rows also move every
// continuous knob of the mode.

#include "WorstCases.h"

#include "platform/CrtRand.h"

namespace
{
    // Each row builds a fresh processor, applies the worst-case settings for one mode (an index
    // from 0 to 11, as passed by the wrappers below) and times it block by block. With moving set,
    // the knobs also change before every block.
    void runTimePro (benchmark::State& state, int mode, bool moving)
    {
        const int blockSize = (int) state.range (0);
        // The random generator is seeded with a fixed value before the processor is prepared, so
        // any draws taken from it afterwards repeat the same sequence on every row and every run.
        platform::crtSrand (1);

        HeightAndWeightProcessor fx;
        // The processor is prepared for the row's block size before any settings are applied and
        // before any block is processed.
        fx.prepare (bench::sampleRate, blockSize);
        auto& p = fx.parameters;
        // The worst-case settings are fetched once and kept, so setUp and every later call to move
        // work from the same values for this mode.
        const auto worst = bench::worst::timePro (mode);
        // setUp takes the mode as well as the settings, so the processor is put in that mode as
        // well as given its knob values.
        bench::worst::setUp (p, mode, worst);

        juce::AudioBuffer<float> buffer (2, blockSize);
        auto processBlock = [&] (int block)
        {
            // The start sample comes from the block index, and both the source audio and the
            // motion are taken at it, so the knob movement follows the position in the material.
            const int start = bench::blockStart (block, blockSize);
            if (moving)
                bench::worst::move (p, worst, bench::motion (start));

            // The buffer is refilled from the source every block because process writes its output
            // in place; without the copy, each block would feed on the previous block's output.
            bench::copyBlock (buffer, start, blockSize);
            fx.process (buffer, 0, blockSize);
            // Marking the output as used keeps the compiler from dropping the processing whose
            // result is otherwise never read.
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        // measureEffect calls processBlock once per block with increasing indices and records the
        // timings.
        bench::measureEffect (state, blockSize, processBlock);
    }

    // The number passed is the mode index handed to bench::worst::timePro and setUp. The row name
    // is the only link here between index and mode, so reordering either side changes what a row
    // measures.
    void BM_TimePro_MicroPitch_Steady (benchmark::State& state) { runTimePro (state, 0, false); }
    void BM_TimePro_MicroPitch_Moving (benchmark::State& state) { runTimePro (state, 0, true); }
    void BM_TimePro_Granular_Steady (benchmark::State& state) { runTimePro (state, 1, false); }
    void BM_TimePro_Granular_Moving (benchmark::State& state) { runTimePro (state, 1, true); }
    void BM_TimePro_HalfTime_Steady (benchmark::State& state) { runTimePro (state, 2, false); }
    void BM_TimePro_HalfTime_Moving (benchmark::State& state) { runTimePro (state, 2, true); }
    void BM_TimePro_Repeat_Steady (benchmark::State& state) { runTimePro (state, 3, false); }
    void BM_TimePro_Repeat_Moving (benchmark::State& state) { runTimePro (state, 3, true); }
    void BM_TimePro_Gate_Steady (benchmark::State& state) { runTimePro (state, 4, false); }
    void BM_TimePro_Gate_Moving (benchmark::State& state) { runTimePro (state, 4, true); }
    void BM_TimePro_Reverse_Steady (benchmark::State& state) { runTimePro (state, 5, false); }
    void BM_TimePro_Reverse_Moving (benchmark::State& state) { runTimePro (state, 5, true); }
    void BM_TimePro_Stretch_Steady (benchmark::State& state) { runTimePro (state, 6, false); }
    void BM_TimePro_Stretch_Moving (benchmark::State& state) { runTimePro (state, 6, true); }
    void BM_TimePro_TapeStop_Steady (benchmark::State& state) { runTimePro (state, 7, false); }
    void BM_TimePro_TapeStop_Moving (benchmark::State& state) { runTimePro (state, 7, true); }
    void BM_TimePro_VinylBrake_Steady (benchmark::State& state) { runTimePro (state, 8, false); }
    void BM_TimePro_VinylBrake_Moving (benchmark::State& state) { runTimePro (state, 8, true); }
    void BM_TimePro_Slicer_Steady (benchmark::State& state) { runTimePro (state, 9, false); }
    void BM_TimePro_Slicer_Moving (benchmark::State& state) { runTimePro (state, 9, true); }
    void BM_TimePro_StutterRamp_Steady (benchmark::State& state) { runTimePro (state, 10, false); }
    void BM_TimePro_StutterRamp_Moving (benchmark::State& state) { runTimePro (state, 10, true); }
    // Backspin, index 11, is the highest mode passed, making twelve modes with two rows each.
    void BM_TimePro_Backspin_Steady (benchmark::State& state) { runTimePro (state, 11, false); }
    void BM_TimePro_Backspin_Moving (benchmark::State& state) { runTimePro (state, 11, true); }
}

// audioCase sets the block sizes that runTimePro reads back through state.range (0).
BENCHMARK (BM_TimePro_MicroPitch_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_MicroPitch_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Granular_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Granular_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_HalfTime_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_HalfTime_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Repeat_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Repeat_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Gate_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Gate_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Reverse_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Reverse_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Stretch_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Stretch_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_TapeStop_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_TapeStop_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_VinylBrake_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_VinylBrake_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Slicer_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Slicer_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_StutterRamp_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_StutterRamp_Moving)->Apply (bench::audioCase);
// Every wrapper above is registered the same way, so each mode runs at the same block sizes.
BENCHMARK (BM_TimePro_Backspin_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_TimePro_Backspin_Moving)->Apply (bench::audioCase);
