#include "RecordingWindowRig.h"

#include "main/device/RoadDeviceManager.h"
#include "support/StandInDevices.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "support/MessagePump.h"
#include "support/PixelProbe.h"

#include <gtest/gtest.h>

#include <cctype>

// The help around the audio device: which explanation an error text gets, the help text, and
// the settings dialog with its selector.

TEST (RecordingDeviceHelp, AnErrorGetsTheFirstExplanationWhoseWordsItHolds)
{
    // Each case pairs an error text with the start of the explanation expected right after it.
    struct Case { const char* error; const char* explanationStart; };
    // The checks run in a fixed order and match their words with letter case as written. "in use,
    // and the sample rate is wrong" holds two sets of words and gets the in-use cause. "No Device
    // here" and "unsupported Format" differ from a matched phrase only in case, so they fall
    // through to the general block.
    const Case cases[] = {
        { "GENERIC ERROR while opening", "LIKELY CAUSE: The system does not let TavroFx use the card\n\n" },
        { "Primary Sound Capture Driver failed", "LIKELY CAUSE: The system does not let TavroFx use the card\n\n" },
        { "device opened in EXCLUSIVE mode", "LIKELY CAUSE: Another program is using the sound card\n\n" },
        { "Error accessing audio device - device may be in use by another application.",
          "LIKELY CAUSE: Another program is using the sound card\n\n" },
        { "input device not found", "LIKELY CAUSE: No microphone connected or detected\n\n" },
        { "there is no device", "LIKELY CAUSE: No microphone connected or detected\n\n" },
        { "No Device here", "GENERAL TROUBLESHOOTING:\n" },            // that test keeps letter case
        { "unsupported format", "LIKELY CAUSE: Sample rate mismatch\n\n" },
        { "unsupported Format", "GENERAL TROUBLESHOOTING:\n" },
        { "bad sample rate", "LIKELY CAUSE: Sample rate mismatch\n\n" },
        { "in use, and the sample rate is wrong", "LIKELY CAUSE: Another program is using the sound card\n\n" },
        { "Audio device manager not initialized.", "GENERAL TROUBLESHOOTING:\n" },
    };

    for (const auto& c : cases)
    {
        const auto text = RecordingWindow::deviceErrorText (c.error);
        // The result is the error itself, a blank line, then the explanation. Only the start is
        // checked, so the steps after each cause can change without breaking this loop.
        EXPECT_TRUE (text.startsWith (juce::String (c.error) + "\n\n" + c.explanationStart)) << c.error << "\n" << text;
    }

    // An error that matches no words gets the general block alone, which is pinned here in full.
    EXPECT_EQ (RecordingWindow::deviceErrorText ("x"),
               "x\n\nGENERAL TROUBLESHOOTING:\n1. Try 'ALSA' or 'JACK' as the 'Audio device type' in SETTINGS...\n"
               "2. Under a sound server, try ALSA's 'default' or 'pw-jack TavroFx'\n"
               "3. Close other programs using the sound card\n4. A card opened directly needs the 'audio' group\n"
               "5. Click the '?' button for more help");
    // The in-use explanation ends with the sound-server route, so only its last line is checked.
    EXPECT_TRUE (RecordingWindow::deviceErrorText ("in use").endsWith ("   or start TavroFx as 'pw-jack TavroFx' and choose 'JACK'"));

    // Through the panel: a missing device manager on source 2 gives the general block.
    RecordingWindowRig rig;
    // With no manager and source 2 chosen, starting a recording fails. The alert must carry
    // exactly what deviceErrorText gives for the manager error.
    rig.device.hasManager = false;
    // A synchronous notification makes the source box's change handler run before toggleRecording
    // reads the source.
    rig.window->sourceBox.setSelectedId (2, juce::sendNotificationSync);
    rig.window->toggleRecording();
    // Exactly one alert: a second would mean the failure was reported twice.
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Audio Device Error");
    EXPECT_EQ (rig.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (rig.alerts[0].message, RecordingWindow::deviceErrorText ("Audio device manager not initialized."));
}

TEST (RecordingDeviceHelp, TheHelpAndTheSettingsOpenFromTheirButtons)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;

    // onClick is called directly, so the handler runs without a mouse event.
    w.helpButton.onClick();
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Audio Input Help");
    EXPECT_EQ (rig.alerts[0].icon, juce::MessageBoxIconType::InfoIcon);
    const auto& help = rig.alerts[0].message;
    // The help text is checked at its start, at one middle heading and at its end, which pins its
    // first and last sections.
    EXPECT_TRUE (help.startsWith ("TROUBLESHOOTING AUDIO INPUT\n\nIf the device does not open ('Audio Device Did Not Open') "
                                  "or has no input channels:\n\n1. CHOOSE A DEVICE WITH AN INPUT (Most Common Fix!):\n"));
    EXPECT_TRUE (help.contains ("\n\n3. ANOTHER PROGRAM HOLDS THE CARD:\n"));
    EXPECT_TRUE (help.endsWith ("5. CRACKLES OR DROPOUTS:\n   SETTINGS... > 'Show advanced settings...' > 'Audio buffer size':\n"
                                "   a larger buffer (512 or 1024 samples)\n"));

    // No device manager: the box in place of the dialog.
    w.settingsButton.onClick();
    // Without a manager, the settings button raises an alert instead of a dialog, and
    // audioSettingsDialog returns null.
    ASSERT_EQ (rig.alerts.size(), 2u);
    EXPECT_EQ (rig.alerts[1].title, "Audio Settings");
    EXPECT_EQ (rig.alerts[1].message, "Audio device manager not available.");
    EXPECT_EQ (w.audioSettingsDialog(), nullptr);

    // With one: the selector of up to two inputs and outputs at 500 x 450, listing the device
    // types built in.
    juce::AudioDeviceManager manager;
    // A default-constructed manager that was never initialised is enough for the dialog to be
    // built.
    w.deviceManager = &manager;
    auto options = w.audioSettingsDialog();
    ASSERT_NE (options, nullptr);
    EXPECT_EQ (options->dialogTitle, "Audio Device Settings - Select Input Device");
    // The output purpose changes only the title. The other options are checked on the input
    // dialog.
    EXPECT_EQ (w.audioSettingsDialog (RecordingWindow::SettingsPurpose::output)->dialogTitle,
               "Audio Device Settings - Select Output Device");
    EXPECT_EQ (options->dialogBackgroundColour, juce::Colour (0xff2a3a4a));
    EXPECT_TRUE (options->escapeKeyTriggersCloseButton);
    EXPECT_TRUE (options->useNativeTitleBar);
    EXPECT_TRUE (options->resizable);
    EXPECT_FALSE (options->useBottomRightCornerResizer);
    // No component to centre around: the dialog is not placed relative to the panel.
    EXPECT_EQ (options->componentToCentreAround, nullptr);

    // The selector itself is the dialog's content, with nothing around it.
    auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (options->content.get());
    ASSERT_NE (selector, nullptr);
    // The width is fixed at 500. The height is whatever the selector computes for its rows, so
    // only a positive value is required.
    EXPECT_EQ (selector->getWidth(), 500);
    EXPECT_GT (selector->getHeight(), 0);
    // No parent: the selector is not wrapped in a viewport or other container.
    EXPECT_EQ (selector->getParentComponent(), nullptr);

    juce::StringArray types;
    // Lists the types the manager itself creates, before checking that the selector offers the
    // same ones.
    for (auto* type : manager.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ").toStdString();
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ").toStdString();

    // The selector offers them as its device types.
    juce::StringArray offered;
    // Recurses through every child, because the selector's type box sits below it in the
    // hierarchy. All combo box items found on the way are gathered.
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

    // The content is destroyed before the manager pointer is cleared, while the manager it was
    // built on still exists.
    options->content.reset();
    w.deviceManager = nullptr;
}

TEST (RecordingDeviceHelp, TheSettingsWindowHoldsEveryRowTheSelectorShows)
{
    // A device that opens, so the selector has its rate and buffer rows behind the button.
    test_support::StandInMachine machine;
    RoadDeviceManager manager (test_support::standInTypes (machine));
    // initialise returns an empty string on success, here with no inputs and two outputs.
    ASSERT_TRUE (manager.initialise (0, 2, nullptr, false).isEmpty());

    RecordingWindowRig rig;
    rig.window->deviceManager = &manager;
    auto options = rig.window->audioSettingsDialog();
    ASSERT_NE (options, nullptr);
    // create builds the DialogWindow from the options. The unique_ptr owns it until the end of the
    // test.
    std::unique_ptr<juce::DialogWindow> dialog (options->create());
    // A visible window is laid out, so heights and snapshots reflect what a user sees.
    dialog->setVisible (true);

    auto* selector = dialog->getContentComponent();
    ASSERT_NE (selector, nullptr);

    // find is declared before it is assigned, so the lambda can call itself through the captured
    // reference. It searches depth-first and returns the first component that passes the test, or
    // null.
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
    // The label is attached to the buffer size control, and that control is the row being
    // measured.
    auto* bufferRow = bufferLabel->getAttachedComponent();
    ASSERT_NE (bufferRow, nullptr);

    // Height before the advanced rows are shown, compared against twice below.
    const auto heightBefore = dialog->getHeight();

    // The rendered window, not the layout's arithmetic: its snapshot must hold the row, drawn.
    const auto rowInWindow = [&] { return dialog->getLocalArea (bufferRow, bufferRow->getLocalBounds()); };
    // Bottom of the content area: window height minus the bottom border, for example 600 - 8 =
    // 592.
    const auto contentBottom = [&] { return dialog->getHeight() - dialog->getContentComponentBorder().getBottom(); };

    // As a click does: the button toggles, then its handler runs.
    advanced->setToggleState (true, juce::dontSendNotification);
    advanced->onClick();

    ASSERT_TRUE (bufferRow->isVisible());
    // The window must grow to make room rather than clip the new rows.
    EXPECT_GT (dialog->getHeight(), heightBefore);
    EXPECT_LE (rowInWindow().getBottom(), contentBottom())
        << "window " << dialog->getWidth() << " x " << dialog->getHeight() << ", buffer row ends at " << rowInWindow().getBottom();
    // The selector fills the content area exactly, from the top border to contentBottom.
    EXPECT_EQ (selector->getHeight(), contentBottom() - dialog->getContentComponentBorder().getTop());

    // Every visible direct child of the selector must end within the selector's height.
    for (auto* row : selector->getChildren())
    {
        if (row->isVisible())
        {
            EXPECT_LE (row->getBottom(), selector->getHeight()) << row->getName();
        }
    }

    // Snapshot of the whole window, so the row is judged by what is drawn, not by bounds alone.
    const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds());
    ASSERT_EQ (image.getHeight(), dialog->getHeight());
    const auto row = rowInWindow();
    const auto background = juce::Colour (0xff2a3a4a);
    int drawn = 0;
    // Samples every fourth pixel along the row's centre line and counts those that differ from the
    // dialog background.
    for (int x = row.getX(); x < row.getRight(); x += 4)
        if (image.getPixelAt (x, row.getCentreY()) != background)
            ++drawn;
    // A row 200 wide gives 50 samples and needs more than 25 drawn, so more than half the samples
    // must differ from the background.
    EXPECT_GT (drawn, row.getWidth() / 8);

    // Hiding them again gives the room back.
    advanced->setToggleState (false, juce::dontSendNotification);
    // Unticking and running the handler again must hide the row and restore the original height
    // exactly.
    advanced->onClick();
    EXPECT_FALSE (bufferRow->isVisible());
    EXPECT_EQ (dialog->getHeight(), heightBefore);

    // The dialog is destroyed before the manager pointer is cleared and the device closed.
    dialog.reset();
    rig.window->deviceManager = nullptr;
    manager.closeAudioDevice();
}

namespace recording_device_help_test
{
    // One text the panel can show, with a label naming where it comes from for test traces.
    struct Said
    {
        juce::String where, text;
        // Decides whether a text that names SETTINGS... must also explain how to reach the button.
        bool settingsShown;   // SETTINGS... on screen when it was said
    };

    /** Every text of the panel that can speak of the device: the status line in each source
        and device state, the alerts a press of START RECORDING gives there, the help and each
        error explanation. */
    std::vector<Said> everyDeviceText()
    {
        std::vector<Said> said;
        // The help, no-device and error texts are marked as said with the button on screen.
        said.push_back ({ "help", RecordingWindow::inputHelpText(), true });
        said.push_back ({ "no device", RecordingWindow::noDeviceHelpText(), true });

        for (const auto* error : { "Generic error", "in use", "not found", "sample rate", "other" })
            said.push_back ({ juce::String ("error: ") + error, RecordingWindow::deviceErrorText (error), true });

        struct State { bool hasManager, hasDevice; int inputs; };
        // Three device states: no manager, a manager without a device, and a device with no active
        // inputs.
        for (const auto state : { State { false, false, 0 }, State { true, false, 0 }, State { true, true, 0 } })
        {
            // Each source gets a fresh rig, so the alerts of one source do not carry over to the
            // next.
            for (const auto source : { 1, 2, 3 })
            {
                // The panel as the user meets it: its first messages (the source box's) delivered.
                RecordingWindowRig rig;
                // Delivers the source box's first messages now, so they cannot arrive after the
                // selection below and undo it.
                EXPECT_TRUE (test_support::runPendingMessages());
                rig.window->sourceBox.setSelectedId (source, juce::sendNotificationSync);
                // Sets the state the window reads: manager, device, device name, active inputs and
                // sample rate.
                rig.device = { state.hasManager, state.hasDevice, "Dev", state.inputs, 48000.0 };
                // One tick lets the window refresh its status line from the new device state.
                rig.ticks (1);
                // Button visibility is read before the recording attempt, as the user sees it when
                // the alert appears.
                const auto shown = rig.window->settingsButton.isVisible();
                said.push_back ({ "status, source " + juce::String (source), rig.status(), shown });

                // The alerts this press raises are all recorded against the same source and
                // visibility.
                rig.window->toggleRecording();
                for (const auto& alert : rig.alerts)
                    said.push_back ({ alert.title + ", source " + juce::String (source), alert.message, shown });
            }
        }

        return said;
    }

    /** The phrases a text puts in single quotes (an apostrophe inside a word is not one): a quote
        at the start or after a space or bracket, up to the next quote on the line, not followed
        by a letter. (Scanned by hand: gcc 12 warns inside its own regex engine at -O1.) */
    juce::StringArray quoted (const juce::String& text)
    {
        juce::StringArray phrases;
        const std::string s = text.toStdString();
        // A quote opens a phrase only at the start of the text, after whitespace, or after '('.
        // The apostrophe in a word such as ALSA's is never an opener.
        const auto opens = [&s] (size_t i) { return i == 0 || std::isspace ((unsigned char) s[i - 1]) || s[i - 1] == '('; };

        for (size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] != '\'' || ! opens (i))
                continue;

            // Stops at the next quote or newline, so a phrase never spans lines.
            const auto close = s.find_first_of ("'\n", i + 1);
            // Skips a quote with no close on its line, an empty phrase (''), or a close followed
            // by a letter, which is an apostrophe. For "try 'ALSA' or" the phrase is ALSA.
            if (close == std::string::npos || s[close] != '\'' || close == i + 1
                || (close + 1 < s.size() && std::isalpha ((unsigned char) s[close + 1])))
                continue;

            phrases.add (juce::String (s.substr (i + 1, close - i - 1)));
            // Continues after the closing quote, so it is not read again as an opener.
            i = close;
        }

        return phrases;
    }

    void collectTexts (juce::Component& c, juce::StringArray& texts)
    {
        // Label text loses trailing colons, so "Audio buffer size:" matches a quoted 'Audio buffer
        // size'.
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText().trimCharactersAtEnd (":"));
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            texts.add (button->getButtonText());
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            for (int i = 0; i < box->getNumItems(); ++i)
                texts.add (box->getItemText (i));

        // Recurses into all children, so nested rows and the items of every combo box are
        // included.
        for (auto* child : c.getChildren())
            collectTexts (*child, texts);
    }
}

TEST (RecordingDeviceHelp, EveryWayToTheSettingsThatATextNamesIsOnScreen)
{
    for (const auto& said : recording_device_help_test::everyDeviceText())
    {
        SCOPED_TRACE (said.where + ": " + said.text);

        // The button is "SETTINGS...": nothing else leads to the settings.
        EXPECT_FALSE (said.text.contains ("AUDIO SETTINGS"));
        EXPECT_FALSE (said.text.containsIgnoreCase ("Audio Settings"));

        // Texts that do not name the button have nothing more to check.
        if (! said.text.contains ("SETTINGS..."))
            continue;

        // Where the button is not shown, the text starts the way at the source that shows it.
        if (! said.settingsShown)
        {
            // A text raised where the button is hidden must begin its route at the source that
            // shows it.
            EXPECT_TRUE (said.text.contains ("External Input > SETTINGS..."));

            RecordingWindowRig rig;
            ASSERT_TRUE (test_support::runPendingMessages());
            auto& box = rig.window->sourceBox;
            ASSERT_TRUE (box.isVisible());
            // The second source item is External Input, and choosing it must bring the button on
            // screen.
            EXPECT_TRUE (box.getItemText (1).startsWith ("External Input"));
            box.setSelectedId (box.getItemId (1), juce::sendNotificationSync);
            EXPECT_TRUE (rig.window->settingsButton.isVisible());
        }
    }
}

TEST (RecordingDeviceHelp, EveryDeviceHelpTextNamesOnlyWhatThisBuildShows)
{
    // What the build shows: its device types and the rows (those behind "Show advanced
    // settings..." too), buttons and devices of the settings dialog, and the panel's controls.
    test_support::StandInMachine machine;
    machine.jackOutputs = { "system" };
    machine.alsaInputs = { "default" };   // so that the input channel rows show
    RoadDeviceManager manager (test_support::standInTypes (machine));
    // Opens two inputs and two outputs, so the selector builds its input rows too.
    ASSERT_TRUE (manager.initialise (2, 2, nullptr, false).isEmpty());

    RecordingWindowRig rig;
    rig.window->deviceManager = &manager;
    auto options = rig.window->audioSettingsDialog();
    ASSERT_NE (options, nullptr);

    juce::StringArray shown;
    // Gathers the dialog's labels, buttons and items, then the panel's, then every device name of
    // every type.
    recording_device_help_test::collectTexts (*options->content, shown);
    recording_device_help_test::collectTexts (*rig.window, shown);
    for (auto* type : manager.getAvailableDeviceTypes())
        shown.addArray (type->getDeviceNames (false));
    // Checks that the gathering itself worked before texts are judged against it.
    EXPECT_TRUE (shown.contains ("ALSA") && shown.contains ("JACK") && shown.contains ("Audio device type")
                 && shown.contains ("Show advanced settings...") && shown.contains ("SETTINGS..."))
        << shown.joinIntoString (" | ");

    // Not controls: the commands a user types, the group, and the alert of a device that does
    // not open.
    const juce::StringArray commands { "pw-jack TavroFx", "sudo usermod -aG audio $USER", "arecord -l", "audio",
                                       RecordingWindow::deviceFailedTitle };

    for (const auto& said : recording_device_help_test::everyDeviceText())
    {
        SCOPED_TRACE (said.where + ": " + said.text);

        // No device text may name terms or settings of other platforms, in any letter case.
        for (const auto* elsewhere : { "Windows", "WASAPI", "DirectSound", "ASIO", "CoreAudio", "Privacy",
                                       "exclusive control", "driver", "Sound Settings" })
            EXPECT_FALSE (said.text.containsIgnoreCase (elsewhere)) << elsewhere;

        // Every quoted phrase must be something on screen or one of the listed commands, group and
        // alert title.
        for (const auto& phrase : recording_device_help_test::quoted (said.text))
            EXPECT_TRUE (shown.contains (phrase) || commands.contains (phrase)) << phrase;
    }

    options->content.reset();
    rig.window->deviceManager = nullptr;
    manager.closeAudioDevice();
}

TEST (RecordingDeviceHelp, TheBufferRowShowsWhatTheDeviceRunsAt)
{
    test_support::StandInMachine machine;
    RoadDeviceManager manager (test_support::standInTypes (machine));
    ASSERT_TRUE (manager.initialise (0, 2, nullptr, false).isEmpty());
    // Right after initialise nothing has changed under the device, so nothing is reported.
    EXPECT_FALSE (manager.noticeOutsideChanges());

    RecordingWindowRig rig;
    rig.window->deviceManager = &manager;
    auto options = rig.window->audioSettingsDialog();
    ASSERT_NE (options, nullptr);

    juce::ComboBox* bufferRow = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->getText() == "Audio buffer size:")
            bufferRow = dynamic_cast<juce::ComboBox*> (label->getAttachedComponent());
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (*options->content);
    ASSERT_NE (bufferRow, nullptr);
    // The buffer row starts at the block size the device opened with, 512 here.
    EXPECT_EQ (bufferRow->getSelectedId(), 512);

    // The server's buffer changes under the running device (jack_bufsize 1024), and back.
    ASSERT_NE (machine.current, nullptr);
    for (const int size : { 1024, 256 })
    {
        machine.current->blockSize = size;
        // A change is reported once: the first call returns true and the next one false.
        EXPECT_TRUE (manager.noticeOutsideChanges());
        EXPECT_FALSE (manager.noticeOutsideChanges()) << "told once";
        // The selector updates through queued messages, so they must run before the row is read.
        ASSERT_TRUE (test_support::runPendingMessages());

        bufferRow = nullptr;
        // The row is searched again because the selector may have replaced it while rebuilding.
        find (*options->content);   // the selector may have built the row anew
        ASSERT_NE (bufferRow, nullptr);
        EXPECT_EQ (bufferRow->getSelectedId(), size);
        EXPECT_TRUE (bufferRow->getText().startsWith (juce::String (size) + " samples")) << bufferRow->getText();
        // The manager's setup takes the new size too, not only the displayed row.
        EXPECT_EQ (manager.getAudioDeviceSetup().bufferSize, size);
    }

    options->content.reset();
    rig.window->deviceManager = nullptr;
    manager.closeAudioDevice();
}

TEST (RecordingDeviceHelp, TheNoDeviceAlertSaysWhetherTheChosenDeviceDoesNotOpenOrNoneWasChosen)
{
    // words is what noDeviceWords returns. firstLine is the expected start of the alert.
    struct Case { const char* what; juce::String words; juce::String firstLine; };
    const Case cases[] = {
        { "nothing known", "", "No audio device is selected." },
        { "a choice that does not open", "The audio device you chose (ALSA \"hw:USB\") does not open: the device \"hw:USB\" is not there.",
          "The audio device you chose (ALSA \"hw:USB\") does not open: the device \"hw:USB\" is not there." },
        { "none chosen", "No audio device is selected.", "No audio device is selected." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RecordingWindowRig rig;
        ASSERT_TRUE (test_support::runPendingMessages());
        rig.window->sourceBox.setSelectedId (2, juce::sendNotificationSync);
        rig.device.hasDevice = false;
        const auto words = c.words;
        // The lambda keeps its own copy of the words, so it does not depend on the loop's case.
        rig.window->noDeviceWords = [words] { return words; };
        rig.window->toggleRecording();

        ASSERT_EQ (rig.alerts.size(), 1u);
        EXPECT_EQ (rig.alerts[0].title, "Cannot Record - No Device");
        // The alert is the first line, a blank line, then the "TO FIX:" steps.
        EXPECT_TRUE (rig.alerts[0].message.startsWith (c.firstLine + "\n\nTO FIX:\n")) << rig.alerts[0].message;
    }

    // An input with no channel on names the boxes as the settings draw them: one per pair.
    RecordingWindowRig rig;
    ASSERT_TRUE (test_support::runPendingMessages());
    rig.window->sourceBox.setSelectedId (2, juce::sendNotificationSync);
    // A device with no active inputs gets the channel advice. The pair is named "1 + 2", as the
    // settings draw it, not "(1, 2)".
    rig.device.activeInputs = 0;
    rig.window->toggleRecording();
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_TRUE (rig.alerts[0].message.contains ("Under 'Active input channels', tick the pair ending in 1 + 2"))
        << rig.alerts[0].message;
    EXPECT_FALSE (rig.alerts[0].message.contains ("(1, 2)"));
}

TEST (RecordingDeviceHelp, WithNoDeviceOpenTheSettingsShowWhatToDoBelowTheirRows)
{
    test_support::StandInMachine machine;
    machine.alsaOutputs.clear();
    RoadDeviceManager manager (test_support::standInTypes (machine));
    manager.initialise (0, 2, nullptr, false);
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);

    RecordingWindowRig rig;
    rig.window->deviceManager = &manager;
    // Supplies the reason shown above the help text in the dialog.
    rig.window->noDeviceWords = [] { return juce::String ("No audio device is open: the sound server is not running."); };
    auto options = rig.window->audioSettingsDialog();
    ASSERT_NE (options, nullptr);
    std::unique_ptr<juce::DialogWindow> dialog (options->create());
    dialog->setVisible (true);
    auto& selector = *dialog->getContentComponent();

    juce::Label* help = nullptr;
    // The help label is a direct child of the selector, found by its "WHAT TO DO" heading.
    for (auto* child : selector.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().contains ("WHAT TO DO"))
            help = label;
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (help->isShowing());
    // The label holds the words, a blank line, then the no-device help text.
    EXPECT_EQ (help->getText(), "No audio device is open: the sound server is not running.\n\n" + RecordingWindow::noDeviceHelpText());

    // Drawn whole: the window holds it and its last line is within it.
    const auto inWindow = dialog->getLocalArea (help, help->getLocalBounds());
    // The label ends within the window's content area.
    EXPECT_LE (inWindow.getBottom(), dialog->getHeight() - dialog->getContentComponentBorder().getBottom());
    juce::AttributedString text;
    text.append (help->getText(), help->getFont());
    juce::TextLayout layout;
    // Lays the text out at the label's width. Its height must fit the label, so the last line is
    // not cut off.
    layout.createLayout (text, (float) help->getWidth());
    EXPECT_LE (layout.getHeight(), (float) help->getHeight());

    // No type is current (none has a device), yet the type box is not drawn blank.
    juce::ComboBox* types = nullptr;
    // The type box is the one whose only items are ALSA and JACK, in that order.
    for (auto* child : selector.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getNumItems() == 2
                && box->getItemText (0) == "ALSA" && box->getItemText (1) == "JACK")
            types = box;
    ASSERT_NE (types, nullptr);
    // No type is selected, so the box has no text of its own.
    ASSERT_EQ (types->getText(), "");
    juce::Rectangle<int> textArea;
    // The combo box's child label gives the area where its text is drawn.
    for (auto* child : types->getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            textArea = child->getBounds();
    ASSERT_FALSE (textArea.isEmpty());
    const auto drawn = pixel_probe::render (*types);
    // Background sampled one pixel inside the text area's corner.
    const auto background = drawn.getPixelAt (textArea.getX() + 1, textArea.getY() + 1);
    // More than 100 pixels in the text area must differ from that background by more than the
    // tolerance of 40, so something is drawn there.
    EXPECT_GT (pixel_probe::count (drawn, textArea, [background] (juce::Colour c)
                                   { return ! pixel_probe::nearRgb (c, background, 40); }), 100);

    // A device that opens takes it away at the selector's next look.
    machine.alsaOutputs = { "default" };
    for (auto* type : manager.getAvailableDeviceTypes())
        type->scanForDevices();
    manager.setCurrentAudioDeviceType ("ALSA", false);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    // Pumps messages until the help label hides at the selector's next check.
    EXPECT_TRUE (test_support::pumpUntil ([&] { return ! help->isVisible(); }));

    dialog.reset();
    rig.window->deviceManager = nullptr;
    manager.closeAudioDevice();
}
