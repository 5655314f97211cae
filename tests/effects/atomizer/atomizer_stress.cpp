#include <gtest/gtest.h>

#include "effects/atomizer/Atomizer.h"
#include "support/EffectTestKit.h"
#include "support/PanelStress.h"

namespace atomizer_stress
{

// The panel is edited on the message thread (knobs, SYNC, BYPASS, tempo, offsets, timer ticks)
// while a second thread renders through it, stereo and mono, as the audio device does.
TEST (AtomizerStress, EditingWhileRenderingKeepsOutputFiniteAndClipped)
{
    OrangeHeadsUpDisplay hud;
    Atomizer atomizer (&hud);
    atomizer.prepare (48000.0);
    atomizer.setSize (600, 161);
    effect_kit::setKnob (atomizer.leftMixKnob, 100.0);
    effect_kit::setKnob (atomizer.rightMixKnob, 70.0);

    auto allKnobs = atomizer.getAllKnobs();
    juce::Random random (37);
    const auto count = stress::editWhileRendering (1.0f, [&] (juce::AudioBuffer<float>& block, std::uint32_t seed)
    {
        // Every fifth block comes as mono: one channel passed as both.
        auto* left = block.getWritePointer (0);
        atomizer.process (left, seed % 5 == 0 ? left : block.getWritePointer (1), block.getNumSamples());
    },
    [&] (int edit)
    {
        auto* knob = allKnobs[(size_t) random.nextInt ((int) allKnobs.size())];
        knob->setValue (knob->proportionOfLengthToValue (random.nextDouble()), juce::sendNotificationSync);

        if (edit % 41 == 0)
            atomizer.syncButton.setToggleState (! atomizer.syncButton.getToggleState(), juce::sendNotificationSync);
        if (edit % 97 == 0)
            atomizer.bypassButton.setToggleState (! atomizer.bypassButton.getToggleState(), juce::sendNotificationSync);
        if (edit % 13 == 0)
        {
            atomizer.korruptOffsets[(size_t) random.nextInt (3)] = random.nextFloat() * 60.0f - 10.0f;
            atomizer.randomiserOffsetTargets[(size_t) random.nextInt (3)] = random.nextFloat() * 50.0f;
            atomizer.tempoBpm = random.nextFloat() * 300.0f;
        }
        if (edit % 31 == 0)
            atomizer.timerCallback();
    });

    EXPECT_GT (count.blocks, 0);
    EXPECT_EQ (count.overBound, 0);
}
}  // namespace atomizer_stress
