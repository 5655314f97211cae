// The recording panel's help with the audio device: the settings dialog behind SETTINGS..., the
// help text behind "?", and the device-error alert that explains an error by its words. The
// advice names only what this build shows: its device types, the dialog's own rows, and the
// commands of the system it runs on.

#include "recording/RecordingWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
    // What a user of this build can do: its device types are ALSA and JACK, the desktop's sound
    // server (PipeWire or PulseAudio) is reached through ALSA's "default" device or, under
    // PipeWire, through its JACK face, and a card opened directly belongs to one program at a
    // time and to the "audio" group.
    const char* const inputHelp =
        "TROUBLESHOOTING AUDIO INPUT\n\n"
        "If you see 'Error when trying to open audio device!' or no input channels:\n\n"
        "1. CHOOSE A DEVICE WITH AN INPUT (Most Common Fix!):\n"
        "   SETTINGS... > 'Audio device type': 'ALSA' or 'JACK'\n"
        "   - ALSA: 'default' records through your sound server (PipeWire, PulseAudio)\n"
        "   - JACK: choose 'system' or your card as the 'Input'\n\n"
        "2. USE THE SOUND SERVER'S JACK:\n"
        "   Under PipeWire, start TavroFx as 'pw-jack TavroFx'\n"
        "   and choose 'JACK' as the 'Audio device type'\n\n"
        "3. ANOTHER PROGRAM HOLDS THE CARD:\n"
        "   A card chosen by name (hw:...) opens for one program at a time:\n"
        "   close the other program, or choose ALSA's 'default' device\n\n"
        "4. PERMISSION TO USE THE CARD:\n"
        "   A card opened directly needs the 'audio' group:\n"
        "   'sudo usermod -aG audio $USER', then log out and in again\n\n"
        "5. CRACKLES OR DROPOUTS:\n"
        "   SETTINGS... > 'Show advanced settings...' > 'Audio buffer size':\n"
        "   a larger buffer (512 or 1024 samples)\n";

    const char* const privacyBlock =
        "LIKELY CAUSE: The system does not let TavroFx use the card\n\n"
        "FIX:\n"
        "1. A card opened directly needs the 'audio' group\n"
        "2. Run 'sudo usermod -aG audio $USER'\n"
        "3. Log out and in again\n"
        "4. Or choose ALSA's 'default' device (your sound server)\n"
        "5. Return here and try again\n\n"
        "ALTERNATIVE: Start TavroFx as 'pw-jack TavroFx' and choose 'JACK'";

    const char* const inUseBlock =
        "LIKELY CAUSE: Another program is using the sound card\n\n"
        "FIX:\n"
        "1. Close the other program (another audio program, a JACK server)\n"
        "2. Or go through the sound server instead:\n"
        "   SETTINGS... > 'ALSA' > the 'default' device,\n"
        "   or start TavroFx as 'pw-jack TavroFx' and choose 'JACK'";

    const char* const noDeviceBlock =
        "LIKELY CAUSE: No microphone connected or detected\n\n"
        "FIX:\n"
        "1. Check your microphone is plugged in\n"
        "2. Check the system lists it ('arecord -l')\n"
        "3. Make sure your mic appears in the device list\n"
        "4. Try unplugging and replugging USB mics";

    const char* const sampleRateBlock =
        "LIKELY CAUSE: Sample rate mismatch\n\n"
        "FIX:\n"
        "1. In SETTINGS... > 'Show advanced settings...', try another 'Sample rate'\n"
        "2. Common rates: 44100 Hz or 48000 Hz\n"
        "3. Match your device's native sample rate";

    const char* const generalBlock =
        "GENERAL TROUBLESHOOTING:\n"
        "1. Try 'ALSA' or 'JACK' as the 'Audio device type' in SETTINGS...\n"
        "2. Under a sound server, try ALSA's 'default' or 'pw-jack TavroFx'\n"
        "3. Close other programs using the sound card\n"
        "4. A card opened directly needs the 'audio' group\n"
        "5. Click the '?' button for more help";

    /** The framework's selector with its height following what it shows.

        The selector fits its height to its rows only when it lays itself out, and its device
        panel grows on its own when "Show advanced settings..." adds the rate and buffer rows,
        or when a device brings more channels: the selector kept its old height then, and the
        dialog, which follows the selector, cut the new rows off. Here any change of a child's
        size lays the selector out again at once, and the dialog follows. */
    class FittingDeviceSelector final : public juce::AudioDeviceSelectorComponent
    {
    public:
        using AudioDeviceSelectorComponent::AudioDeviceSelectorComponent;

        void resized() override
        {
            // Laying out resizes the children, which would call back here.
            const juce::ScopedValueSetter<bool> busy (layingOut, true);
            AudioDeviceSelectorComponent::resized();
        }

        void childBoundsChanged (juce::Component*) override
        {
            if (! layingOut)
                resized();
        }

    private:
        bool layingOut = false;
    };

    const char* explanationFor (const juce::String& error)
    {
        // The first passing test wins; some tests ignore letter case and some do not.
        if (error.containsIgnoreCase ("Generic error") || error.containsIgnoreCase ("Primary Sound Capture"))
            return privacyBlock;
        if (error.containsIgnoreCase ("exclusive") || error.containsIgnoreCase ("in use"))
            return inUseBlock;
        if (error.containsIgnoreCase ("not found") || error.contains ("no device"))
            return noDeviceBlock;
        if (error.contains ("sample rate") || error.contains ("format"))
            return sampleRateBlock;
        return generalBlock;
    }
}

juce::String RecordingWindow::inputHelpText()
{
    return inputHelp;
}

juce::String RecordingWindow::deviceErrorText (const juce::String& error)
{
    return error + "\n\n" + explanationFor (error);
}

void RecordingWindow::showDeviceError (const juce::String& text)
{
    showAlert (juce::MessageBoxIconType::WarningIcon, "Audio Device Error", deviceErrorText (text));
}

void RecordingWindow::showInputHelp()
{
    showAlert (juce::MessageBoxIconType::InfoIcon, "Audio Input Help", inputHelpText());
}

std::unique_ptr<juce::DialogWindow::LaunchOptions> RecordingWindow::audioSettingsDialog()
{
    if (deviceManager == nullptr)
        return nullptr;

    // Up to two inputs and two outputs as stereo pairs, no MIDI, the rest behind a button.
    auto selector = std::make_unique<FittingDeviceSelector> (*deviceManager, 0, 2, 0, 2, false, false, true, true);

    // The selector then fits its height to what it shows, whenever that changes, and the
    // dialog follows it.
    selector->setSize (500, 450);

    auto options = std::make_unique<juce::DialogWindow::LaunchOptions>();
    options->dialogTitle = "Audio Device Settings - Select Input Device";
    options->dialogBackgroundColour = juce::Colour (0xff2a3a4a);
    options->content.setOwned (selector.release());
    options->componentToCentreAround = nullptr;
    options->escapeKeyTriggersCloseButton = true;
    options->useNativeTitleBar = true;
    options->resizable = true;
    options->useBottomRightCornerResizer = false;
    return options;
}

void RecordingWindow::showAudioSettings()
{
    // One dialog: a second click (SETTINGS..., the main window's notice) brings it forward.
    if (auto* open = settingsDialog.getComponent())
        return open->toFront (true);

    auto options = audioSettingsDialog();

    if (options == nullptr)
        return showAlert (juce::MessageBoxIconType::WarningIcon, "Audio Settings", "Audio device manager not available.");

    // The dialog owns the selector and deletes it when it closes; device changes apply at once
    // and reach the status line at the next tick.
    settingsDialog = options->launchAsync();
}

void RecordingWindow::closeAudioSettings()
{
    // A dialog closed by the user is deleted by the framework once its messages run; one still
    // open (or closed, with that deletion still to come) is deleted here, while its manager is
    // still there.
    std::unique_ptr<juce::DialogWindow> open (settingsDialog.getComponent());
    settingsDialog = nullptr;
}
