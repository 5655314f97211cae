#include "RecordingWindowRig.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

// The help around the audio device: which explanation an error text gets, the help text, and
// the settings dialog with its selector.

TEST (RecordingDeviceHelp, AnErrorGetsTheFirstExplanationWhoseWordsItHolds)
{
    struct Case { const char* error; const char* explanationStart; };
    const Case cases[] = {
        { "GENERIC ERROR while opening", "LIKELY CAUSE: Windows Privacy Settings\n\n" },
        { "Primary Sound Capture Driver failed", "LIKELY CAUSE: Windows Privacy Settings\n\n" },
        { "device opened in EXCLUSIVE mode", "LIKELY CAUSE: Another app is using the microphone\n\n" },
        { "Error accessing audio device - device may be in use by another application.",
          "LIKELY CAUSE: Another app is using the microphone\n\n" },
        { "input device not found", "LIKELY CAUSE: No microphone connected or detected\n\n" },
        { "there is no device", "LIKELY CAUSE: No microphone connected or detected\n\n" },
        { "No Device here", "GENERAL TROUBLESHOOTING:\n" },            // that test keeps letter case
        { "unsupported format", "LIKELY CAUSE: Sample rate mismatch\n\n" },
        { "unsupported Format", "GENERAL TROUBLESHOOTING:\n" },
        { "bad sample rate", "LIKELY CAUSE: Sample rate mismatch\n\n" },
        { "in use, and the sample rate is wrong", "LIKELY CAUSE: Another app is using the microphone\n\n" },
        { "Audio device manager not initialized.", "GENERAL TROUBLESHOOTING:\n" },
    };

    for (const auto& c : cases)
    {
        const auto text = RecordingWindow::deviceErrorText (c.error);
        EXPECT_TRUE (text.startsWith (juce::String (c.error) + "\n\n" + c.explanationStart)) << c.error << "\n" << text;
    }

    EXPECT_EQ (RecordingWindow::deviceErrorText ("x"),
               "x\n\nGENERAL TROUBLESHOOTING:\n1. Check Windows Privacy > Microphone settings\n"
               "2. Try 'Windows Audio (WASAPI)' audio type\n3. Close other apps using the microphone\n"
               "4. Update your audio drivers\n5. Click the '?' button for more help");
    EXPECT_TRUE (RecordingWindow::deviceErrorText ("in use").endsWith ("   Uncheck 'Allow apps to take exclusive control'"));

    // Through the panel: a missing device manager on source 2 gives the general block.
    RecordingWindowRig rig;
    rig.device.hasManager = false;
    rig.window->sourceBox.setSelectedId (2, juce::sendNotificationSync);
    rig.window->toggleRecording();
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Audio Device Error");
    EXPECT_EQ (rig.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (rig.alerts[0].message, RecordingWindow::deviceErrorText ("Audio device manager not initialized."));
}

TEST (RecordingDeviceHelp, TheHelpAndTheSettingsOpenFromTheirButtons)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;

    w.helpButton.onClick();
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Audio Input Help");
    EXPECT_EQ (rig.alerts[0].icon, juce::MessageBoxIconType::InfoIcon);
    const auto& help = rig.alerts[0].message;
    EXPECT_TRUE (help.startsWith ("TROUBLESHOOTING AUDIO INPUT\n\nIf you see 'Couldn't open input device' or 'Generic error':\n\n"));
    EXPECT_TRUE (help.contains ("\n3. DISABLE EXCLUSIVE MODE:\n   Sound Settings > Input Device > Properties > Advanced\n"));
    EXPECT_TRUE (help.endsWith ("5. UPDATE AUDIO DRIVER:\n   Download latest driver from your PC manufacturer\n"));

    // No device manager: the box in place of the dialog.
    w.settingsButton.onClick();
    ASSERT_EQ (rig.alerts.size(), 2u);
    EXPECT_EQ (rig.alerts[1].title, "Audio Settings");
    EXPECT_EQ (rig.alerts[1].message, "Audio device manager not available.");
    EXPECT_EQ (w.audioSettingsDialog(), nullptr);

    // With one: the selector of up to two inputs and outputs at 500 x 450, listing the device
    // types built in.
    juce::AudioDeviceManager manager;
    w.deviceManager = &manager;
    auto options = w.audioSettingsDialog();
    ASSERT_NE (options, nullptr);
    EXPECT_EQ (options->dialogTitle, "Audio Device Settings - Select Input Device");
    EXPECT_EQ (options->dialogBackgroundColour, juce::Colour (0xff2a3a4a));
    EXPECT_TRUE (options->escapeKeyTriggersCloseButton);
    EXPECT_TRUE (options->useNativeTitleBar);
    EXPECT_TRUE (options->resizable);
    EXPECT_FALSE (options->useBottomRightCornerResizer);
    EXPECT_EQ (options->componentToCentreAround, nullptr);

    // The selector itself is the dialog's content, with nothing around it.
    auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (options->content.get());
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getWidth(), 500);
    EXPECT_GT (selector->getHeight(), 0);
    EXPECT_EQ (selector->getParentComponent(), nullptr);

    juce::StringArray types;
    for (auto* type : manager.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ").toStdString();
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ").toStdString();

    // The selector offers them as its device types.
    juce::StringArray offered;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            for (int i = 0; i < box->getNumItems(); ++i)
                offered.add (box->getItemText (i));
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*selector);
    EXPECT_TRUE (offered.contains ("ALSA") && offered.contains ("JACK")) << offered.joinIntoString (", ").toStdString();

    options->content.reset();
    w.deviceManager = nullptr;
}
