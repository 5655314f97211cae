#include <gtest/gtest.h>

#include "main/audio/AudioEngineRig.h"
#include "support/RealtimeTrap.h"
#include "support/StepMeasure.h"

#include <cmath>
#include <functional>

namespace audio_engine_test
{

// The road as a class of its own: it runs, and allocates nothing, without a window.

namespace
{
    juce::AudioBuffer<float> toneFile (double rate, double seconds)
    {
        juce::AudioBuffer<float> b (2, (int) (rate * seconds));
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            b.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
            b.setSample (1, i, 0.5f * std::sin (0.031f * (float) i));
        }
        return b;
    }

    float peakOf (const juce::AudioBuffer<float>& b)
    {
        return juce::jmax (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples()));
    }
}

TEST (AudioEngine, UnconnectedOrUnloadedItPlaysSilence)
{
    AudioEngine bare;
    bare.prepare (256, 48000.0, 0);
    juce::AudioBuffer<float> block (2, 256);
    block.applyGain (0.0f);
    block.setSample (0, 3, 0.7f);
    bare.process (juce::AudioSourceChannelInfo (&block, 0, 256));
    EXPECT_EQ (peakOf (block), 0.0f);
    EXPECT_FALSE (bare.isEffectActive (0));

    // Unwired but with a file and every road stage that reads the window's side asked for:
    // still silence, and nothing reached through the missing connections.
    bare.circuitBendAmount = 50.0f;
    bare.recordingWindowShown = true;
    auto audio = std::make_unique<DecodedAudio>();
    audio->samples = toneFile (48000.0, 0.5);
    audio->sampleRate = 48000.0;
    audio->fileChannels = 2;
    bare.transport.setSource (std::move (audio));
    bare.loadedFileExists = true;
    bare.transport.start();
    for (int i = 0; i < 4; ++i)
    {
        bare.process (juce::AudioSourceChannelInfo (&block, 0, 256));
        EXPECT_EQ (peakOf (block), 0.0f);
    }
    juce::AudioBuffer<float> scratch (2, 256);
    scratch.clear();
    bare.runEffectChain (scratch, 0, 256);
    EXPECT_EQ (peakOf (scratch), 0.0f);

    auto rig = std::make_unique<AudioEngineRig>();
    rig->engine.prepare (256, 48000.0, 0);
    block.setSample (1, 9, -0.4f);
    rig->engine.process (juce::AudioSourceChannelInfo (&block, 0, 256));
    EXPECT_EQ (peakOf (block), 0.0f);
}

TEST (AudioEngine, AFilePlaysThroughEveryEffectWithoutAllocatingAndMetersIt)
{
    auto rig = std::make_unique<AudioEngineRig>();
    rig->everyEffectOn();
    rig->engine.levelMeter.setEnabled (true);
    rig->engine.prepare (512, 48000.0, 0);
    rig->play (toneFile (48000.0, 1.0), 48000.0);

    for (int id = 0; id < numEffects; ++id)
        EXPECT_TRUE (rig->engine.isEffectActive (id)) << id;

    juce::AudioBuffer<float> block (2, 512);
    const juce::AudioSourceChannelInfo info (&block, 0, 512);
    rig->engine.process (info);   // warm-up

    float peak = 0.0f;
    bool finite = true;
    {
        testing_rt::RealtimeScope scope;
        for (int i = 0; i < 200; ++i)   // past the end of the file: it loops
        {
            rig->engine.process (info);
            peak = juce::jmax (peak, peakOf (block));
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 512; ++s)
                    finite = finite && std::isfinite (block.getSample (c, s));
        }
        EXPECT_TRUE (scope.counts().clean());
    }

    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 0.01f);
    EXPECT_LE (peak, 1.0f);
    EXPECT_TRUE (rig->engine.transport.isPlaying());

    // The meter reads the file as the transport delivers it, before the effects.
    EXPECT_NEAR (rig->engine.levelMeter.getPeakLeft(), 0.5f, 0.05f);
    EXPECT_GT (rig->engine.levelMeter.getRms(), 0.1f);
}

TEST (AudioEngine, EverySourceOnAtSixtyFourFramesAllocatesNothing)
{
    // Everything a block can run at once: both engines ungoverned, circuit bend, the pitch
    // knob and KEYS in preserve length with voices stealing each other, and a take recording
    // with SMART GAIN. Short blocks reach the places that fill or hand over at hop boundaries.
    auto rig = std::make_unique<AudioEngineRig>();
    rig->everyEffectOn();
    rig->engine.circuitBendAmount = 100.0f;
    rig->engine.bpm = 120.0f;
    rig->engine.recordingWindowShown = true;
    rig->engine.prepare (64, 48000.0, 0);
    rig->play (toneFile (48000.0, 1.0), 48000.0);

    rig->korrupt.active = true;
    rig->korrupt.timerTick();
    rig->korrupt.amount = 1.0f;
    rig->korrupt.governorOn = false;
    rig->mash.enabled = true;
    rig->mash.amount = 1.0f;
    rig->mash.governorOn = false;
    rig->engine.pitchSpectralProcessor.setPitchShift (7.0f);
    rig->engine.pitchSpectralProcessor.enabled = true;
    rig->engine.keysOn = true;
    rig->engine.keysPreserveLength = true;
    rig->engine.sampler.publishCopy (KeyboardSampler::makeCopy (rig->engine.transport.getSource()));
    auto& capture = rig->recordingWindow.capture;
    capture.smartGainAmount = 1.0f;
    capture.reserveTake();
    capture.beginTake();

    juce::AudioBuffer<float> block (2, 64);
    const juce::AudioSourceChannelInfo info (&block, 0, 64);
    rig->engine.process (info);   // warm-up

    testing_rt::RealtimeScope scope;
    for (int i = 0; i < 1600; ++i)   // past the end of the file: it loops
    {
        if (i % 8 == 0)
            rig->engine.sampler.noteOn (KeyboardSampler::Producer::midi, 61 + (i / 8) % 12, 0.9f);
        rig->engine.process (info);
    }
    const auto counts = scope.counts();
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.releases
                                 << " releases, " << counts.locks << " locks, largest " << counts.largestAllocation;
}

TEST (AudioEngine, TheBeatClockFollowsALoopThatWrapsInsideTheBlock)
{
    // A 48,300-frame file that starts with 1500 frames at 0.5, looped in blocks of 2048: the
    // burst falls at a different sample of a block on every pass. The clock must see each block
    // where it plays, so every onset lies on the burst (or up to a window before it) and the
    // position it keeps is the transport's.
    constexpr int block = 2048, frames = 48300;
    constexpr double rate = 48000.0;
    auto rig = std::make_unique<AudioEngineRig>();
    rig->engine.prepare (block, rate, 0);
    rig->engine.bpm = 120.0f;

    juce::AudioBuffer<float> file (2, frames);
    file.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (file.getWritePointer (c), 0.5f, 1500);

    rig->play (file, rate);

    juce::AudioBuffer<float> out (2, block);
    const juce::AudioSourceChannelInfo info (&out, 0, block);

    for (int i = 0; i < 6 * frames / block; ++i)
    {
        rig->engine.process (info);
        ASSERT_NEAR (rig->engine.beatClock.getPositionSamples(), rig->engine.transport.getCurrentPosition() * rate, 1.0e-6) << i;
    }

    const auto& onsets = rig->engine.beatClock.getOnsets();
    EXPECT_GE (onsets.size(), 5);

    for (int i = 0; i < onsets.size(); ++i)
    {
        const auto p = onsets[i].samplePosition;
        EXPECT_TRUE ((p >= frames - 512 && p < frames) || (p >= 0.0 && p < 1500.0)) << p;
    }
}

TEST (AudioEngine, SourceGatesFollowThePanelItsSourceTheInputsAndTheFile)
{
    // Shown, app audio, input through chain, device inputs, file, channels, samples
    // -> capture input, process, capture output.
    struct Row
    {
        AudioEngine::GateInputs in;
        bool captureInput, process, captureOutput;
    };

    const Row rows[] = {
        // Nothing loaded and no live input: the block is cleared, whatever the panel shows.
        { { false, false, false, false, false, 2, 256 }, false, false, false },
        { { true,  true,  false, true,  false, 2, 256 }, false, false, false },
        // The external input is recorded untouched, before the block is cleared.
        { { true,  false, false, true,  false, 2, 256 }, true,  false, false },
        { { true,  false, false, true,  true,  1, 256 }, true,  true,  false },
        { { true,  false, false, false, true,  2, 256 }, false, true,  false },
        { { false, false, false, true,  true,  2, 256 }, false, true,  false },
        { { true,  false, false, true,  true,  0, 256 }, false, true,  false },
        { { true,  false, false, true,  true,  2, 0 },   false, true,  false },
        // "Ex-In w/ Fx" plays the input through the chain with or without the panel, but only
        // with inputs.
        { { false, false, true,  true,  false, 2, 256 }, false, true,  false },
        { { true,  false, true,  true,  false, 2, 256 }, false, true,  true },
        { { true,  false, true,  false, false, 2, 256 }, false, false, false },
        // App audio records the finished block while the panel is shown.
        { { true,  true,  false, false, true,  2, 256 }, false, true,  true },
        { { false, true,  false, false, true,  2, 256 }, false, true,  false },
    };

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto gates = AudioEngine::gatesFor (rows[i].in);
        EXPECT_EQ (gates.captureInput, rows[i].captureInput) << "row " << i;
        EXPECT_EQ (gates.processRoad, rows[i].process) << "row " << i;
        EXPECT_EQ (gates.captureOutput, rows[i].captureOutput) << "row " << i;
    }
}

TEST (AudioEngine, LiveInputThroughTheChainPlaysOnlyWithDeviceInputs)
{
    for (const int inputs : { 0, 2 })
    {
        auto rig = std::make_unique<AudioEngineRig>();
        rig->recordingWindow.isAppAudioSource = false;
        rig->recordingWindow.isExInFxSource = true;
        rig->engine.prepare (256, 48000.0, inputs);

        juce::AudioBuffer<float> block (2, 256);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 256; ++s)
                block.setSample (c, s, 0.25f * std::sin (0.1f * (float) s));

        rig->engine.process (juce::AudioSourceChannelInfo (&block, 0, 256));
        if (inputs == 0)
            EXPECT_EQ (peakOf (block), 0.0f);
        else
            EXPECT_GT (peakOf (block), 0.1f);
    }
}

TEST (AudioEngine, KorruptRunsAfterTheChainOnlyWhileSwitchedOnWithAnAmount)
{
    // (active, amount, runs)
    const std::tuple<bool, float, bool> rows[] = {
        { false, 0.5f, false }, { true, 0.0f, false }, { true, 0.0005f, false }, { true, 0.5f, true },
    };

    for (const auto& [active, amount, runs] : rows)
    {
        auto rig = std::make_unique<AudioEngineRig>();
        rig->engine.prepare (512, 48000.0, 0);
        rig->play (toneFile (48000.0, 0.5), 48000.0);
        rig->korrupt.active = active;
        rig->korrupt.amount = amount;

        juce::AudioBuffer<float> block (2, 512);
        rig->engine.process (juce::AudioSourceChannelInfo (&block, 0, 512));
        EXPECT_EQ (rig->korrupt.engineTime > 0.0f, runs) << active << " " << amount;
    }
}

namespace
{
    /** Every slider of a panel, however deep, at the bottom of its range (with notification,
        so each panel's own handlers follow as they do for a user). */
    void everySliderToItsMinimum (juce::Component& panel)
    {
        for (auto* child : panel.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                slider->setValue (slider->getMinimum(), juce::sendNotificationSync);
            everySliderToItsMinimum (*child);
        }
    }
}

TEST (AudioEngine, SilenceStaysSilentOnTheWholeRoadAtEveryRate)
{
    // A silent file through every effect. The Bitcrush's quantiser puts a small constant on
    // silence by design (its cells are centred on half steps); the finalizer's DC high-pass
    // takes it out again, at every rate, so that once the filters have settled nothing is left.
    // In single precision that high-pass amplified the constant at 96 kHz and above and grew
    // without bound at 384 kHz.
    struct Setting
    {
        const char* name;
        std::function<void (AudioEngineRig&)> apply;
    };
    const Setting settings[] = {
        { "every effect on", [] (AudioEngineRig&) {} },
        { "every knob at its minimum, Bitcrush", [] (AudioEngineRig& r)
          {
              for (juce::Component* panel : std::initializer_list<juce::Component*> {
                       &r.distortion, &r.stereo, &r.delay, &r.atomizer, &r.imager, &r.timePro, &r.reader, &r.eq })
                  everySliderToItsMinimum (*panel);
              r.everyEffectOn();
              r.distortion.setMode (1);
          } },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (juce::String (setting.name) + " at " + juce::String (rate));
            auto rig = std::make_unique<AudioEngineRig>();
            rig->everyEffectOn();
            setting.apply (*rig);
            rig->engine.prepare (512, rate, 0);
            juce::AudioBuffer<float> silentFile (2, (int) rate);
            silentFile.clear();
            rig->play (silentFile, rate);

            juce::AudioBuffer<float> block (2, 512);
            const juce::AudioSourceChannelInfo info (&block, 0, 512);
            float lateMagnitude = 0.0f;
            const int blocks = (int) (2.0 * rate / 512.0);

            for (int b = 0; b < blocks; ++b)
            {
                block.clear();
                rig->engine.process (info);
                if (b >= blocks / 2)
                    lateMagnitude = juce::jmax (lateMagnitude, peakOf (block));
            }

            EXPECT_LT (lateMagnitude, 1.0e-6f);   // -120 dBFS
        }
    }
}

TEST (AudioEngine, ASustainedPadOnTheDefaultRoadGetsNoStepTheRoadWithoutTheFinalizerLacks)
{
    // A chord with nothing above 330 Hz, through the road as it starts (the Smart EQ and the
    // Finalizer at work), then with the Finalizer bypassed: the default settings colour it
    // with harmonics but add no sample step above -60 dBFS.
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> chord (2, (int) rate * 3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < chord.getNumSamples(); ++i)
            chord.setSample (ch, i, step_measure::pad (ch, i, 0.158f));

    int steps[2] {};
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "default");
        auto rig = std::make_unique<AudioEngineRig>();
        rig->finalizer.bypassed = bypassed;
        rig->engine.prepare (512, rate, 0);
        rig->play (chord, rate);

        juce::AudioBuffer<float> block (2, 512);
        const juce::AudioSourceChannelInfo info (&block, 0, 512);
        std::vector<float> left;
        for (int n = 0; n < 240; ++n)   // two seconds after the first half
        {
            rig->engine.process (info);
            for (int i = 0; n >= 48 && i < 512; ++i)
                left.push_back (block.getSample (0, i));
        }

        steps[bypassed ? 1 : 0] = step_measure::stepsAbove (left, 1.0e-3f);
        testing::Test::RecordProperty (bypassed ? "bypassedAbove2kHzDb" : "defaultAbove2kHzDb",
                                       juce::String (step_measure::levelAboveDb (left, 2000.0), 1).toStdString());
        testing::Test::RecordProperty (bypassed ? "bypassedSteps" : "defaultSteps", steps[bypassed ? 1 : 0]);
        testing::Test::RecordProperty (bypassed ? "bypassedLargestStep" : "defaultLargestStep",
                                       juce::String (step_measure::largestStep (left), 5).toStdString());
    }

    EXPECT_EQ (steps[1], 0);
    EXPECT_EQ (steps[0], steps[1]);
}
}  // namespace audio_engine_test
