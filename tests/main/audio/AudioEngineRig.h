#pragma once

#include "engines/KorruptEngine.h"
#include "engines/MashEngine.h"
#include "main/ParameterRandomiser.h"
#include "main/audio/AudioEngine.h"
#include "../chain/EffectRack.h"
#include "recording/RecordingWindow.h"

#include <memory>

/** Every effect of `fx` active, the three with sound at heavy settings: the rig's and the
    window's own effects alike. */
inline void everyEffectOn (const EffectDispatcher::Effects& fx)
{
    fx.distortionSuite.driveKnob.setValueSilently (12.0);
    fx.distortionSuite.mixKnob.setValueSilently (100.0);
    fx.stereoUtilityMax.leftMixKnob.setValueSilently (50.0);
    fx.delayVerb.delayLeftKnob.setValueSilently (50.0);
    fx.atomizer.leftMixKnob.setValueSilently (50.0);
    fx.imager.imageLoaded = true;
    fx.timePro.mixKnob.setValueSilently (50.0);
    fx.dictionaryReader.reading = true;
    fx.dictionaryReader.wordCount = 1;
    fx.finalizer.densityAmount = 1.0f;
    fx.finalizer.aboveAmount = 1.0f;
    fx.finalizer.belowAmount = 1.0f;
    fx.finalizer.dcFilterButton.setToggleStateAndMirror (true, juce::dontSendNotification);
}

// The audio road without a window: the engine wired to the nine effects, the two engines, the
// randomiser and a recording panel, as the main window wires it. Used by the engine's tests
// and its benchmark row.
struct AudioEngineRig : EffectRack
{
    KorruptEngine korrupt;
    MashEngine mash;
    ParameterRandomiser randomiser;
    RecordingWindow recordingWindow;
    std::atomic<float> stutterTempo { 120.0f };
    std::atomic<int> circuitBendMode { 7 };

    AudioEngine engine;

    AudioEngineRig() { engine.connect (connections()); }

    AudioEngine::Connections connections()
    {
        return { effects(), korrupt, mash, randomiser, recordingWindow, stutterTempo, circuitBendMode };
    }

    /** Hands `samples` (two channels at `rate`) to the transport as the loaded file, looping,
        and starts it. */
    void play (const juce::AudioBuffer<float>& samples, double rate)
    {
        auto audio = std::make_unique<DecodedAudio>();
        audio->samples = samples;
        audio->sampleRate = rate;
        audio->fileChannels = samples.getNumChannels();
        engine.transport.setSource (std::move (audio));
        engine.transport.setLoopEnabled (true);
        engine.loadedFileExists = true;
        engine.transport.start();
    }

    /** Every effect of the chain active, the three with sound at heavy settings. */
    void everyEffectOn() { ::everyEffectOn (effects()); }
};

/** The engine as the window hands it to the device callback. */
struct AudioEngineSource : juce::AudioSource
{
    explicit AudioEngineSource (AudioEngine& e) : engine (e) {}
    void prepareToPlay (int block, double rate) override { engine.prepare (block, rate, 0); }
    void releaseResources() override { engine.release(); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { engine.process (info); }
    AudioEngine& engine;
};
