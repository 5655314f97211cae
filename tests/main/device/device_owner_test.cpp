#include <gtest/gtest.h>

#include "main/device/StandInServers.h"
#include "main/DeviceSettingsPanel.h"
#include "main/device/DeviceOwner.h"
#include "support/MessagePump.h"
#include "support/SilentRoad.h"

// The device's own thread against stand-in servers that quit, hang and come back: every call
// that can wait on a server is made there, a device whose server quit is closed once, by that
// thread, and the window's thread keeps answering whatever a server does.

namespace device_owner_test
{
    struct Settings
    {
        juce::File folder = juce::File::createTempFile ("owner");
        juce::File file = folder.getChildFile ("audio-device.xml");

        Settings() { folder.createDirectory(); }
        ~Settings() { folder.deleteRecursively(); }

        void choose (const juce::String& type, const juce::String& output) const
        {
            juce::XmlElement state ("DEVICESETUP");
            state.setAttribute ("deviceType", type);
            state.setAttribute ("audioOutputDeviceName", output);
            state.setAttribute ("audioInputDeviceName", "");
            ASSERT_TRUE (file.replaceWithText (state.toString()));
        }
    };

    struct Rig
    {
        explicit Rig (const Settings& settings)
            : owner (std::make_unique<RoadDeviceManager> (standin::types (servers)), settings.file)
        {
            owner.askServerRate = false;
            owner.setRoad (road);
        }

        ~Rig() { owner.close (60000); }

        bool waitFor (const std::function<bool (const DeviceView&)>& condition, int timeoutMs = 20000)
        {
            return test_support::pumpUntil ([&] { return condition (owner.view()); }, timeoutMs);
        }

        bool playsThrough (const juce::String& type)
        {
            return waitFor ([&] (const DeviceView& v) { return v.hasOutput && v.typeName == type; });
        }

        /** The window's thread runs a message posted now, while whatever the device does goes on. */
        static bool windowAnswers()
        {
            auto answered = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([answered] { answered->store (true); });
            return test_support::pumpUntil ([answered] { return answered->load(); });
        }

        standin::Servers servers;
        test_support::SilentRoad road;
        DeviceOwner owner;
    };
}

TEST (DeviceOwner, EveryCallThatCanWaitOnAServerRunsOnTheDeviceThread)
{
    device_owner_test::Settings settings;
    device_owner_test::Rig rig (settings);
    rig.owner.open();
    ASSERT_TRUE (rig.playsThrough ("JACK"));

    // The server quits and comes back, the user picks devices and rates in the settings.
    rig.servers.quit ("JACK");
    ASSERT_TRUE (rig.playsThrough ("ALSA"));
    rig.servers.start ("JACK");
    rig.owner.request ({ DeviceOwner::Change::What::type, "JACK", 0.0 });
    ASSERT_TRUE (rig.playsThrough ("JACK"));
    rig.owner.request ({ DeviceOwner::Change::What::bufferSize, {}, 512.0 });
    ASSERT_TRUE (rig.waitFor ([] (const DeviceView& v) { return v.bufferSize == 512; }));
    rig.owner.request ({ DeviceOwner::Change::What::lookAgain, {}, 0.0 });
    ASSERT_TRUE (rig.owner.close (60000));

    // One thread made every call, and it is not the window's.
    EXPECT_EQ (rig.servers.threadsThatCalled(), 1);
    const std::lock_guard<std::mutex> held (rig.servers.lock);
    ASSERT_EQ (rig.servers.callers.size(), 1u);
    EXPECT_EQ (*rig.servers.callers.begin(), rig.owner.threadId());
    EXPECT_NE (*rig.servers.callers.begin(), std::this_thread::get_id());
}

TEST (DeviceOwner, AServerThatQuitsAtAnyPointIsClosedOnceByTheDeviceThreadAndFollowedBack)
{
    struct Case
    {
        const char* what;
        std::function<void (device_owner_test::Rig&)> quit;
    };

    const Case cases[] = {
        { "while the device plays", [] (device_owner_test::Rig& rig) { rig.servers.quit ("JACK"); } },
        { "while its device opens", [] (device_owner_test::Rig& rig)
          {
              // The next open of a JACK device meets a server on its way out.
              rig.servers.quit ("JACK");
              rig.servers.start ("JACK");
              rig.servers.setDuringOpen ([&servers = rig.servers] (const juce::String& type)
              {
                  if (type == "JACK")
                  {
                      servers.setDuringOpen (nullptr);
                      servers.quit ("JACK");
                  }
              });
          } },
        { "while a look meets it", [] (device_owner_test::Rig& rig)
          {
              rig.servers.setDuringScan ([&servers = rig.servers] (const juce::String& type)
              {
                  if (type == "JACK")
                  {
                      servers.setDuringScan (nullptr);
                      servers.quit ("JACK");
                  }
              });
              rig.owner.request ({ DeviceOwner::Change::What::lookAgain, {}, 0.0 });
          } },
        { "while the settings window lists it", [] (device_owner_test::Rig& rig)
          {
              DeviceSettingsPanel panel (rig.owner, {});
              ASSERT_TRUE (rig.waitFor ([] (const DeviceView& v) { return ! v.looking; }));
              panel.refresh();
              EXPECT_EQ (panel.typeBox.getText(), "JACK");
              rig.servers.quit ("JACK");
              ASSERT_TRUE (rig.playsThrough ("ALSA"));
              panel.refresh();
              EXPECT_EQ (panel.typeBox.getText(), "ALSA");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        device_owner_test::Settings settings;
        settings.choose ("JACK", "system");
        device_owner_test::Rig rig (settings);
        rig.owner.open();
        ASSERT_TRUE (rig.playsThrough ("JACK"));

        c.quit (rig);

        // The fallback plays, says so quietly, and the red line stays away.
        ASSERT_TRUE (rig.playsThrough ("ALSA"));
        EXPECT_EQ (rig.owner.view().notice, "Audio: JACK \"system\" is not available, so TavroFx plays through ALSA \"default\".");
        EXPECT_FALSE (rig.owner.view().noticeIsWarning);

        // The server comes back: the chosen device plays again, and the note goes.
        rig.servers.setDuringOpen (nullptr);
        rig.servers.setDuringScan (nullptr);
        rig.servers.start ("JACK");
        ASSERT_TRUE (rig.playsThrough ("JACK"));
        EXPECT_EQ (rig.owner.view().notice, "");

        ASSERT_TRUE (rig.owner.close (60000));
        EXPECT_FALSE (rig.servers.anyClosedTwice());
        EXPECT_EQ (rig.servers.aliveCount(), 0);
        EXPECT_EQ (rig.servers.threadsThatCalled(), 1);
    }
}

TEST (DeviceOwner, TheWindowAnswersWhileAServerHangsAndTheSettingsSayLooking)
{
    device_owner_test::Settings settings;
    settings.choose ("JACK", "system");
    device_owner_test::Rig rig (settings);

    // The JACK server hangs in the first look, as one on its way out was seen to.
    rig.servers.hold (rig.servers.holdScans, "JACK");
    rig.owner.open();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return rig.servers.waiting.load() > 0; }));

    EXPECT_TRUE (device_owner_test::Rig::windowAnswers());
    EXPECT_TRUE (rig.owner.view().looking);

    {
        // The settings open at once and say what goes on; a choice made meanwhile waits its turn.
        DeviceSettingsPanel panel (rig.owner, {});
        EXPECT_EQ (panel.status.getText(), DeviceSettingsPanel::lookingText());
        rig.owner.request ({ DeviceOwner::Change::What::bufferSize, {}, 512.0 });
        EXPECT_TRUE (device_owner_test::Rig::windowAnswers());
        EXPECT_EQ (rig.servers.waiting.load(), 1);
    }

    // Let go, it plays, and the choice made meanwhile is taken.
    rig.servers.letGo (rig.servers.holdScans, "JACK");
    ASSERT_TRUE (rig.playsThrough ("JACK"));

    // An open that hangs at quit is not waited for past the bound: the road is cut off from it.
    rig.servers.quit ("JACK");
    rig.servers.start ("JACK");
    rig.servers.hold (rig.servers.holdOpens, "JACK");
    ASSERT_TRUE (test_support::pumpUntil ([&] { return rig.servers.waiting.load() > 0; }));
    EXPECT_TRUE (device_owner_test::Rig::windowAnswers());
    EXPECT_FALSE (rig.owner.close (50));
    rig.servers.letGo (rig.servers.holdOpens, "JACK");
    ASSERT_TRUE (rig.owner.close (60000));
    EXPECT_FALSE (rig.servers.anyClosedTwice());
}

TEST (DeviceOwner, AThreadLeftToASlowDeviceAtQuitIsSeenThroughOnceTheWindowIsGone)
{
    device_owner_test::Settings settings;
    settings.choose ("JACK", "system");
    standin::Servers servers;
    test_support::SilentRoad road;

    auto owner = std::make_unique<DeviceOwner> (std::make_unique<RoadDeviceManager> (standin::types (servers)),
                                                settings.file);
    owner->askServerRate = false;
    owner->setRoad (road);

    // The quit comes while the first look hangs: the window waits a moment, then lets it go.
    servers.hold (servers.holdScans, "JACK");
    owner->open();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return servers.waiting.load() > 0; }));
    EXPECT_FALSE (owner->close (50));
    owner.reset();
    const auto in = [] (int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds (ms); };
    EXPECT_FALSE (DeviceOwner::waitForThreadsLeftBehind (in (100)));

    // The server answers a little later: the process's last wait sees the thread to its end,
    // every device it opened closed.
    std::thread server ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        servers.letGo (servers.holdScans, "JACK");
    });
    EXPECT_TRUE (DeviceOwner::waitForThreadsLeftBehind (in (20000)));
    server.join();
    EXPECT_EQ (servers.aliveCount(), 0);
    EXPECT_FALSE (servers.anyClosedTwice());
}

TEST (DeviceOwner, APickInTheSettingsStaysShownWhileTheDeviceThreadTakesItUp)
{
    device_owner_test::Settings settings;
    settings.choose ("JACK", "system");
    device_owner_test::Rig rig (settings);
    rig.owner.open();
    ASSERT_TRUE (rig.playsThrough ("JACK"));

    DeviceSettingsPanel panel (rig.owner, {});
    const auto shows = [&] (const char* size) { panel.refresh(); return panel.bufferBox.getText().startsWith (size); };
    ASSERT_TRUE (test_support::pumpUntil ([&] { return shows ("256 ") && panel.status.getText().startsWith ("Playing"); }));

    // The thread says "looking" first, then hangs in the device's open with the new size.
    rig.servers.hold (rig.servers.holdOpens, "JACK");
    panel.bufferBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return rig.servers.waiting.load() > 0; }));
    ASSERT_TRUE (rig.owner.view().looking);
    EXPECT_TRUE (shows ("512 ")) << "the old size put back under the pointer: " << panel.bufferBox.getText();
    EXPECT_EQ (panel.status.getText(), DeviceSettingsPanel::lookingText());

    rig.servers.letGo (rig.servers.holdOpens, "JACK");
    ASSERT_TRUE (rig.waitFor ([] (const DeviceView& v) { return v.bufferSize == 512 && ! v.looking; }));
    EXPECT_TRUE (shows ("512 "));
    EXPECT_EQ (panel.status.getText(), "Playing through JACK \"system\".");
}

TEST (DeviceOwner, NothingPlaysThenTheRedLineSaysWhyAndOnePlayAfterTheOutagePlays)
{
    device_owner_test::Settings settings;
    device_owner_test::Rig rig (settings);
    rig.owner.open();
    ASSERT_TRUE (rig.playsThrough ("JACK"));

    // Both servers away: the line is red and says why, for as long as it lasts.
    rig.servers.quit ("ALSA");
    rig.servers.quit ("JACK");
    ASSERT_TRUE (rig.waitFor ([] (const DeviceView& v) { return v.lacksOutput && ! v.aboutToLookAgain; }));
    const auto view = rig.owner.view();
    EXPECT_TRUE (view.noticeIsWarning);
    EXPECT_TRUE (view.notice.startsWith ("No audio output: the JACK server stopped")) << view.notice;

    // The desktop's server comes back first: it plays, with no line (nothing was chosen).
    rig.servers.start ("ALSA");
    ASSERT_TRUE (rig.playsThrough ("ALSA"));
    EXPECT_EQ (rig.owner.view().notice, "");
}

TEST (DeviceOwner, ADeviceThatSaysItPlaysButNeverCallsBackIsOpenedAgain)
{
    // A stream left behind by a restarted sound server says it is open and playing and runs no
    // block: the watch takes it for stopped, so the line can say why and the device is sought
    // again. The stand-in devices never call back, so each open stalls in turn.
    device_owner_test::Settings settings;
    settings.choose ("JACK", "system");
    device_owner_test::Rig rig (settings);
    rig.owner.stallMs = 200;
    rig.owner.open();
    ASSERT_TRUE (rig.playsThrough ("JACK"));

    const auto opensBefore = rig.servers.opens.load();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return rig.servers.opens.load() >= opensBefore + 2; }, 60000));

    ASSERT_TRUE (rig.owner.close (60000));
    EXPECT_FALSE (rig.servers.anyClosedTwice());
}
