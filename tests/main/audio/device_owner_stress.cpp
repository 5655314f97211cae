#include <gtest/gtest.h>

#include "main/DeviceSettingsPanel.h"
#include "main/audio/DeviceOwner.h"
#include "main/audio/JackDummyServer.h"
#include "support/MessagePump.h"
#include "support/SilentRoad.h"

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

    device_owner_stress::Settings settings;
    jackdummy::DummyServer server;
    ASSERT_TRUE (server.start());

    test_support::SilentRoad road;
    DeviceOwner owner (std::make_unique<RoadDeviceManager>(), settings.file);
    owner.askServerRate = false;
    owner.setRoad (road);
    owner.open();

    ASSERT_TRUE (test_support::pumpUntil ([&] { const auto v = owner.view(); return v.hasOutput && v.typeName == "JACK"; }, 60000));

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
    ASSERT_TRUE (server.start (false));
    EXPECT_TRUE (test_support::pumpUntil ([&] { const auto v = owner.view(); return v.hasOutput && v.typeName == "JACK"; }, 60000))
        << flaps << " flaps; " << owner.view().notice;

    panel.reset();
    EXPECT_TRUE (owner.close (60000));
}
