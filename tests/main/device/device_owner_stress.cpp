#include <gtest/gtest.h>

#include "main/DeviceSettingsPanel.h"
#include "main/device/BoundedCall.h"
#include "main/device/DeviceOwner.h"
#include "main/device/JackDummyServer.h"
#include "support/MessagePump.h"
#include "support/SilentRoad.h"

#include <csignal>

// The device thread with the system's own device types against a real JACK server on its dummy
// backend that starts and quits every fraction of a second, the settings window open all the
// while: no crash, no race (under ThreadSanitizer in CI), the window's thread answers throughout,
// and once the server stays, the chosen JACK device plays again.

namespace device_owner_stress
{
    struct Settings
    {
        juce::File folder = juce::File::createTempFile ("owner-stress");
        juce::File file = folder.getChildFile ("audio-device.xml");

        Settings()
        {
            folder.createDirectory();
            juce::XmlElement state ("DEVICESETUP");
            state.setAttribute ("deviceType", "JACK");
            state.setAttribute ("audioOutputDeviceName", "system");
            state.setAttribute ("audioInputDeviceName", "");
            file.replaceWithText (state.toString());
        }

        ~Settings() { folder.deleteRecursively(); }
    };

    /** What a failure says: the owner's line, and whether the server runs and calls into a
        sound server's library are left past their bound. */
    std::string state (const DeviceOwner& owner, jackdummy::DummyServer& server)
    {
        return (owner.view().notice + "; server " + (server.running() ? "running" : "not running")
                + "; calls left past their bound: " + juce::String (boundedcall::stillRunning().load())).toStdString();
    }

    /** A JACK server of the test's own, chosen in the settings, and a device owner on it. */
    struct Rig
    {
        Settings settings;
        jackdummy::DummyServer server;
        test_support::SilentRoad road;
        std::unique_ptr<DeviceOwner> owner;

        /** Starts both, the owner's watch for a stalled device set to `stallMs`; true once the
            owner plays through JACK. */
        bool playsThroughJack (int stallMs)
        {
            if (! server.start())
                return false;

            owner = std::make_unique<DeviceOwner> (std::make_unique<RoadDeviceManager>(), settings.file);
            owner->askServerRate = false;
            owner->stallMs = stallMs;
            owner->setRoad (road);
            owner->open();
            return test_support::pumpUntil ([this] { const auto v = owner->view(); return v.hasOutput && v.typeName == "JACK"; }, 60000);
        }

        std::string said() { return owner != nullptr ? state (*owner, server) : "the server did not start"; }
    };

    /** A message posted now is run by the window's thread while the device thread works. */
    bool windowAnswers()
    {
        auto answered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([answered] { answered->store (true); });
        return test_support::pumpUntil ([answered] { return answered->load(); }, 60000);
    }

    /** Runs the window's messages for about `ms`, the settings taking each view meanwhile. */
    void pumpWhileShowing (DeviceSettingsPanel& panel, int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            panel.refresh();
        }
    }
}

TEST (DeviceOwnerStress, AJackServerThatFlapsNeverCrashesOrHoldsTheWindowAndIsFollowedBack)
{
    if (! jackdummy::jackdInstalled() || ! jackdevices::libraryLoaded())
        GTEST_SKIP() << "jackd or the JACK library is not installed";

    device_owner_stress::Rig rig;
    ASSERT_TRUE (rig.playsThroughJack (-1)) << rig.said();
    auto& owner = *rig.owner;
    auto& server = rig.server;

    auto panel = std::make_unique<DeviceSettingsPanel> (owner, [] { return juce::String ("help"); });

    // Up and down at random for a bounded time: starts that are not waited for, stops while the
    // device opens, looks, or plays, and a request from the settings now and then.
    juce::Random random (20261215);
    const auto endMs = juce::Time::getMillisecondCounter() + 45000u;
    int flaps = 0;

    while (juce::Time::getMillisecondCounter() < endMs)
    {
        server.stop();
        ++flaps;
        ASSERT_TRUE (device_owner_stress::windowAnswers());
        device_owner_stress::pumpWhileShowing (*panel, 100 + random.nextInt (900));

        server.start (false);
        device_owner_stress::pumpWhileShowing (*panel, 300 + random.nextInt (1700));

        if (random.nextBool())
            owner.request ({ DeviceOwner::Change::What::lookAgain, {}, 0.0 });
    }

    server.stop();
    // The server stays: the chosen device plays through it again. Not waited for by a client of
    // the test's own: opened and closed here while the device thread opens its device, it could
    // make the JACK library unmap what the other client was reading. The owner's view is the wait.
    // A server that ended by itself meanwhile (one on the dummy backend of a loaded machine was
    // once found gone at the end of a run) is started again: what is judged is that the device
    // follows a server that stays.
    ASSERT_TRUE (server.start (false));
    int restarts = 0;
    EXPECT_TRUE (test_support::pumpUntil ([&]
    {
        if (! server.running() && restarts < 3 && server.start (false))
            ++restarts;

        const auto v = owner.view();
        return v.hasOutput && v.typeName == "JACK";
    }, 60000)) << flaps << " flaps, " << restarts << " restarts; " << device_owner_stress::state (owner, server);

    panel.reset();
    EXPECT_TRUE (owner.close (60000));
}

TEST (DeviceOwnerStress, AJackServerThatHangsWhilePlayingNeverHoldsTheDeviceThreadAndIsFollowedBack)
{
    if (! jackdummy::jackdInstalled() || ! jackdevices::libraryLoaded())
        GTEST_SKIP() << "jackd or the JACK library is not installed";

    device_owner_stress::Rig rig;
    ASSERT_TRUE (rig.playsThroughJack (DeviceOwner::defaultStallMs)) << rig.said();
    auto& owner = *rig.owner;
    auto& server = rig.server;

    // Stopped by a signal, the server runs no block and answers no call: the watch takes the
    // device for stopped, and its close and the looks after it wait on the server with a bound.
    // The device thread goes on taking requests all the while.
    ::kill (server.pid, SIGSTOP);
    EXPECT_TRUE (test_support::pumpUntil ([&] { return ! owner.view().hasOutput && owner.view().notice.isNotEmpty(); }, 60000))
        << device_owner_stress::state (owner, server);

    // The line names a server that does not answer, not one that stopped.
    EXPECT_TRUE (test_support::pumpUntil ([&] { return owner.view().notice.contains ("the JACK server does not answer"); }, 60000))
        << device_owner_stress::state (owner, server);
    EXPECT_FALSE (owner.view().notice.contains ("stopped")) << owner.view().notice;

    for (int i = 0; i < 3; ++i)
    {
        const auto asked = owner.request ({ DeviceOwner::Change::What::lookAgain, {}, 0.0 });
        EXPECT_TRUE (test_support::pumpUntil ([&] { return owner.view().changesDone >= asked; }, 60000))
            << "the device thread is held: " << device_owner_stress::state (owner, server);
    }

    // The server answers again: the chosen device plays through it once more.
    ::kill (server.pid, SIGCONT);
    EXPECT_TRUE (test_support::pumpUntil ([&] { const auto v = owner.view(); return v.hasOutput && v.typeName == "JACK"; }, 60000))
        << device_owner_stress::state (owner, server);
    EXPECT_TRUE (owner.close (60000));
}
