/*
 * Gives the automation object the atomic values behind the six macro knobs, and turns REC's menu
 * and the AUTO button into calls on it, keeping both buttons' colour and label in step with
 * recording and playback. The list that is shown, counted and saved is automationEvents, which
 * holds what the audio side recorded only after collectRecorded has drained it, so the menu, the
 * save and the timer each call that first. savedAutomation is set to the list each time one is
 * written or read, so it is the reference the unsaved question compares against. Every
 * asynchronous answer reaches the component through a SafePointer and does nothing once the
 * component is gone.
 */
#include "main/MainComponent.h"

#include "main/automation/AutomationFile.h"
#include "main/ui/OwnedFileChooser.h"
#include "main/ui/OwnedMenu.h"
#include "platform/FileFailure.h"
#include "platform/Folders.h"
#include "platform/OffWindow.h"

// Knob automation on the message thread: REC's menu and AUTO switch the recording and the
// replay that the audio road runs, the main timer collects what was recorded and applies what
// was replayed, and the dialogs save and load the list (read and written off the window's
// thread). A refused file leaves the list as it was; a failed save keeps the old file and says so.

namespace
{
    // Idle colour of REC and AUTO; the two below mark recording and replay.
    const juce::Colour normalColour (0xff87ceeb);
    const juce::Colour automationRecordingColour (0xffff0000);
    const juce::Colour automationPlayingColour (0xff32cd32);

    // The busy labels add one symbol after the word, so the state reads even without the colour.
    const juce::String recText ("REC"), recordingText (juce::String ("REC") + juce::String::charToString (0x25cf));
    const juce::String autoText ("AUTO"), playingText (juce::String ("AUTO") + juce::String::charToString (0x25b6));

    // Item IDs start at 1 because a dismissed JUCE popup returns 0; the event count line uses -1
    // and is added disabled, so it never comes back as a result.
    enum AutomationMenuIds
    {
        stopRecordingId = 1,
        startRecordingId = 2,
        togglePlaybackId = 3,
        clearId = 4,
        saveId = 5,
        loadId = 6,
        eventCountId = -1
    };

    void showButtonState (juce::TextButton& button, juce::Colour colour, const juce::String& text)
    {
        button.setColour (juce::TextButton::buttonColourId, colour);
        button.setButtonText (text);
    }
}

// Each pointer is indexed by the same knob constant that the recorder and replay use;
// masterProKnob gives its level atomic instead of a slider's.
void MainComponent::setUpAutomation()
{
    KnobAutomation::KnobMirrors mirrors;
    mirrors.sliders[ToneMax] = &toneMaxKnob.slider.atomicValue();
    mirrors.sliders[SpatialMax] = &spatialMaxKnob.slider.atomicValue();
    mirrors.sliders[TexturePro] = &textureProKnob.slider.atomicValue();
    mirrors.sliders[MetaControl] = &metaControlKnob.slider.atomicValue();
    mirrors.sliders[MathControl] = &mathControlKnob.slider.atomicValue();
    mirrors.masterProLevel = &masterProKnob.atomicLevel();
    automation.connectKnobs (mirrors);
}

// The six values are listed in order toneMax, spatialMax, masterPro, texturePro, metaControl,
// mathControl, which is the order of the knob indices this array is read by.
std::array<float, KnobAutomation::numKnobs> MainComponent::currentMacroKnobValues() const
{
    return { (float) toneMaxKnob.slider.getValue(), (float) spatialMaxKnob.slider.getValue(),
             (float) masterProKnob.getLevel(),     (float) textureProKnob.slider.getValue(),
             (float) metaControlKnob.slider.getValue(), (float) mathControlKnob.slider.getValue() };
}

void MainComponent::recButtonClicked()  { showAutomationMenu(); }
void MainComponent::autoButtonClicked() { toggleAutomationPlayback(); }

//==============================================================================
void MainComponent::startAutomationRecording()
{
    // The knobs' present positions are passed in as the recording's starting point.
    automation.startRecording (currentMacroKnobValues());
    showButtonState (recButton, automationRecordingColour, recordingText);
}

void MainComponent::stopAutomationRecording()
{
    automation.stopRecording();
    showButtonState (recButton, normalColour, recText);
}

void MainComponent::toggleAutomationPlayback()
{
    // The flag is read, not the button, so the toggle follows the state automation actually set.
    const bool nowPlaying = ! automationPlaying.load();
    automation.setPlaying (nowPlaying);

    if (nowPlaying)
        showButtonState (autoButton, automationPlayingColour, playingText);
    else
        showButtonState (autoButton, normalColour, autoText);
}

// Recording is stopped after the clear, and both buttons are shown idle.
void MainComponent::clearAutomation()
{
    automation.clear();
    stopAutomationRecording();
    showButtonState (autoButton, normalColour, autoText);
}

// Runs on the main timer: recorded events are drained into the list first, then each replayed
// value reaches applyPostedMacroValue as a knob index and a normalised value.
void MainComponent::serviceAutomation()
{
    automation.collectRecorded();
    automation.takeReplayed ([this] (int knob, float normalised) { applyPostedMacroValue (knob, normalised); });
}

//==============================================================================
juce::PopupMenu MainComponent::buildAutomationMenu (bool recording, bool playing, std::size_t eventCount)
{
    // With no events, playback, clear and save are greyed out; load stays available.
    const bool hasEvents = eventCount > 0;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Automation");

    if (recording)
        menu.addItem (stopRecordingId, "Stop Recording");
    else
        menu.addItem (startRecordingId, "Start Recording");

    menu.addItem (togglePlaybackId, playing ? "Stop Playback" : "Start Playback", hasEvents);
    menu.addSeparator();
    menu.addItem (clearId, "Clear All Automation", hasEvents);
    menu.addItem (saveId, "Save Automation...", hasEvents);
    menu.addItem (loadId, "Load Automation...");
    menu.addSeparator();
    // Information only, so it is disabled; the cast picks one of String's numeric constructors.
    menu.addItem (eventCountId, "Events: " + juce::String ((juce::uint64) eventCount), false);
    return menu;
}

void MainComponent::showAutomationMenu()
{
    // Drained first, so the count and the enabled items cover everything recorded up to this
    // click.
    automation.collectRecorded();
    showOwnedMenu (buildAutomationMenu (automationRecording.load(), automationPlaying.load(), automationEvents.size()),
                   recButton, *this, &MainComponent::handleAutomationMenuResult);
}

// Zero (menu dismissed) and the disabled count line fall to default and do nothing.
void MainComponent::handleAutomationMenuResult (int id)
{
    switch (id)
    {
        case stopRecordingId:  stopAutomationRecording(); break;
        case startRecordingId: startAutomationRecording(); break;
        case togglePlaybackId: toggleAutomationPlayback(); break;
        case clearId:          askBeforeReplacingAutomation (false, [this] { clearAutomation(); }); break;
        case saveId:           showSaveAutomationDialog(); break;
        case loadId:           askBeforeReplacingAutomation (true, [this] { showLoadAutomationDialog(); }); break;
        default:               break;
    }
}

void MainComponent::askBeforeReplacingAutomation (bool loading, std::function<void()> replace)
{
    // Moves the user recorded and never saved are not thrown away without their say, as a new
    // recording over a take not saved is not.
    if (! automationIsUnsaved())
        return replace();

    // The answer index follows the button list: 0 saves, 1 discards and runs replace, and 2
    // cancels.
    const platform::Question question {
        "Keep This Automation?",
        juce::String ("The recorded knob automation has not been saved to a file yet.\n")
            + (loading ? "Loading a file replaces it.\n\nSave it first, discard it and load, or cancel."
                       : "Clearing loses it.\n\nSave it first, discard it, or cancel."),
        { "Save Automation...", loading ? "Discard and Load" : "Discard", "Cancel" } };

    juce::Component::SafePointer<MainComponent> safe (this);
    askQuestion (question, [safe, replace = std::move (replace)] (int button)
    {
        if (safe == nullptr)
            return;

        // Choosing save does not run replace afterwards; the user picks clear or load again once
        // it is saved.
        if (button == 0)
            safe->showSaveAutomationDialog();
        else if (button == 1)
            replace();
    });
}

//==============================================================================
// Linux matches patterns case by case, so the pattern carries its upper-case form too.
void MainComponent::showSaveAutomationDialog()
{
    // The dialog opens in the documents folder, with the default file name filled in.
    const auto start = platform::documentsFolder().getChildFile (automationfile::defaultFileName);
    launchOwnedSaveChooser (*this, "Save Automation", start, "*.json;*.JSON", &MainComponent::saveAutomationToFile);
}

void MainComponent::showLoadAutomationDialog()
{
    launchOwnedFileChooser (*this, "Load Automation", platform::documentsFolder(), "*.json;*.JSON",
                            juce::FileBrowserComponent::openMode, &MainComponent::loadAutomationFromFile);
}

void MainComponent::saveAutomationToFile (const juce::File& chosen, bool dialogAskedToReplace)
{
    // Cancelled.
    if (chosen == juce::File())
        return;

    // The file written is the chosen one with the JSON extension ensured, which may name a
    // different file from the one the dialog showed.
    const auto target = automationfile::withJsonExtension (chosen);

    // If the added extension makes the name too long, the save stops here with that reason, before
    // any question about replacing.
    if (const auto tooLong = platform::extensionMadeTooLong (chosen, target); tooLong.isNotEmpty())
        return showPresetWarning ("Save Failed", platform::failureMessageWithReason ("Could not save automation to:", target,
                                                                                     tooLong));

    juce::Component::SafePointer<MainComponent> safe (this);

    // dialogAskedAbout gets both names, because the dialog's overwrite question may have been
    // about the name without the extension.
    platform::whenFreeToReplace (target, platform::dialogAskedAbout (target, chosen, dialogAskedToReplace), askQuestion,
                                 [safe, target]
    {
        if (safe == nullptr)
            return;

        // The list as it is when the user has answered; once written, it is no longer unsaved.
        safe->automation.collectRecorded();
        // The copy is shared by the writer and the completion; on success it becomes
        // savedAutomation, so events recorded while the file was being written still count as
        // unsaved.
        auto written = std::make_shared<std::vector<AutomationEvent>> (safe->automationEvents);

        automationfile::save (safe->fileSaves, target, *written, [safe, target, written] (const platform::SaveOutcome& outcome)
        {
            if (safe == nullptr)
                return;

            // On failure savedAutomation stays as it was, so the list keeps counting as unsaved.
            if (outcome.saved)
                safe->savedAutomation = std::move (*written);
            else
                safe->showPresetWarning ("Save Failed", platform::failureMessage ("Could not save automation to:", target,
                                                                                  outcome.error));
        });
    });
}

void MainComponent::loadAutomationFromFile (const juce::File& chosen)
{
    // A cancelled dialog gives an empty path.
    if (chosen.getFullPathName().isEmpty())
        return;

    // Read on a thread of its own: on a share that stopped answering the read would hold the window.
    using Events = std::optional<std::vector<AutomationEvent>>;
    juce::Component::SafePointer<MainComponent> safe (this);

    // An empty optional, from a file that could not be read or was refused, leaves the current
    // list untouched.
    platform::thenOnWindow<Events> ([chosen] { return automationfile::readFile (chosen); }, [safe] (Events loaded)
    {
        if (safe == nullptr || ! loaded)
            return;

        // What a file holds is saved already.
        safe->automation.replaceEvents (std::move (*loaded));
        // Copied after replaceEvents, so the freshly loaded list counts as saved.
        safe->savedAutomation = safe->automationEvents;
    });
}
