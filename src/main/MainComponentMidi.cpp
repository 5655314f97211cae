#include "main/MainComponent.h"
#include "main/midi/FrameworkMidi.h"
#include "platform/FileFailure.h"
#include "platform/OffWindow.h"

#include "main/ui/OwnedMenu.h"

// MIDI: the input callback, the device menu, MIDI learn and the mapping file.
//
// The framework calls handleIncomingMidiMessage on its MIDI thread. There it only starts and
// releases sampler notes (through the sampler's MIDI queue), does the clock arithmetic and
// looks controllers up in the atomic table; everything else (tempo, transport, knob values and
// learned controllers) is posted to the message thread, which alone changes the maps, writes
// the file and ends learning. The MIDI thread never waits for the message thread.

namespace
{
    const juce::Colour idleButtonColour (0xff87ceeb);
    const juce::Colour learningColour (0xffffa500);
    const juce::Colour deviceOpenColour (0xff6ec6e6);

    /** Runs fn with the component on the message thread, unless the component is gone by then.
        The SafePointer is copied from one made on the message thread: making the first one of
        a component is not safe from another thread. */
    template <typename Fn>
    void postToComponent (const juce::Component::SafePointer<MainComponent>& safe, Fn fn)
    {
        juce::MessageManager::callAsync ([safe, fn]
        {
            if (auto* c = safe.getComponent())
                fn (*c);
        });
    }
}

//==============================================================================
// MIDI thread

void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    midiActivity.exchange (true);

    // The channel is never looked at.
    if (message.isNoteOn())
    {
        samplerNoteOn (message.getNoteNumber(), (float) message.getVelocity() / 127.0f, KeyboardSampler::Producer::midi);
    }
    else if (message.isNoteOff (true))
    {
        if (keysOn.load (std::memory_order_relaxed))
            samplerNoteOff (message.getNoteNumber(), KeyboardSampler::Producer::midi);
    }
    else if (message.isMidiClock())
    {
        if (midiClockSync.load (std::memory_order_relaxed))
            handleMidiClock();
    }
    else if (message.isMidiStart())
    {
        // Start, Stop and Continue go over whatever SYNC says; they look at it when they run.
        midiClock.restart();
        postToComponent (midiSafeThis, [] (MainComponent& c) { c.midiStartReceived(); });
    }
    else if (message.isMidiStop())
    {
        postToComponent (midiSafeThis, [] (MainComponent& c) { c.midiStopReceived(); });
    }
    else if (message.isMidiContinue())
    {
        postToComponent (midiSafeThis, [] (MainComponent& c) { c.midiContinueReceived(); });
    }
    else if (message.isController())
    {
        handleControlChange (message.getControllerNumber(), message.getControllerValue());
    }
}

void MainComponent::handleMidiClock()
{
    const double now = midiClockMs ? midiClockMs() : juce::Time::getMillisecondCounterHiRes();

    if (const auto tempo = midiClock.tick (now))
        postToComponent (midiSafeThis, [t = *tempo] (MainComponent& c) { c.midiTempoReceived (t); });
}

void MainComponent::handleControlChange (int controller, int value)
{
    // While a knob waits, the controller is handed over to be learned; its value is not applied.
    if (midiLearnActive.load() && midiLearnTarget.load() != -1)
    {
        postToComponent (midiSafeThis, [controller] (MainComponent& c) { c.takeLearnedController (controller); });
        return;
    }

    const int knob = midiControllerTable.knobFor (controller);

    if (knob >= 0)
        postMacroKnobFromMidi (knob, (float) value / 127.0f);
}

void MainComponent::postMacroKnobFromMidi (int knob, float value)
{
    postToComponent (midiSafeThis, [knob, value] (MainComponent& c) { c.applyPostedMacroValue (knob, value); });
}

//==============================================================================
// Message thread: what the MIDI thread posted

void MainComponent::midiStartReceived()
{
    if (transport.hasSource() && midiClockSync.load())
    {
        // Start plays from the top: whatever halted the transport, this is no resume.
        const bool wasPlaying = transport.isPlaying();
        transportHalted (wasPlaying, false);
        transport.setPosition (0.0);
        transport.start();
        transportStarted (wasPlaying);
    }
}

void MainComponent::midiContinueReceived()
{
    if (transport.hasSource() && midiClockSync.load())
    {
        const bool wasPlaying = transport.isPlaying();
        transport.start();
        transportStarted (wasPlaying);
    }
}

void MainComponent::midiStopReceived()
{
    if (midiClockSync.load())
    {
        // The position stays for Continue: a pause.
        transportHalted (transport.isPlaying(), true);
        transport.stop();
    }
}

void MainComponent::midiTempoReceived (double tempo)
{
    // SYNC may have gone off since the clock was counted.
    if (! midiClockSync.load())
        return;

    // A clock's tempo keeps its tenths in the box.
    applyTempo ((float) tempo);
    bpmEditor.setText (juce::String (tempo, 1), juce::dontSendNotification);
}

//==============================================================================
// The mapping file

void MainComponent::loadMidiMappings()
{
    // Read off the window's thread, as Documents may be on a share that stops answering. A
    // missing or unreadable file leaves the maps as they are; it is not touched until the next
    // change rewrites it. A change made while the file was read is newer than it, and stays.
    const auto changesBefore = midiMapChanges;
    juce::Component::SafePointer<MainComponent> safe (this);

    platform::thenOnWindow<std::optional<midimapping::Maps>> ([] { return midimapping::readFile (midimapping::mappingFile()); },
                                                              [safe, changesBefore] (std::optional<midimapping::Maps> maps)
    {
        if (safe == nullptr || ! maps.has_value() || safe->midiMapChanges != changesBefore)
            return;

        safe->midiMaps = std::move (*maps);
        safe->midiControllerTable.publish (safe->midiMaps);
    });
}

void MainComponent::saveMidiMappings()
{
    ++midiMapChanges;

    // Every change queues the whole file, so the last change is the one that stays. A failed
    // write keeps the old file and says so; the maps in memory still apply.
    juce::Component::SafePointer<MainComponent> safe (this);
    midimapping::save (fileSaves, midiMaps, [safe] (const platform::SaveOutcome& outcome)
    {
        if (safe != nullptr && ! outcome.saved)
            safe->showPresetWarning ("Save Failed", platform::failureMessage ("Could not save MIDI mappings to:",
                                                                              midimapping::mappingFile(), outcome.error));
    });
}

void MainComponent::assignMidiMapping (int controller, int knob)
{
    midiMaps.assign (controller, knob);
    midiControllerTable.publish (midiMaps);
    saveMidiMappings();
}

//==============================================================================
// MIDI learn

juce::PopupMenu MainComponent::buildMidiLearnMenu (const std::map<int, int>& knobToCc, bool learning)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("MIDI Learn - Select Knob to Map");

    for (int k = 0; k < numMacroKnobs; ++k)
    {
        const auto found = knobToCc.find (k);
        const auto suffix = found != knobToCc.end() ? " [CC " + juce::String (found->second) + "]" : juce::String (" [---]");
        menu.addItem (100 + k, macroKnobName (k) + suffix);
    }

    menu.addSeparator();
    menu.addItem (1, "Clear All Mappings");
    menu.addItem (2, "Cancel Learn Mode", learning);
    return menu;
}

void MainComponent::showMidiLearnMenu()
{
    showOwnedMenu (buildMidiLearnMenu (midiMaps.knobToCc, midiLearnActive.load()), learnButton, *this,
                   &MainComponent::handleMidiLearnMenuResult);
}

void MainComponent::handleMidiLearnMenuResult (int id)
{
    if (id >= 100 && id < 100 + numMacroKnobs)
    {
        startMidiLearn (id - 100);
    }
    else if (id == 1)
    {
        // Learning goes on: a knob that waits still takes the next controller.
        midiMaps.clear();
        midiControllerTable.publish (midiMaps);
        saveMidiMappings();
    }
    else if (id == 2)
    {
        cancelMidiLearn();
    }
}

void MainComponent::startMidiLearn (int knob)
{
    // The target first: the MIDI thread reads the flag, then the target.
    midiLearnTarget = knob;
    midiLearnActive = true;
    learnButton.setButtonText ("LEARNING: " + macroKnobName (knob));
    learnButton.setColour (juce::TextButton::buttonColourId, learningColour);
}

void MainComponent::cancelMidiLearn()
{
    midiLearnActive = false;
    midiLearnTarget = -1;
    learnButton.setButtonText ("LEARN");
    learnButton.setColour (juce::TextButton::buttonColourId, idleButtonColour);
}

void MainComponent::takeLearnedController (int controller)
{
    // A moved controller sends a burst; the first one that arrives here ends learning, and
    // the rest, posted before the end, find nothing waiting.
    const int knob = midiLearnTarget.load();

    if (! midiLearnActive.load() || knob < 0 || knob >= numMacroKnobs)
        return;

    assignMidiMapping (controller, knob);
    reportMidiAssignment (controller);
}

void MainComponent::reportMidiAssignment (int controller)
{
    const auto message = "CC " + juce::String (controller) + " assigned to " + macroKnobName (midiLearnTarget.load());

    if (midiLearnAlertSink)
        midiLearnAlertSink ("MIDI Learn", message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "MIDI Learn", message);

    cancelMidiLearn();
}

//==============================================================================
// The device menu

juce::PopupMenu MainComponent::buildMidiDeviceMenu (const juce::Array<juce::MidiDeviceInfo>& devices, int chosenIndex)
{
    juce::PopupMenu menu;
    menu.addItem (1, "-- None --", true, chosenIndex <= 0);
    menu.addSeparator();

    if (devices.isEmpty())
        menu.addItem (-1, "No MIDI Inputs Available", false);

    for (int i = 0; i < devices.size(); ++i)
        menu.addItem (2 + i, devices.getReference (i).name, true, chosenIndex == i + 1);

    return menu;
}

void MainComponent::showMidiDeviceMenu()
{
    refreshMidiDevices();
    showOwnedMenu (buildMidiDeviceMenu (midiDevices, midiDeviceIndex), midiButton, *this,
                   &MainComponent::handleMidiDeviceMenuResult);
}

void MainComponent::handleMidiDeviceMenuResult (int id)
{
    if (id == 1)
        selectMidiDevice (0);
    else if (id >= 2)
        selectMidiDevice (id - 1);
}

void MainComponent::selectMidiDevice (int index)
{
    // The device thread has the framework's MIDI for a moment: the pick is taken up a moment later.
    const auto held = frameworkmidi::tryHold();
    if (! held.owns_lock())
    {
        juce::Timer::callAfterDelay (20, [safe = juce::Component::SafePointer<MainComponent> (this), index]
        {
            if (safe != nullptr)
                safe->selectMidiDevice (index);
        });
        return;
    }

    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }

    midiDeviceIndex = index;

    if (index <= 0 || index > midiDevices.size())
    {
        midiDeviceName = "None";
        midiButton.setButtonText ("MIDI");
        midiButton.setColour (juce::TextButton::buttonColourId, idleButtonColour);
        return;
    }

    const auto& entry = midiDevices.getReference (index - 1);
    midiInput = juce::MidiInput::openDevice (entry.identifier, this);

    if (midiInput != nullptr)
    {
        midiInput->start();
        midiDeviceName = entry.name;
        midiButton.setButtonText ("MIDI");
        midiButton.setColour (juce::TextButton::buttonColourId, deviceOpenColour);
    }
    else
    {
        // The menu still ticks the choice, but the button must not claim an open device when
        // the one that was open has just been closed.
        midiButton.setColour (juce::TextButton::buttonColourId, idleButtonColour);
    }
}
