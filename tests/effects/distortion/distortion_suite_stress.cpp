/*
 * Renders the panel while it is being edited, using stress::editWhileRendering. The first lambda
 * processes each block, and the second performs one edit per call with its running count. Edits
 * move a random knob to a random point of its range. At fixed intervals they also switch mode,
 * toggle bypass, write Korrupt and randomiser offsets and tick the timer. The result must include
 * at least one rendered block and no sample over the bound.
 */
#include <gtest/gtest.h>

#include "effects/distortion/DistortionSuite.h"
#include "support/EffectTestKit.h"
#include "support/PanelStress.h"

namespace distortion_suite_stress
{

// The panel is edited on the message thread (knobs, mode, bypass, offsets, timer ticks) while a
// second thread renders through it, as the audio device does.
TEST (DistortionSuiteStress, EditingWhileRenderingKeepsOutputFiniteAndBounded)
{
    PurpleHeadsUpDisplay hud;
    DistortionSuite suite (&hud);
    suite.prepare (48000.0);
    // Gives the panel a size before editing starts.
    suite.setSize (600, 161);
    effect_kit::setKnob (suite.mixKnob, 100.0);

    auto allKnobs = suite.getAllKnobs();
    // A fixed seed makes the sequence of edits repeatable, though not their timing against the
    // renderer.
    juce::Random random (42);
    const auto count = stress::editWhileRendering (4.0f, [&] (juce::AudioBuffer<float>& block, std::uint32_t)
    {
        suite.process (block);
    },
    [&] (int edit)
    {
        auto* knob = allKnobs[(size_t) random.nextInt ((int) allKnobs.size())];
        // proportionOfLengthToValue maps the uniform draw through the knob's own range mapping;
        // the synchronous notification runs the knob's listeners before the next edit.
        knob->setValue (knob->proportionOfLengthToValue (random.nextDouble()), juce::sendNotificationSync);

        if (edit % 50 == 0)
            suite.setMode (random.nextInt (4));
        if (edit % 97 == 0)
            suite.setBypassed (! suite.isBypassed());
        // Korrupt offsets land in [-5, 15) and randomiser targets in [0, 30), so negative offsets
        // are covered too.
        if (edit % 13 == 0)
        {
            suite.korruptOffsets[(size_t) random.nextInt (3)] = random.nextFloat() * 20.0f - 5.0f;
            suite.randomiserOffsetTargets[(size_t) random.nextInt (3)] = random.nextFloat() * 30.0f;
        }
        if (edit % 31 == 0)
            suite.timerCallback();
    });

    EXPECT_GT (count.blocks, 0);
    // No rendered sample may exceed the bound the stress helper applies.
    EXPECT_EQ (count.overBound, 0);
}
}  // namespace distortion_suite_stress
