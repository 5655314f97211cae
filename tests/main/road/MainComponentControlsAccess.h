#pragma once

#include "main/MainComponent.h"
#include "../../support/LoadWait.h"

// Reaches the transport-side controls of MainComponent: KEYS and its menu, the sampler's notes
// and markers, pitch, the loop region, the tempo editor, TAP, SYNC and the LOAD WAV result.
class MainComponentControlsAccess
{
public:
    explicit MainComponentControlsAccess (MainComponent& c) : mc (c) {}

    MainComponent& mc;

    void setKeys (bool on)           { mc.keysButton.setToggleState (on, juce::dontSendNotification); mc.keysButtonClicked(); }
    void keysMenu (int id)           { mc.handleKeysMenuResult (id); }
    static juce::PopupMenu keysMenuFor (bool preserve) { return MainComponent::buildKeysMenu (preserve); }
    juce::String keysText() const    { return mc.keysButton.getButtonText(); }
    juce::String noteText() const    { return mc.noteLabel.getText(); }
    int octave() const               { return mc.samplerOctave; }
    void setOctave (int o)           { mc.samplerOctave = o; }
    void noteOn (int note)           { mc.samplerNoteOn (note, 1.0f); }
    void noteOff (int note)          { mc.samplerNoteOff (note); }
    void markersTick()               { mc.updateSamplerMarkers(); }
    KeyboardSampler& sampler()       { return mc.sampler; }
    int samplerLength() const        { return mc.samplerLength.load(); }
    SpectralProcessor& samplerShifter() { return mc.samplerSpectralProcessor; }
    WaveformView& waveformView()     { return mc.waveformView; }
    double loadedSeconds() const     { return mc.loadedFileSeconds; }

    void pitchMode (bool preserve)   { mc.pitchKnob.setPreserveLength (preserve); }
    void pitch (float octaves)       { mc.pitchChanged (octaves); }
    float pitchRate() const          { return mc.transport.getPitchPlaybackRate(); }
    SpectralProcessor& pitchShifter() { return mc.pitchSpectralProcessor; }

    void loopRange (double a, double b) { mc.waveformLoopRange (a, b); }
    bool loopActive() const          { return mc.loopRangeActive.load(); }
    double loopStart() const         { return mc.loopStart; }
    double loopEnd() const           { return mc.loopEnd; }

    void type (const juce::String& t) { mc.bpmEditor.setText (t, juce::dontSendNotification); }
    void returnKey()                 { mc.tempoEntered(); }
    void focusLost()                 { mc.tempoFocusLost(); }
    juce::String editorText() const  { return mc.bpmEditor.getText(); }
    juce::TextEditor& editor()       { return mc.bpmEditor; }
    /** The main timer's ticks as far as the tempo editor is concerned. */
    void timerTicks (int n)          { for (int i = 0; i < n; ++i) mc.serviceTempoNotice(); }
    static int noticeTicks()         { return MainComponent::tempoNoticeLength; }
    float bpm() const                { return mc.bpm.load(); }
    BeatClock& beatClock()           { return mc.beatClock; }
    void setTapClock (std::function<double()> clock) { mc.tapClockMs = std::move (clock); }
    void tap()                       { mc.tapButtonClicked(); }

    void setSync (bool on)           { mc.syncButton.setToggleState (on, juce::dontSendNotification); mc.syncButtonClicked(); }
    bool syncOn() const              { return mc.midiClockSync.load(); }
    int& clockTicks()                { return mc.midiClockTickCount; }
    std::atomic<double>& clockPeriod() { return mc.midiClockPeriodMs; }
    double& lastClockMs()            { return mc.midiClockLastMs; }

    void load (const juce::File& f)  { mc.loadAudioFile (f); test_support::waitForAudioLoad (mc); }
    void chooserResult (const juce::File& f) { mc.loadChosenFile (f); test_support::waitForAudioLoad (mc); }
    juce::String fileLabel() const   { return mc.fileLabel.getText(); }
    bool hasSource() const           { return mc.transport.hasSource(); }
};
