#include <gtest/gtest.h>

#include "effects/timepro/HeightAndWeightProcessor.h"
#include "support/EffectTestKit.h"
#include "support/RealtimeTrap.h"
#include "platform/CrtRand.h"

#include <algorithm>
#include <cmath>

namespace timepro_kit_test
{

// The checks every effect passes, on the processor alone, in every mode; the triggered modes
// with the trigger on.

namespace
{
    using P = HeightAndWeightParameters;

    /** Every knob captioned MIX, each mode's and the global one, at 100. */
    void setEveryMixToFull (HeightAndWeightParameters& p)
    {
        for (size_t i = 0; i < P::knobTable().size(); ++i)
            if (juce::String (P::knobTable()[i].spec.caption) == "MIX")
                p.knobs[i] = 100.0f;
    }

    struct KitFixture
    {
        effect_kit::Parameter parameter (P::Knob k)
        {
            return effect_kit::atomicKnobParameter (P::knobTable()[(size_t) k].spec, processor.parameters.knobs[(size_t) k]);
        }

        /** Every knob, or only those of the pitch and grain modes and the global stage. */
        effect_kit::EffectAdapter adapter (bool allKnobs = true)
        {
            auto fx = effect_kit::processorAdapter ("TimePro", processor);
            // The processor's prepare keeps what its rings hold; every run starts from silence.
            fx.prepare = [this] (double rate, int block)
            {
                processor.prepare (rate, block);
                processor.reset();
            };

            for (int k = 0; k < P::numKnobs; ++k)
                if (allKnobs || k < P::halfTime || k >= P::outputLevel)
                    fx.parameters.push_back (parameter ((P::Knob) k));

            auto& p = processor.parameters;
            const auto triggeredMode = [&p] (int mode)
            {
                return [&p, mode]
                {
                    p.mode = mode;
                    p.frozen = false;
                    if (! p.triggered.load())
                        p.toggleTrigger();
                };
            };
            fx.variants = {
                { "Micro-Pitch", [&p] { p.mode = 0; p.frozen = false; } },
                { "Granular", [&p] { p.mode = 1; p.frozen = false; } },
                { "Half-Time", triggeredMode (2) },
                { "Repeat", triggeredMode (3) },
                { "Gate", triggeredMode (4) },
                { "Reverse", triggeredMode (5) },
                { "Stretch", triggeredMode (6) },
                { "Tape Stop", triggeredMode (7) },
                { "Vinyl Brake", triggeredMode (8) },
                { "Slicer", triggeredMode (9) },
                { "Stutter Ramp", triggeredMode (10) },
                { "Backspin", triggeredMode (11) },
                { "Granular frozen", [&p] { p.mode = 1; p.frozen = true; } },
            };
            fx.neutral = [&p] { p.mix = 0.0f; };
            fx.outputBound = std::tanh (4.0f);
            return fx;
        }

        void setMixes (float percent)
        {
            for (auto k : { P::microMix, P::grainMix, P::halfMix, P::repeatMix, P::gateMix, P::reverseMix,
                            P::stretchMix, P::globalMix })
                processor.parameters.setKnob (k, percent);
        }

        HeightAndWeightProcessor processor;
    };
}

TEST (TimeProKit, OutputStaysFiniteAndWithinTanhOfFour)
{
    KitFixture f;
    const auto report = effect_kit::checkRobustness (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
    EXPECT_GT (report.casesRun, 0);
}

TEST (TimeProKit, SilenceStaysSilent)
{
    KitFixture f;
    f.setMixes (100.0f);
    const auto report = effect_kit::checkSilence (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (TimeProKit, ProcessingAllocatesNothingAndTakesNoLock)
{
    KitFixture f;
    f.setMixes (100.0f);
    const auto report = effect_kit::checkRealtime (f.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (TimeProKit, KnobStepsJumpNoFurtherThanTheSteadyOutputsDiffer)
{
    KitFixture f;
    auto fx = f.adapter (false);
    // The pitch and grain modes and (below) the Gate follow their knobs smoothly. The loops,
    // the transposer and the speed modes jump by design (laps of a ring, slice and loop
    // restarts, reads without interpolation) wherever a step lands, so steady runs cannot bound them.
    fx.variants = { fx.variants[0], fx.variants[1] };

    effect_kit::SmoothnessOptions options;
    options.baseSetting = [&f]
    {
        for (size_t i = 0; i < P::knobTable().size(); ++i)
            f.processor.parameters.knobs[i] = (float) P::knobTable()[i].spec.defaultValue;
        f.setMixes (50.0f);
        platform::crtSrand (1);   // grain starts draw from the generator: the same draws whatever ran before
    };

    const auto report = effect_kit::checkSmoothness (fx, options);
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (TimeProKit, GateKnobStepsJumpNoFurtherThanTheSteadyOutputsDiffer)
{
    KitFixture f;
    auto fx = f.adapter();
    fx.variants = { fx.variants[4] };
    fx.parameters.erase (std::remove_if (fx.parameters.begin(), fx.parameters.end(), [] (const auto& parameter)
                         {
                             for (auto k : { P::gatePattern, P::gateRate, P::gateAttack, P::gateRelease, P::gateMix,
                                             P::outputLevel, P::globalMix })
                                 if (parameter.name == juce::String (P::knobTable()[(size_t) k].spec.caption))
                                     return false;
                             return true;
                         }), fx.parameters.end());

    effect_kit::SmoothnessOptions options;
    options.baseSetting = [&f]
    {
        for (size_t i = 0; i < P::knobTable().size(); ++i)
            f.processor.parameters.knobs[i] = (float) P::knobTable()[i].spec.defaultValue;
        f.setMixes (50.0f);
        f.processor.parameters.setKnob (P::gatePattern, 10.0f);
    };

    const auto report = effect_kit::checkSmoothness (fx, options);
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (TimeProKit, NoModeAllocatesEvenWithBlocksLongerThanTheScratchSpace)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "no allocation trap in this build";

    HeightAndWeightProcessor processor;
    processor.prepare (48000.0, 512);
    auto& p = processor.parameters;
    setEveryMixToFull (p);
    p.frozen = true;

    juce::AudioBuffer<float> buffer (2, 20000);
    for (int mode = 0; mode < 12; ++mode)
    {
        p.mode = mode;
        p.toggleTrigger();
        effect_kit::fillInput (buffer, effect_kit::InputKind::noise, (std::uint32_t) mode + 1);
        processor.process (buffer, 0, 512);   // warm-up

        testing_rt::RealtimeScope scope;
        for (int n : { 1, 64, 512, 20000 })
            processor.process (buffer, 0, n);
        EXPECT_TRUE (scope.counts().clean()) << "mode " << mode;
    }
}

TEST (TimeProKit, NoModeAllocatesWhileTriggeredOrOnRelease)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "no allocation trap in this build";

    HeightAndWeightProcessor processor;
    processor.prepare (48000.0, 512);
    auto& p = processor.parameters;
    setEveryMixToFull (p);

    juce::AudioBuffer<float> buffer (2, 513);
    for (int mode = 0; mode < 12; ++mode)
    {
        p.mode = mode;
        effect_kit::fillInput (buffer, effect_kit::InputKind::noise, (std::uint32_t) mode + 1);
        processor.process (buffer, 0, 512);   // warm-up

        testing_rt::RealtimeScope scope;
        for (bool on : { true, false })
        {
            if (p.triggered.load() != on)
                p.toggleTrigger();
            for (int n : { 64, 512, 513 })
                processor.process (buffer, 0, n);
        }
        EXPECT_TRUE (scope.counts().clean()) << "mode " << mode;
    }
}

TEST (TimeProKit, EveryModesKnobStepsJumpNoFurtherThanTheSteadyOutputsDiffer)
{
    // Each mode with the knobs it reads, OUT and the global MIX. Left out are the knobs that
    // set a loop, slice, segment or grain length: a new length restarts the loop there, as the
    // mode does at the end of every loop, so a step is as discrete as a PTRN or a repeat count.
    struct Row
    {
        int variant;
        std::vector<P::Knob> knobs;
        std::vector<std::pair<P::Knob, float>> base;   // settings that keep the mode's own jumps out of the run
        bool steadyAtEachStep = false;
    };
    const std::vector<Row> rows {
        { 0, { P::microDetune, P::microDelay, P::microWidth, P::microChar, P::microMix }, {} },
        { 1, { P::grainSize, P::grainDensity, P::grainPitch, P::grainMotion, P::grainMix }, {} },
        // TIME 1 reads at the write speed: no lap of the ring, whose jump is the mode's own.
        { 2, { P::halfTime, P::halfSmooth, P::halfTrans, P::halfChar, P::halfMix }, { { P::halfTime, 1.0f } } },
        { 3, { P::repeatRate, P::repeatFade, P::repeatDecay, P::repeatMix }, {} },   // LENGTH: loop length
        { 4, { P::gatePattern, P::gateRate, P::gateAttack, P::gateRelease, P::gateMix }, { { P::gatePattern, 10.0f } } },
        { 5, { P::reverseFade, P::reverseSpeed, P::reverseRepeats, P::reverseMix }, {} },   // LENGTH: segment length
        { 6, { P::stretchFactor, P::stretchOverlap, P::stretchSmooth, P::stretchMix }, {} },   // GRAIN: window length
        { 7, { P::halfTime, P::halfMix }, {} },
        { 8, { P::halfTime, P::halfMix }, {} },
        { 9, { P::repeatMix }, {} },   // LENGTH and RATE: slice count and length
        // Stutter Ramp restarts its loop on a clock of its own that no knob here moves (LENGTH,
        // RATE and DECAY set the loop length), with no fade, as the mode sounds: each step is held
        // to the steady runs at its own block, so a restart is bounded by the same restart.
        { 10, { P::repeatMix }, {}, true },
        { 11, { P::halfTime, P::halfMix }, {} },
        { 12, { P::grainSize, P::grainDensity, P::grainPitch, P::grainMotion, P::grainMix }, {} },
    };

    for (const auto& row : rows)
    {
        KitFixture f;
        auto fx = f.adapter();
        fx.variants = { fx.variants[(size_t) row.variant] };
        auto knobs = row.knobs;
        knobs.push_back (P::outputLevel);
        knobs.push_back (P::globalMix);
        fx.parameters.clear();
        for (auto k : knobs)
            fx.parameters.push_back (f.parameter (k));

        effect_kit::SmoothnessOptions options;
        options.steadyAtEachStep = row.steadyAtEachStep;
        options.baseSetting = [&f, &row]
        {
            for (size_t i = 0; i < P::knobTable().size(); ++i)
                f.processor.parameters.knobs[i] = (float) P::knobTable()[i].spec.defaultValue;
            f.setMixes (50.0f);
            for (const auto& [knob, value] : row.base)
                f.processor.parameters.setKnob (knob, value);
            platform::crtSrand (1);   // grain starts draw from the generator
        };

        const auto report = effect_kit::checkSmoothness (fx, options);
        EXPECT_TRUE (report.ok()) << report.summary (40);
    }
}
}  // namespace timepro_kit_test
