#pragma once

#include "main/MainComponent.h"
#include "../../support/LoadWait.h"

#include <vector>

// Reaches the tempo detection and loop-portion side of MainComponent for its tests.
class MainComponentTempoAccess
{
public:
    explicit MainComponentTempoAccess (MainComponent& c) : mc (c) {}

    MainComponent& mc;

    juce::TextEditor& bpmEditor()               { return mc.bpmEditor; }
    WaveformView& waveformView()                { return mc.waveformView; }
    TransportEngine& transport()                { return mc.transport; }
    BeatClock& beatClock()                      { return mc.beatClock; }
    tempo::BpmDetectionWorker& worker()         { return mc.bpmDetection; }
    float bpm() const                           { return mc.bpm.load(); }
    float chainTempo() const                    { return mc.chainTempo; }
    const juce::String& drumStyleName() const   { return mc.drumStyleName; }
    float drumStyleConfidence() const           { return mc.drumStyleConfidence; }
    std::vector<MainComponent::LoopSequenceEntry>& loopSequence() { return mc.loopSequence; }
    int loopSequenceIndex() const               { return mc.loopSequenceIndex; }
    int loopSequenceRepeat() const              { return mc.loopSequenceRepeat; }
    bool portionsActive() const                 { return mc.portionsActive; }
    bool portionsRandomOrder() const            { return mc.portionsRandomOrder; }
    int portionBias() const                     { return mc.portionBias; }

    /** What every holder of the tempo runs at: the effects', the engines' and the chain's. */
    std::vector<float> tempiInForce() const
    {
        return { mc.stereoUtilityMax.bpm.load(), mc.delayVerb.bpm.load(), mc.atomizer.tempoBpm.load(),
                 mc.imager.bpm.load(), mc.timePro.bpm.load(), mc.dictionaryReader.bpm, mc.chainTempo,
                 mc.stutterKnob.tempoBpm.load() };
    }

    /** TAP, at `ms` on TAP's clock. */
    void tapAt (double ms)                      { mc.tapClockMs = [ms] { return ms; }; mc.tapButtonClicked(); }
    bool applyPreset (const juce::var& preset)  { return mc.applyPreset (preset); }

    void load (const juce::File& file)          { mc.loadAudioFile (file); test_support::waitForAudioLoad (mc); }
    /** A bounce written to file and loaded as the recording window hands it over. */
    void bounce (const juce::File& file)        { mc.bounceChosen(); mc.recordingBounced (file, nullptr); test_support::waitForAudioLoad (mc); }
    void detectionMenu (int id)                 { mc.handleBpmDetectionMenuResult (id); }
    void applyDetectedBpm (float bpm)           { mc.applyDetectedBpm (bpm); }
    void tempoFocusLost()                       { mc.tempoFocusLost(); }
    void portionMenu (int id)                   { mc.handlePortionMenuResult (id); }
    void sequenceMenu (int id)                  { mc.handlePortionSequenceResult (id); }
    void setPortionBias (int id)                { mc.setPortionBias (id); }
    int pickNextPortion()                       { return mc.pickNextPortion(); }
    void stepLoopPortions (double seconds)      { mc.stepLoopPortions (seconds); }
    void eraseLoopSequence()                    { mc.eraseLoopSequence(); }
    void appendLoopSequenceEntry (int p, int r) { mc.appendLoopSequenceEntry (p, r); }
};
