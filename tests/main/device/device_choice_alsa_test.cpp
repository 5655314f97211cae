#include <gtest/gtest.h>

#include "main/device/DeviceChoice.h"
#include "main/device/RoadDeviceManager.h"
#include "support/SilentRoad.h"

#include <cstdlib>
#include <unistd.h>

// The system's own ALSA on an ALSA configuration of the test's own: a sound server set up while
// the program runs (its configuration added to a folder that ALSA's main file loads, as a server's
// package adds it) is found by the looks that follow, without a restart.

namespace device_choice_alsa_test
{
    /** ALSA's configuration for this process: a main file that loads whatever the folder's
        later.conf says, and no JACK server to find. */
    struct ScopedAlsaConfiguration
    {
        juce::File folder = juce::File::createTempFile ("alsa");
        juce::File main = folder.getChildFile ("main.conf");
        juce::File later = folder.getChildFile ("later.conf");

        ScopedAlsaConfiguration()
        {
            folder.createDirectory();
            main.replaceWithText ("@hooks [ { func load files [ \"" + later.getFullPathName() + "\" ] errors false } ]\n");
            ::setenv ("ALSA_CONFIG_PATH", main.getFullPathName().toRawUTF8(), 1);
            ::setenv ("JACK_DEFAULT_SERVER", ("tavrofx-none-" + juce::String ((int) ::getpid())).toRawUTF8(), 1);
            ::setenv ("JACK_NO_START_SERVER", "1", 1);
        }

        ~ScopedAlsaConfiguration()
        {
            ::unsetenv ("ALSA_CONFIG_PATH");
            ::unsetenv ("JACK_DEFAULT_SERVER");
            folder.deleteRecursively();
        }
    };
}

TEST (DeviceChoiceAlsa, ASoundServerSetUpWhileTheProgramRunsIsFoundByTheNextLook)
{
    device_choice_alsa_test::ScopedAlsaConfiguration alsa;
    const auto settings = juce::File::createTempFile ("settings");
    test_support::SilentRoad road;

    {
        RoadDeviceManager manager;   // the system's types
        manager.setRoad (&road);
        DeviceChoice choice (manager, settings.getChildFile ("audio-device.xml"));
        choice.serverRate = nullptr;
        choice.open();
        ASSERT_TRUE (choice.lacksOutput()) << "nothing is configured yet";

        double now = 1.0e9;
        choice.tick (now);
        choice.tick (now += DeviceChoice::retryIntervalMs + 1.0);
        ASSERT_TRUE (choice.lacksOutput());

        // The server's configuration arrives; the main file is untouched, as a package leaves it.
        ASSERT_TRUE (alsa.later.replaceWithText ("pcm.default { type null }\n"));
        choice.tick (now += DeviceChoice::retryIntervalMs + 1.0);
        EXPECT_TRUE (choice.hasOutput());
        auto* device = manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), "ALSA");
        EXPECT_EQ (choice.notice(), "");
        choice.close();
    }

    settings.deleteRecursively();
}
