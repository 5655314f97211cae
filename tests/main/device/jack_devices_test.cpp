#include <gtest/gtest.h>

#include "main/device/AlsaDevices.h"
#include "main/device/DeviceOwner.h"
#include "main/device/JackDevices.h"
#include "main/device/JackDummyServer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>

// Our JACK device against a real server on its dummy backend that quits under it. Once a server
// has quit, the JACK library frees every client of it this process still holds the next time
// any client is opened (a look for devices, a new device): a device that then closed its own
// client closed it twice and crashed the app.

namespace jack_devices_test
{
    struct Counter final : juce::AudioIODeviceCallback
    {
        std::atomic<int> blocks { 0 }, starts { 0 }, stops { 0 };

        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override { ++stops; }

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int i = 0; i < numOutputs; ++i)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
            ++blocks;
        }
    };

    /** Waits for what the server's threads do; the bound only catches a hang. */
    template <typename Condition>
    bool waitFor (Condition condition)
    {
        for (int i = 0; i < 6000; ++i)
        {
            if (condition())
                return true;
            juce::Thread::sleep (10);
        }
        return false;
    }

    std::unique_ptr<juce::AudioIODevice> playingDevice (juce::AudioIODeviceType& type, Counter& counter)
    {
        // A server that has just started can refuse a client on a loaded machine ("Cannot open
        // TavroFxLook client"): looked for again, as the app's next look would.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            type.scanForDevices();
            std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", {}));

            if (device != nullptr && device->open ({}, 3, 48000.0, 256).isEmpty())
            {
                device->start (&counter);
                return device;
            }

            juce::Thread::sleep (200);
        }

        return nullptr;
    }

    /** A server of the test's own, and a device of a type of its own playing through it. */
    struct Playing
    {
        jackdummy::DummyServer server;
        std::unique_ptr<juce::AudioIODeviceType> type = jackdevices::makeType();
        Counter counter;
        std::unique_ptr<juce::AudioIODevice> device;

        bool start()
        {
            if (! server.start())
                return false;

            device = playingDevice (*type, counter);
            return device != nullptr && waitFor ([this] { return counter.blocks.load() > 0; });
        }
    };
}

TEST (JackDevices, ADeviceWhoseServerQuitIsClosedOnceWhateverOpensMeanwhile)
{
    using namespace jack_devices_test;

    if (! jackdummy::jackdInstalled() || ! jackdevices::libraryLoaded())
        GTEST_SKIP() << "jackd or the JACK library is not installed";

    // What opens a client between the server's quitting and the device's end.
    enum class Meanwhile { nothing, aLookWithNoServer, aLookAtTheServerBack, aNewDeviceOnTheServerBack };

    for (const auto meanwhile : { Meanwhile::nothing, Meanwhile::aLookWithNoServer,
                                  Meanwhile::aLookAtTheServerBack, Meanwhile::aNewDeviceOnTheServerBack })
    {
        SCOPED_TRACE ((int) meanwhile);

        Playing playing;
        ASSERT_TRUE (playing.start());
        auto& [server, type, counter, device] = playing;

        server.stop();
        ASSERT_TRUE (waitFor ([&] { return ! device->isPlaying() && ! device->isOpen(); }));

        Counter next;
        std::unique_ptr<juce::AudioIODevice> nextDevice;

        if (meanwhile != Meanwhile::nothing && meanwhile != Meanwhile::aLookWithNoServer)
        {
            ASSERT_TRUE (server.start());
        }

        if (meanwhile == Meanwhile::aLookWithNoServer || meanwhile == Meanwhile::aLookAtTheServerBack)
        {
            type->scanForDevices();
        }
        else if (meanwhile == Meanwhile::aNewDeviceOnTheServerBack)
        {
            nextDevice = playingDevice (*type, next);
            ASSERT_NE (nextDevice, nullptr);
        }

        // The device ends once: its callback hears it stopped once, and nothing crashes.
        device.reset();
        EXPECT_EQ (counter.starts.load(), 1);
        EXPECT_EQ (counter.stops.load(), 1);

        if (nextDevice != nullptr)
        {
            const auto before = next.blocks.load();
            EXPECT_TRUE (waitFor ([&] { return next.blocks.load() > before + 2; })) << "the new device plays on";
        }
    }
}

TEST (JackDevices, AServerThatStopsAnsweringNeverHoldsTheCallerAndIsFollowedBack)
{
    using namespace jack_devices_test;

    if (! jackdummy::jackdInstalled() || ! jackdevices::libraryLoaded())
        GTEST_SKIP() << "jackd or the JACK library is not installed";

    Playing playing;
    ASSERT_TRUE (playing.start());
    auto& [server, type, counter, device] = playing;

    // Every call below waits on a server that no longer answers: each comes back (the bound of
    // this wait only catches a hang), and a new device says why it cannot play.
    ::kill (server.pid, SIGSTOP);
    const auto comesBack = [] (auto call)
    {
        auto done = std::async (std::launch::async, call);
        if (done.wait_for (std::chrono::seconds (60)) == std::future_status::ready)
            return true;

        // The call is still inside the library and the test cannot end around it.
        std::fputs ("A call waited on the stopped JACK server for a minute\n", stderr);
        std::_Exit (1);
    };

    EXPECT_TRUE (comesBack ([&] { device->close(); }));
    EXPECT_TRUE (comesBack ([&] { device.reset(); }));
    EXPECT_EQ (counter.stops.load(), 1);

    // The device's client, still closing, is ours: the end of the process would wait for it.
    EXPECT_TRUE (DeviceOwner::stillLettingGo());

    std::unique_ptr<juce::AudioIODevice> stalled;
    juce::String error;
    EXPECT_TRUE (comesBack ([&]
    {
        stalled.reset (type->createDevice ("system", {}));
        error = stalled != nullptr ? stalled->open ({}, 3, 48000.0, 256) : juce::String ("not listed");
    }));
    EXPECT_EQ (error, "The JACK server does not answer");

    // The server answers again: what was left waiting on it ends, and a new device plays.
    ::kill (server.pid, SIGCONT);
    EXPECT_TRUE (comesBack ([&] { stalled.reset(); }));

    Counter next;
    auto nextDevice = playingDevice (*type, next);
    ASSERT_NE (nextDevice, nullptr);
    EXPECT_TRUE (waitFor ([&] { return next.blocks.load() > 2; })) << "the new device plays";
}

TEST (JackDevices, ALookLeftInsideTheClientOpenIsNotWaitedForAtTheEndOfTheProcess)
{
    using namespace jack_devices_test;

    if (! jackdummy::jackdInstalled() || ! jackdevices::libraryLoaded())
        GTEST_SKIP() << "jackd or the JACK library is not installed";

    jackdummy::DummyServer server;
    ASSERT_TRUE (server.start());
    auto type = jackdevices::makeType();

    // A look at a server that does not answer is left inside the library's client open: no
    // client of ours exists yet, so the end of the process lets it be, and only keeps the
    // libraries from being taken apart under it.
    ::kill (server.pid, SIGSTOP);
    type->scanForDevices();
    EXPECT_TRUE (type->getDeviceNames (false).isEmpty());
    EXPECT_GE (alsadevices::stillHanging(), 1);
    EXPECT_FALSE (DeviceOwner::stillLettingGo());

    auto waited = std::async (std::launch::async, []
    {
        return DeviceOwner::waitForThreadsLeftBehind (std::chrono::steady_clock::now() + std::chrono::minutes (10));
    });
    const auto back = waited.wait_for (std::chrono::seconds (60)) == std::future_status::ready;

    // The server answers again: the look ends by itself, its client closed.
    ::kill (server.pid, SIGCONT);

    if (! back)
    {
        // The wait is still running and the test cannot end around it.
        server.stop();
        std::fputs ("The end of the process waited for a look that held nothing of ours\n", stderr);
        std::_Exit (1);
    }

    EXPECT_FALSE (waited.get());
    EXPECT_TRUE (waitFor ([] { return alsadevices::stillHanging() == 0 && ! DeviceOwner::stillLettingGo(); }));
}
