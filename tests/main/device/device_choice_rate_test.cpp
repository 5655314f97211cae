#include <gtest/gtest.h>

#include "main/device/DeviceChoice.h"
#include "main/device/DeviceOwner.h"
#include "main/device/RoadDeviceManager.h"
#include "support/MessagePump.h"
#include "support/SilentRoad.h"
#include "support/StandInDevices.h"

#include "recording/RecordingWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// ALSA's default under a sound server runs at the server's rate however it opens, and is kept as
// "the server's rate"; a rate the user picks stays theirs, the server's own included. Also: a choice of input turns its
// channels on. On the stand-in devices, which offer 44.1 and 48 kHz (the framework alone picks
// 44.1).

namespace device_choice_rate_test
{
    const juce::String serversDefault = "Default ALSA Output (currently PipeWire Media Server)";

    struct Folder
    {
        juce::File folder = juce::File::createTempFile ("settings");
        juce::File file = folder.getChildFile ("audio-device.xml");
        Folder() { folder.createDirectory(); }
        ~Folder() { folder.deleteRecursively(); }

        std::unique_ptr<juce::XmlElement> kept() const { return juce::parseXML (file.loadFileAsString()); }
    };

    /** A start on the machine with a sound server at `rate` (0: it does not tell). */
    struct Start
    {
        Start (test_support::StandInMachine& machine, const juce::File& file, double& rate)
            : manager (test_support::standInTypes (machine)), choice (manager, file)
        {
            choice.serverRate = [&rate] { return rate; };
            choice.open();
        }

        ~Start() { choice.close(); }

        double runningRate()
        {
            auto* device = manager.getCurrentAudioDevice();
            return device != nullptr && device->isOpen() ? device->getCurrentSampleRate() : 0.0;
        }

        RoadDeviceManager manager;
        DeviceChoice choice;
    };

    /** The sound server as the program's watch asks it: it answers its rate at once, or holds
        its answers back until let go. */
    struct HeldServer
    {
        std::mutex lock;
        std::condition_variable letGo;
        bool answers = true;
        double rate = 48000.0;

        void answerNow()
        {
            const std::lock_guard<std::mutex> held (lock);
            answers = true;
            letGo.notify_all();
        }

        double lookUp (const platform::StopCheck& stop)
        {
            std::unique_lock<std::mutex> held (lock);

            // The stop is polled: the watch asks a look to stop without waking it.
            while (! answers && ! stop())
                letGo.wait_for (held, std::chrono::milliseconds (10));

            return answers ? rate : 0.0;
        }

        void setRate (double newRate)
        {
            const std::lock_guard<std::mutex> held (lock);
            rate = newRate;
        }
    };

    /** The program's own start with nothing saved: the device on the owner's thread, the server
        asked from the window's thread, whose watch stores each answer and then posts it to the
        device thread. The machine lists only the server's default, and is touched on the device
        thread alone once the owner runs. */
    struct OwnedStart
    {
        explicit OwnedStart (const juce::File& file)
            : owner (std::make_unique<RoadDeviceManager> (test_support::standInTypes (machine)), file)
        {
            machine.alsaOutputs = { serversDefault };
            owner.serverLookUp = [s = server] (const platform::StopCheck& stop) { return s->lookUp (stop); };
            owner.setRoad (road);

            // Before open() this runs here, on the test's thread.
            owner.runAndWait ([this] (RoadDeviceManager&, DeviceChoice& c) { choice = &c; });
        }

        ~OwnedStart() { owner.close (60000); }

        /** Pumps the window's thread, as its timer does, until `condition` holds. */
        bool serveUntil (const std::function<bool()>& condition)
        {
            return test_support::pumpUntil ([&]
            {
                owner.service();
                return condition();
            }, 60000);
        }

        /** What the device thread knows of the server's rate now. The window's thread stores an
            answer and posts its change in one message, so once this tells it, the change is
            queued on the device thread. */
        double knownServerRate()
        {
            double rate = 0.0;
            owner.runAndWait ([&rate] (RoadDeviceManager&, DeviceChoice& c) { rate = c.serverRate(); });
            return rate;
        }

        /** The rate the device runs at once everything queued before has run; 0 when none plays. */
        double runningRate()
        {
            double rate = 0.0;
            owner.runAndWait ([&rate] (RoadDeviceManager& m, DeviceChoice& c)
            {
                if (c.hasOutput())
                    rate = m.getCurrentAudioDevice()->getCurrentSampleRate();
            });
            return rate;
        }

        test_support::StandInMachine machine;
        std::shared_ptr<HeldServer> server = std::make_shared<HeldServer>();
        test_support::SilentRoad road;
        DeviceOwner owner;
        DeviceChoice* choice = nullptr;
    };
}

TEST (DeviceChoiceRate, ASwitchToAlsasDefaultInTheSettingsRunsAtTheServersRateAndKeepsItAsTheServers)
{
    using namespace device_choice_rate_test;

    for (const double serverRate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (serverRate);
        Folder settings;
        test_support::StandInMachine machine;
        machine.jackOutputs = { "system" };
        machine.alsaOutputs = { serversDefault, "hw:Card" };
        auto rate = serverRate;

        {
            Start start (machine, settings.file, rate);
            ASSERT_EQ (start.manager.getCurrentAudioDeviceType(), "JACK");

            // What the settings' type box does (the device closed first only to spare the
            // framework's pause between two types).
            start.manager.closeAudioDevice();
            start.manager.setCurrentAudioDeviceType ("ALSA", true);
            ASSERT_TRUE (test_support::runPendingMessages());

            EXPECT_EQ (start.runningRate(), serverRate);
            ASSERT_TRUE (settings.file.existsAsFile());
            const auto kept = settings.kept();
            EXPECT_EQ (kept->getStringAttribute ("deviceType"), "ALSA");
            EXPECT_FALSE (kept->hasAttribute ("audioDeviceRate")) << kept->toString();
            EXPECT_TRUE (kept->getBoolAttribute ("rateIsServers")) << kept->toString();
        }

        // The server was set to the other rate meanwhile: the next start follows it.
        rate = serverRate == 48000.0 ? 44100.0 : 48000.0;
        Start next (machine, settings.file, rate);
        EXPECT_EQ (next.manager.getCurrentAudioDevice()->getName(), serversDefault);
        EXPECT_EQ (next.runningRate(), rate);
    }
}

TEST (DeviceChoiceRate, AnAnswerThatComesLaterMovesOnlyADeviceThatFollowsTheServer)
{
    using namespace device_choice_rate_test;

    struct Case { const char* what; const char* device; bool userPicks44k; double after; };
    const Case cases[] = {
        { "the server's default, opened before the server answered", "server", false, 48000.0 },
        { "a rate the user picked for it", "server", true, 44100.0 },
        { "a card by name", "card", false, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Folder settings;
        test_support::StandInMachine machine;
        machine.alsaOutputs = { juce::String (c.device) == "server" ? serversDefault : juce::String ("hw:Card") };
        double rate = 0.0;   // not answered yet

        Start start (machine, settings.file, rate);
        ASSERT_EQ (start.runningRate(), 44100.0) << "the framework's own choice meanwhile";

        if (c.userPicks44k)
        {
            // The user sets 44.1 kHz in the settings while the server is known to run at 48.
            rate = 48000.0;
            start.choice.serverRateChanged();
            auto setup = start.manager.getAudioDeviceSetup();
            setup.sampleRate = 44100.0;
            ASSERT_TRUE (start.manager.setAudioDeviceSetup (setup, true).isEmpty());
            ASSERT_TRUE (test_support::runPendingMessages());
            EXPECT_EQ (settings.kept()->getDoubleAttribute ("audioDeviceRate"), 44100.0) << "a number: the user's";
            rate = 96000.0;
            start.choice.serverRateChanged();
            rate = 48000.0;
        }
        else
        {
            rate = 48000.0;
        }

        start.choice.serverRateChanged();
        EXPECT_EQ (start.runningRate(), c.after);
        EXPECT_TRUE (start.choice.hasOutput());
    }
}

TEST (DeviceChoiceRate, TheDefaultFollowsAServerThatComesBackOrIsSwitchedToAnotherRate)
{
    // The server asked as the program asks it, through its watch (answers on the message
    // thread, one not asked again while young); the stand-in answers what the server runs at.
    using namespace device_choice_rate_test;
    Folder settings;
    test_support::StandInMachine machine;
    machine.alsaOutputs = { serversDefault, "hw:Card" };
    const auto serverAt = std::make_shared<std::atomic<double>> (48000.0);   // 0: no server

    RoadDeviceManager manager (test_support::standInTypes (machine));
    DeviceChoice choice (manager, settings.file);
    choice.serverLookUp = [serverAt] (const platform::StopCheck&) { return serverAt->load(); };
    choice.open();

    const auto runsAt = [&manager] (double rate)
    {
        return test_support::pumpUntil ([&manager, rate]
        {
            auto* device = manager.getCurrentAudioDevice();
            return device != nullptr && device->isPlaying() && device->getCurrentSampleRate() == rate;
        }, 3000);
    };
    ASSERT_TRUE (runsAt (48000.0));

    // The server stops, and is restarted at 44.1 kHz before the answer it gave is old.
    const double t0 = 1.0e9;
    choice.tick (t0);
    machine.takeDeviceAway();
    machine.openErrors[serversDefault] = "no channels";
    *serverAt = 0.0;
    choice.tick (t0 + 33.0);
    ASSERT_TRUE (choice.lacksOutput());
    machine.openErrors.clear();
    *serverAt = 44100.0;
    choice.tick (t0 + 33.0 + DeviceChoice::retryIntervalMs + 1.0);
    ASSERT_TRUE (choice.hasOutput());
    EXPECT_TRUE (runsAt (44100.0)) << "the reopened default runs at the restarted server's rate";

    // Switched to 48 kHz while it runs; the user picks a card and then the default again.
    *serverAt = 48000.0;
    for (const auto& output : { juce::String ("hw:Card"), serversDefault })
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = output;
        ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
        ASSERT_TRUE (test_support::runPendingMessages());
    }
    EXPECT_TRUE (runsAt (48000.0)) << "the default chosen again runs at the switched server's rate";
    choice.close();
    EXPECT_TRUE (settings.kept()->getBoolAttribute ("rateIsServers")) << settings.kept()->toString();
}

TEST (DeviceChoiceRate, AChoiceOfInputInTheSettingsTurnsItsChannelsOn)
{
    using namespace device_choice_rate_test;
    Folder settings;
    test_support::StandInMachine machine;
    machine.jackOutputs = { "system" };
    machine.jackInputs = { "system" };
    double rate = 0.0;

    Start start (machine, settings.file, rate);
    ASSERT_EQ (start.manager.getCurrentAudioDeviceType(), "JACK");
    ASSERT_TRUE (start.manager.getCurrentAudioDevice()->getActiveInputChannels().isZero()) << "no microphone unasked";

    // What the settings' input box does.
    auto setup = start.manager.getAudioDeviceSetup();
    setup.inputDeviceName = "system";
    setup.useDefaultInputChannels = true;
    ASSERT_TRUE (start.manager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (test_support::runPendingMessages());

    auto* device = start.manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (settings.kept()->getStringAttribute ("audioDeviceInChans"), "11") << "kept as chosen";

    // Turned off by hand afterwards, they stay off: only a new choice of input turns them on.
    setup = start.manager.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    ASSERT_TRUE (start.manager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_TRUE (start.manager.getCurrentAudioDevice()->getActiveInputChannels().isZero());
}

TEST (DeviceChoiceRate, ASwitchOfTypeAloneInTheSettingsIsKept)
{
    using namespace device_choice_rate_test;

    for (const auto* from : { "saved", "fallback" })
    {
        SCOPED_TRACE (from);
        Folder settings;
        test_support::StandInMachine machine;
        machine.jackOutputs = { "system" };
        machine.alsaOutputs = { serversDefault };
        double rate = 48000.0;

        if (juce::String (from) == "saved")
        {
            juce::XmlElement state ("DEVICESETUP");
            state.setAttribute ("deviceType", "ALSA");
            state.setAttribute ("audioOutputDeviceName", serversDefault);
            state.setAttribute ("outputIsAlsaDefault", 1);
            state.setAttribute ("rateIsServers", 1);
            ASSERT_TRUE (settings.file.replaceWithText (state.toString()));
        }
        else
        {
            // No JACK server at the start, so ALSA's default plays; one is started afterwards.
            machine.jackOutputs.clear();
        }

        {
            Start start (machine, settings.file, rate);
            ASSERT_EQ (start.manager.getCurrentAudioDeviceType(), "ALSA");
            machine.jackOutputs = { "system" };

            // The settings' type box, as a user changes it: the selector's own handler runs.
            RecordingWindow window;
            window.deviceManager = &start.manager;
            auto dialog = window.audioSettingsDialog();
            ASSERT_NE (dialog, nullptr);
            juce::ComboBox* types = nullptr;
            for (auto* child : dialog->content->getChildren())
                if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->getNumItems() == 2)
                    types = box;
            ASSERT_NE (types, nullptr);
            ASSERT_EQ (types->getItemText (1), "JACK");
            types->setSelectedId (types->getItemId (1), juce::sendNotificationSync);
            ASSERT_TRUE (test_support::runPendingMessages());
            ASSERT_EQ (start.manager.getCurrentAudioDeviceType(), "JACK");
            ASSERT_TRUE (start.choice.hasOutput());

            ASSERT_TRUE (settings.file.existsAsFile());
            EXPECT_EQ (settings.kept()->getStringAttribute ("deviceType"), "JACK") << settings.file.loadFileAsString();
            EXPECT_EQ (settings.kept()->getStringAttribute ("audioOutputDeviceName"), "system");
            dialog->content.reset();
            window.deviceManager = nullptr;
        }

        // The next start opens JACK although ALSA's default is there too.
        machine.alsaOutputs = { serversDefault };
        Start next (machine, settings.file, rate);
        EXPECT_EQ (next.manager.getCurrentAudioDeviceType(), "JACK");
    }
}

TEST (DeviceChoiceRate, ARatePickedByHandIsKeptAsPickedEvenWhereItIsTheServersAndAcrossARestartOfTheServer)
{
    using namespace device_choice_rate_test;
    Folder settings;
    test_support::StandInMachine machine;
    machine.alsaOutputs = { serversDefault, "hw:Card" };
    double rate = 44100.0;

    {
        Start start (machine, settings.file, rate);
        ASSERT_EQ (start.runningRate(), 44100.0);

        // The user picks 48 kHz, then 44.1 kHz again, which is what the server runs at.
        for (const double picked : { 48000.0, 44100.0 })
        {
            auto setup = start.manager.getAudioDeviceSetup();
            setup.sampleRate = picked;
            ASSERT_TRUE (start.manager.setAudioDeviceSetup (setup, true).isEmpty());
            ASSERT_TRUE (test_support::runPendingMessages());
            const auto kept = settings.kept();
            ASSERT_NE (kept, nullptr);
            EXPECT_EQ (kept->getDoubleAttribute ("audioDeviceRate"), picked) << kept->toString();
            EXPECT_FALSE (kept->getBoolAttribute ("rateIsServers")) << kept->toString();
        }

        // The server restarts at 48 kHz: the device stops, and opens again at the rate picked.
        double now = 1.0e9;
        start.choice.tick (now);
        rate = 48000.0;
        machine.takeDeviceAway();
        for (int i = 0; i < 3 && ! start.choice.hasOutput(); ++i)
            start.choice.tick (now += DeviceChoice::retryIntervalMs);
        ASSERT_TRUE (start.choice.hasOutput());
        EXPECT_EQ (start.runningRate(), 44100.0);

        // A later answer from the server does not move it either.
        start.choice.serverRateChanged();
        EXPECT_EQ (start.runningRate(), 44100.0);
    }

    // Nor does the next start.
    Start next (machine, settings.file, rate);
    EXPECT_EQ (next.runningRate(), 44100.0);
}

TEST (DeviceChoiceRate, AFallbackThatMovesToTheServersRateNeverBecomesTheChoice)
{
    using namespace device_choice_rate_test;

    Folder settings;
    {
        juce::XmlElement chosen ("DEVICESETUP");
        chosen.setAttribute ("deviceType", "JACK");
        chosen.setAttribute ("audioOutputDeviceName", "system");
        chosen.setAttribute ("audioInputDeviceName", "");
        ASSERT_TRUE (settings.file.replaceWithText (chosen.toString()));
    }

    // JACK chosen, started before its server: the sound server's default stands in, and the
    // server then moves the stream to its own rate.
    test_support::StandInMachine machine;
    machine.alsaOutputs = { serversDefault };
    double rate = 0.0;
    Start start (machine, settings.file, rate);
    ASSERT_EQ (start.manager.getCurrentAudioDeviceType(), "ALSA");
    ASSERT_TRUE (start.choice.fallbackPlays());

    rate = 48000.0;
    start.choice.serverRateChanged();
    EXPECT_EQ (start.runningRate(), 48000.0) << "the fallback still follows its server";
    ASSERT_TRUE (test_support::runPendingMessages());
    EXPECT_TRUE (start.choice.fallbackPlays()) << "the line that says a fallback plays stays";
    EXPECT_EQ (start.manager.createStateXml()->getStringAttribute ("deviceType"), "JACK");

    // The JACK server starts: the next look takes the choice back. The first look went by the
    // choice's own clock, the machine's time since it started.
    machine.jackOutputs = { "system" };
    const double from = start.choice.clock();
    for (double now = 0.0; now <= 4.0 * DeviceChoice::retryIntervalMs && start.manager.getCurrentAudioDeviceType() != "JACK";
         now += 100.0)
        start.choice.tick (from + now);
    EXPECT_EQ (start.manager.getCurrentAudioDeviceType(), "JACK");

    start.choice.close();
    EXPECT_EQ (settings.kept()->getStringAttribute ("deviceType"), "JACK");
}

TEST (DeviceChoiceRate, TheServersAnswerIsFollowedWhetherItLandsBeforeWhileOrAfterTheDefaultOpens)
{
    // The order is the test's own: the device thread is held inside the open (after it asked
    // for the rate to open at, before it noted what opened) until the window's thread has
    // stored the answer; or the answer is held back until the device plays; or the device is
    // kept from opening until the answer is known.
    using namespace device_choice_rate_test;

    enum class Lands { beforeTheOpen, whileItOpens, afterItOpened };
    struct Case { const char* what; Lands lands; double firstOpenAt; };
    const Case cases[] = {
        { "known before the device is made", Lands::beforeTheOpen, 48000.0 },
        { "stored while the device opens", Lands::whileItOpens, 44100.0 },
        { "told after the device opened", Lands::afterItOpened, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Made before the start, so that they outlast its device thread.
        std::vector<double> opensAt;                 // device thread until the end
        std::atomic<bool> heldInTheOpen { false }, storedInTheOpen { false };

        Folder settings;
        OwnedStart start (settings.file);
        auto& machine = start.machine;

        // Set before the device thread starts.
        machine.onOpen = [&, choice = start.choice] (const juce::String&, double rate)
        {
            if (machine.openErrors.count (serversDefault) > 0)
                return;

            opensAt.push_back (rate);

            if (c.lands != Lands::whileItOpens || heldInTheOpen.exchange (true))
                return;

            // Waits for the event; the bound only ends a run whose answer never comes.
            for (int i = 0; i < 60000 && choice->serverRate() != 48000.0; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            storedInTheOpen = choice->serverRate() == 48000.0;
        };

        if (c.lands == Lands::beforeTheOpen)
            machine.openErrors[serversDefault] = "Connection refused";   // the server still starting
        if (c.lands == Lands::afterItOpened)
            start.server->answers = false;

        start.owner.open();

        if (c.lands == Lands::beforeTheOpen)
        {
            // The failed open asked; the answer is stored before the device opens at all.
            ASSERT_TRUE (start.serveUntil ([&] { return start.knownServerRate() == 48000.0; }));
            start.owner.runAndWait ([&machine] (RoadDeviceManager&, DeviceChoice&) { machine.openErrors.clear(); });
        }

        if (c.lands == Lands::whileItOpens)
        {
            ASSERT_TRUE (start.serveUntil ([&] { return heldInTheOpen.load(); }));
            ASSERT_TRUE (start.serveUntil ([&] { return start.owner.view().hasOutput; }));
            ASSERT_TRUE (storedInTheOpen.load()) << "the answer was stored while the device opened";
        }

        if (c.lands == Lands::afterItOpened)
        {
            ASSERT_TRUE (start.serveUntil ([&] { return start.owner.view().hasOutput; }));
            start.server->answerNow();
            ASSERT_TRUE (start.serveUntil ([&] { return start.knownServerRate() == 48000.0; }));
        }

        ASSERT_TRUE (start.serveUntil ([&] { return start.owner.view().hasOutput; }));
        EXPECT_EQ (start.runningRate(), 48000.0);

        std::vector<double> opens;
        start.owner.runAndWait ([&] (RoadDeviceManager&, DeviceChoice&)
        {
            opens = opensAt;
            machine.onOpen = nullptr;
        });
        ASSERT_FALSE (opens.empty());
        EXPECT_EQ (opens.front(), c.firstOpenAt);
        EXPECT_EQ (opens.back(), 48000.0);
    }
}

TEST (DeviceChoiceRate, TheDefaultOpenedAgainAsksTheServerAgainThoughItsLastAnswerIsYoung)
{
    // A server that restarts at another rate a moment after it answered: the device opens again
    // at the answer it had, and the look asked for since then moves it.
    using namespace device_choice_rate_test;
    Folder settings;
    OwnedStart start (settings.file);
    start.owner.open();
    ASSERT_TRUE (start.serveUntil ([&] { return start.owner.view().hasOutput && start.owner.view().sampleRate == 48000.0; }));

    start.server->setRate (44100.0);
    start.owner.runAndWait ([&start] (RoadDeviceManager&, DeviceChoice&) { start.machine.takeDeviceAway(); });

    EXPECT_TRUE (start.serveUntil ([&] { return start.owner.view().hasOutput && start.owner.view().sampleRate == 44100.0; }));
}
