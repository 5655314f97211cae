#pragma once

// The whole road at every slot's worst case, for any AudioEngine wired as the window wires it:
// the engine bench's window-less rig and the window's own road share one set-up, so the two
// rows measure the same configuration.

#include "WorstCases.h"

#include "../tests/main/audio/AudioEngineRig.h"

namespace bench::worst
{
    class Road
    {
    public:
        Road (AudioEngine& roadEngine, const AudioEngine::Connections& parts, int blockSize, bool everySource)
            : engine (roadEngine), p (parts), fx (parts.effects), wholeRoad (everySource)
        {
            fx.finalizer.stopTimer();
            everyEffectOn (fx);

            setUp (fx.distortionSuite.getProcessor(), DistortionSuiteProcessor::distorterMode, distortion);
            setUp (fx.stereoUtilityMax.getProcessor().parameters, stereo);
            setUp (fx.delayVerb.getProcessor().parameters, delay);
            setUp (fx.timePro.getProcessor().parameters, 1, timePro);
            setUp (fx.atomizer.parameters, atomizer);
            setUp (fx.imager.getProcessor().parameters, imager);
            fx.smartEq.getProcessor().publishBands (smartEqBands (smartEqKnobs, 0.0f, true));
            finalizerSettings = finalizer (fx.finalizer);

            p.circuitBendMode = 7;
            engine.circuitBendAmount = 100.0f;
            engine.bpm = 120.0f;
            engine.recordingWindowShown = true;

            engine.prepare (blockSize, sampleRate, 0);

            // After the prepare, which sizes the reader's buffers and the engines.
            setUp (fx.dictionaryReader);
            fx.finalizer.updateEqCoefficients();

            auto& korrupt = p.korruptEngine;
            korrupt.setClockSeed (1ull);
            korrupt.active = true;
            korrupt.timerTick();   // the idle tick after switching on frees the gesture slots
            korrupt.setLevelFromKnob (10);
            korrupt.amount = 1.0f;
            korrupt.safeMode = false;
            p.mashEngine.enabled = true;
            p.mashEngine.amount = 1.0f;

            if (wholeRoad)
                addSources();
        }

        /** Once the file is playing: KEYS takes its copy of it. */
        void startKeys()
        {
            if (wholeRoad)
                engine.sampler.publishCopy (KeyboardSampler::makeCopy (engine.transport.getSource()));
        }

        /** The other threads' work for block `block`, before its clock starts: the message
            thread's ticks about every 33 ms of audio, the knob writes, a KEYS note. */
        void prepareBlock (int block, int blockSize, bool moving)
        {
            const int start = block * blockSize;
            const auto s = motion (blockStart (block, blockSize));
            if (block == 0)
                nextTick = 0;
            if (start >= nextTick)
            {
                nextTick = start + (int) (sampleRate * 0.033);
                tick (s, moving);
            }
            moveEveryBlock (block, s, moving);
            playKeys();
        }

    private:
        AudioEngine& engine;
        AudioEngine::Connections p;
        EffectDispatcher::Effects fx;

        DistortionSettings distortion = worst::distortion (DistortionSuiteProcessor::distorterMode, 48.0);
        StereoSettings stereo = stereoUtility (StereoCase::expanding);
        DelaySettings delay = delayVerb();
        TimeProSettings timePro = worst::timePro (1);
        AtomizerSettings atomizer = worst::atomizer();
        ImagerSettings imager = worst::imager (false, ImagerSource::chaos);
        std::vector<FinalizerSetting> finalizerSettings;

        bool wholeRoad = false;
        int nextNote = 0, nextTick = 0;

        /** The pitch knob, KEYS and the recording panel as the window sets them, both engines
            ungoverned. */
        void addSources()
        {
            engine.pitchSpectralProcessor.setPitchShift (7.0f);
            engine.pitchSpectralProcessor.enabled = true;

            engine.keysOn = true;
            engine.keysPreserveLength = true;

            p.korruptEngine.governorOn = false;
            p.mashEngine.governorOn = false;

            auto& capture = p.recordingWindow.capture;
            capture.smartGainAmount = 1.0f;
            capture.reserveTake();
            capture.beginTake();
        }

        /** Sixteen voices stay busy: every block starts one more note (never middle C), stealing
            the oldest, as the keys bench does. */
        void playKeys()
        {
            if (! wholeRoad)
                return;
            engine.sampler.noteOn (KeyboardSampler::Producer::midi, 61 + nextNote % 12, 0.9f);
            nextNote = (nextNote + 5) % 24;
        }

        /** The message thread's share: the reader's clock and the Korrupt engine's tick. */
        void tick (double s, bool moving)
        {
            if (moving)
                move (fx.dictionaryReader, s);
            fx.dictionaryReader.timerCallback();
            p.korruptEngine.timerTick();
        }

        /** What moves every block: the pad always, everything else in the moving rows. */
        void moveEveryBlock (int block, double s, bool moving)
        {
            movePad (fx.delayVerb.getProcessor().parameters, block);
            if (! moving)
                return;

            move (fx.distortionSuite.getProcessor(), distortion, s);
            move (fx.stereoUtilityMax.getProcessor().parameters, stereo, s);
            move (fx.delayVerb.getProcessor().parameters, delay, s);
            move (fx.timePro.getProcessor().parameters, timePro, s);
            move (fx.atomizer.parameters, atomizer, s);
            move (fx.imager.getProcessor().parameters, imager, s);
            move (fx.smartEq.getProcessor(), s, true);
            move (finalizerSettings, s);
            fx.finalizer.updateEqCoefficients();
        }
    };
}
