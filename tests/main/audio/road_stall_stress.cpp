/*
 * Runs the whole road, with every effect and every stage after the chain switched on, on a device
 * thread through the same callback the window uses, while the message thread spends 60 rounds
 * randomizing every panel control, swapping files and sampler copies, changing transport modes,
 * recording and playing notes. Each round waits for the audio thread to render 20 more blocks, and
 * a deadline flags any stall. The probe starts before the thread does, and its ring is read out
 * once after the warm-up, so the records summed at the end are those of the blocks that followed.
 * Those records must show no page fault and no voluntary switch.
 */
#include <gtest/gtest.h>

#include "controls/ParamSlider.h"
#include "main/audio/AudioEngineRig.h"
#include "main/device/DeviceThread.h"
#include "main/device/RoadDeviceCallback.h"
#include "support/AudioFixtures.h"
#include "support/RealtimeTrap.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace road_stall_stress
{

// The audio thread must never stall while the user works: no page fault (memory it reaches
// that nobody made resident) and no voluntary switch (a wait) inside a block once it has
// warmed up, whatever the message thread loads, swaps or turns meanwhile. The road runs every
// effect and stage it has, driven through the device callback the window uses; the measuring
// mode counts what the thread went through in each block.

namespace
{
    // Walks the component tree depth first. The two checks are independent, so a component that is
    // both a ParamSlider and a ParamToggle goes into both lists.
    void collectControls (juce::Component& c, std::vector<ParamSlider*>& sliders, std::vector<ParamToggle*>& toggles)
    {
        if (auto* s = dynamic_cast<ParamSlider*> (&c))
            sliders.push_back (s);
        if (auto* t = dynamic_cast<ParamToggle*> (&c))
            toggles.push_back (t);

        for (auto* child : c.getChildren())
            collectControls (*child, sliders, toggles);
    }

    // Each round gets a different tone: round 0 plays 110 Hz and round 3 plays 149 Hz.
    SharedDecodedAudio fileOf (int frames, double rate, int round)
    {
        return audiofixtures::decoded (2, frames, rate, audiofixtures::sine (110.0 + 13.0 * round, rate));
    }

    // Sanitizer runtimes map their own shadow memory and take their own locks on this thread.
    bool countsAreTheRoads()
    {
        return testing_rt::trapAvailable();
    }
}

TEST (AudioRoadStress, NoPageFaultOrWaitInABlockWhileFilesLoadAndEveryControlMoves)
{
    auto rig = std::make_unique<AudioEngineRig>();
    auto& engine = rig->engine;
    rig->everyEffectOn();
    rig->recordingWindow.showAlert = [] (juce::MessageBoxIconType, const juce::String&, const juce::String&) {};

    // Every stage after the chain as well.
    rig->korrupt.active = true;
    rig->korrupt.amount = 0.6f;
    rig->mash.enabled = true;
    engine.circuitBendAmount = 40.0f;
    engine.bpm = 124.0f;
    engine.levelMeter.setEnabled (true);
    engine.recordingWindowShown = true;
    engine.pitchSpectralProcessor.enabled = true;
    engine.keysOn = true;
    engine.keysPreserveLength = true;
    engine.samplerSpectralProcessor.enabled = true;

    engine.stutter.setOn (true);
    engine.stutter.setAmount (0.7f);
    engine.stutter.setSliceLength (3000);

    // The device opened at one rate, then the user chose another in the audio settings.
    constexpr int blockSize = 512;
    AudioEngineSource source (engine);
    RoadDeviceCallback device (source);
    // These 50 blocks run at 44.1 kHz with 256 frames before the re-prepare at 48 kHz with 512
    // frames, so the road has to carry a rate and block-size change. The probe is not yet started,
    // so they are not counted.
    device.prepare (44100.0, 256, 0, 2);
    {
        juce::AudioBuffer<float> first (2, 256);
        for (int i = 0; i < 50; ++i)
            device.audioDeviceIOCallbackWithContext (nullptr, 0, first.getArrayOfWritePointers(), 2, 256, {});
    }
    device.prepare (48000.0, blockSize, 0, 2);
    rig->play (audiofixtures::decoded (2, 48000, 48000.0, audiofixtures::sine (220.0, 48000.0))->samples, 48000.0);
    engine.sampler.publishCopy (KeyboardSampler::makeCopy (fileOf (24000, 48000.0, 0)));
    engine.probe.start();

    std::vector<ParamSlider*> sliders;
    std::vector<ParamToggle*> toggles;
    for (juce::Component* panel : std::initializer_list<juce::Component*> { &rig->distortion, &rig->stereo, &rig->delay,
                                                                            &rig->atomizer, &rig->imager, &rig->timePro,
                                                                            &rig->reader, &rig->eq, &rig->finalizer })
        collectControls (*panel, sliders, toggles);
    ASSERT_GT (sliders.size(), 50u);

    constexpr int warmUpBlocks = 32;
    std::atomic<bool> controlDone { false };
    const stress::Deadline deadline;
    bool stalled = false;

    // The predicate keeps the thread rendering while the control loop runs and, once it is done,
    // until block 1500, which leaves enough records for the count checked below.
    stress::DeviceThread audio (device, blockSize, [&] (int block) { return ! controlDone.load() || block < 1500; });
    auto& blocksRendered = audio.blocksRendered;

    stalled |= ! deadline.waitFor (blocksRendered, warmUpBlocks);
    // Reading empties the ring, so the later readAll holds only blocks after the warm-up.
    const auto warmUpRecords = engine.probe.readAll();

    // A fixed seed makes every run draw the same knob and toggle values.
    std::mt19937 random (75);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (int round = 0; round < 60; ++round)
    {
        for (auto* s : sliders)
            s->setValueSilently (s->getMinimum() + unit (random) * (s->getMaximum() - s->getMinimum()));

        for (auto* t : toggles)
            t->setToggleStateAndMirror (unit (random) < 0.5, juce::dontSendNotification);

        // The chain's activity stays on whatever the knobs drew.
        rig->everyEffectOn();

        // Every fourth round swaps both files. Round 4 loads 51676 frames at 96 kHz, since 4 % 8
        // is not 0, and the sampler gets a copy half that long.
        if (round % 4 == 0)
        {
            const double rate = round % 8 == 0 ? 44100.0 : 96000.0;
            const int frames = 20000 + 7919 * round;
            engine.transport.setSource (fileOf (frames, rate, round));
            engine.sampler.publishCopy (KeyboardSampler::makeCopy (fileOf (frames / 2, rate, round + 1)));
        }

        engine.transport.setReverseMode (round % 3 == 1);
        engine.transport.setPlayRevMode (round % 5 == 2);
        engine.transport.setPitchPlaybackRate (round % 6 == 0 ? 1.0f : 0.6f + 0.1f * (float) (round % 7));

        rig->eq.applyPreset (1 + round % 8);

        // Recording begins in rounds 0, 6, 12 and so on and finishes in rounds 3, 9 and so on. The
        // one begun in round 54 is still open when the loop ends, hence the finishRecording after
        // the join.
        if (round % 6 == 0)
            rig->recordingWindow.beginRecording();
        else if (round % 6 == 3)
            rig->recordingWindow.finishRecording();

        if (round % 5 == 4)
            rig->korrupt.active = ! rig->korrupt.active.load();

        // Odd rounds release the note the round before pressed: round 1 releases 48, pressed in
        // round 0.
        engine.sampler.noteOn (KeyboardSampler::Producer::message, 48 + round % 24, 0.8f);
        if (round % 2 == 1)
            engine.sampler.noteOff (KeyboardSampler::Producer::message, 48 + (round - 1) % 24);

        // The target grows by 20 blocks per round, so round 0 waits for block 52.
        stalled |= ! deadline.waitFor (blocksRendered, warmUpBlocks + 20 * (round + 1));
    }

    controlDone = true;
    audio.join();
    rig->recordingWindow.finishRecording();

    EXPECT_FALSE (stalled) << "the audio thread stopped making progress";
    EXPECT_FALSE (audio.notFinite.load());
    EXPECT_GE (warmUpRecords.size(), (size_t) warmUpBlocks);

    const auto records = engine.probe.readAll();
    ASSERT_GE (records.size(), 1200u);

    if (! countsAreTheRoads())
        GTEST_SKIP() << "fault and switch counts belong to the sanitizer here";

    long faults = 0, waits = 0;
    int firstFaulting = -1, firstWaiting = -1;

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        faults += r.minorFaults + r.majorFaults;
        waits += r.voluntarySwitches;

        // These are indexes into the records after the warm-up, not absolute block numbers.
        if (firstFaulting < 0 && r.minorFaults + r.majorFaults > 0)
            firstFaulting = (int) i;
        if (firstWaiting < 0 && r.voluntarySwitches > 0)
            firstWaiting = (int) i;
    }

    EXPECT_EQ (faults, 0) << "page faults inside blocks after the warm-up; first in block " << firstFaulting;
    EXPECT_EQ (waits, 0) << "waits inside blocks after the warm-up; first in block " << firstWaiting;
}
}  // namespace road_stall_stress
