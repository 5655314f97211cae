#include "main/MainComponent.h"

#include "main/PresetFile.h"
#include "main/ui/OwnedFileChooser.h"
#include "platform/FileFailure.h"
#include "platform/Folders.h"
#include "platform/OffWindow.h"

#include <optional>

// Preset files: the dialogs (one-line JSON) and the quick preset in the Documents folder
// (indented JSON). A save flashes the preset button green and a load cyan, each only when it
// really happened: a file that was not written or a preset that was not applied must not look
// like a success. Everything here runs on the message thread; saves are written by the save
// queue's thread and their flash or warning comes back here when the file is in place, and loads
// are read on a thread of their own and applied here.

juce::var MainComponent::createPresetJson() const
{
    presetfile::State s;
    s.toneMax = (float) toneMaxKnob.slider.getValue();
    s.spatialMax = (float) spatialMaxKnob.slider.getValue();
    s.masterPro = masterProKnob.getLevel();
    s.texturePro = (float) textureProKnob.slider.getValue();
    s.metaControl = (float) metaControlKnob.slider.getValue();
    s.mathControl = (float) mathControlKnob.slider.getValue();
    s.pitch = pitchKnob.getValue();
    s.pan = panKnob.getPan();
    s.bpm = bpm.load();
    s.freeze = freezeButton.getToggleState();
    return presetfile::toJson (s);
}

bool MainComponent::applyPreset (const juce::var& preset)
{
    // Checked whole before anything moves: a preset that is wrong anywhere changes nothing.
    const auto p = presetfile::fromJson (preset);

    if (! p)
        return false;

    // Without notification: a preset sets the knobs; the randomiser keeps its amounts until a
    // knob is turned.
    auto setSilently = [] (MacroSliderKnob& knob, float value)
    {
        knob.slider.setValue (value, juce::dontSendNotification);
        knob.updateTitle();
    };

    setSilently (toneMaxKnob, p->toneMax);
    setSilently (spatialMaxKnob, p->spatialMax);
    masterProKnob.setLevel (p->masterPro);
    setSilently (textureProKnob, p->texturePro);
    setSilently (metaControlKnob, p->metaControl);
    mathControlKnob.slider.setValue (p->mathControl, juce::sendNotificationAsync);
    movePitch (p->pitch);
    movePan (p->pan);

    // A preset's tempo is applied as any other is. A tempo of 0 is a preset saved before any
    // tempo was known: none, as after a load.
    if (p->bpm)
    {
        if (*p->bpm > 0.0f)
            applyTempo (*p->bpm);
        else
            clearTempo();
    }

    // A change clicks the button, whose handler toggles FREEZE; the same state does nothing.
    if (p->freeze)
        freezeButton.setToggleState (*p->freeze, juce::sendNotification);

    repaint();
    return true;
}

void MainComponent::showPresetWarning (const juce::String& title, const juce::String& message)
{
    if (presetWarningSink)
        presetWarningSink (title, message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK");
}

//==============================================================================
// The dialogs are thin shells: each result goes to a plain function taking the file.

// Linux matches patterns case by case, so each carries its upper-case form too.
void MainComponent::showSavePresetDialog()
{
    launchOwnedSaveChooser (*this, "Save TavroFx Preset", platform::documentsFolder(),
                            "*.tavro;*.TAVRO", &MainComponent::savePresetToFile);
}

// Only presets are offered: the other .json files in Documents are the automation and MIDI
// mapping files, which the preset loader would refuse.
void MainComponent::showLoadPresetDialog()
{
    launchOwnedFileChooser (*this, "Load TavroFx Preset", platform::documentsFolder(),
                            "*.tavro;*.TAVRO", juce::FileBrowserComponent::openMode,
                            &MainComponent::loadPresetFromFile);
}

void MainComponent::savePresetToFile (const juce::File& chosen, bool dialogAskedToReplace)
{
    // Cancelled.
    if (chosen == juce::File())
        return;

    const auto target = presetfile::withPresetExtension (chosen);

    if (const auto tooLong = platform::extensionMadeTooLong (chosen, target); tooLong.isNotEmpty())
        return showPresetWarning ("Save Failed", platform::failureMessageWithReason ("Could not save preset to:", target, tooLong));

    juce::Component::SafePointer<MainComponent> safe (this);

    platform::whenFreeToReplace (target, platform::dialogAskedAbout (target, chosen, dialogAskedToReplace), askQuestion, [safe, target]
    {
        if (safe == nullptr)
            return;

        // The knobs as they are when the user has answered.
        safe->fileSaves.saveText (target, presetfile::toText (safe->createPresetJson(), true), false,
                              [safe, target] (const platform::SaveOutcome& outcome)
        {
            if (safe != nullptr)
                safe->presetSaveEnded (target, outcome);
        });
    });
}

void MainComponent::presetSaveEnded (const juce::File& target, const platform::SaveOutcome& outcome)
{
    if (outcome.saved)
        return presetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (MainTimerSteps::presetSavedColour));

    const auto alert = presetfile::saveFailed (target, outcome.error);
    showPresetWarning (alert.title, alert.message);
}

namespace
{
    /** The preset in the file, read on a thread of its own (on a share that stopped answering the
        read would hold the window); nothing when the file is not there. */
    void readPresetOffWindow (const juce::File& file, MainComponent& owner,
                              std::function<void (MainComponent&, const juce::var&)> apply)
    {
        juce::Component::SafePointer<MainComponent> safe (&owner);

        platform::thenOnWindow<std::optional<juce::var>> ([file]() -> std::optional<juce::var>
        {
            if (! file.existsAsFile())
                return std::nullopt;
            return presetfile::readFile (file);
        },
        [safe, apply = std::move (apply)] (std::optional<juce::var> preset)
        {
            if (safe != nullptr && preset)
                apply (*safe, *preset);
        });
    }
}

void MainComponent::loadPresetFromFile (const juce::File& chosen)
{
    // Cancelled, or gone since it was chosen (then nothing is said).
    if (chosen.getFullPathName().isEmpty())
        return;

    readPresetOffWindow (chosen, *this, [chosen] (MainComponent& self, const juce::var& preset)
    {
        if (self.applyPreset (preset))
            return self.presetButton.setColour (juce::TextButton::buttonColourId,
                                                juce::Colour (MainTimerSteps::presetLoadedColour));

        const auto alert = presetfile::loadFailed (chosen);
        self.showPresetWarning (alert.title, alert.message);
    });
}

//==============================================================================
// The quick preset: the flash tells that it worked; a failed save says so as any preset's does.

void MainComponent::saveQuickPreset()
{
    // Nothing makes sure the Documents folder exists on Linux: the queue makes it.
    juce::Component::SafePointer<MainComponent> safe (this);
    const auto target = presetfile::quickPresetFile();
    fileSaves.saveText (target, presetfile::toText (createPresetJson(), false), true,
                    [safe, target] (const platform::SaveOutcome& outcome)
    {
        if (safe != nullptr)
            safe->presetSaveEnded (target, outcome);
    });
}

void MainComponent::loadQuickPreset()
{
    readPresetOffWindow (presetfile::quickPresetFile(), *this, [] (MainComponent& self, const juce::var& preset)
    {
        if (self.applyPreset (preset))
            self.presetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (MainTimerSteps::presetLoadedColour));
    });
}
