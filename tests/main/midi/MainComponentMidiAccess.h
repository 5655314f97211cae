/*
 * Gives MIDI tests direct access to a MainComponent's MIDI handling: it forwards calls to the
 * component's handlers and returns references to its maps, buttons, transport and sampler. The
 * constructor installs an alert sink on the component, so learn reports collect in order in alerts
 * instead of opening a box. loadMappings and load do not return until the component's background
 * work has finished. Toggle setters set the button state silently, then call the click handler
 * themselves.
 */
#pragma once

#include "main/MainComponent.h"
#include "platform/OffWindow.h"
#include "../../support/MessagePump.h"
#include "../../support/LoadWait.h"

#include <vector>

// Reaches MainComponent's MIDI side: the input callback as the MIDI thread calls it, the learn
// and device menus' handlers, the maps and the buttons. The "MIDI Learn" report is caught here
// instead of opening a box, and the MIDI clock reads a clock the test sets.
class MainComponentMidiAccess
{
public:
    struct Alert { juce::String title, message; };

    // The sink captures this, so the accessor has to outlive any alert the component raises after
    // construction.
    explicit MainComponentMidiAccess (MainComponent& c) : mc (c)
    {
        mc.midiLearnAlertSink = [this] (const juce::String& title, const juce::String& message)
        {
            alerts.push_back ({ title, message });
        };
    }

    MainComponent& mc;
    std::vector<Alert> alerts;

    // The source is passed as null. This may be called from any thread, as the stress test's MIDI
    // thread does.
    void midi (const juce::MidiMessage& m)      { mc.handleIncomingMidiMessage (nullptr, m); }
    // Replacing midiClockMs lets a test decide what time the MIDI clock handling sees.
    void setClock (std::function<double()> ms)  { mc.midiClockMs = std::move (ms); }

    // Learn
    void learnMenu (int id)                     { mc.handleMidiLearnMenuResult (id); }
    // Builds the learn menu from the current knob-to-CC map and the learn flag, the same way the
    // window builds it.
    juce::PopupMenu learnMenu() const           { return MainComponent::buildMidiLearnMenu (mc.midiMaps.knobToCc, mc.midiLearnActive.load()); }
    const midimapping::Maps& maps() const       { return mc.midiMaps; }
    /** Reads the mapping file as the window does, and waits until what was read has landed. */
    void loadMappings()                         { mc.loadMidiMappings(); waitForReads(); }
    // Pumps messages until no read started off the window's thread is still pending.
    static void waitForReads()                  { test_support::pumpUntil ([] { return platform::offWindowPending() == 0; }); }
    bool learning() const                       { return mc.midiLearnActive.load(); }
    int learnTarget() const                     { return mc.midiLearnTarget.load(); }
    juce::TextButton& learnButton()             { return mc.learnButton; }

    // Devices
    juce::PopupMenu deviceMenu() const          { return MainComponent::buildMidiDeviceMenu (mc.midiDevices, mc.midiDeviceIndex); }
    void deviceMenuResult (int id)              { mc.handleMidiDeviceMenuResult (id); }
    void setDevices (const juce::Array<juce::MidiDeviceInfo>& d) { mc.midiDevices = d; }
    int deviceIndex() const                     { return mc.midiDeviceIndex; }
    juce::String deviceName() const             { return mc.midiDeviceName; }
    bool deviceOpen() const                     { return mc.midiInput != nullptr; }
    juce::TextButton& midiButton()              { return mc.midiButton; }

    // What MIDI reaches
    void setSync (bool on)                      { mc.syncButton.setToggleState (on, juce::dontSendNotification); mc.syncButtonClicked(); }
    void setKeys (bool on)                      { mc.keysButton.setToggleState (on, juce::dontSendNotification); mc.keysButtonClicked(); }
    std::atomic<float>& bpm()                   { return mc.bpm; }
    juce::String bpmText() const                { return mc.bpmEditor.getText(); }
    // exchange both reads and clears the flag, so a second call returns false unless new MIDI
    // arrived in between.
    bool activity()                             { return mc.midiActivity.exchange (false); }
    TransportEngine& transport()                { return mc.transport; }
    juce::TextButton& playButton()              { return mc.playButton; }
    /** The main timer mirrors the transport into PLAY's caption; stopped, a test sees the handlers alone. */
    void stopMainTimer()                        { mc.stopTimer(); }
    KeyboardSampler& sampler()                  { return mc.sampler; }
    void load (const juce::File& f)             { mc.loadAudioFile (f); test_support::waitForAudioLoad (mc); }
    void pressPlay()                            { mc.playButtonClicked(); }
    void pressStop()                            { mc.stopButtonClicked(); }
    std::uint32_t loudnessRestarts() const      { return mc.finalizer.getProcessor().loudnessRestartRequests(); }

    // MasterPro is read through getLevel and the other knobs through their sliders. An unknown
    // knob id returns -1.0.
    double knobValue (int knob) const
    {
        switch (knob)
        {
            case ToneMax:     return mc.toneMaxKnob.slider.getValue();
            case SpatialMax:  return mc.spatialMaxKnob.slider.getValue();
            case MasterPro:   return mc.masterProKnob.getLevel();
            case TexturePro:  return mc.textureProKnob.slider.getValue();
            case MetaControl: return mc.metaControlKnob.slider.getValue();
            case MathControl: return mc.mathControlKnob.slider.getValue();
            default:          return -1.0;
        }
    }

    // Each item becomes "id:text", with "*" appended when ticked and "-" when disabled. For
    // example, a ticked, enabled item 100 named "Tone" reads "100:Tone*".
    static juce::StringArray itemTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            texts.add (juce::String (item.itemID) + ":" + item.text + (item.isTicked ? "*" : "")
                       + (item.isEnabled ? "" : "-"));
        }

        return texts;
    }
};
