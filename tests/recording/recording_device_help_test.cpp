#include "RecordingWindowRig.h"

#include "main/audio/RoadDeviceManager.h"
#include "support/StandInDevices.h"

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

TEST (RecordingDeviceHelp, TheSettingsWindowHoldsEveryRowTheSelectorShows)
{
    // A device that opens, so the selector has its rate and buffer rows behind the button.
    test_support::StandInMachine machine;
    RoadDeviceManager manager (test_support::standInTypes (machine));
    ASSERT_TRUE (manager.initialise (0, 2, nullptr, false).isEmpty());

    RecordingWindowRig rig;
    rig.window->deviceManager = &manager;
    auto options = rig.window->audioSettingsDialog();
    ASSERT_NE (options, nullptr);
    std::unique_ptr<juce::DialogWindow> dialog (options->create());
    dialog->setVisible (true);

    auto* selector = dialog->getContentComponent();
    ASSERT_NE (selector, nullptr);

    std::function<juce::Component* (juce::Component&, const std::function<bool (juce::Component&)>&)> find;
    find = [&find] (juce::Component& c, const std::function<bool (juce::Component&)>& test) -> juce::Component*
    {
        if (test (c))
            return &c;
        for (auto* child : c.getChildren())
            if (auto* found = find (*child, test))
                return found;
        return nullptr;
    };

    auto* advanced = dynamic_cast<juce::TextButton*> (find (*selector, [] (juce::Component& c)
    {
        auto* button = dynamic_cast<juce::TextButton*> (&c);
        return button != nullptr && button->getButtonText() == "Show advanced settings...";
    }));
    ASSERT_NE (advanced, nullptr);

    auto* bufferLabel = dynamic_cast<juce::Label*> (find (*selector, [] (juce::Component& c)
    {
        auto* label = dynamic_cast<juce::Label*> (&c);
        return label != nullptr && label->getText() == "Audio buffer size:";
    }));
    ASSERT_NE (bufferLabel, nullptr);
    auto* bufferRow = bufferLabel->getAttachedComponent();
    ASSERT_NE (bufferRow, nullptr);

    const auto heightBefore = dialog->getHeight();

    // The rendered window, not the layout's arithmetic: its snapshot must hold the row, drawn.
    const auto rowInWindow = [&] { return dialog->getLocalArea (bufferRow, bufferRow->getLocalBounds()); };
    const auto contentBottom = [&] { return dialog->getHeight() - dialog->getContentComponentBorder().getBottom(); };

    // As a click does: the button toggles, then its handler runs.
    advanced->setToggleState (true, juce::dontSendNotification);
    advanced->onClick();

    ASSERT_TRUE (bufferRow->isVisible());
    EXPECT_GT (dialog->getHeight(), heightBefore);
    EXPECT_LE (rowInWindow().getBottom(), contentBottom())
        << "window " << dialog->getWidth() << " x " << dialog->getHeight() << ", buffer row ends at " << rowInWindow().getBottom();
    EXPECT_EQ (selector->getHeight(), contentBottom() - dialog->getContentComponentBorder().getTop());

    for (auto* row : selector->getChildren())
    {
        if (row->isVisible())
        {
            EXPECT_LE (row->getBottom(), selector->getHeight()) << row->getName();
        }
    }

    const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds());
    ASSERT_EQ (image.getHeight(), dialog->getHeight());
    const auto row = rowInWindow();
    const auto background = juce::Colour (0xff2a3a4a);
    int drawn = 0;
    for (int x = row.getX(); x < row.getRight(); x += 4)
        if (image.getPixelAt (x, row.getCentreY()) != background)
            ++drawn;
    EXPECT_GT (drawn, row.getWidth() / 8);

    // Hiding them again gives the room back.
    advanced->setToggleState (false, juce::dontSendNotification);
    advanced->onClick();
    EXPECT_FALSE (bufferRow->isVisible());
    EXPECT_EQ (dialog->getHeight(), heightBefore);

    dialog.reset();
    rig.window->deviceManager = nullptr;
    manager.closeAudioDevice();
}
