/*
 * Wraps the imager processor in the shared effect_kit adapter and runs the generic robustness,
 * silence, realtime and smoothness checks on it. KitFixture's adapter prepares and resets the
 * processor, sets imageLoaded, and switches every stage on. It exposes ten knobs plus QUALITY,
 * each bound to the live atomic parameter fields. Four variants each publish a feature set and set
 * the manual, chaos, shape and sync switches. Neutral means master 0, and the output bound is
 * tanh(4).
 */
#include <gtest/gtest.h>

#include "effects/imager/MultiEffectImagerProProcessor.h"
#include "support/EffectTestKit.h"

#include <cmath>

namespace imager_kit_test
{

// The checks every effect passes, on the processor alone, with the features handed over
// through the same published set the picture analysis uses.

namespace
{
    using P = MultiEffectImagerProParameters;

    // Sets features near the ends of their ranges, with full motion and colour shares summing to
    // 1.
    ImagerFeatures busyPicture()
    {
        ImagerFeatures f;
        f.panX = -0.8f; f.panAmount = 0.8f; f.rateFactor = 2.0f; f.brightness = 0.9f; f.contrast = 1.0f;
        f.saturation = 0.95f; f.edgeDensity = 1.0f; f.complexity = 0.1f; f.depth = 1.0f; f.warmth = 0.95f;
        f.redShare = 0.5f; f.greenShare = 0.2f; f.blueShare = 0.3f;
        f.motionAmount = 1.0f; f.motionX = -1.0f; f.motionFlow = 1.0f; f.lfoDepth = 0.8f;
        return f;
    }

    // Sets the opposite extremes: hard right, no saturation or depth, and full complexity. Colour
    // and motion fields keep their defaults.
    ImagerFeatures coldPicture()
    {
        ImagerFeatures f;
        f.panX = 1.0f; f.panAmount = 1.0f; f.rateFactor = 0.5f; f.brightness = 0.05f; f.contrast = 0.3f;
        f.saturation = 0.0f; f.edgeDensity = 0.2f; f.complexity = 1.0f; f.depth = 0.0f; f.warmth = 0.1f;
        return f;
    }

    struct KitFixture
    {
        // Setter and getter capture the atomic by reference, so the fixture must outlive the
        // returned parameter.
        effect_kit::Parameter knob (const char* name, double lo, double hi, std::atomic<float>& value)
        {
            return { name, lo, hi,
                     [&value] (double v) { value.store ((float) v, std::memory_order_relaxed); },
                     [&value] { return (double) value.load (std::memory_order_relaxed); }, {} };
        }

        effect_kit::EffectAdapter adapter()
        {
            auto fx = effect_kit::processorAdapter ("Multi Effect Imager", processor);
            // Adds a reset after prepare, so every check starts from cleared state at the new
            // rate.
            fx.prepare = [this] (double rate, int block)
            {
                processor.prepare (rate, block);
                processor.reset();
            };

            auto& p = processor.parameters;
            p.imageLoaded = true;
            for (int s = 0; s < P::numStages; ++s)
                p.setStage ((P::Stage) s, true);

            // These ranges bound what the checks may set: FDBK stops at 95, WIDTH reaches 200, and
            // PAN and AZIM are signed.
            fx.parameters = {
                knob ("MASTER", 0.0, 100.0, p.master),
                knob ("LFO", 0.01, 20.0, p.knobs[P::lfoRate]),   knob ("DRIVE", 0.0, 100.0, p.knobs[P::drive]),
                knob ("DLY", 0.0, 100.0, p.knobs[P::delay]),     knob ("VERB", 0.0, 100.0, p.knobs[P::verb]),
                knob ("EXC", 0.0, 100.0, p.knobs[P::exciter]),   knob ("PAN", -100.0, 100.0, p.knobs[P::pan]),
                knob ("FDBK", 0.0, 95.0, p.knobs[P::feedback]),  knob ("WIDTH", 0.0, 200.0, p.knobs[P::width]),
                knob ("AZIM", -180.0, 180.0, p.knobs[P::azimuth]),
                { "QUALITY", 0.0, 100.0, [&p] (double v) { p.analysisQuality = (int) v; },
                  [&p] { return (double) p.analysisQuality.load(); }, {} },
            };

            // Captures p by reference, so each variant changes the live parameters whenever the
            // kit invokes it.
            auto picture = [&p] (ImagerFeatures f, bool manual, bool chaos, int shape, bool synced)
            {
                p.features.publish (f);
                p.manualMode = manual;
                p.chaosMode = chaos;
                p.lfoShape = shape;
                p.tempoSyncEnabled = synced;
            };
            fx.variants = {
                { "busy picture, sine", [=] { picture (busyPicture(), false, false, 0, false); } },
                { "cold picture, chaos", [=] { picture (coldPicture(), false, true, 0, false); } },
                { "manual, sample and hold, synced", [=] { picture (busyPicture(), true, false, 5, true); } },
                { "start features, smooth random", [=] { picture ({}, false, false, 6, false); } },
            };
            // Master 0 is the setting the kit treats as neutral.
            fx.neutral = [&p] { p.master = 0.0f; };
            // Matches the chain's clamp to ±4 before its final tanh.
            fx.outputBound = std::tanh (4.0f);
            return fx;
        }

        MultiEffectImagerProProcessor processor;
    };
}

TEST (ImagerKit, OutputStaysFiniteAndWithinTanhOfFour)
{
    KitFixture f;
    const auto report = effect_kit::checkRobustness (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
    // Requiring casesRun above 0 rules out a report that passes by running nothing.
    EXPECT_GT (report.casesRun, 0);
}

TEST (ImagerKit, SilenceStaysSilent)
{
    KitFixture f;
    const auto report = effect_kit::checkSilence (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (ImagerKit, ProcessingAllocatesNothingAndTakesNoLock)
{
    KitFixture f;
    // Master is at 100, so the wet path runs while the realtime check watches.
    f.processor.parameters.master = 100.0f;
    const auto report = effect_kit::checkRealtime (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (ImagerKit, KnobStepsJumpNoFurtherThanTheSteadyOutputsDiffer)
{
    KitFixture f;
    auto fx = f.adapter();
    // Sine oscillators only: a sample-and-hold step moves the pan at once, by design.
    fx.variants = { fx.variants[0],
                    { "manual, sine", [&f] { auto& p = f.processor.parameters;
                                            p.features.publish (busyPicture()); p.manualMode = true; p.lfoShape = 0; } } };
    // QUALITY switches whole stages (a reverb of four or eight combs): a step there is a new
    // structure, not a move along a knob.
    fx.continuousParameters.assign (fx.parameters.begin(), fx.parameters.end() - 1);

    effect_kit::SmoothnessOptions options;
    // Sets the base point the checks start from: master 60, quality 100, LFO at 1, and drive,
    // delay, verb, exciter and pan at 50.
    options.baseSetting = [&f]
    {
        auto& p = f.processor.parameters;
        p.master = 60.0f;
        p.analysisQuality = 100;
        p.setKnob (P::lfoRate, 1.0f);
        for (auto k : { P::drive, P::delay, P::verb, P::exciter, P::pan })
            p.setKnob (k, 50.0f);
    };

    const auto report = effect_kit::checkSmoothness (fx, options);
    EXPECT_TRUE (report.ok()) << report.summary();
}
}  // namespace imager_kit_test
