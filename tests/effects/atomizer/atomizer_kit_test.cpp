/*
 * Runs the shared effect checks for robustness, silence, realtime use and smoothness on the
 * Atomizer processor alone, without its panel. KitFixture owns one processor and builds an adapter
 * from it. The adapter's knob parameters, variants and neutral setting all write into that
 * processor's parameters by reference, so the checks and the fixture share one state. The fixture
 * must outlive every adapter it hands out. Each test builds a fixture, may set a few knobs first,
 * then passes the adapter to a check and expects its report to pass.
 */
#include <gtest/gtest.h>

#include "effects/atomizer/AtomizerProcessor.h"
#include "support/EffectTestKit.h"

namespace atomizer_kit_test
{

// The checks every effect passes, on the processor alone.

namespace
{
    using P = AtomizerParameters;

    struct KitFixture
    {
        effect_kit::EffectAdapter adapter()
        {
            auto fx = effect_kit::processorAdapter ("Atomizer", processor);
            auto& p = processor.parameters;
            // Entry i of knobTable is paired with knob slot i, so the adapter's parameter list
            // keeps the table's order.
            for (size_t i = 0; i < P::knobTable().size(); ++i)
                fx.parameters.push_back (effect_kit::atomicKnobParameter (P::knobTable()[i], p.knobs[i]));

            // The extreme variant must stay last, because the smoothness test removes it with
            // pop_back.
            fx.variants = {
                { "free rate", [&p] { p.sync = false; for (auto& o : p.korruptOffsets) o = 0.0f; } },
                { "synced at 120", [&p] { p.sync = true; p.tempoBpm = 120.0f; } },
                { "offsets beyond every limit, absurd tempo",
                  [&p] { p.sync = true; p.tempoBpm = 1.0e9f; for (auto& o : p.korruptOffsets) o = 500.0f; } },
            };
            // The offsets are zeroed as well as the mixes, because a KORRUPT mix offset can lift
            // the wet level above a mix knob at 0.
            fx.neutral = [&p]
            {
                for (auto& o : p.korruptOffsets) o = 0.0f;
                p.setKnob (P::leftMix, 0.0f);
                p.setKnob (P::rightMix, 0.0f);
            };
            // The 0.98 bound is the same as the output clamp of plus or minus 0.98 that the
            // processor tests expect.
            fx.outputBound = 0.98f;
            return fx;
        }

        void setMixes (float percent)
        {
            processor.parameters.setKnob (P::leftMix, percent);
            processor.parameters.setKnob (P::rightMix, percent);
        }

        AtomizerProcessor processor;
    };
}

TEST (AtomizerKit, OutputStaysFiniteAndWithinTheClip)
{
    KitFixture f;
    const auto report = effect_kit::checkRobustness (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
    EXPECT_GT (report.casesRun, 0);
}

TEST (AtomizerKit, SilenceStaysSilent)
{
    KitFixture f;
    const auto report = effect_kit::checkSilence (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (AtomizerKit, ProcessingAllocatesNothingAndTakesNoLock)
{
    KitFixture f;
    f.setMixes (100.0f);
    f.processor.parameters.setKnob (P::scoop, 95.0f);
    const auto report = effect_kit::checkRealtime (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (AtomizerKit, KnobStepsJumpNoFurtherThanTheSteadyOutputsDiffer)
{
    KitFixture f;
    auto fx = f.adapter();
    // This removes the absurd-tempo variant, so only the free and 120 BPM settings are stepped.
    fx.variants.pop_back();

    effect_kit::SmoothnessOptions options;
    // Each step starts from the same point: every knob at its table default, then both mixes at
    // 50.
    options.baseSetting = [&f]
    {
        const auto& table = P::knobTable();
        for (size_t i = 0; i < table.size(); ++i)
            f.processor.parameters.knobs[i] = (float) table[i].defaultValue;
        f.setMixes (50.0f);
    };

    // DYN's blends change the dynamics gain at once, in front of the comb, whose feedback still
    // carries the level of the old gain: the step may add a few percent of the output's peak.
    options.extraStepAllowance = [] (const effect_kit::Parameter& parameter, double, double, float steadyPeak)
    {
        // Only DYN gets the extra allowance. For example, a steady peak of 0.8 allows an extra
        // jump of 0.04. Every other knob gets none.
        return parameter.name == "DYN" ? 0.05f * steadyPeak : 0.0f;
    };

    const auto report = effect_kit::checkSmoothness (fx, options);
    EXPECT_TRUE (report.ok()) << report.summary();
}
}  // namespace atomizer_kit_test
