#pragma once

#include "main/MainComponent.h"

// Reaches the two generative engines, the knobs that drive them and the recording panel's
// hooks in MainComponent.
class MainComponentEnginesAccess
{
public:
    explicit MainComponentEnginesAccess (MainComponent& c) : mc (c) {}

    MainComponent& mc;

    KorruptEngine& korrupt()            { return mc.korruptEngine; }
    MashEngine& mash()                  { return mc.mashEngine; }
    KorruptKnob& korruptKnob()          { return mc.korruptKnob; }
    MashKnob& mashKnob()                { return mc.mashKnob; }
    PandoraKnob& pandoraKnob()          { return mc.pandoraKnob; }
    StutterKnob& stutterKnob()          { return mc.stutterKnob; }
    KorruptXYGrid* xyGrid()             { return mc.korruptXYGrid.get(); }
    juce::DocumentWindow* xyWindow()    { return mc.korruptXYWindow.get(); }
    void setMainTempo (float bpm)       { mc.bpm.store (bpm); }
    RecordingWindow& recordingWindow()  { return mc.recordingWindow; }
    juce::TextButton& captureButton()   { return mc.captureButton; }
    bool recordingWindowShown() const   { return mc.recordingWindowShown.load(); }

    void toneMax (float value)          { mc.toneMaxChanged (value); }
    void toneMaxMenu (int id)           { mc.handleOblivionMenuResult (id); }
    void korruptMenu (int id)           { mc.handleKorruptMenuResult (id); }
    void mashMenu (int id)              { mc.handleMashMenuResult (id); }
    void pandoraMenu (int id)           { mc.handlePandoraMenuResult (id); }
    void stutterMenu (int id)           { mc.handleStutterMenuResult (id); }
    bool key (const juce::KeyPress& k)  { return mc.keyPressed (k, &mc); }
    void clickCapture()                 { mc.buttonClicked (&mc.captureButton); }

    /** One empty stereo block through the device callback. */
    void block (int n = 256)
    {
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        mc.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
    }
};

/** A main component whose blocks the test pulls itself, prepared at 48 kHz in blocks of 256,
    with its access. */
struct EnginesTestWindow
{
    EnginesTestWindow() : a (mc)
    {
        mc.shutdownAudio();
        mc.prepareToPlay (256, 48000.0);
    }

    MainComponent mc;
    MainComponentEnginesAccess a;
};
