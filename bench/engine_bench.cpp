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

#include "WorstCases.h"

#include "../tests/main/audio/AudioEngineRig.h"

#include <memory>

namespace
{
    struct WorstRoad
    {
        std::unique_ptr<AudioEngineRig> rig = std::make_unique<AudioEngineRig>();
        bench::worst::DistortionSettings distortion = bench::worst::distortion (DistortionSuiteProcessor::distorterMode, 48.0);
        bench::worst::StereoSettings stereo = bench::worst::stereoUtility (bench::worst::StereoCase::expanding);
        bench::worst::DelaySettings delay = bench::worst::delayVerb();
        bench::worst::TimeProSettings timePro = bench::worst::timePro (1);
        bench::worst::AtomizerSettings atomizer = bench::worst::atomizer();
        bench::worst::ImagerSettings imager = bench::worst::imager (false, bench::worst::ImagerSource::chaos);
        std::vector<bench::worst::FinalizerSetting> finalizer;

        bool wholeRoad = false;
        int nextNote = 0;

        WorstRoad (int blockSize, bool everySource) : wholeRoad (everySource)
        {
            auto& r = *rig;
            r.finalizer.stopTimer();
            r.everyEffectOn();

            bench::worst::setUp (r.distortion.getProcessor(), DistortionSuiteProcessor::distorterMode, distortion);
            bench::worst::setUp (r.stereo.getProcessor().parameters, stereo);
            bench::worst::setUp (r.delay.getProcessor().parameters, delay);
            bench::worst::setUp (r.timePro.getProcessor().parameters, 1, timePro);
            bench::worst::setUp (r.atomizer.parameters, atomizer);
            bench::worst::setUp (r.imager.getProcessor().parameters, imager);
            r.eq.getProcessor().publishBands (bench::worst::smartEqBands (bench::worst::smartEqKnobs, 0.0f, true));
            finalizer = bench::worst::finalizer (r.finalizer);

            r.circuitBendMode = 7;
            r.engine.circuitBendAmount = 100.0f;
            r.engine.bpm = 120.0f;
            r.engine.recordingWindowShown = true;

            r.engine.prepare (blockSize, bench::sampleRate, 0);

            // After the prepare, which sizes the reader's buffers and the engines.
            bench::worst::setUp (r.reader);
            r.finalizer.updateEqCoefficients();

            r.korrupt.setClockSeed (1ull);
            r.korrupt.active = true;
            r.korrupt.timerTick();   // the idle tick after switching on frees the gesture slots
            r.korrupt.setLevelFromKnob (10);
            r.korrupt.amount = 1.0f;
            r.korrupt.safeMode = false;
            r.mash.enabled = true;
            r.mash.amount = 1.0f;

            if (wholeRoad)
                addSources();
        }

        /** The pitch knob, KEYS and the recording panel as the window sets them, both engines
            ungoverned. The sampler's copy is made once the file is playing (startKeys). */
        void addSources()
        {
            auto& r = *rig;
            r.engine.pitchSpectralProcessor.setPitchShift (7.0f);
            r.engine.pitchSpectralProcessor.enabled = true;

            r.engine.keysOn = true;
            r.engine.keysPreserveLength = true;

            r.korrupt.governorOn = false;
            r.mash.governorOn = false;

            auto& capture = r.recordingWindow.capture;
            capture.smartGainAmount = 1.0f;
            capture.reserveTake();
            capture.beginTake();
        }

        void startKeys()
        {
            if (wholeRoad)
                rig->engine.sampler.publishCopy (KeyboardSampler::makeCopy (rig->engine.transport.getSource()));
        }

        /** Sixteen voices stay busy: every block starts one more note (never middle C), stealing
            the oldest, as the keys bench does. */
        void playKeys()
        {
            if (! wholeRoad)
                return;
            rig->engine.sampler.noteOn (KeyboardSampler::Producer::midi, 61 + nextNote % 12, 0.9f);
            nextNote = (nextNote + 5) % 24;
        }

        /** The message thread's share: the reader's clock and the Korrupt engine's tick, about
            every 33 ms of audio. */
        void tick (double s, bool moving)
        {
            if (moving)
                bench::worst::move (rig->reader, s);
            rig->reader.timerCallback();
            rig->korrupt.timerTick();
        }

        /** What moves every block: the pad always, everything else in the moving row. */
        void moveEveryBlock (int block, double s, bool moving)
        {
            auto& r = *rig;
            bench::worst::movePad (r.delay.getProcessor().parameters, block);
            if (! moving)
                return;

            bench::worst::move (r.distortion.getProcessor(), distortion, s);
            bench::worst::move (r.stereo.getProcessor().parameters, stereo, s);
            bench::worst::move (r.delay.getProcessor().parameters, delay, s);
            bench::worst::move (r.timePro.getProcessor().parameters, timePro, s);
            bench::worst::move (r.atomizer.parameters, atomizer, s);
            bench::worst::move (r.imager.getProcessor().parameters, imager, s);
            bench::worst::move (r.eq.getProcessor(), s, true);
            bench::worst::move (finalizer, s);
            r.finalizer.updateEqCoefficients();
        }
    };

    void runRoad (benchmark::State& state, bool worstCase, bool moving, bool everySource = true)
    {
        const int blockSize = (int) state.range (0);

        std::unique_ptr<WorstRoad> worst;
        std::unique_ptr<AudioEngineRig> plain;
        AudioEngineRig* rig = nullptr;

        if (worstCase)
        {
            worst = std::make_unique<WorstRoad> (blockSize, everySource);
            rig = worst->rig.get();
        }
        else
        {
            plain = std::make_unique<AudioEngineRig>();
            plain->finalizer.stopTimer();
            plain->everyEffectOn();
            plain->engine.prepare (blockSize, bench::sampleRate, 0);
            rig = plain.get();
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
        const int samplesPerTick = (int) (bench::sampleRate * 0.033);
        int nextTick = 0;

        // The message thread's work happens before the block's clock starts: measureBlocks
        // times the whole callback, so the controls are set here for the block to come and the
        // block itself only renders.
        const auto prepareBlock = [&] (int block)
        {
            if (worst == nullptr)
                return;

            const int start = block * blockSize;
            const auto s = bench::motion (bench::blockStart (block, blockSize));
            if (block == 0)
                nextTick = 0;
            if (start >= nextTick)
            {
                nextTick = start + samplesPerTick;
                worst->tick (s, moving);
            }
            worst->moveEveryBlock (block, s, moving);
            worst->playKeys();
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
