// The recording panel's help with the audio device: the settings dialog behind SETTINGS..., the
// help text behind "?", and the device-error alert that explains an error by its words. The
// texts are the application's own, word for word, including those that name other systems.

#include "recording/RecordingWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
    const char* const inputHelp =
        "TROUBLESHOOTING AUDIO INPUT\n\n"
        "If you see 'Couldn't open input device' or 'Generic error':\n\n"
        "1. WINDOWS PRIVACY SETTINGS (Most Common Fix!):\n"
        "   Settings > Privacy & Security > Microphone\n"
        "   - Enable 'Microphone access'\n"
        "   - Enable 'Let desktop apps access your microphone'\n\n"
        "2. TRY WASAPI INSTEAD OF DIRECTSOUND:\n"
        "   In Audio Settings, change 'Audio device type' to:\n"
        "   'Windows Audio (WASAPI)' - more reliable for recording\n\n"
        "3. DISABLE EXCLUSIVE MODE:\n"
        "   Sound Settings > Input Device > Properties > Advanced\n"
        "   Uncheck 'Allow apps to take exclusive control'\n\n"
        "4. CLOSE OTHER APPS USING MIC:\n"
        "   Zoom, Discord, Teams, OBS, etc.\n\n"
        "5. UPDATE AUDIO DRIVER:\n"
        "   Download latest driver from your PC manufacturer\n";

    const char* const privacyBlock =
        "LIKELY CAUSE: Windows Privacy Settings\n\n"
        "FIX:\n"
        "1. Open Windows Settings\n"
        "2. Go to Privacy & Security > Microphone\n"
        "3. Enable 'Microphone access'\n"
        "4. Enable 'Let desktop apps access your microphone'\n"
        "5. Return here and try again\n\n"
        "ALTERNATIVE: Try 'Windows Audio (WASAPI)' instead of DirectSound";

    const char* const inUseBlock =
        "LIKELY CAUSE: Another app is using the microphone\n\n"
        "FIX:\n"
        "1. Close other apps (Zoom, Discord, Teams, OBS)\n"
        "2. Or disable exclusive mode:\n"
        "   Sound Settings > Input > Device Properties > Advanced\n"
        "   Uncheck 'Allow apps to take exclusive control'";

    const char* const noDeviceBlock =
        "LIKELY CAUSE: No microphone connected or detected\n\n"
        "FIX:\n"
        "1. Check your microphone is plugged in\n"
        "2. Check Windows Sound Settings > Input\n"
        "3. Make sure your mic appears in the device list\n"
        "4. Try unplugging and replugging USB mics";

    const char* const sampleRateBlock =
        "LIKELY CAUSE: Sample rate mismatch\n\n"
        "FIX:\n"
        "1. In Audio Settings, try changing sample rate\n"
        "2. Common rates: 44100 Hz or 48000 Hz\n"
        "3. Match your device's native sample rate";

    const char* const generalBlock =
        "GENERAL TROUBLESHOOTING:\n"
        "1. Check Windows Privacy > Microphone settings\n"
        "2. Try 'Windows Audio (WASAPI)' audio type\n"
        "3. Close other apps using the microphone\n"
        "4. Update your audio drivers\n"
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
    auto options = audioSettingsDialog();

    if (options == nullptr)
        return showAlert (juce::MessageBoxIconType::WarningIcon, "Audio Settings", "Audio device manager not available.");

    // The dialog owns the selector and deletes it when it closes; device changes apply at once
    // and reach the status line at the next tick.
    options->launchAsync();
}
