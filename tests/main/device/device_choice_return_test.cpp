#include <gtest/gtest.h>

#include "main/device/DeviceChoice.h"
#include "main/device/RoadDeviceManager.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/SilentRoad.h"
#include "support/StandInDevices.h"

#include "recording/RecordingWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The device the user chose goes back in after an outage while a fallback played, and a type
// chosen in the settings with nothing in it goes back to the choice within the retry interval,
// on stand-ins for ALSA and JACK and on the test's own clock.

namespace device_choice_return_test
{
    const juce::String serversDefault = "Default ALSA Output (currently PipeWire Media Server)";

    struct Settings
    {
        audiofixtures::ScratchFolder scratch;
        juce::File file = scratch.file ("audio-device.xml");

        /** The user's choice as the program keeps it: ALSA's default is marked as the default,
            at the server's rate. */
        void save (const juce::String& type, const juce::String& output) const
        {
            juce::XmlElement state ("DEVICESETUP");
            state.setAttribute ("deviceType", type);
            state.setAttribute ("audioOutputDeviceName", output);
            state.setAttribute ("audioInputDeviceName", "");
            if (output == serversDefault)
            {
                state.setAttribute ("outputIsAlsaDefault", 1);
                state.setAttribute ("rateIsServers", 1);
            }
            ASSERT_TRUE (file.replaceWithText (state.toString()));
        }
    };

    struct Start
    {
        Start (test_support::StandInMachine& machine, const juce::File& file, const double& serverRate)
            : manager (test_support::standInTypes (machine)), choice (manager, file)
        {
            manager.setRoad (&road);
            choice.serverRate = [&serverRate] { return serverRate; };
            choice.open();
        }

        ~Start() { choice.close(); }

        juce::String playing() const
        {
            auto* device = manager.getCurrentAudioDevice();
            return device != nullptr && device->isPlaying() ? device->getTypeName() + " \"" + device->getName() + "\""
                                                            : juce::String();
        }

        double rate() const { return manager.getCurrentAudioDevice()->getCurrentSampleRate(); }

        test_support::SilentRoad road;
        RoadDeviceManager manager;
        DeviceChoice choice;
    };

    /** The server behind ALSA's default stops: its device stops, and cannot be opened again. */
    void soundServerStops (test_support::StandInMachine& machine)
    {
        machine.openErrors[serversDefault] = "no channels";
        for (auto* device : machine.alive)
            if (device->getName() == serversDefault)
                device->close();
    }
}

TEST (DeviceChoiceReturn, TheChosenDeviceGoesBackInWhenItAnswersAfterAnOutageWhileAFallbackPlays)
{
    using namespace device_choice_return_test;

    struct Case
    {
        const char* what;
        const char* chosenType;
        juce::String chosen;
        juce::String fallback;
        double rateAfter;     // the server's rate when it is back
    };

    const Case cases[] = {
        { "ALSA's default under a server, JACK beside it", "ALSA", serversDefault, "JACK \"system\"", 48000.0 },
        { "the same, the server back at another rate", "ALSA", serversDefault, "JACK \"system\"", 44100.0 },
        { "JACK, ALSA's default beside it", "JACK", "system", "ALSA \"" + serversDefault + "\"", 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Settings settings;
        settings.save (c.chosenType, c.chosen);
        const auto savedText = settings.file.loadFileAsString();

        test_support::StandInMachine machine;
        machine.jackOutputs = { "system" };
        machine.alsaOutputs = { serversDefault, "hw:Card" };
        double serverRate = 48000.0;
        const auto chosenLabel = juce::String (c.chosenType) + " \"" + c.chosen + "\"";
        const auto jackChosen = juce::String (c.chosenType) == "JACK";

        Start start (machine, settings.file, serverRate);
        ASSERT_EQ (start.playing(), chosenLabel);
        double now = 1.0e9;
        start.choice.tick (now);

        // The chosen device goes: the fallback plays from the very next look, and says so.
        if (jackChosen)
            machine.takeDeviceAway();
        else
            soundServerStops (machine);

        now += 33.0;
        start.choice.tick (now);

        // A JACK server that quit is given a moment to be gone; what plays is not stopped meanwhile.
        if (jackChosen)
        {
            EXPECT_TRUE (start.choice.aboutToLookAgain());
            now += DeviceChoice::jackGoneMs;
            start.choice.tick (now);
        }

        EXPECT_EQ (start.playing(), c.fallback);
        EXPECT_FALSE (start.choice.lacksOutput());
        const auto onFallback = "Audio: " + chosenLabel + " is not available, so TavroFx plays through " + c.fallback + ".";
        EXPECT_EQ (start.choice.notice(), onFallback);
        ASSERT_TRUE (test_support::runPendingMessages());
        EXPECT_EQ (settings.file.loadFileAsString(), savedText) << "the fallback is no choice of the user's";

        // Still away at the next looks, for a minute: the fallback plays on, undisturbed, and the
        // line says so for as long as it does.
        const auto made = machine.devicesMade;
        for (int i = 0; i < 40; ++i)
        {
            now += DeviceChoice::retryIntervalMs / 2.0;
            start.choice.tick (now);
        }
        EXPECT_EQ (start.playing(), c.fallback);
        EXPECT_EQ (start.choice.notice(), onFallback);
        if (jackChosen)
        {
            EXPECT_EQ (machine.devicesMade, made) << "JACK's list alone says that no server answers";
        }

        // Back, possibly at another rate: within a retry interval the choice plays again, and
        // the line goes.
        serverRate = c.rateAfter;
        if (jackChosen)
            machine.jackOutputs = { "system" };
        else
            machine.openErrors.clear();

        const auto backAt = now;
        while (start.playing() != chosenLabel && now < backAt + 2.0 * DeviceChoice::retryIntervalMs)
        {
            now += 100.0;
            start.choice.tick (now);
        }
        EXPECT_EQ (start.playing(), chosenLabel);
        EXPECT_LE (now - backAt, DeviceChoice::retryIntervalMs + 100.0);
        EXPECT_EQ (start.choice.notice(), "");
        if (! jackChosen)
        {
            EXPECT_EQ (start.rate(), c.rateAfter) << "the server's rate, as it runs now";
        }

        // The choice was never replaced by the fallback.
        ASSERT_TRUE (test_support::runPendingMessages());
        start.choice.close();
        EXPECT_EQ (settings.file.loadFileAsString(), savedText);
    }
}

TEST (DeviceChoiceReturn, AFallbackThatStopsTooIsToldByItsOwnReasonUntilTheChoiceAnswers)
{
    using namespace device_choice_return_test;
    Settings settings;
    settings.save ("ALSA", serversDefault);
    const auto savedText = settings.file.loadFileAsString();
    test_support::StandInMachine machine;
    machine.jackOutputs = { "system" };
    machine.alsaOutputs = { serversDefault };
    double serverRate = 48000.0;

    Start start (machine, settings.file, serverRate);
    double now = 1.0e9;
    start.choice.tick (now);
    soundServerStops (machine);
    start.choice.tick (now += 33.0);
    ASSERT_EQ (start.playing(), "JACK \"system\"");

    // JACK goes too: what stopped is JACK, at the first look and at every look after it.
    machine.takeDeviceAway();
    for (int i = 0; i < 4; ++i)
    {
        start.choice.tick (now += DeviceChoice::retryIntervalMs / 2.0);
        EXPECT_TRUE (start.choice.notice().startsWith ("No audio output: the JACK server stopped.")) << start.choice.notice();
        ASSERT_TRUE (test_support::runPendingMessages());
    }

    // The sound server answers first: the choice plays, and the line goes.
    machine.openErrors.clear();
    start.choice.tick (now += DeviceChoice::retryIntervalMs);
    EXPECT_EQ (start.playing(), "ALSA \"" + serversDefault + "\"");
    EXPECT_EQ (start.choice.notice(), "");

    // Kept throughout as the user chose it: ALSA's default at the server's rate.
    ASSERT_TRUE (test_support::runPendingMessages());
    start.choice.close();
    EXPECT_EQ (settings.file.loadFileAsString(), savedText);
}

TEST (DeviceChoiceReturn, JackChosenInTheSettingsWithNoServerGoesBackWithinTheRetryInterval)
{
    // The time runs from the user's choice in the settings' type box to the kept device playing
    // again, on a clock that counts the box's own work (the test's time plus what the stand-in
    // looks take) and that the window's ticks read.
    using namespace device_choice_return_test;
    Settings settings;
    settings.save ("ALSA", serversDefault);
    const auto savedText = settings.file.loadFileAsString();
    test_support::StandInMachine machine;   // no JACK server
    machine.alsaOutputs = { serversDefault, "hw:Card" };
    double lookTime = 0.0;
    const double lookCost = 400.0;          // what a look at ALSA's devices takes here
    machine.onScan = [&] (const juce::String& type) { if (type == "ALSA") lookTime += lookCost; };
    const auto clock = [&lookTime] { return juce::Time::getMillisecondCounterHiRes() + lookTime; };

    double serverRate = 48000.0;
    RoadDeviceManager manager (test_support::standInTypes (machine));
    DeviceChoice choice (manager, settings.file);
    choice.serverRate = [&serverRate] { return serverRate; };
    choice.clock = clock;
    choice.open();
    ASSERT_EQ (manager.getCurrentAudioDevice()->getName(), serversDefault);
    choice.tick (clock());

    RecordingWindow window;
    window.deviceManager = &manager;
    auto dialog = window.audioSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (dialog->content.get());
    ASSERT_NE (selector, nullptr);
    juce::ComboBox* types = nullptr;
    for (auto* child : selector->getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getNumItems() == 2)
            types = box;
    ASSERT_NE (types, nullptr);
    ASSERT_EQ (types->getItemText (1), "JACK");

    const auto chosenAt = clock();
    types->setSelectedId (types->getItemId (1), juce::sendNotificationSync);
    ASSERT_TRUE (test_support::runPendingMessages());
    choice.tick (clock());
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (choice.notice().startsWith ("No audio output: the JACK server is not running.")) << choice.notice();

    // The settings show JACK with nothing in it, not the ALSA device's name and channels.
    EXPECT_EQ (types->getText(), "JACK");
    std::function<bool (juce::Component&)> showsAlsasDevice = [&] (juce::Component& c)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c); box != nullptr && box != types && box->getText().contains ("ALSA Output"))
            return true;
        for (auto* child : c.getChildren())
            if (showsAlsasDevice (*child))
                return true;
        return false;
    };
    EXPECT_FALSE (showsAlsasDevice (*selector));

    // The window's ticks, 50 ms apart on this clock, until the kept device plays again.
    while (! choice.hasOutput() && clock() < chosenAt + 3.0 * DeviceChoice::retryIntervalMs)
    {
        lookTime += 50.0;
        choice.tick (clock());
    }
    EXPECT_TRUE (choice.hasOutput());
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), serversDefault);
    EXPECT_LE (clock() - chosenAt, DeviceChoice::retryIntervalMs + 100.0) << "from the choice to the device playing again";

    // Once the settings have heard of it, they show the device that plays, under its own type.
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_EQ (types->getText(), "ALSA");
    dialog->content.reset();
    window.deviceManager = nullptr;

    // The choice before stays as it was kept, still at the server's rate rather than a number.
    choice.close();
    EXPECT_EQ (settings.file.loadFileAsString(), savedText);
}

TEST (DeviceChoiceReturn, AChosenDeviceThatAnswersButWillNotOpenDoesNotBreakTheFallbackOffEveryFewSeconds)
{
    using namespace device_choice_return_test;
    Settings settings;
    settings.save ("JACK", "system");
    test_support::StandInMachine machine;
    machine.alsaOutputs = { serversDefault };
    machine.openErrors["system"] = "Cannot connect to the server";   // listed, yet it will not open
    double serverRate = 48000.0;

    Start start (machine, settings.file, serverRate);
    ASSERT_EQ (start.playing(), "ALSA \"" + serversDefault + "\"");
    machine.jackOutputs = { "system" };

    // Tried a few times when it answers; then left alone for a while, the fallback playing
    // meanwhile.
    double now = 1.0e9;
    int reopenings = 0;
    for (int i = 0; i < 10; ++i)
    {
        const auto made = machine.devicesMade;
        start.choice.tick (now += DeviceChoice::retryIntervalMs);
        reopenings += machine.devicesMade != made ? 1 : 0;
        EXPECT_EQ (start.playing(), "ALSA \"" + serversDefault + "\"");
    }
    EXPECT_EQ (reopenings, 3);
}
