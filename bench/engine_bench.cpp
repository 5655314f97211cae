// The whole audio road without a window: AudioEngine with the stimulus playing as the loaded
// file (looped), every effect of the chain active in Serial routing at its own worst case (the
// settings of its row alone: the Distorter at +48 dB, the Stereo Utility Max expanding, TimePro
// Granular, the Smart EQ's tube drive, the Atomizer with every stage on, the imager with every
// stage on, the chaos generator and a noisy picture), the Korrupt engine on at the top level and full amount,
// the Mash engine on at full amount, the circuit bend's full bend at 100 %, a tempo set and the
// recording window shown; 48 kHz, 64- and 512-sample blocks. The whole-road rows add what the
// window's sources put in front of the chain and what the panel does behind it: the pitch knob in
// preserve-length mode at +7 semitones, KEYS in preserve-length mode with sixteen voices sounding
// notes other than middle C, the recording panel capturing "App Audio" with SMART GAIN at full,
// and both engines ungoverned. The ChainAndEngines row keeps the earlier road without them. The message thread's work (the
// reader's clock, the Korrupt engine's tick) runs between blocks at its own rate, outside the
// timed block. The moving row also moves every effect's knobs and offsets every block, as the
// effects' own rows do.

#include "WorstRoad.h"

#include <memory>

namespace
{
    void runRoad (benchmark::State& state, bool worstCase, bool moving, bool everySource = true)
    {
        const int blockSize = (int) state.range (0);

        auto rig = std::make_unique<AudioEngineRig>();
        std::unique_ptr<bench::worst::Road> worst;

        if (worstCase)
        {
            worst = std::make_unique<bench::worst::Road> (rig->engine, rig->connections(), blockSize, everySource);
        }
        else
        {
            rig->finalizer.stopTimer();
            rig->everyEffectOn();
            rig->engine.prepare (blockSize, bench::sampleRate, 0);
        }

        const auto& stim = bench::stimulus();
        juce::AudioBuffer<float> file (2, stim.numSamples());
        file.copyFrom (0, 0, stim.left.data(), stim.numSamples());
        file.copyFrom (1, 0, stim.right.data(), stim.numSamples());
        rig->play (file, bench::sampleRate);
        if (worst != nullptr)
            worst->startKeys();

        juce::AudioBuffer<float> buffer (2, blockSize);
        const juce::AudioSourceChannelInfo info (&buffer, 0, blockSize);

        // The message thread's work happens before the block's clock starts: measureBlocks
        // times the whole callback, so the controls are set here for the block to come and the
        // block itself only renders.
        const auto prepareBlock = [&] (int block)
        {
            if (worst != nullptr)
                worst->prepareBlock (block, blockSize, moving);
        };

        const auto renderBlock = [&] (int)
        {
            rig->engine.process (info);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        };

        const auto silenceRatio = bench::silenceRatio (blockSize, [&] (int block)
        {
            prepareBlock (block);
            renderBlock (block);
        });

        // The timed runs start the file from its beginning again.
        rig->engine.transport.stopAndRewind();
        rig->engine.transport.start();
        bench::measureBlocks (state, bench::sampleRate, blockSize, bench::stimulusSeconds, renderBlock, prepareBlock);

        state.counters["silence_ratio"] = silenceRatio;
    }

    void BM_Road_Engine_EveryEffect (benchmark::State& state)        { runRoad (state, false, false); }
    void BM_Road_Engine_WorstCase_Steady (benchmark::State& state)   { runRoad (state, true, false); }
    void BM_Road_Engine_WorstCase_Moving (benchmark::State& state)   { runRoad (state, true, true); }
    void BM_Road_Engine_ChainAndEngines_Moving (benchmark::State& state) { runRoad (state, true, true, false); }
}

BENCHMARK (BM_Road_Engine_EveryEffect)->Apply (bench::audioCase);
BENCHMARK (BM_Road_Engine_WorstCase_Steady)->Apply (bench::audioCase);
BENCHMARK (BM_Road_Engine_WorstCase_Moving)->Apply (bench::audioCase);
BENCHMARK (BM_Road_Engine_ChainAndEngines_Moving)->Apply (bench::audioCase);
