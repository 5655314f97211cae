/*
 * Test access to the parts of MainComponent that the computer keyboard drives, reached through the
 * inherited mc reference: the key handlers, the knobs and buttons the shortcuts move, the
 * pitch-glide fields, the note-key map with its octave and held notes, and the sampler.
 * Construction stops mc's timer. resetShortcutState puts the shortcut-touched state back between
 * test cases, setKeys runs the KEYS button's handler after setting its toggle, and load returns
 * only once the file has finished loading.
 */
#pragma once

#include "main/MainComponentTestAccess.h"
#include "../../support/LoadWait.h"

// Reaches what the computer keyboard moves inside MainComponent: the knobs and buttons of the
// shortcuts, the pitch glide, the note keys with their octave and the sampler they play.
class MainComponentKeysAccess : public MainComponentTestAccess
{
public:
    explicit MainComponentKeysAccess (MainComponent& c) : MainComponentTestAccess (c) { mc.stopTimer(); }

    // No originating component is passed; the returned bool is what the window's key handler
    // reports, read by the tests as whether the key was taken.
    bool press (const juce::KeyPress& key)  { return mc.keyPressed (key, nullptr); }
    // Passes isKeyDown as false, so the window hears of a key going up.
    bool keyStateChanged()                  { return mc.keyStateChanged (false, nullptr); }

    VolumeKnob& volumeKnob()                { return mc.volumeKnob; }
    float volumeGain() const                { return mc.volumeGain.load(); }
    PitchKnob& pitchKnob()                  { return mc.pitchKnob; }
    PanKnob& panKnob()                      { return mc.panKnob; }
    bool glideActive() const                { return mc.pitchGlideActive; }
    float glideTarget() const               { return mc.pitchGlideTarget; }
    float glideRate() const                 { return mc.pitchGlideRate; }

    juce::TextButton& playRevButton()       { return mc.playRevButton; }
    juce::TextButton& meterButton()         { return mc.meterButton; }
    juce::TextButton& keysButton()          { return mc.keysButton; }
    juce::TextButton& captureButton()       { return mc.captureButton; }
    RecordingWindow& recordingWindow()      { return mc.recordingWindow; }
    int stereoUtilityPanelState() const     { return mc.stereoUtilityPanelState; }

    /** Back to the state of a fresh window for what the shortcuts touch: nothing muted yet,
        MasterPro at 0, not frozen, the toggles off. */
    void resetShortcutState()
    {
        // Every knob's mute memory becomes 50, so a mute key on a knob at 0 that was never muted
        // brings it to 50.
        mc.knobMuteMemory.fill (50.0f);
        mc.masterProKnob.setLevel (0);
        // toggleFreeze flips the state, so it is called only while frozen.
        if (mc.frozen.load())
            mc.toggleFreeze();
        // The toggles are cleared with dontSendNotification, so no button handler runs during the
        // reset.
        for (auto* b : { static_cast<juce::Button*> (&mc.loopButton), static_cast<juce::Button*> (&mc.playRevButton),
                         static_cast<juce::Button*> (&mc.meterButton), static_cast<juce::Button*> (&mc.keysButton) })
            b->setToggleState (false, juce::dontSendNotification);
    }

    static juce::PopupMenu keysMenu (bool preserveLength) { return MainComponent::buildKeysMenu (preserveLength); }

    void setKeys (bool on)  { mc.keysButton.setToggleState (on, juce::dontSendNotification); mc.keysButtonClicked(); }
    int octave() const      { return mc.samplerOctave; }
    const std::map<int, int>& noteKeys() const { return mc.keyNoteMap; }
    void setOctave (int o)  { mc.samplerOctave = o; }
    void chooseKeysMenu (int id) { mc.handleKeysMenuResult (id); }
    juce::String noteText() const { return mc.noteLabel.getText(); }
    size_t heldNotes() const { return mc.heldNotes.size(); }
    bool askingAfterHeldKeys() const { return mc.noteKeyPoll.isWatching(); }
    void showKeysMenu() { mc.showKeysMenu(); }
    KeyboardSampler& sampler() { return mc.sampler; }
    juce::File loadedFile() const { return mc.loadedFile; }
    void load (const juce::File& f) { mc.loadAudioFile (f); test_support::waitForAudioLoad (mc); }
};
