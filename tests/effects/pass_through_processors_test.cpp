/*
 * Tests the processors behind several effect panels with a Fixture that holds one of each; all()
 * returns only timePro and reader, the two whose output must stay untouched. The first test makes
 * them active, prepares them for 256-sample blocks, runs 1024-sample noise blocks through them
 * inside a RealtimeScope, then compares the bytes with a copy. The second test applies each case's
 * settings to a fresh Fixture and checks isActive(). The third drives the panels and checks that
 * their knobs and public fields show up at once in the processors they own.
 */
#include <gtest/gtest.h>

#include "effects/atomizer/Atomizer.h"
#include "effects/delayverb/DelayVerb.h"
#include "effects/dictionary/DictionaryReader.h"
#include "effects/imager/MultiEffectImagerPro.h"
#include "effects/stereoutility/StereoUtilityMax.h"
#include "effects/timepro/HeightAndWeight.h"
#include "support/RealtimeTrap.h"

#include <functional>

namespace pass_through_processors_test
{

// The effects whose sound is not built yet: their processors pass audio through untouched,
// allocate nothing, and answer the chain's activity test from their parameters alone. (The
// DelayVerb, the Stereo Utility Max, the Atomizer and the image effect have their sound now;
// their activity cases stay here, their sound has its own tests.)

namespace
{
    juce::AudioBuffer<float> noiseBlock (int channels, int n)
    {
        // The fixed seed makes every block the same on each run; nextFloat() * 2 - 1 gives samples
        // in [-1, 1).
        juce::Random random (17);
        juce::AudioBuffer<float> b (channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        return b;
    }

    struct Fixture
    {
        StereoUtilityMaxProcessor stereo;
        DelayVerbProcessor delay;
        AtomizerProcessor atomizer;
        MultiEffectImagerProProcessor imager;
        HeightAndWeightProcessor timePro;
        DictionaryReaderProcessor reader;   // sounding now, but at MIX 0 it hands every block on untouched

        // Only these two are checked for untouched output; the other members serve the activity
        // cases.
        std::vector<EffectProcessor*> all() { return { &timePro, &reader }; }
    };
}

TEST (PassThroughProcessors, LeaveEveryBlockBitIdenticalWithoutAllocating)
{
    Fixture fx;
    // Made active, so that a filled-in process would run.
    fx.stereo.parameters.leftMix = 50.0f;
    fx.timePro.parameters.mix = 50.0f;
    // Reading with a non-zero word count is what makes the reader active, as the activity cases
    // below confirm.
    fx.reader.parameters.reading = true;
    fx.reader.parameters.wordCount = 3;

    for (auto* p : fx.all())
    {
        p->prepare (48000.0, 256);
        EXPECT_TRUE (p->isActive());

        for (int channels : { 1, 2 })
        {
            auto block = noiseBlock (channels, 1024);   // longer than prepared
            // A separate copy of the input, kept for the byte comparison.
            const juce::AudioBuffer<float> dry (block);

            // Any allocation or other trapped call made inside this scope shows up in counts().
            testing_rt::RealtimeScope scope;
            p->process (block, 0, 1024);
            // A second call on the sub-range starting at sample 100 and 37 samples long checks
            // that start offsets also pass through.
            p->process (block, 100, 37);
            EXPECT_TRUE (scope.counts().clean());

            for (int c = 0; c < channels; ++c)
                ASSERT_EQ (std::memcmp (block.getReadPointer (c), dry.getReadPointer (c), sizeof (float) * 1024), 0);
        }

        p->reset();
    }

    // stereo is prepared outside the loop only to check that it records the sample rate.
    fx.stereo.prepare (48000.0, 256);
    EXPECT_EQ (fx.stereo.getSampleRate(), 48000.0);
}

TEST (PassThroughProcessors, ActivityFollowsTheirParameters)
{
    struct Case
    {
        const char* name;
        std::function<void (Fixture&)> set;
        std::function<bool (Fixture&)> active;
        bool expected;
    };

    const auto stereo = [] (Fixture& f) { return f.stereo.isActive(); };
    const auto delay = [] (Fixture& f) { return f.delay.isActive(); };
    const auto atomizer = [] (Fixture& f) { return f.atomizer.isActive(); };
    const auto imager = [] (Fixture& f) { return f.imager.isActive(); };
    const auto timePro = [] (Fixture& f) { return f.timePro.isActive(); };
    const auto reader = [] (Fixture& f) { return f.reader.isActive(); };

    // Each mix-style case brackets a threshold: 0.02 is active and 0.01 is not. The reverb case
    // adds a knob of 5 and an offset of -5, which sum to 0 and leave the delay inactive. Bypass
    // turns each effect off whatever its mix.
    const Case cases[] = {
        { "stereo at rest", [] (Fixture&) {}, stereo, false },
        { "stereo R MIX", [] (Fixture& f) { f.stereo.parameters.rightMix = 0.02f; }, stereo, true },
        { "stereo mix at 0.01", [] (Fixture& f) { f.stereo.parameters.leftMix = 0.01f; }, stereo, false },
        { "stereo offset alone", [] (Fixture& f) { f.stereo.parameters.modMixOffset = 80.0f; }, stereo, false },
        { "stereo bypassed", [] (Fixture& f) { f.stereo.parameters.leftMix = 50.0f; f.stereo.parameters.bypassed = true; }, stereo, false },

        { "delay at rest", [] (Fixture&) {}, delay, false },
        { "delay korrupt floor", [] (Fixture& f) { f.delay.parameters.korruptOffsets[3] = 25.0f; }, delay, true },
        { "delay reverb R", [] (Fixture& f) { f.delay.parameters.setKnob (DelayVerbParameters::reverbRight, 5.0f); }, delay, true },
        { "delay reverb offset cancels", [] (Fixture& f) { f.delay.parameters.setKnob (DelayVerbParameters::reverbRight, 5.0f); f.delay.parameters.korruptOffsets[2] = -5.0f; }, delay, false },
        { "delay bypassed", [] (Fixture& f) { f.delay.parameters.setKnob (DelayVerbParameters::delayLeft, 50.0f); f.delay.parameters.bypassed = true; }, delay, false },

        { "atomizer at rest", [] (Fixture&) {}, atomizer, false },
        { "atomizer L MIX", [] (Fixture& f) { f.atomizer.parameters.setKnob (AtomizerParameters::leftMix, 1.0f); }, atomizer, true },
        { "atomizer R MIX at 0.01", [] (Fixture& f) { f.atomizer.parameters.setKnob (AtomizerParameters::rightMix, 0.01f); }, atomizer, false },
        { "atomizer offset alone", [] (Fixture& f) { f.atomizer.parameters.korruptOffsets[2] = 50.0f; f.atomizer.parameters.randomiserOffsetTargets[2] = 50.0f; }, atomizer, false },
        { "atomizer bypassed", [] (Fixture& f) { f.atomizer.parameters.setKnob (AtomizerParameters::rightMix, 50.0f); f.atomizer.parameters.bypassed = true; }, atomizer, false },

        { "imager without picture", [] (Fixture& f) { f.imager.parameters.master = 50.0f; }, imager, false },
        { "imager with picture", [] (Fixture& f) { f.imager.parameters.master = 50.0f; f.imager.parameters.imageLoaded = true; }, imager, true },
        { "imager master at its start", [] (Fixture& f) { f.imager.parameters.imageLoaded = true; }, imager, true },
        { "imager master 0", [] (Fixture& f) { f.imager.parameters.imageLoaded = true; f.imager.parameters.master = 0.0f; }, imager, false },

        { "timepro MIX", [] (Fixture& f) { f.timePro.parameters.mix = 0.5f; }, timePro, true },
        { "timepro bypassed", [] (Fixture& f) { f.timePro.parameters.mix = 0.5f; f.timePro.parameters.bypassed = true; }, timePro, false },

        { "reader reading no words", [] (Fixture& f) { f.reader.parameters.reading = true; }, reader, false },
        { "reader words not reading", [] (Fixture& f) { f.reader.parameters.wordCount = 4; }, reader, false },
        { "reader reading words", [] (Fixture& f) { f.reader.parameters.reading = true; f.reader.parameters.wordCount = 4; }, reader, true },
    };

    for (const auto& c : cases)
    {
        // A fresh Fixture for each case, so no setting carries over from the case before.
        Fixture f;
        c.set (f);
        EXPECT_EQ (c.active (f), c.expected) << c.name;
    }
}

TEST (PassThroughProcessors, PanelsPublishIntoTheProcessorTheyOwn)
{
    // Knob moves (with or without notification) and the panel's public fields land in the
    // processor's parameters at once; the panel's own answers are the processor's.
    StereoUtilityMax stereo (nullptr);
    // Synchronous notification and setValueSilently both reach the processor, showing that the
    // value lands without a listener round trip.
    stereo.rightMixKnob.setValue (30.0, juce::sendNotificationSync);
    EXPECT_EQ (stereo.getProcessor().parameters.rightMix.load(), 30.0f);
    stereo.modWidthOffset = 7.0f;
    EXPECT_EQ (stereo.getProcessor().parameters.modWidthOffset.load(), 7.0f);

    DelayVerb delay (nullptr);
    delay.reverbLeftKnob.setValueSilently (12.0);
    EXPECT_EQ (delay.getProcessor().parameters.knob (DelayVerbParameters::reverbLeft), 12.0f);
    delay.randomiserOffsetTargets[1] = 3.0f;
    EXPECT_EQ (delay.getProcessor().parameters.randomiserOffsetTargets[1].load(), 3.0f);

    Atomizer atomizer (nullptr);
    atomizer.leftMixKnob.setValueSilently (40.0);
    atomizer.bypassed = true;
    EXPECT_EQ (atomizer.getProcessor().parameters.knob (AtomizerParameters::leftMix), 40.0f);
    EXPECT_FALSE (atomizer.getProcessor().isActive());
    atomizer.prepare (44100.0);
    // The panel reports the delay-line length that its processor reports.
    EXPECT_EQ (atomizer.getDelayLineLength(), atomizer.getProcessor().getDelayLineLength());

    HeightAndWeight timePro (nullptr);
    timePro.mixKnob.setValueSilently (60.0);
    EXPECT_TRUE (timePro.getProcessor().isActive());

    MultiEffectImagerPro imager (nullptr);
    // The imager's master starts at 50, so setting imageLoaded alone is enough to make it active.
    EXPECT_EQ (imager.getProcessor().parameters.master.load(), 50.0f);
    imager.imageLoaded = true;
    EXPECT_TRUE (imager.getProcessor().isActive());

    DictionaryReader reader (nullptr);
    reader.reading = true;
    reader.wordCount = 2;
    EXPECT_TRUE (reader.getProcessor().isActive());
    reader.prepare (96000.0);
    EXPECT_EQ (reader.getSampleRate(), 96000.0);
}
}  // namespace pass_through_processors_test
