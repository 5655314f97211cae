#include <gtest/gtest.h>

#include "main/audio/AudioEngineRig.h"
#include "main/device/RoadDeviceCallback.h"
#include "main/audio/RoadProbe.h"
#include "support/RealtimeTrap.h"

#include <thread>
#include <vector>

#include <sys/mman.h>

namespace road_probe_test
{

// The measuring mode and the device's road into the window: what the probe records, what it
// keeps when its ring is full, and a device callback that allocates, locks and waits for
// nothing while it hands the device's channels to the source.

TEST (RoadProbe, OffItRecordsNothingOnItRecordsEachBlockAndDropsWhatTheRingCannotHold)
{
    AudioEngine engine;
    engine.prepare (256, 48000.0, 0);
    juce::AudioBuffer<float> block (2, 256);

    engine.process (juce::AudioSourceChannelInfo (&block, 0, 256));
    EXPECT_EQ (engine.probe.totals().callbacks, 0);
    EXPECT_TRUE (engine.probe.readAll().empty());

    engine.probe.start (4);

    {
        testing_rt::RealtimeScope scope;
        for (int i = 0; i < 6; ++i)
            engine.process (juce::AudioSourceChannelInfo (&block, 0, i == 5 ? 128 : 256));
        EXPECT_TRUE (scope.counts().clean());
    }

    const auto totals = engine.probe.totals();
    EXPECT_EQ (totals.callbacks, 6);
    EXPECT_EQ (totals.dropped, 2);   // a ring of four: the fifth and sixth found it full

    const auto records = engine.probe.readAll();
    ASSERT_EQ (records.size(), 4u);

    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ (records[i].frames, 256);
        EXPECT_EQ (records[i].periodNs, 5333333);
        EXPECT_GE (records[i].wallNs, 0);
        if (i > 0)
        {
            EXPECT_GE (records[i].startNs, records[i - 1].startNs);
        }
    }

    // Read out, it has room again; stopped, it records no more.
    engine.process (juce::AudioSourceChannelInfo (&block, 0, 64));
    ASSERT_EQ (engine.probe.readAll().size(), 1u);
    engine.probe.stop();
    engine.process (juce::AudioSourceChannelInfo (&block, 0, 64));
    EXPECT_TRUE (engine.probe.readAll().empty());
    EXPECT_EQ (engine.probe.totals().callbacks, 7);
}

namespace
{
    // The probe's clock in the next test: a block takes what the test says it took, however long
    // a busy machine kept it.
    std::int64_t testNowNs = 0;
    std::int64_t testClockNs() noexcept { return testNowNs; }
}

TEST (RoadProbe, CountsTheFaultsAndTheWaitOfTheBlockThatTookThem)
{
    RoadProbe probe (testClockNs);
    probe.start (8);

    // A block that touches fresh memory in 2 ms of a second's period, one that sleeps 12 ms of
    // its 10.7, and one that does neither in no time.
    auto mark = probe.begin();
    // Mapped here, not taken from the allocator, which may hand back pages an earlier test used.
    constexpr size_t freshBytes = 8 << 20;
    auto* fresh = static_cast<char*> (::mmap (nullptr, freshBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (fresh, MAP_FAILED);
    for (size_t i = 0; i < freshBytes; i += 4096)
        fresh[i] = 1;
    testNowNs += 2000000;
    probe.end (mark, 48000, 48000.0);
    ::munmap (fresh, freshBytes);

    mark = probe.begin();
    std::this_thread::sleep_for (std::chrono::milliseconds (12));
    testNowNs += 12000000;
    probe.end (mark, 512, 48000.0);

    mark = probe.begin();
    probe.end (mark, 512, 48000.0);

    const auto records = probe.readAll();
    ASSERT_EQ (records.size(), 3u);
    EXPECT_GT (records[0].minorFaults, 0);
    EXPECT_EQ (records[0].wallNs, 2000000);
    EXPECT_FALSE (records[0].late());
    EXPECT_GE (records[1].voluntarySwitches, 1);
    EXPECT_EQ (records[1].wallNs, 12000000);
    EXPECT_EQ (records[1].periodNs, 10666666);
    EXPECT_TRUE (records[1].late());
    EXPECT_EQ (records[2].minorFaults + records[2].majorFaults, 0);
    EXPECT_EQ (records[2].wallNs, 0);
    EXPECT_FALSE (records[2].late());
    EXPECT_EQ (records[2].startNs, testNowNs);

    const auto totals = probe.totals();
    EXPECT_EQ (totals.late, 1);
    EXPECT_GE (totals.faults, records[0].minorFaults);
    EXPECT_EQ (totals.worstWallNs, 12000000);
    EXPECT_DOUBLE_EQ (totals.worstLoad, 12000000.0 / 10666666.0);
}

namespace
{
    // Records what the device handed on, and writes a mark so that the outputs show it ran.
    struct RecordingSource : juce::AudioSource
    {
        void prepareToPlay (int blockSize, double rate) override { preparedBlock = blockSize; preparedRate = rate; }
        void releaseResources() override { released = true; }

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            channels = info.buffer->getNumChannels();
            frames = info.numSamples;
            for (int c = 0; c < channels; ++c)
                firstSamples[(size_t) c] = info.buffer->getSample (c, 0);
            info.buffer->addSample (0, 1, 10.0f);
        }

        int preparedBlock = 0, channels = 0, frames = 0;
        double preparedRate = 0.0;
        bool released = false;
        std::array<float, 8> firstSamples {};
    };
}

TEST (RoadDeviceCallback, HandsInputsAndOutputsToTheSourceWithoutAllocatingOrLocking)
{
    RecordingSource source;
    RoadDeviceCallback callback (source);

    std::vector<float> in[3] = { std::vector<float> (256, 0.25f), std::vector<float> (256, 0.5f),
                                 std::vector<float> (256, 0.75f) };
    std::vector<float> out[2] = { std::vector<float> (256, 9.0f), std::vector<float> (256, 9.0f) };
    const float* inputs[3] = { in[0].data(), in[1].data(), in[2].data() };
    float* outputs[2] = { out[0].data(), out[1].data() };

    // Not started: the outputs are silenced and the source is left alone.
    callback.audioDeviceIOCallbackWithContext (inputs, 3, outputs, 2, 256, {});
    EXPECT_EQ (source.frames, 0);
    EXPECT_EQ (out[0][5], 0.0f);

    callback.prepare (48000.0, 256, 3, 2);
    EXPECT_EQ (source.preparedBlock, 256);
    EXPECT_EQ (source.preparedRate, 48000.0);

    struct Case { int inputs; int expectedChannels; std::array<float, 3> expectedFirst; };
    const Case cases[] = {
        { 0, 2, { 0.0f, 0.0f, 0.0f } },       // outputs only, silent
        { 1, 2, { 0.25f, 0.0f, 0.0f } },      // one input into the first output, the other silent
        { 3, 3, { 0.25f, 0.5f, 0.75f } },     // the third input in a spare channel
    };

    for (const auto& c : cases)
    {
        {
            testing_rt::RealtimeScope scope;
            callback.audioDeviceIOCallbackWithContext (inputs, c.inputs, outputs, 2, 256, {});
            EXPECT_TRUE (scope.counts().clean()) << c.inputs;
        }

        EXPECT_EQ (source.channels, c.expectedChannels) << c.inputs;
        EXPECT_EQ (source.frames, 256);
        for (int ch = 0; ch < c.expectedChannels; ++ch)
            EXPECT_EQ (source.firstSamples[(size_t) ch], c.expectedFirst[(size_t) ch]) << c.inputs << " " << ch;

        // What the source wrote is what the device plays; the inputs are left as they were.
        EXPECT_EQ (out[0][1], c.expectedFirst[0] + 10.0f);
        EXPECT_EQ (in[2][1], 0.75f);
    }

    callback.audioDeviceStopped();
    EXPECT_TRUE (source.released);
}

TEST (RoadDeviceCallback, TheRigsRoadThroughTheDeviceCallbackIsTheRoadItself)
{
    // The same file and settings through the engine directly and through the callback.
    auto direct = std::make_unique<AudioEngineRig>();
    auto viaDevice = std::make_unique<AudioEngineRig>();
    juce::AudioBuffer<float> file (2, 4800);
    for (int i = 0; i < file.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            file.setSample (c, i, 0.4f * std::sin (0.03f * (float) (i + 7 * c)));

    AudioEngineSource source (viaDevice->engine);

    RoadDeviceCallback callback (source);
    callback.prepare (48000.0, 128, 0, 2);
    direct->engine.prepare (128, 48000.0, 0);

    for (auto* rig : { direct.get(), viaDevice.get() })
    {
        rig->everyEffectOn();
        rig->play (file, 48000.0);
    }

    juce::AudioBuffer<float> expected (2, 128), device (2, 128);

    for (int block = 0; block < 20; ++block)
    {
        expected.clear();
        direct->engine.process (juce::AudioSourceChannelInfo (&expected, 0, 128));
        callback.audioDeviceIOCallbackWithContext (nullptr, 0, device.getArrayOfWritePointers(), 2, 128, {});

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (device.getSample (c, i), expected.getSample (c, i)) << block << " " << c << " " << i;
    }
}

namespace
{
    /** Runs the road, then, with its last stage done and before the callback goes on, looks at
        the device's outputs: a server hands them to the next client at the end of the cycle,
        done or not, so whatever they hold by then can be heard. */
    struct WatchedRoad : juce::AudioSource
    {
        WatchedRoad (juce::AudioSource& r, juce::AudioBuffer<float>& device) : road (r), deviceOutputs (device) {}

        void prepareToPlay (int blockSize, double rate) override { road.prepareToPlay (blockSize, rate); }
        void releaseResources() override { road.releaseResources(); }

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            road.getNextAudioBlock (info);

            for (int c = 0; c < deviceOutputs.getNumChannels(); ++c)
                for (int i = 0; i < deviceOutputs.getNumSamples(); ++i)
                    if (deviceOutputs.getSample (c, i) != untouched)
                        ++touchedBeforeTheEnd;

            for (int c = 0; c < finished.getNumChannels(); ++c)
                finished.copyFrom (c, 0, *info.buffer, c, info.startSample, info.numSamples);
        }

        static constexpr float untouched = 7.0f;   // louder than anything the road may play
        juce::AudioSource& road;
        juce::AudioBuffer<float>& deviceOutputs;
        juce::AudioBuffer<float> finished { 2, 64 };
        int touchedBeforeTheEnd = 0;
    };
}

TEST (RoadDeviceCallback, TheDevicesOutputsHoldNothingButTheFinishedBoundedBlock)
{
    auto rig = std::make_unique<AudioEngineRig>();
    juce::AudioBuffer<float> file (2, 9600);
    for (int i = 0; i < file.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            file.setSample (c, i, 0.99f * std::sin (0.05f * (float) (i + 11 * c)));

    constexpr int frames = 64;
    juce::AudioBuffer<float> device (2, frames);
    std::vector<float> in (frames, 0.8f);
    const float* inputs[2] = { in.data(), in.data() };

    AudioEngineSource engine (rig->engine);
    WatchedRoad watched (engine, device);
    RoadDeviceCallback callback (watched);
    callback.prepare (48000.0, frames, 2, 2);
    rig->everyEffectOn();
    rig->distortion.driveKnob.setValueSilently (rig->distortion.driveKnob.getMaximum());
    rig->play (file, 48000.0);

    for (int block = 0; block < 300; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (device.getWritePointer (c), WatchedRoad::untouched, frames);

        callback.audioDeviceIOCallbackWithContext (inputs, 2, device.getArrayOfWritePointers(), 2, frames, {});

        ASSERT_EQ (watched.touchedBeforeTheEnd, 0) << "the device's outputs changed while the road ran, block " << block;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
            {
                ASSERT_EQ (device.getSample (c, i), watched.finished.getSample (c, i)) << block << " " << c << " " << i;
                ASSERT_LE (std::abs (device.getSample (c, i)), 1.0f) << block << " " << c << " " << i;
            }
    }
}

namespace
{
    // Plays each channel's input plus one, and notes how the block came.
    struct PlusOneSource : juce::AudioSource
    {
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            ++parts;
            longestPart = juce::jmax (longestPart, info.numSamples);
            fewestChannels = juce::jmin (fewestChannels, info.buffer->getNumChannels());
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                juce::FloatVectorOperations::add (info.buffer->getWritePointer (c, info.startSample), 1.0f, info.numSamples);
        }

        int parts = 0, longestPart = 0, fewestChannels = 1000;
    };
}

TEST (RoadDeviceCallback, ABlockLongerThanPreparedRunsInPartsWithItsSpareInputs)
{
    PlusOneSource source;
    RoadDeviceCallback callback (source);
    callback.prepare (48000.0, 64, 3, 2);

    // Beyond the channels the callback keeps for any block, and not a multiple of them.
    constexpr int frames = 2 * 8192 + 100;
    juce::AudioBuffer<float> in (3, frames), out (2, frames);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < frames; ++i)
            in.setSample (c, i, (float) (i % 1000) * 0.001f + (float) c);
    out.clear();

    {
        testing_rt::RealtimeScope scope;
        callback.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 3, out.getArrayOfWritePointers(), 2, frames, {});
        EXPECT_TRUE (scope.counts().clean());
    }

    EXPECT_EQ (source.parts, 3);
    EXPECT_LE (source.longestPart, 8192);
    EXPECT_EQ (source.fewestChannels, 3);   // every part had the spare input
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i) + 1.0f) << c << " " << i;

    // More outputs than the device announced: the ones beyond the callback's channels get
    // silence, not what they held before.
    juce::AudioBuffer<float> wider (4, 64);
    wider.clear();
    wider.setSample (3, 5, 3.0f);
    {
        testing_rt::RealtimeScope scope;
        callback.audioDeviceIOCallbackWithContext (nullptr, 0, wider.getArrayOfWritePointers(), 4, 64, {});
        EXPECT_TRUE (scope.counts().clean());
    }
    EXPECT_EQ (wider.getSample (0, 5), 1.0f);
    EXPECT_EQ (wider.getSample (2, 5), 1.0f);
    EXPECT_EQ (wider.getSample (3, 5), 0.0f);
}
}  // namespace road_probe_test
