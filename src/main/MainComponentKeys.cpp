/*
 * Binds each shortcut action to a lambda once, in wireShortcutActions, and routes every key press
 * first through that dispatcher and only on noShortcut to the sampler's note keys. A note key
 * records its character in heldNotes with the key code and note it started; keyStateChanged hands
 * over to releaseLiftedNotes, which ends the notes whose key codes are reported up, and
 * noteKeyPoll is set watching after each note key and left watching after a release pass only
 * while notes remain. The helpers step, mute and restore the macro knobs without their value
 * callbacks, keeping the value a mute took in knobMuteMemory by slot. A drag is accepted when any
 * name is an openable audio name, and only the first such file loads.
 */
#include "main/MainComponent.h"

#include "platform/AudioFormats.h"

#include <algorithm>

// The computer keyboard and dropped files: the shortcut actions, the two-row note keyboard of
// the keyboard sampler with its releases, and audio files dragged onto the window. Message
// thread throughout.

namespace
{
    using shortcuts::Action;

    // The mute memory's slots.
    enum MuteSlot { toneMaxSlot, spatialMaxSlot, textureProSlot, masterProSlot, metaControlSlot };

    // Stored as pitchGlideRate by startPitchGlide, whichever direction the glide takes.
    constexpr float glideRateOctavesPerSecond = 1.0f / 6.0f;
    // steppedPitch keeps stepped pitch within plus or minus this many octaves.
    constexpr float pitchLimitOctaves = 2.0f;

    /** Flips a button the way a click would, so its click handler runs. */
    void invertToggle (juce::Button& button)
    {
        // sendNotification makes the button's own listeners run, so a shortcut and a click take
        // the same path.
        button.setToggleState (! button.getToggleState(), juce::sendNotification);
    }

    /** Sets a macro knob from code: its callback stays quiet, only its title follows. */
    void setSilently (MacroSliderKnob& knob, double value)
    {
        knob.slider.setValue (value, juce::dontSendNotification);
        knob.updateTitle();
    }

    void stepSilently (MacroSliderKnob& knob, double delta)
    {
        // Clamped to the knob's 0..100 range: 98 stepped by +5 lands on 100, not 103.
        setSilently (knob, juce::jlimit (0.0, 100.0, knob.slider.getValue() + delta));
    }

    void muteOrRestore (MacroSliderKnob& knob, float& memory)
    {
        const auto value = knob.slider.getValue();

        // Any value above zero is remembered and zeroed; at zero the remembered value comes back,
        // so pressing twice restores the knob.
        if (value > 0.0)
        {
            memory = (float) value;
            setSilently (knob, 0.0);
        }
        else
        {
            setSilently (knob, memory);
        }
    }

    // The level callback runs either way; a first restore asks for 50, which the knob limits.
    void muteOrRestore (MasterControlKnob& knob, float& memory)
    {
        const int level = knob.getLevel();

        if (level > 0)
        {
            // The level is stored as a float but restored through an int cast.
            memory = (float) level;
            knob.setLevel (0);
        }
        else
        {
            knob.setLevel ((int) memory);
        }
    }

    float steppedPitch (const PitchKnob& knob, float octaves)
    {
        return juce::jlimit (-pitchLimitOctaves, pitchLimitOctaves, knob.getValue() + octaves);
    }
}

//==============================================================================
void MainComponent::wireShortcutActions()
{
    auto& s = shortcutActions;

    s.on (Action::toggleFreeze, [this] { toggleFreeze(); });
    // Master steps of 5 are clamped to 0..100 here, before setLevel sees them.
    s.on (Action::masterProUp, [this] { masterProKnob.setLevel (std::min (100, masterProKnob.getLevel() + 5)); });
    s.on (Action::masterProDown, [this] { masterProKnob.setLevel (std::max (0, masterProKnob.getLevel() - 5)); });
    s.on (Action::toneMaxUp, [this] { stepSilently (toneMaxKnob, 5.0); });
    s.on (Action::toneMaxDown, [this] { stepSilently (toneMaxKnob, -5.0); });

    s.on (Action::muteToneMax, [this] { muteOrRestore (toneMaxKnob, knobMuteMemory[toneMaxSlot]); });
    s.on (Action::muteSpatialMax, [this] { muteOrRestore (spatialMaxKnob, knobMuteMemory[spatialMaxSlot]); });
    s.on (Action::muteTexturePro, [this] { muteOrRestore (textureProKnob, knobMuteMemory[textureProSlot]); });
    s.on (Action::muteMasterPro, [this] { muteOrRestore (masterProKnob, knobMuteMemory[masterProSlot]); });
    s.on (Action::muteMetaControl, [this] { muteOrRestore (metaControlKnob, knobMuteMemory[metaControlSlot]); });

    s.on (Action::glideDown, [this] { startPitchGlide (-1.0f); });
    s.on (Action::glideUp, [this] { startPitchGlide (1.0f); });
    s.on (Action::pitchReset, [this]
    {
        // Reset clears the glide flag as well as moving the pitch to zero.
        pitchGlideActive = false;
        movePitch (0.0f);
    });

    // Play, stop, load and BPM detection call buttonClicked with the button, as a click on it
    // would.
    s.on (Action::play, [this] { buttonClicked (&playButton); });
    s.on (Action::stop, [this] { buttonClicked (&stopButton); });
    s.on (Action::toggleLoop, [this] { invertToggle (loopButton); });
    s.on (Action::togglePlayRev, [this] { invertToggle (playRevButton); });
    s.on (Action::load, [this] { buttonClicked (&loadButton); });

    s.on (Action::quickSave, [this] { saveQuickPreset(); });
    s.on (Action::saveDialog, [this] { showSavePresetDialog(); });
    s.on (Action::quickLoad, [this] { loadQuickPreset(); });
    s.on (Action::loadDialog, [this] { showLoadPresetDialog(); });

    // Panel actions are numbered on from panel1, so the i-th panel button answers to
    // Action::panel1 + i; each lambda captures its own button pointer.
    const auto panelButtons = getPanelButtons();
    for (size_t i = 0; i < panelButtons.size(); ++i)
        s.on ((Action) ((size_t) Action::panel1 + i), [button = panelButtons[i]] { invertToggle (*button); });

    s.on (Action::midiLearn, [this] { showMidiLearnMenu(); });
    s.on (Action::automationRecord, [this]
    {
        if (automationRecording)
            stopAutomationRecording();
        else
            startAutomationRecording();
    });
    s.on (Action::automationPlayback, [this] { toggleAutomationPlayback(); });

    s.on (Action::toggleMeter, [this] { invertToggle (meterButton); });
    s.on (Action::toggleKeys, [this] { invertToggle (keysButton); });
    s.on (Action::bpmDetection, [this] { buttonClicked (&bpmDetectButton); });
    s.on (Action::routingMenu, [this] { showRoutingMenu(); });

    // Volume steps by 5 within 0..200, through stepVolume.
    s.on (Action::volumeUp, [this] { stepVolume (5.0f); });
    s.on (Action::volumeDown, [this] { stepVolume (-5.0f); });
    // Pan moves in tenths and is clamped to -1..1; -0.95 moved left stops at -1.
    s.on (Action::panLeft, [this] { movePan (std::max (-1.0f, panKnob.getPan() - 0.1f)); });
    s.on (Action::panRight, [this] { movePan (std::min (1.0f, panKnob.getPan() + 0.1f)); });
    s.on (Action::panCentre, [this] { movePan (0.0f); });

    // A semitone is a twelfth of an octave; the sum is clamped to plus or minus two octaves.
    s.on (Action::semitoneUp, [this] { movePitch (steppedPitch (pitchKnob, 1.0f / 12.0f)); });
    s.on (Action::semitoneDown, [this] { movePitch (steppedPitch (pitchKnob, -1.0f / 12.0f)); });
    s.on (Action::octaveUp, [this] { movePitch (steppedPitch (pitchKnob, 1.0f)); });
    s.on (Action::octaveDown, [this] { movePitch (steppedPitch (pitchKnob, -1.0f)); });

    // Escape stays free for others while the recording panel is hidden.
    s.onIf (Action::closeRecording, [this]
    {
        if (! recordingWindow.isVisible())
            return false;

        recordingWindow.close();
        // The same flag and caption that recordingWindowClosed resets.
        recordingWindowShown = false;
        captureButton.setButtonText ("CAPTURE");
        return true;
    });
}

void MainComponent::startPitchGlide (float targetOctaves)
{
    pitchGlideTarget = targetOctaves;
    pitchGlideRate = glideRateOctavesPerSecond;
    pitchGlideActive = true;
}

void MainComponent::stepVolume (float delta)
{
    // After setting the knob, volumeChanged is called directly with the same clamped value.
    const float value = juce::jlimit (0.0f, 200.0f, volumeKnob.getValue() + delta);
    volumeKnob.setValue (value);
    volumeChanged (value);
}

//==============================================================================
bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Any key press first ends a refusal notice, whether or not it is then handled.
    endRefusalNotice();

    // Declined returns false so the key reaches other listeners; only noShortcut goes on to the
    // note keys.
    switch (shortcutActions.dispatch (key))
    {
        case shortcuts::Dispatcher::Outcome::handled:    return true;
        case shortcuts::Dispatcher::Outcome::declined:   return false;
        case shortcuts::Dispatcher::Outcome::noShortcut: break;
    }

    return playNoteKey (key);
}

bool MainComponent::playNoteKey (const juce::KeyPress& key)
{
    // Note keys do nothing while the keys are off or the sampler holds no samples.
    if (! keysOn.load() || samplerLength.load() == 0)
        return false;

    // Lower-case letters are folded to upper case, so 'q' and 'Q' find the same keyNoteMap entry.
    auto character = (int) key.getTextCharacter();
    if (character >= 'a' && character <= 'z')
        character += 'A' - 'a';

    if (character == '[' || character == ']')
    {
        // Octave moves are clamped to 0..8; at 8 a ']' changes nothing but is still consumed.
        const int octave = juce::jlimit (0, 8, samplerOctave + (character == ']' ? 1 : -1));

        if (octave != samplerOctave)
        {
            samplerOctave = octave;
            noteLabel.setText ("C" + juce::String (samplerOctave), juce::dontSendNotification);
        }

        return true;
    }

    const auto semitone = keyNoteMap.find (character);
    if (semitone == keyNoteMap.end())
        return false;

    // A held key repeats its press; only the first one starts the note. The press's key code
    // is what the release check asks the keyboard about.
    const int note = semitone->second + 12 * samplerOctave;

    // The character is the map key, so a repeat finds its entry already there and emplace returns
    // false: with semitone 4 at octave 3 the first press plays note 40 and repeats play nothing.
    if (heldNotes.emplace (character, HeldNote { key.getKeyCode(), note }).second)
        samplerNoteOn (note, 1.0f);

    noteKeyPoll.watch (true);

    return true;
}

bool MainComponent::keyStateChanged (bool, juce::Component*)
{
    // With the keys off, no release pass runs and the change is not claimed.
    if (! keysOn.load())
        return false;

    return releaseLiftedNotes();
}

bool MainComponent::releaseLiftedNotes()
{
    bool released = false;

    // A key seen up may be the first half of a repeat, whose press comes at once: the release
    // waits for the key's real one, and the held note plays on through the repeats.
    for (auto held = heldNotes.begin(); held != heldNotes.end();)
    {
        if (! noteKeyReleases.isReleased (held->second.keyCode))
        {
            ++held;
            continue;
        }

        // The note the key started: the octave may have moved since (], [ or the menu).
        samplerNoteOff (held->second.note);

        // erase hands back the next entry, which keeps the loop valid while it removes notes.
        held = heldNotes.erase (held);
        released = true;
    }

    // The poll stays on only while some note is still held.
    noteKeyPoll.watch (! heldNotes.empty());
    return released;
}

//==============================================================================
bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return std::any_of (files.begin(), files.end(), platform::isOpenableAudioName);
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first openable name is loaded, and only when its path is absolute; the rest of the
    // drop is ignored.
    const auto first = std::find_if (files.begin(), files.end(), platform::isOpenableAudioName);

    if (first != files.end() && juce::File::isAbsolutePath (*first))
        loadAudioFile (juce::File (*first));
}
