#include <gtest/gtest.h>

#include "main/audio/AudioEngineRig.h"
#include "main/device/RoadDeviceCallback.h"
#include "support/StandInDevices.h"

#include <cmath>
#include <functional>

namespace road_reopen_test
{

// A device that goes away while the file plays (a sound server restarting) and opens again later,
// with the transport paused in between, however the pause met the stop: the reopened stream
// starts from silence, not with the end of the sound that was cut off.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    juce::AudioBuffer<float> toneFile()
    {
        juce::AudioBuffer<float> b (2, (int) rate);
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, 0.8f * std::sin (0.04f * (float) (i + 11 * c)));
        return b;
    }

    struct DeviceRoad
    {
        DeviceRoad()
        {
            device.open ({}, 3, rate, block);
        }

        /** The device calls the road once with a block of `n` frames; returns its loudest sample. */
        float runBlock (int n = block)
        {
            out.setSize (2, n, false, false, true);
            out.clear();
            callback.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, n, {});
            return juce::jmax (out.getMagnitude (0, 0, n), out.getMagnitude (1, 0, n));
        }

        AudioEngineRig rig;
        AudioEngineSource source { rig.engine };
        RoadDeviceCallback callback { source };
        test_support::StandInMachine machine;
        test_support::StandInDevice device { "default", "ALSA", machine };
        juce::AudioBuffer<float> out { 2, block };
    };
}

TEST (RoadReopen, AStreamThatReopensWhileThePauseHoldsStartsFromSilence)
{
    struct Case
    {
        const char* name;
        std::function<void (DeviceRoad&)> outage;   // from playing to the device stopped and paused
    };

    const auto pause = [] (DeviceRoad& d) { EXPECT_FALSE (d.rig.engine.transport.togglePlayPause()); };
    const auto stop = [] (DeviceRoad& d) { d.device.stop(); };

    const Case cases[] = {
        // The window sees the output gone after the device has stopped: the pause is applied
        // with no device calling.
        { "paused after the stop", [=] (DeviceRoad& d) { stop (d); pause (d); } },
        // The window pauses while the stalled device still counts as running: the pause waits
        // in the queue for the audio thread through the stop.
        { "paused before the stop, no block between", [=] (DeviceRoad& d) { pause (d); stop (d); } },
        // The pause's fade-out had begun when the device went.
        { "stopped in the pause's fade-out", [=] (DeviceRoad& d) { pause (d); d.runBlock (16); stop (d); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto d = std::make_unique<DeviceRoad>();
        d->rig.engine.levelMeter.setEnabled (true);   // it reads the block as the transport leaves it

        d->device.start (&d->callback);
        d->rig.play (toneFile(), rate);

        float playing = 0.0f;
        for (int b = 0; b < 40; ++b)
            playing = juce::jmax (playing, d->runBlock());
        ASSERT_GT (playing, 0.5f) << "the tone plays before the outage";

        c.outage (*d);
        ASSERT_FALSE (d->device.isPlaying());

        d->device.start (&d->callback);

        // Nothing of the tone, nor of the effects' ring of it: silence from the first block.
        for (int b = 0; b < 40; ++b)
        {
            const float heard = d->runBlock();
            ASSERT_EQ (d->rig.engine.levelMeter.getPeakLeft(), 0.0f) << "block " << b << " after the reopen";
            ASSERT_EQ (d->rig.engine.levelMeter.getPeakRight(), 0.0f) << "block " << b << " after the reopen";
            ASSERT_EQ (heard, 0.0f) << "block " << b << " after the reopen";
        }

        EXPECT_FALSE (d->rig.engine.transport.isPlaying());

        // PLAY goes on from the pause.
        EXPECT_TRUE (d->rig.engine.transport.togglePlayPause());
        float resumed = 0.0f;
        for (int b = 0; b < 10; ++b)
            resumed = juce::jmax (resumed, d->runBlock());
        EXPECT_GT (resumed, 0.5f);
    }
}

}
