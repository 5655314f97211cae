/*
 * Runs the shared effect checks for robustness, silence, realtime behaviour and smoothness on
 * StereoUtilityMaxProcessor alone. KitFixture connects the processor's output tap to a spectrum
 * feed. Its adapter exposes every entry of the knob table as a kit parameter, prepares processor
 * and analyzer together, and adds variants for the modulation and random offsets at rest and far
 * past their limits. The neutral setting zeroes the offsets and both mix levels, and output must
 * stay within 1.
 */
#include <gtest/gtest.h>

#include "effects/stereoutility/StereoUtilityMaxProcessor.h"
#include "support/EffectTestKit.h"
#include "support/SpectrumFeed.h"

#include "StereoUtilityFixture.h"

namespace stereoutility_kit_test
{

// The checks every effect passes, on the processor alone with the spectrum display fed the way
// the panel feeds it.

namespace
{
    using P = StereoUtilityMaxParameters;
    using Knob = P::Knob;

    // The tap is set on construction and cleared on destruction, so the processor holds no pointer
    // to the feed once the feed is destroyed.
    struct KitFixture
    {
        KitFixture() { processor.setOutputTap (&feed); }
        ~KitFixture() { processor.setOutputTap (nullptr); }

        void everyStageOn() { stereo_utility_test::setEveryStageOn (processor.parameters); }

        // One width value drives the width and rotation offsets and the random width target, so a
        // single call sets every offset the variants need.
        void setOffsets (float width, float balance, float mix)
        {
            auto& p = processor.parameters;
            p.modWidthOffset = width;
            p.modBalanceOffset = balance;
            p.modMixOffset = mix;
            p.modRotationOffset = width;
            p.randomWidthTarget = width;
            p.randomBalanceTarget = balance;
            p.randomMixTarget = mix;
        }

        effect_kit::EffectAdapter adapter()
        {
            auto fx = effect_kit::processorAdapter ("Stereo Utility Max", processor);
            // Replaces the adapter's prepare so the analyzer gets the same rate the processor runs
            // at.
            fx.prepare = [this] (double rate, int block)
            {
                processor.prepare (rate, block);
                feed.analyzer.setSampleRate (rate);
            };

            const auto& table = P::knobTable();
            // Each table entry is paired with the atomic knob at the same index, so the table and
            // the knob array must match in order and size.
            for (size_t i = 0; i < table.size(); ++i)
                fx.parameters.push_back (effect_kit::atomicKnobParameter (table[i], processor.parameters.knobs[i]));

            fx.variants = {
                { "offsets at rest", [this] { setOffsets (0.0f, 0.0f, 0.0f); } },
                { "offsets beyond every limit", [this] { setOffsets (500.0f, -500.0f, 500.0f); } },
            };
            fx.neutral = [this]
            {
                setOffsets (0.0f, 0.0f, 0.0f);
                processor.parameters.leftMix = 0.0f;
                processor.parameters.rightMix = 0.0f;
            };
            fx.outputBound = 1.0f;
            return fx;
        }

        StereoUtilityMaxProcessor processor;
        test_support::SpectrumFeed feed;
    };
}

TEST (StereoUtilityMaxKit, OutputStaysFiniteAndWithinOne)
{
    KitFixture f;
    const auto report = effect_kit::checkRobustness (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
    EXPECT_GT (report.casesRun, 0);
    // A positive analysis count shows that output really went through the tap.
    EXPECT_GT (f.feed.analyzer.getAnalysisCount(), 0);
    // Besides its output, the processor's internal state must stay finite.
    EXPECT_TRUE (f.processor.stateIsFinite());
}

TEST (StereoUtilityMaxKit, SilenceStaysSilent)
{
    KitFixture f;
    const auto report = effect_kit::checkSilence (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (StereoUtilityMaxKit, ProcessingAllocatesNothingAndTakesNoLock)
{
    KitFixture f;
    // Every stage is switched on so the realtime check covers all processing paths.
    f.everyStageOn();
    const auto report = effect_kit::checkRealtime (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (StereoUtilityMaxKit, KnobStepsJumpNoFurtherThanTheSteadyOutputsDiffer)
{
    KitFixture f;
    auto fx = f.adapter();
    // Drops the beyond-limits variant, leaving only offsets at rest.
    fx.variants.pop_back();

    effect_kit::SmoothnessOptions options;
    // Each step starts from defaults with both mixes at 100, so the wet signal is fully heard.
    options.baseSetting = [&f]
    {
        f.processor.parameters.setDefaults();
        f.processor.parameters.leftMix = 100.0f;
        f.processor.parameters.rightMix = 100.0f;
    };

    // ITD and HAAS switched on read their line from where it stood when they last ran (silence
    // after a prepare), so the first step from 0 may drop the right channel for a moment.
    options.extraStepAllowance = [] (const effect_kit::Parameter& parameter, double from, double, float steadyPeak)
    {
        // Only ITD and HAAS stepping up from exactly 0 get an extra allowance equal to the steady
        // peak; every other step gets none.
        const bool switchesALineOn = (parameter.name == "ITD" || parameter.name == "HAAS") && from == 0.0;
        return switchesALineOn ? steadyPeak : 0.0f;
    };

    const auto report = effect_kit::checkSmoothness (fx, options);
    EXPECT_TRUE (report.ok()) << report.summary();
}
}  // namespace stereoutility_kit_test
