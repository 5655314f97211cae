#pragma once

#include "main/MainComponent.h"
#include "../../support/LoadWait.h"

#include <array>

// Reaches the transport side of MainComponent for the audio-road tests: the handlers the
// buttons, menus and choosers call, and the state they leave behind.
class MainComponentRoadAccess
{
public:
    explicit MainComponentRoadAccess (MainComponent& c) : mc (c) {}

    MainComponent& mc;

    TransportEngine& transport()            { return mc.transport; }
    AudioEngine& audioEngine()              { return mc.audioEngine; }
    /** The road's wiring as the window hands it to its engine. */
    AudioEngine::Connections connections()
    {
        return { { mc.distortionSuite, mc.stereoUtilityMax, mc.delayVerb, mc.atomizer, mc.imager, mc.timePro,
                   mc.dictionaryReader, mc.smartEq, mc.finalizer },
                 mc.korruptEngine, mc.mashEngine, mc.randomiser, mc.recordingWindow, mc.stutterKnob.tempoBpm,
                 mc.mathControlKnob.mode };
    }
    juce::TextButton& playButton()          { return mc.playButton; }
    juce::TextButton& stopButton()          { return mc.stopButton; }
    juce::TextButton& playRevButton()       { return mc.playRevButton; }
    juce::TextButton& captureButton()       { return mc.captureButton; }
    juce::TextButton& revertButton()        { return mc.revertButton; }
    juce::TextButton& freezeButton()        { return mc.freezeButton; }
    juce::ToggleButton& loopButton()        { return mc.loopButton; }
    juce::Label& fileLabel()                { return mc.fileLabel; }
    RecordingWindow& recordingWindow()      { return mc.recordingWindow; }
    TavroFinalizer& finalizer()             { return mc.finalizer; }
    audiofile::Loader& audioLoader()        { return mc.audioLoader; }
    const juce::File& loadedFile() const    { return mc.loadedFile; }
    std::array<WaveformView*, 2> waveformViews() { return { &mc.waveformView, &mc.finalizerPanel.waveformView }; }
    DistortionSuite& distortionSuite()      { return mc.distortionSuite; }
    DictionaryReader& dictionaryReader()    { return mc.dictionaryReader; }
    BeatClock& beatClock()                  { return mc.beatClock; }
    ParameterRandomiser& randomiser()       { return mc.randomiser; }
    OblivionKnob& toneMaxKnob()             { return mc.toneMaxKnob; }
    MathControlKnob& mathControlKnob()      { return mc.mathControlKnob; }
    LevelMeter& levelMeter()                { return mc.levelMeter; }
    std::atomic<float>& volumeGain()        { return mc.volumeGain; }
    float stereoUtilityTempo() const        { return mc.stereoUtilityMax.bpm.load(); }
    float delayVerbTempo() const            { return mc.delayVerb.bpm.load(); }
    float chainTempo() const                { return mc.chainTempo; }
    bool frozen() const                     { return mc.frozen.load(); }
    bool recordingWindowShown() const       { return mc.recordingWindowShown.load(); }
    bool loadedFileExists() const           { return mc.loadedFileExists.load(); }
    int knobAnimationFps() const            { return mc.knobAnimationFps; }
    bool knobAnimationEnabled() const       { return mc.knobAnimationEnabled; }
    const std::vector<MainComponent::LoopSequenceEntry>& loopSequence() const { return mc.loopSequence; }

    void load (const juce::File& file)            { mc.loadAudioFile (file); test_support::waitForAudioLoad (mc); }
    void chooserResult (const juce::File& file)   { mc.loadChosenFile (file); test_support::waitForAudioLoad (mc); }
    /** The chooser's result as the window gets it: the load runs on, this returns at once. */
    void chooseWithoutWaiting (const juce::File& file) { mc.loadChosenFile (file); }
    /** What a settled load (or the start) freed has gone back to the system. */
    bool memoryReturned() const { return mc.memoryReturnAtMs == 0.0 && (mc.memoryReturn == nullptr || mc.memoryReturn->isDone()); }
    void click (juce::Button& button)             { mc.buttonClicked (&button); }
    void poll()                                   { mc.pollTransportNotices(); }
    void timerTick()                              { mc.timerCallback(); }
    bool press (const juce::KeyPress& key)        { return mc.keyPressed (key, nullptr); }
    bool isPlaying() const                        { return mc.isPlaying(); }
    void setBpm (float bpm)                       { mc.setBpm (bpm); }
    void presetMenu (int id)                      { mc.handlePresetMenuResult (id); }
    void mathControlMenu (int id)                 { mc.handleMathControlMenuResult (id); }
    void postMacroValue (int index, float value)  { mc.applyPostedMacroValue (index, value); }
    void playRevMenu (int id)                     { mc.handlePlayRevMenuResult (id); }
    void pitch (float octaves)                    { mc.pitchChanged (octaves); }
    void pan (float value)                        { mc.panChanged (value); }
    void width (float value)                      { mc.widthChanged (value); }
    void volume (float value)                     { mc.volumeChanged (value); }
    void revert()                                 { mc.revert(); }
    void addRepeat (int portion, const juce::String& text) { mc.addLoopSequenceEntry (portion, text); }

    static juce::String playRevItemText (int item, int order) { return MainComponent::playRevMenuItemText (item, order); }

    /** REV and PLAYREV as a click leaves them: the toggle flips, then the handler runs. */
    void setRev (bool on)      { mc.revButton.setToggleState (on, juce::dontSendNotification); mc.revButtonClicked(); }
    void setPlayRev (bool on)  { mc.playRevButton.setToggleState (on, juce::dontSendNotification); mc.playRevButtonClicked(); }
    void setLoop (bool on)     { mc.loopButton.setToggleState (on, juce::dontSendNotification); click (mc.loopButton); }
};
