#include <gtest/gtest.h>

#include "main/MainComponentTestAccess.h"
#include "support/AudioFixtures.h"
#include "support/StandInDevices.h"

// The main window on a machine with no audio output: it says so, PLAY does not pretend, and a
// device that turns up later plays without a restart.

namespace main_component_device_test
{
    /** The machine's device types replaced by stand-ins for every window made meanwhile. */
    struct ScopedMachine
    {
        test_support::StandInMachine machine;

        ScopedMachine()
        {
            machine.jackOutputs.clear();
            machine.alsaOutputs.clear();
            RoadDeviceManager::setSystemTypesForTests (test_support::standInTypes (machine));
        }

        ~ScopedMachine() { RoadDeviceManager::setSystemTypesForTests ({}); }
    };
}

TEST (MainComponentDevice, WithNoOutputTheWindowSaysSoAndPlayStaysPlayUntilADeviceComes)
{
    main_component_device_test::ScopedMachine noDevice;
    const auto wav = juce::File::createTempFile (".wav");
    ASSERT_TRUE (audiofixtures::writeWav (wav, 48000.0, 2, 48000, audiofixtures::sine (440.0, 48000.0)));

    {
        MainComponent mc;
        MainComponentTestAccess access (mc);
        mc.setSize (1200, 800);

        auto& notice = access.audioNotice();
        EXPECT_TRUE (notice.isVisible());
        EXPECT_EQ (notice.getText(), "No audio output: no sound card or sound server was found. "
                                     "Choose a device under CAPTURE > SETTINGS...; nothing can play until one opens.");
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
        noDevice.machine.alsaOutputs = { "default" };
        access.deviceChoice().tick (juce::Time::getMillisecondCounterHiRes() + 2.0 * DeviceChoice::retryIntervalMs);
        access.timerTick();
        EXPECT_TRUE (access.deviceChoice().hasOutput());
        EXPECT_FALSE (notice.isVisible());

        access.clickPlay();
        EXPECT_EQ (access.playButton().getButtonText(), "PAUSE");
        EXPECT_TRUE (access.isPlaying());

        // The device goes while playing: the transport pauses and the window says why.
        noDevice.machine.takeDeviceAway();
        access.timerTick();
        EXPECT_FALSE (access.isPlaying());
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
