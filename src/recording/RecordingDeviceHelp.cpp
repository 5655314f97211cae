// The recording panel's help with the audio device: the settings dialog behind SETTINGS..., the
// help text behind "?", and the device-error alert that explains an error by its words. The
// advice names only what this build shows: its device types, the dialog's own rows, and the
// commands of the system it runs on.

#include "recording/RecordingWindow.h"

#include "platform/ClosingWindows.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace
{
    // What a user of this build can do: its device types are ALSA and JACK, the desktop's sound
    // server (PipeWire or PulseAudio) is reached through ALSA's "default" device or, under
    // PipeWire, through its JACK face, and a card opened directly belongs to one program at a
    // time and to the "audio" group.
    const char* const inputHelp =
        "TROUBLESHOOTING AUDIO INPUT\n\n"
        "If the device does not open ('Audio Device Did Not Open') or has no input channels:\n\n"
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

    // With no device at all the settings show little more than an empty type box: what opens
    // one is outside the program.
    const char* const noDeviceHelp =
        "WHAT TO DO:\n"
        "1. Start your desktop's sound server (PipeWire or PulseAudio), or install one,\n"
        "   then choose 'ALSA' as the 'Audio device type' and its 'default' device\n"
        "2. Or start a JACK server (under PipeWire, start TavroFx as 'pw-jack TavroFx')\n"
        "   and choose 'JACK' as the 'Audio device type'\n"
        "3. A card chosen by name (hw:...) needs the 'audio' group:\n"
        "   'sudo usermod -aG audio $USER', then log out and in again\n\n"
        "TavroFx looks again every few seconds: a device that comes plays by itself.";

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
    class FittingDeviceSelector final : public juce::AudioDeviceSelectorComponent,
                                        private juce::Timer
    {
    public:
        /** `words`: why no device runs, when none does (may be empty). */
        FittingDeviceSelector (juce::AudioDeviceManager& manager, std::function<juce::String()> words)
            : AudioDeviceSelectorComponent (manager, 0, 2, 0, 2, false, false, true, true),
              deviceManager (manager), noDeviceWords (std::move (words))
        {
            help.setJustificationType (juce::Justification::topLeft);
            help.setMinimumHorizontalScale (1.0f);
            help.setColour (juce::Label::textColourId, juce::Colour (0xffffd080));
            addChildComponent (help);
            scanTypeBeforeSwitching();
            nameTypesWhileNoneIsCurrent();
            updateHelp();
            startTimer (500);   // a server that starts, or a retry that opens, takes the help away
        }

        void resized() override
        {
            // Laying out resizes the children and this selector, which would call back here.
            if (layingOut)
                return;

            const juce::ScopedValueSetter<bool> busy (layingOut, true);
            AudioDeviceSelectorComponent::resized();

            if (! help.isVisible())
                return;

            // Below the rows the selector shows, the window growing to hold it.
            const auto margin = 12;
            const auto width = juce::jmax (100, getWidth() - 2 * margin);
            help.setBounds (margin, getHeight(), width, textHeight (help.getText(), width));
            setSize (getWidth(), help.getBottom() + margin);
        }

        void childBoundsChanged (juce::Component*) override
        {
            if (! layingOut)
                resized();
        }

        juce::Label help;   // what to do while no device is open

    private:
        void timerCallback() override { updateHelp(); }

        /** A type lists the devices of its last scan: a JACK server started since then would be
            missing, and the framework would switch to the type with no device to open (and keep
            that as the user's choice). The type chosen is looked at afresh first.

            The framework also pauses a second and a half between two types while a device is
            open, for other systems' drivers: the window froze that long, showing the new type's
            name over the old device's rows, and a type with nothing in it went back that much
            later. Here the device is closed first, and the framework then has nothing to pause for. */
        void scanTypeBeforeSwitching()
        {
            auto* box = typeBox();

            if (box == nullptr)
                return;

            box->onChange = [this, box, switchType = box->onChange]
            {
                if (auto* type = deviceManager.getAvailableDeviceTypes()[box->getSelectedId() - 1])
                {
                    type->scanForDevices();

                    if (type->getTypeName() != deviceManager.getCurrentAudioDeviceType())
                        deviceManager.closeAudioDevice();
                }

                switchType();
            };
        }

        /** The manager has no current type until one of them opened a device (or the user
            picked one): the framework's box is then blank, as if the program had no types. It
            names them instead, so the user sees what there is to choose, with the help below
            saying what makes one of them work. */
        void nameTypesWhileNoneIsCurrent()
        {
            if (auto* box = typeBox())
                box->setTextWhenNothingSelected (typeNames().joinIntoString (" or ") + " (none has a device now)");
        }

        juce::StringArray typeNames() const
        {
            juce::StringArray names;
            for (auto* type : deviceManager.getAvailableDeviceTypes())
                names.add (type->getTypeName());
            return names;
        }

        /** The framework's "Audio device type" box: the one whose items are the types. */
        juce::ComboBox* typeBox() const
        {
            const auto names = typeNames();

            for (auto* child : getChildren())
                if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->onChange != nullptr
                        && box->getNumItems() == names.size() && box->getItemText (0) == names[0])
                    return box;

            return nullptr;
        }

        void updateHelp()
        {
            auto* device = deviceManager.getCurrentAudioDevice();
            const auto none = device == nullptr || ! device->isOpen();
            auto words = none && noDeviceWords ? noDeviceWords() : juce::String();

            if (none && words.isEmpty())
                words = "No audio device is open.";

            const auto text = none ? words + "\n\n" + RecordingWindow::noDeviceHelpText() : juce::String();

            if (text == help.getText() && none == help.isVisible())
                return;

            help.setText (text, juce::dontSendNotification);
            help.setVisible (none);
            resized();
        }

        int textHeight (const juce::String& text, int width) const
        {
            juce::AttributedString attributed;
            attributed.append (text, help.getFont());
            juce::TextLayout layout;
            layout.createLayout (attributed, (float) width - 8.0f);
            return (int) std::ceil (layout.getHeight()) + 8;
        }

        juce::AudioDeviceManager& deviceManager;
        std::function<juce::String()> noDeviceWords;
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

juce::String RecordingWindow::noDeviceHelpText()
{
    return noDeviceHelp;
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

juce::String RecordingWindow::audioSettingsTitle (SettingsPurpose purpose)
{
    return purpose == SettingsPurpose::output ? "Audio Device Settings - Select Output Device"
                                              : "Audio Device Settings - Select Input Device";
}

std::unique_ptr<juce::DialogWindow::LaunchOptions> RecordingWindow::audioSettingsDialog (SettingsPurpose purpose)
{
    std::unique_ptr<juce::Component> selector;

    if (makeDeviceSettings)
    {
        selector = makeDeviceSettings();
    }
    else if (deviceManager != nullptr)
    {
        // Up to two inputs and two outputs as stereo pairs, no MIDI, the rest behind a button.
        // The selector then fits its height to what it shows, whenever that changes, and the
        // dialog follows it.
        selector = std::make_unique<FittingDeviceSelector> (*deviceManager, noDeviceWords);
        selector->setSize (500, 450);
    }

    if (selector == nullptr)
        return nullptr;

    auto options = std::make_unique<juce::DialogWindow::LaunchOptions>();
    options->dialogTitle = audioSettingsTitle (purpose);
    options->dialogBackgroundColour = juce::Colour (0xff2a3a4a);
    options->content.setOwned (selector.release());
    options->componentToCentreAround = nullptr;
    options->escapeKeyTriggersCloseButton = true;
    options->useNativeTitleBar = true;
    options->resizable = true;
    options->useBottomRightCornerResizer = false;
    return options;
}

void RecordingWindow::showAudioSettings (SettingsPurpose purpose)
{
    // One dialog: a second click (SETTINGS..., the main window's notice) brings it forward,
    // titled for what this click came to choose.
    if (auto* open = settingsDialog.getComponent())
    {
        open->setName (audioSettingsTitle (purpose));
        return open->toFront (true);
    }

    auto options = audioSettingsDialog (purpose);

    if (options == nullptr)
        return showAlert (juce::MessageBoxIconType::WarningIcon, "Audio Settings", "Audio device manager not available.");

    // The dialog owns the selector and deletes it when it closes; device changes apply at once
    // and reach the status line at the next tick.
    settingsDialog = options->launchAsync();

    if (auto* dialog = settingsDialog.getComponent())
        platform::returnKeysOnClose (*dialog);
}

void RecordingWindow::closeAudioSettings()
{
    // A dialog closed by the user is deleted by the framework once its messages run; one still
    // open (or closed, with that deletion still to come) is deleted here, while its manager is
    // still there.
    std::unique_ptr<juce::DialogWindow> open (settingsDialog.getComponent());
    settingsDialog = nullptr;
}
