#include <gtest/gtest.h>

#include "main/device/RoadDeviceManager.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace road_device_manager_test
{

namespace
{
    /** A device driven by the test: each process() is one callback, as a backend's thread
        makes it, under the device's own lock as the system's backends take theirs. */
    class StandInDevice final : public juce::AudioIODevice
    {
    public:
        StandInDevice() : AudioIODevice ("Stand-in", "Stand-ins") {}
        ~StandInDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override     { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override      { return { "In L", "In R" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override    { return { 256, 512 }; }
        int getDefaultBufferSize() override                    { return 512; }

        // A size of zero or less falls back to 512, the same as the default buffer size, so a
        // caller that asks for no size still gets 512.
        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int size) override
        {
            inputs = ins;
            outputs = outs;
            blockSize = size > 0 ? size : 512;
            opened = true;
            return {};
        }

        // Stopping first means the callback hears audioDeviceStopped before the device counts as
        // closed; the destructor relies on this to end a callback left running.
        void close() override { stop(); opened = false; }
        bool isOpen() override { return opened; }

        // Starting a closed device or restarting with the same callback does nothing, so the
        // road's start and stop counts rise only on a real change.
        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (! opened || newCallback == callback)
                return;
            // The new callback is prepared before the lock and the old one hears it stopped after;
            // only the swap is under the lock, so a process() already running finishes with the
            // old callback.
            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart (this);
            auto* old = callback;
            {
                const juce::ScopedLock sl (lock);
                callback = newCallback;
            }
            if (old != nullptr)
                old->audioDeviceStopped();
        }

        void stop() override { start (nullptr); }
        // Read without the lock; only this test's threads change it.
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return outputs; }
        juce::BigInteger getActiveInputChannels() const override { return inputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        /** One block: inputs at `inputLevel`, outputs returned. */
        std::vector<float> process (float inputLevel = 0.0f)
        {
            juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (in.getWritePointer (c), inputLevel, blockSize);
            // With no callback the block comes back as silence.
            out.clear();

            // Held across the callback as a backend holds its own, so start() cannot swap the
            // callback in the middle of a block.
            const juce::ScopedLock sl (lock);
            if (callback != nullptr)
                callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), inputs.countNumberOfSetBits(),
                                                            out.getArrayOfWritePointers(), 2, blockSize, {});
            // Only channel 0 is returned; the road writes the same level to every output.
            return { out.getReadPointer (0), out.getReadPointer (0) + blockSize };
        }

    private:
        juce::CriticalSection lock;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::BigInteger inputs, outputs;
        int blockSize = 512;
        bool opened = false;
    };

    class StandInType final : public juce::AudioIODeviceType
    {
    public:
        // Each createDevice overwrites the caller's pointer, so it always names the newest device,
        // which the manager owns.
        explicit StandInType (StandInDevice*& made) : AudioIODeviceType ("Stand-ins"), lastMade (made) {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return { "Stand-in" }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        bool hasSeparateInputsAndOutputs() const override { return false; }

        int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
        {
            return dynamic_cast<StandInDevice*> (device) != nullptr ? 0 : -1;
        }

        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
        {
            lastMade = new StandInDevice();
            return lastMade;
        }

    private:
        StandInDevice*& lastMade;
    };

    /** The road: writes a steady level and counts what the device tells it. */
    struct CountingRoad final : juce::AudioIODeviceCallback
    {
        // Atomic because the road is called on threads the test starts while the test reads the
        // counts.
        std::atomic<int> blocks { 0 }, starts { 0 }, stops { 0 }, preparedBlockSize { 0 };
        std::atomic<float> level { 0.25f };

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            // Records the size the device reports as it starts, so a test can see which block size
            // the road was prepared for: 512 after initialise, 256 after the setup change.
            preparedBlockSize = device->getCurrentBufferSizeSamples();
            ++starts;
        }

        void audioDeviceStopped() override { ++stops; }

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int i = 0; i < numOutputs; ++i)
                juce::FloatVectorOperations::fill (outputs[i], level.load(), numSamples);
            ++blocks;
        }
    };

    struct DeviceRig
    {
        StandInDevice* device = nullptr;
        CountingRoad road;
        // The lambda fills in `device` when the manager creates it during initialise, which is why
        // the constructor can check it right after.
        RoadDeviceManager manager { [this] (auto& types) { types.add (new StandInType (device)); } };

        DeviceRig()
        {
            manager.setRoad (&road);
            EXPECT_TRUE (manager.initialise (2, 2, nullptr, false).isEmpty());
            EXPECT_NE (device, nullptr);
        }

        // Closing here, while the road is still alive, lets it hear its stop before any member is
        // destroyed.
        ~DeviceRig() { manager.closeAudioDevice(); }
    };

    /** Runs `blocks` callbacks on another thread; true when they all ended within the time. */
    bool blocksEnd (StandInDevice& device, int blocks, std::chrono::milliseconds within)
    {
        auto done = std::async (std::launch::async, [&] { for (int i = 0; i < blocks; ++i) device.process(); });
        const auto ended = done.wait_for (within) == std::future_status::ready;
        return ended;   // the future's destructor waits for the rest
    }
}

TEST (RoadDeviceManager, TheRoadRunsWhileTheMessageThreadHoldsTheManagersLock)
{
    DeviceRig rig;
    ASSERT_EQ (rig.road.starts.load(), 1);

    {
        // Holding the lock on this thread stands in for the message thread changing settings.
        const juce::ScopedLock held (rig.manager.getAudioCallbackLock());
        // Fifty blocks on another thread finishing within five seconds shows that none of them
        // waited for the held lock.
        EXPECT_TRUE (blocksEnd (*rig.device, 50, std::chrono::seconds (5)));
        EXPECT_EQ (rig.road.blocks.load(), 50);

        // With the manager's side left out, the output is the road's alone.
        for (auto s : rig.device->process())
            ASSERT_EQ (s, 0.25f);
    }

    // The framework's own manager makes the same device wait for the lock.
    StandInDevice* plainDevice = nullptr;
    struct PlainManager : juce::AudioDeviceManager
    {
        StandInDevice*& made;
        explicit PlainManager (StandInDevice*& m) : made (m) {}
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override { types.add (new StandInType (made)); }
    } plain (plainDevice);
    CountingRoad plainRoad;
    ASSERT_TRUE (plain.initialise (2, 2, nullptr, false).isEmpty());
    plain.addAudioCallback (&plainRoad);
    {
        juce::ScopedLock held (plain.getAudioCallbackLock());
        auto blocked = std::async (std::launch::async, [&] { plainDevice->process(); });
        // A block still unfinished after 200 ms is taken as waiting on the lock.
        EXPECT_EQ (blocked.wait_for (std::chrono::milliseconds (200)), std::future_status::timeout);
        // Releasing the lock inside the scope lets the waiting block finish; otherwise
        // blocked.wait() would never return.
        const juce::ScopedUnlock released (plain.getAudioCallbackLock());
        blocked.wait();
    }
    plain.removeAudioCallback (&plainRoad);
    plain.closeAudioDevice();
}

TEST (RoadDeviceManager, TheSettingsWindowsMetersAndTestToneStillWork)
{
    DeviceRig rig;
    const auto inputMeter = rig.manager.getInputLevelGetter();   // holding it switches the meter on

    // Twenty blocks of input at 0.5 give the meter a level well above 0.1.
    for (int i = 0; i < 20; ++i)
        rig.device->process (0.5f);
    EXPECT_GT (inputMeter->getCurrentLevel(), 0.1);

    rig.manager.playTestSound();
    float furthest = 0.0f;
    for (int i = 0; i < 10; ++i)
        for (auto s : rig.device->process())
            furthest = std::max (furthest, std::abs (s - 0.25f));
    // Across 10 blocks of 512 samples, some sample must move more than 0.05 away from the road's
    // steady 0.25.
    EXPECT_GT (furthest, 0.05f) << "the test tone did not reach the output";

    // With the road near full scale, the tone on top stays within it.
    rig.road.level = 0.9f;
    // Quietest starts at 1, so any sample below 0.85 shows the tone pulling the output down from
    // the road's 0.9.
    float loudest = 0.0f, quietest = 1.0f;
    for (int i = 0; i < 10; ++i)
        for (auto s : rig.device->process())
        {
            loudest = std::max (loudest, std::abs (s));
            quietest = std::min (quietest, s);
        }
    EXPECT_LE (loudest, 1.0f);
    EXPECT_LT (quietest, 0.85f) << "the test tone did not reach the output";
}

TEST (RoadDeviceManager, TheRoadFollowsTheDeviceThroughRestartsAndClosing)
{
    DeviceRig rig;
    EXPECT_EQ (rig.road.preparedBlockSize.load(), 512);

    // The framework finds its device among the type's by the system's own device.
    auto* type = rig.manager.getCurrentDeviceTypeObject();
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->getIndexOfDevice (rig.manager.getCurrentAudioDevice(), false), 0);

    auto setup = rig.manager.getAudioDeviceSetup();
    setup.bufferSize = 256;
    // Changing only the buffer size restarts the device, and the road is prepared again at 256.
    EXPECT_TRUE (rig.manager.setAudioDeviceSetup (setup, true).isEmpty());
    EXPECT_EQ (rig.road.preparedBlockSize.load(), 256);
    // Every start but the current one has been matched by a stop.
    EXPECT_EQ (rig.road.stops.load(), rig.road.starts.load() - 1);

    rig.device->process();
    EXPECT_GT (rig.road.blocks.load(), 0);

    rig.manager.closeAudioDevice();
    // After closing, starts and stops are equal, and the manager holds no device.
    EXPECT_EQ (rig.road.stops.load(), rig.road.starts.load());
    EXPECT_EQ (rig.manager.getCurrentAudioDevice(), nullptr);
}
}  // namespace road_device_manager_test
