#include <gtest/gtest.h>

#include "main/device/AlsaDevices.h"
#include "main/device/DeviceOwner.h"
#include "support/MessagePump.h"
#include "support/SilentRoad.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// ALSA's devices against a stand-in server that stops answering for good: in its I/O, at an
// open, at a close, when asked what a device can do. Nothing may wait on it without a bound, no
// thread is ended by force, the callback is never called once its device closed, and whatever
// was left waiting lets go of its streams by itself once the server answers.

namespace alsa_devices_test
{
    /** Where the stand-in server hangs, until the test lets it answer again. */
    struct Server
    {
        std::mutex lock;
        std::condition_variable changed;
        bool answering = true;
        std::atomic<bool> hangInIo { false }, hangAtOpen { false }, hangAtClose { false }, hangWhenAsked { false };
        std::atomic<int> streamsAlive { 0 }, opens { 0 }, waiting { 0 };

        void waitIf (const std::atomic<bool>& hang)
        {
            if (! hang.load())
                return;

            ++waiting;
            std::unique_lock<std::mutex> held (lock);
            changed.wait (held, [this] { return answering; });
            --waiting;
        }

        void stopAnswering()
        {
            const std::lock_guard<std::mutex> held (lock);
            answering = false;
        }

        void answerAgain()
        {
            {
                const std::lock_guard<std::mutex> held (lock);
                answering = true;
            }
            changed.notify_all();
        }
    };

    class Stream final : public alsadevices::Stream
    {
    public:
        explicit Stream (std::shared_ptr<Server> s) : server (std::move (s)) { ++server->streamsAlive; }

        ~Stream() override
        {
            server->waitIf (server->hangAtClose);
            --server->streamsAlive;
        }

        bool write (const float* const*, int, int) override { return io(); }
        bool read (float* const*, int, int) override        { return io(); }
        double rate() const override                         { return 48000.0; }
        int latency() const override                         { return 512; }
        int bitDepth() const override                        { return 32; }
        juce::String error() const override                  { return {}; }

    private:
        bool io()
        {
            server->waitIf (server->hangInIo);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));   // a block's pace, roughly
            return true;
        }

        std::shared_ptr<Server> server;
    };

    class Backend final : public alsadevices::Backend
    {
    public:
        explicit Backend (std::shared_ptr<Server> s) : server (std::move (s)) {}

        alsadevices::Listing list() override
        {
            return { { "Default ALSA Output" }, { "default" }, { "Default ALSA Input" }, { "default" } };
        }

        alsadevices::Capabilities capabilities (const juce::String&, bool, bool) override
        {
            server->waitIf (server->hangWhenAsked);
            return { 2, 2, 2, 2, { 44100.0, 48000.0 } };
        }

        std::unique_ptr<alsadevices::Stream> open (const juce::String&, bool, int, double, int, juce::String&) override
        {
            ++server->opens;
            server->waitIf (server->hangAtOpen);
            return std::make_unique<Stream> (server);
        }

    private:
        std::shared_ptr<Server> server;
    };

    /** Counts what the device calls, and whether it calls after it was told it stopped. */
    struct Callback final : juce::AudioIODeviceCallback
    {
        std::atomic<int> blocks { 0 }, afterStop { 0 }, stops { 0 };
        std::atomic<bool> stopped { false };

        void audioDeviceAboutToStart (juce::AudioIODevice*) override { stopped = false; }
        void audioDeviceStopped() override { ++stops; stopped = true; }
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            ++blocks;
            if (stopped.load())
                ++afterStop;
            for (int i = 0; i < numOutputs; ++i)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
        }
    };

    bool waitUntil (const std::function<bool()>& condition, int ms = 20000)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }

    struct Rig
    {
        Rig()
        {
            alsadevices::setBounds ({ 200, 200, 50 });
            type = alsadevices::makeType (std::make_shared<Backend> (server));
            alsadevices::setBounds ({});
            type->scanForDevices();
        }

        ~Rig()
        {
            server->answerAgain();
            EXPECT_TRUE (waitUntil ([] { return alsadevices::stillHanging() == 0; }));
            EXPECT_EQ (server->streamsAlive.load(), 0);
        }

        std::unique_ptr<juce::AudioIODevice> device()
        {
            return std::unique_ptr<juce::AudioIODevice> (type->createDevice ("Default ALSA Output", "Default ALSA Input"));
        }

        static juce::String openStereo (juce::AudioIODevice& d) { return d.open (3, 3, 48000.0, 256); }

        std::shared_ptr<Server> server = std::make_shared<Server>();
        std::unique_ptr<juce::AudioIODeviceType> type;
    };
}

using namespace alsa_devices_test;

TEST (AlsaDevices, AServerHungInTheIoThreadParksItAndTheCallbackIsNeverCalledAgain)
{
    Rig rig;
    Callback callback;   // outlives the device, whose close at its end tells it the stream stopped
    auto device = rig.device();
    ASSERT_EQ (Rig::openStereo (*device), "");
    device->start (&callback);
    ASSERT_TRUE (waitUntil ([&] { return callback.blocks.load() > 3; }));

    for (auto where : { &Server::hangInIo, &Server::hangAtClose })
    {
        SCOPED_TRACE (where == &Server::hangInIo ? "in its I/O" : "at its close");
        rig.server->stopAnswering();
        (rig.server.get()->*where).store (true);

        if (where == &Server::hangInIo)
        {
            ASSERT_TRUE (waitUntil ([&] { return rig.server->waiting.load() == 1; }));
        }

        // The close comes back, with the thread still inside the server, which it keeps.
        device->close();
        EXPECT_FALSE (device->isOpen());
        EXPECT_FALSE (device->isPlaying());
        EXPECT_EQ (callback.stops.load(), 1);
        EXPECT_EQ (alsadevices::stillHanging(), 1);

        rig.server->answerAgain();
        ASSERT_TRUE (waitUntil ([] { return alsadevices::stillHanging() == 0; }));
        EXPECT_EQ (rig.server->streamsAlive.load(), 0);
        EXPECT_EQ (callback.afterStop.load(), 0);
        (rig.server.get()->*where).store (false);

        // The same device opens again and plays.
        callback.stops = 0;
        ASSERT_EQ (Rig::openStereo (*device), "");
        device->start (&callback);
        const auto before = callback.blocks.load();
        ASSERT_TRUE (waitUntil ([&] { return callback.blocks.load() > before + 3; }));
    }
}

TEST (AlsaDevices, AServerHungAtAnOpenOrAQuestionSaysSoAndIsNotAskedAgainUntilItAnswers)
{
    Rig rig;
    rig.server->stopAnswering();
    rig.server->hangAtOpen = true;

    auto device = rig.device();
    EXPECT_EQ (Rig::openStereo (*device), alsadevices::noAnswer);
    EXPECT_FALSE (device->isOpen());
    EXPECT_GE (alsadevices::stillHanging(), 1);
    const auto opensTried = rig.server->opens.load();

    // A second open of the same PCM leaves no second thread waiting beside the first.
    EXPECT_EQ (Rig::openStereo (*device), alsadevices::noAnswer);
    EXPECT_EQ (rig.server->opens.load(), opensTried);

    // The open that came back late closes what it opened.
    rig.server->answerAgain();
    ASSERT_TRUE (waitUntil ([] { return alsadevices::stillHanging() == 0; }));
    EXPECT_EQ (rig.server->streamsAlive.load(), 0);
    rig.server->hangAtOpen = false;
    EXPECT_EQ (Rig::openStereo (*device), "");
    device->close();

    // Asked what it can do, the same.
    rig.server->stopAnswering();
    rig.server->hangWhenAsked = true;
    auto unasked = rig.device();
    EXPECT_EQ (Rig::openStereo (*unasked), alsadevices::noAnswer);
    EXPECT_FALSE (unasked->isOpen());
}

TEST (AlsaDevices, TheDeviceThreadGoesOnWhileTheServerUnderAPlayingDeviceHangs)
{
    auto server = std::make_shared<Server>();
    const auto folder = juce::File::createTempFile ("alsa-owner");
    folder.createDirectory();

    alsadevices::setBounds ({ 200, 200, 50 });
    test_support::SilentRoad road;
    std::atomic<int> looks { 0 };
    {
        DeviceOwner owner (std::make_unique<RoadDeviceManager> ([server] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            types.add (alsadevices::makeType (std::make_shared<Backend> (server)).release());
        }), folder.getChildFile ("audio-device.xml"));
        owner.askServerRate = false;
        owner.stallMs = 300;
        owner.setRoad (road);
        owner.open();

        const auto view = [&] { return owner.view(); };
        ASSERT_TRUE (test_support::pumpUntil ([&] { return view().hasOutput; }, 20000));

        // The server stops answering under the playing stream, as a frozen PipeWire does: it
        // still opens a new stream at once, then takes no block from it. The device counts as
        // stopped and is parked, the thread looks on, and the PCM is not opened again while the
        // parked thread waits in it: the line says why, look after look, as long as it hangs.
        server->stopAnswering();
        server->hangInIo = true;
        ASSERT_TRUE (test_support::pumpUntil ([&]
        {
            const auto v = view();
            return v.lacksOutput && v.notice.contains ("the sound server does not answer");
        }, 20000)) << view().notice;

        const auto opensWhileHung = server->opens.load();
        owner.runAndWait ([&] (RoadDeviceManager&, DeviceChoice& choice)
        {
            choice.onLook = [previous = choice.onLook, &looks]
            {
                ++looks;
                if (previous)
                    previous();
            };
        });
        ASSERT_TRUE (test_support::pumpUntil ([&] { return looks.load() >= 2; }, 20000));
        EXPECT_EQ (server->opens.load(), opensWhileHung);
        EXPECT_TRUE (view().lacksOutput);
        EXPECT_TRUE (view().notice.contains ("the sound server does not answer")) << view().notice;

        // It answers again: the next look plays.
        server->hangInIo = false;
        server->answerAgain();
        EXPECT_TRUE (test_support::pumpUntil ([&] { return view().hasOutput; }, 20000));
        EXPECT_TRUE (owner.close (20000));
    }
    alsadevices::setBounds ({});

    EXPECT_TRUE (waitUntil ([] { return alsadevices::stillHanging() == 0; }));
    EXPECT_EQ (server->streamsAlive.load(), 0);
    folder.deleteRecursively();
}
