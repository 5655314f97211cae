#include <gtest/gtest.h>

#include "main/MainComponentTestAccess.h"
#include "main/MainWindowOnDesktop.h"
#include "main/DeviceSettingsPanel.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/PeerClicks.h"
#include "support/StandInDevices.h"

#include <atomic>
#include <cstdlib>

// The main window on a machine with no audio output: it says so, PLAY does not pretend, and a
// device that turns up later plays without a restart.

namespace main_component_device_test
{
    /** The machine's device types replaced by stand-ins for every window made meanwhile, and
        a settings folder of their own, so that a choice made on them is not found by a later
        window on the real devices. */
    struct ScopedMachine
    {
        test_support::StandInMachine machine;
        juce::File config = juce::File::createTempFile ("config");

        ScopedMachine()
        {
            machine.jackOutputs.clear();
            machine.alsaOutputs.clear();
            RoadDeviceManager::setSystemTypesForTests (test_support::standInTypes (machine));
            config.createDirectory();
            ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedMachine()
        {
            RoadDeviceManager::setSystemTypesForTests ({});
            ::unsetenv ("XDG_CONFIG_HOME");
            config.deleteRecursively();
        }
    };

    /** The stand-in machine is the device thread's: it changes there, as a real machine changes
        under the device that thread holds. */
    void onDevice (MainComponentTestAccess& access, const std::function<void()>& change)
    {
        access.deviceOwner().runAndWait ([&] (RoadDeviceManager&, DeviceChoice&) { change(); });
    }

    /** Runs the window's ticks and its messages until `condition` holds: the device thread
        answers in its own time. */
    bool tickUntil (MainComponentTestAccess& access, const std::function<bool()>& condition)
    {
        return test_support::pumpUntil ([&] { access.timerTick(); return condition(); }, 30000);
    }

    bool playsThrough (MainComponentTestAccess& access, const juce::String& type)
    {
        const auto view = access.deviceOwner().view();
        return view.hasOutput && view.typeName == type;
    }
}

TEST (MainComponentDevice, WithNoOutputTheWindowSaysSoAndPlayStaysPlayUntilADeviceComes)
{
    main_component_device_test::ScopedMachine noDevice;
    const auto wav = juce::File::createTempFile (".wav");
    ASSERT_TRUE (audiofixtures::writeWav (wav, 48000.0, 2, 48000, audiofixtures::sine (440.0, 48000.0)));

    // The first look takes a while, as a server's probe does: the window's ticks meet it running.
    std::atomic<int> scans { 0 };
    noDevice.machine.onScan = [&] (const juce::String&)
    {
        if (scans++ < 8)
            juce::Thread::sleep (100);
    };

    {
        MainComponent mc;
        MainComponentTestAccess access (mc);
        mc.setSize (1200, 800);

        auto& notice = access.audioNotice();
        ASSERT_TRUE (main_component_device_test::tickUntil (access, [&] { return notice.isVisible(); }));
        EXPECT_EQ (notice.getText(), "No audio output: no sound card or sound server was found. "
                                     "Click this line to choose a device; nothing can play until one opens.");
        // Over the waveform, in full, where the eye goes after loading a file.
        EXPECT_EQ (notice.getParentComponent(), &mc);
        EXPECT_TRUE (access.child ("waveformView").getBounds().contains (notice.getBounds()));
        EXPECT_GE (notice.getWidth(), notice.getFont().getStringWidth (notice.getText()));

        access.loadAndWait (wav);
        ASSERT_TRUE (access.playButton().isEnabled());

        access.clickPlay();
        EXPECT_EQ (access.playButton().getButtonText(), "PLAY");
        EXPECT_FALSE (access.isPlaying());
        access.timerTick();
        EXPECT_EQ (access.playButton().getButtonText(), "PLAY");
        EXPECT_TRUE (notice.isVisible());

        // A card appears (or the user picks one): the next look opens it, the notice goes, and
        // PLAY plays.
        main_component_device_test::onDevice (access, [&] { noDevice.machine.alsaOutputs = { "default" }; });
        ASSERT_TRUE (main_component_device_test::tickUntil (access, [&] { return ! notice.isVisible(); }));
        EXPECT_TRUE (access.deviceOwner().view().hasOutput);

        access.clickPlay();
        EXPECT_EQ (access.playButton().getButtonText(), "PAUSE");
        EXPECT_TRUE (access.isPlaying());

        // The device goes while playing (unplugged: the next look does not find it either):
        // the transport pauses and the window says why.
        main_component_device_test::onDevice (access, [&]
        {
            noDevice.machine.alsaOutputs.clear();
            noDevice.machine.takeDeviceAway();
        });
        ASSERT_TRUE (main_component_device_test::tickUntil (access, [&] { return ! access.isPlaying(); }));
        EXPECT_EQ (access.playButton().getButtonText(), "PLAY");
        EXPECT_TRUE (notice.isVisible());
        EXPECT_TRUE (notice.getText().startsWith ("No audio output: the audio device stopped.")) << notice.getText();

        // Closed on purpose (as the tests that drive blocks themselves do), PLAY works as before.
        mc.shutdownAudio();
        EXPECT_FALSE (notice.isVisible());
        access.clickPlay();
        EXPECT_EQ (access.playButton().getButtonText(), "PAUSE");
    }

    wav.deleteFile();
}

TEST (MainComponentDevice, AClickOnTheNoOutputLineOpensTheDeviceSettings)
{
    main_component_device_test::ScopedMachine noDevice;

    // The window on the desktop, so the click goes where a user's does: through the window's
    // own hit test to whatever is on top at that point.
    auto mc = test_support::mainWindowOnDesktop();
    MainComponentTestAccess access (*mc);
    auto* peer = mc->getPeer();
    ASSERT_NE (peer, nullptr);

    auto& notice = access.audioNotice();
    ASSERT_TRUE (main_component_device_test::tickUntil (access, [&] { return notice.isVisible(); }));
    auto& panel = dynamic_cast<RecordingWindow&> (access.child ("recordingWindow"));
    EXPECT_FALSE (panel.isVisible()) << "the default capture panel, not even shown";

    const auto at = notice.getBounds().getCentre().toFloat();
    auto time = juce::Time::currentTimeMillis();
    const auto click = [&] { test_support::clickThroughPeer (*peer, at, time); };

    EXPECT_EQ (mc->getComponentAt (at.toInt()), &notice);
    click();
    ASSERT_NE (panel.settingsDialog, nullptr);
    auto* dialog = panel.settingsDialog.getComponent();
    EXPECT_TRUE (dialog->isShowing());
    EXPECT_NE (dynamic_cast<DeviceSettingsPanel*> (dialog->getContentComponent()), nullptr);
    EXPECT_EQ (dialog->getName(), "Audio Device Settings - Select Output Device") << "opened to choose an output";

    // One dialog: asked again (the dialog keeps clicks off the window meanwhile), the same.
    click();
    panel.showAudioSettings();
    EXPECT_EQ (panel.settingsDialog.getComponent(), dialog);
    EXPECT_EQ (dialog->getName(), "Audio Device Settings - Select Input Device") << "SETTINGS... chooses an input";

    // The window closes with the dialog open: the dialog goes first, before the device's owner
    // its panel reads.
    const juce::Component::SafePointer<juce::Component> open (dialog);
    mc.reset();
    EXPECT_EQ (open.getComponent(), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

namespace main_component_device_test
{
    /** Escape as the dialog receives it when it has the focus. */
    bool escape (juce::Component& dialog) { return dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }
}

TEST (MainComponentDevice, ClosingTheWindowAfterTheDeviceSettingsLeavesNothingBehindThatUsesTheDevices)
{
    // The user's steps: CAPTURE, INPUT "External Input (Mic/Line)", SETTINGS..., an input chosen
    // after several picks in the settings' list, then the dialog left in one of these states
    // when the main window closes. The program's end then deletes whatever the framework still
    // holds: a dialog left behind would take its panel with it, which reads an owner that is gone.
    enum class Leave { closedAndDeleted, closedNotYetDeleted, open, openWithItsListShown };
    const std::pair<const char*, Leave> endings[] = {
        { "closed with Escape, its deletion delivered", Leave::closedAndDeleted },
        { "closed with Escape, the window closed before its deletion ran", Leave::closedNotYetDeleted },
        { "left open", Leave::open },
        { "left open with its input list dropped down", Leave::openWithItsListShown },
    };

    for (const auto& [what, leave] : endings)
    {
        SCOPED_TRACE (what);
        main_component_device_test::ScopedMachine machine;
        machine.machine.jackOutputs = { "system" };
        machine.machine.jackInputs = { "system" };

        auto mc = test_support::mainWindowOnDesktop();
        MainComponentTestAccess access (*mc);
        ASSERT_TRUE (main_component_device_test::tickUntil (access, [&] { return main_component_device_test::playsThrough (access, "JACK"); }));

        dynamic_cast<juce::Button&> (access.child ("captureButton")).triggerClick();
        ASSERT_TRUE (test_support::runPendingMessages());
        auto& panel = dynamic_cast<RecordingWindow&> (access.child ("recordingWindow"));
        ASSERT_TRUE (panel.isVisible());
        panel.sourceBox.setSelectedId (2, juce::sendNotificationSync);
        ASSERT_TRUE (panel.settingsButton.isShowing());
        panel.settingsButton.onClick();

        const juce::Component::SafePointer<juce::DialogWindow> dialog (panel.settingsDialog.getComponent());
        ASSERT_NE (dialog, nullptr);
        auto* settings = dynamic_cast<DeviceSettingsPanel*> (dialog->getContentComponent());
        ASSERT_NE (settings, nullptr);

        // The input list: "system" picked, then none, then "system" again.
        for (int round = 0; round < 3; ++round)
        {
            const juce::String wanted = round % 2 == 0 ? "system" : "";
            ASSERT_TRUE (test_support::pumpUntil ([&] { return settings->inputBox.getNumItems() == 2; }));
            EXPECT_EQ (settings->inputBox.getItemText (1), "system");
            settings->inputBox.setSelectedItemIndex (round % 2 == 0 ? 1 : 0, juce::sendNotificationSync);
            ASSERT_TRUE (test_support::pumpUntil ([&] { return access.deviceOwner().view().input == wanted; }, 30000));
        }

        juce::String opened;
        main_component_device_test::onDevice (access, [&]
        {
            opened = machine.machine.current != nullptr ? machine.machine.current->inputName : "(none)";
        });
        EXPECT_EQ (opened, "system");
        EXPECT_TRUE (machine.config.getChildFile ("TavroFx/audio-device.xml").existsAsFile()) << "the choice is kept";

        switch (leave)
        {
            case Leave::closedAndDeleted:
                EXPECT_TRUE (main_component_device_test::escape (*dialog));
                ASSERT_TRUE (test_support::runPendingMessages());
                EXPECT_EQ (dialog, nullptr);
                break;
            case Leave::closedNotYetDeleted:
                EXPECT_TRUE (main_component_device_test::escape (*dialog));
                EXPECT_NE (dialog, nullptr);
                break;
            case Leave::openWithItsListShown:
                settings->inputBox.showPopup();
                break;
            case Leave::open:
                break;
        }

        // The window closes as the program ends: the main component goes, then the program's
        // last messages run.
        mc.reset();
        EXPECT_EQ (dialog, nullptr);
        ASSERT_TRUE (test_support::runPendingMessages());
        EXPECT_EQ (dialog, nullptr);

        // What the end of the program deletes: nothing that reads the device.
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = modal.getNumModalComponents(); --i >= 0;)
            delete modal.getModalComponent (i);
        ASSERT_TRUE (test_support::runPendingMessages());
    }
}

TEST (MainComponentDevice, WithNoDeviceTheSettingsSayWhatToDoAndTheDevicesWordsAreTheLines)
{
    // The desktop's server is gone: ALSA's default is the server's and cannot even be asked for
    // its channels.
    const juce::String serversDefault = "Default ALSA Output (currently PipeWire Media Server)";
    main_component_device_test::ScopedMachine machine;
    machine.machine.alsaOutputs = { serversDefault };
    machine.machine.openErrors[serversDefault] = "no channels";

    auto mc = test_support::mainWindowOnDesktop();
    MainComponentTestAccess access (*mc);

    auto& notice = access.audioNotice();
    ASSERT_TRUE (main_component_device_test::tickUntil (access, [&] { return notice.isVisible(); }));
    ASSERT_TRUE (notice.getText().startsWith ("No audio output: the sound server is not running.")) << notice.getText();

    // The settings, opened from the line, say what to do and why, under the rows they show.
    auto& panel = dynamic_cast<RecordingWindow&> (access.child ("recordingWindow"));
    panel.showAudioSettings();   // what a click on the line does
    ASSERT_NE (panel.settingsDialog, nullptr);
    auto* settings = dynamic_cast<DeviceSettingsPanel*> (panel.settingsDialog->getContentComponent());
    ASSERT_NE (settings, nullptr);
    auto* help = &settings->help;
    ASSERT_TRUE (test_support::pumpUntil ([&] { return help->isShowing() && help->getText().contains ("WHAT TO DO"); }));
    EXPECT_TRUE (help->getText().startsWith ("No audio device is open: the sound server is not running.\n\n")) << help->getText();
    for (const auto* step : { "sound server", "pw-jack TavroFx", "'audio' group" })
        EXPECT_TRUE (help->getText().contains (step)) << step;
    EXPECT_LE (help->getBottom(), settings->getHeight());
    for (auto* row : settings->getChildren())
    {
        if (row != help && row->isVisible())
        {
            EXPECT_LE (row->getBottom(), help->getY());
        }
    }

    // Alerts that are not the device's keep their words.
    juce::String otherTitle = "Export Complete", otherMessage = "Saved.";
    platform::rewordAlert (otherTitle, otherMessage);
    EXPECT_EQ (otherTitle + otherMessage, "Export CompleteSaved.");

    // The server comes back: the next look opens it and the help goes.
    main_component_device_test::onDevice (access, [&] { machine.machine.openErrors.clear(); });
    ASSERT_TRUE (main_component_device_test::tickUntil (access, [&] { return access.deviceOwner().view().hasOutput; }));
    EXPECT_TRUE (test_support::pumpUntil ([&] { return ! help->isVisible(); }));
    mc.reset();
}

TEST (MainComponentDevice, TheCapturePanelOpenedAfterTheNoOutputLineLeavesTheLineReadable)
{
    main_component_device_test::ScopedMachine noDevice;
    auto mc = std::make_unique<MainComponent>();
    MainComponentTestAccess access (*mc);
    mc->setSize (1200, 800);
    mc->setVisible (true);   // a hidden window's points belong to nothing
    auto& notice = access.audioNotice();
    ASSERT_TRUE (main_component_device_test::tickUntil (access, [&] { return notice.isVisible(); }));

    dynamic_cast<juce::Button&> (access.child ("captureButton")).triggerClick();
    ASSERT_TRUE (test_support::runPendingMessages());
    auto& panel = dynamic_cast<RecordingWindow&> (access.child ("recordingWindow"));
    ASSERT_TRUE (panel.isVisible());

    const auto readable = [&]
    {
        SCOPED_TRACE (notice.getBounds().toString() + " panel " + panel.getBounds().toString());
        EXPECT_TRUE (notice.isVisible());
        EXPECT_FALSE (notice.getBounds().intersects (panel.getBounds())) << "neither hides the other";
        EXPECT_TRUE (mc->getLocalBounds().contains (notice.getBounds()));
        EXPECT_GE (notice.getWidth(), notice.getFont().getStringWidth (notice.getText()));
        EXPECT_EQ (mc->getComponentAt (notice.getBounds().getCentre()), &notice);
    };
    readable();

    // Dragged down to the window's foot, the panel has the line above it.
    panel.setTopLeftPosition (panel.getX(), mc->getHeight() - panel.getHeight());
    readable();

    // Closed, the line is back over the waveform.
    dynamic_cast<juce::Button&> (access.child ("captureButton")).triggerClick();
    ASSERT_TRUE (test_support::runPendingMessages());
    ASSERT_FALSE (panel.isVisible());
    EXPECT_TRUE (access.child ("waveformView").getBounds().contains (notice.getBounds()));
}

TEST (MainComponentDevice, PlayingGoesOnThroughAFallbackAndBackToTheChosenDevice)
{
    // The chosen device is ALSA's default under a sound server, and a JACK server runs beside it.
    const juce::String serversDefault = "Default ALSA Output (currently PipeWire Media Server)";
    main_component_device_test::ScopedMachine machine;
    machine.machine.alsaOutputs = { serversDefault };
    machine.machine.jackOutputs = { "system" };
    const auto file = machine.config.getChildFile ("TavroFx/audio-device.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"" + serversDefault
                                       + "\" audioInputDeviceName=\"\" outputIsAlsaDefault=\"1\" rateIsServers=\"1\"/>"));
    const auto wav = juce::File::createTempFile (".wav");
    ASSERT_TRUE (audiofixtures::writeWav (wav, 48000.0, 2, 48000, audiofixtures::sine (440.0, 48000.0)));

    {
        MainComponent mc;
        MainComponentTestAccess access (mc);
        mc.setSize (1200, 800);
        const auto playsThrough = [&] (const juce::String& type)
        {
            return main_component_device_test::playsThrough (access, type);
        };
        ASSERT_TRUE (main_component_device_test::tickUntil (access, [&] { return playsThrough ("ALSA"); }));

        access.loadAndWait (wav);
        access.clickPlay();
        ASSERT_TRUE (access.isPlaying());

        // The server stops: JACK takes over at the device thread's next look, and playing goes
        // on all the while.
        main_component_device_test::onDevice (access, [&]
        {
            machine.machine.openErrors[serversDefault] = "no channels";
            machine.machine.current->close();
        });
        ASSERT_TRUE (main_component_device_test::tickUntil (access, [&]
        {
            EXPECT_TRUE (access.isPlaying());
            return playsThrough ("JACK") && access.audioNotice().isVisible();
        }));
        EXPECT_TRUE (access.isPlaying());
        EXPECT_EQ (access.playButton().getButtonText(), "PAUSE");
        EXPECT_TRUE (access.audioNotice().getText().contains ("is not available, so TavroFx plays through JACK"))
            << access.audioNotice().getText();

        // The server is back: the next look goes back to it, still playing, and the line goes.
        main_component_device_test::onDevice (access, [&] { machine.machine.openErrors.clear(); });
        ASSERT_TRUE (main_component_device_test::tickUntil (access, [&]
        {
            EXPECT_TRUE (access.isPlaying());
            return playsThrough ("ALSA") && ! access.audioNotice().isVisible();
        }));
        EXPECT_TRUE (access.isPlaying());
        EXPECT_EQ (access.playButton().getButtonText(), "PAUSE");
    }

    wav.deleteFile();
}
