#include <gtest/gtest.h>

#include "main/device/DeviceChoice.h"
#include "main/device/RoadDeviceManager.h"
#include "main/device/JackDummyServer.h"
#include "support/SilentRoad.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The real device types against a real JACK server on its dummy backend, under a server name of
// the test's own, as the smoke test starts one: probing is quiet, a server that answers opens
// first with nothing saved, and a server that quits and comes back plays again by itself.

namespace device_choice_jack_test
{
    using jackdummy::jackdInstalled;
    using jackdummy::DummyServer;

    /** fd 2 into a file while it lives. */
    struct StderrCapture
    {
        juce::File file = juce::File::createTempFile ("stderr");
        int saved = -1;

        StderrCapture()
        {
            std::fflush (stderr);
            saved = ::dup (2);
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2 (fd, 2);
            ::close (fd);
        }

        juce::String finish()
        {
            if (saved >= 0)
            {
                std::fflush (stderr);
                ::dup2 (saved, 2);
                ::close (saved);
                saved = -1;
            }

            return file.loadFileAsString();
        }

        ~StderrCapture()
        {
            finish();
            file.deleteFile();
        }
    };

    struct Settings
    {
        juce::File folder = juce::File::createTempFile ("settings");
        juce::File file = folder.getChildFile ("TavroFx").getChildFile ("audio-device.xml");
        ~Settings() { folder.deleteRecursively(); }
    };

    /** Ticks as the window's timer would, at `stepMs` of pretended time, until the test holds. */
    bool tickUntil (DeviceChoice& choice, double& now, const std::function<bool()>& test, double stepMs = 500.0)
    {
        for (int i = 0; i < 100; ++i)
        {
            now += stepMs;
            choice.tick (now);
            if (test())
                return true;
            juce::Thread::sleep (50);
        }

        return false;
    }
}

TEST (DeviceChoiceJack, ProbingWithoutAServerPrintsNothing)
{
    device_choice_jack_test::DummyServer noServer;   // its name, never started: no server answers

    device_choice_jack_test::StderrCapture capture;
    {
        // As at the program's start: the MIDI inputs are listed before the device types exist.
        RoadDeviceManager manager;
        juce::ignoreUnused (juce::MidiInput::getAvailableDevices());
        juce::StringArray types;
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            type->scanForDevices();
            types.add (type->getTypeName());
        }
        ASSERT_TRUE (types.contains ("JACK"));
    }
    const auto printed = capture.finish();

    EXPECT_TRUE (printed.isEmpty()) << printed;

    // The program's own messages still reach the terminal.
    device_choice_jack_test::StderrCapture own;
    std::fputs ("TavroFx: a message of its own\n", stderr);
    EXPECT_EQ (own.finish(), "TavroFx: a message of its own\n");
}

TEST (DeviceChoiceJack, AServerThatAnswersOpensFirstAndPlaysAgainWhenItComesBack)
{
    if (! device_choice_jack_test::jackdInstalled())
        GTEST_SKIP() << "jackd is not installed";

    device_choice_jack_test::DummyServer server;
    ASSERT_TRUE (server.start());

    device_choice_jack_test::Settings settings;
    test_support::SilentRoad road;
    double now = 1.0e9;

    {
        // The system's own types, ALSA listed first, nothing saved.
        RoadDeviceManager manager;
        manager.setRoad (&road);
        DeviceChoice choice (manager, settings.file);
        choice.open();

        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getTypeName(), "JACK");
        EXPECT_TRUE (choice.hasOutput());
        EXPECT_EQ (choice.notice(), "");
        choice.close();
        EXPECT_FALSE (settings.file.exists());
    }

    // Only JACK from here, so that a sound card of the machine cannot stand in for the server.
    RoadDeviceManager manager ([] (auto& types) { types.add (juce::AudioIODeviceType::createAudioIODeviceType_JACK()); });
    manager.setRoad (&road);
    DeviceChoice choice (manager, settings.file);
    choice.open();
    ASSERT_TRUE (choice.hasOutput());

    server.stop();
    ASSERT_TRUE (device_choice_jack_test::tickUntil (choice, now, [&] { return choice.lacksOutput(); }));
    EXPECT_TRUE (choice.notice().startsWith ("No audio output: the JACK server stopped.")) << choice.notice();

    ASSERT_TRUE (server.start());
    ASSERT_TRUE (device_choice_jack_test::tickUntil (choice, now, [&] { return choice.hasOutput(); }, DeviceChoice::retryIntervalMs));
    EXPECT_EQ (manager.getCurrentAudioDevice()->getTypeName(), "JACK");
    EXPECT_EQ (choice.notice(), "");
    choice.close();
}
