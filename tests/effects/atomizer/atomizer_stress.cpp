#include <gtest/gtest.h>

#include "effects/atomizer/Atomizer.h"
#include "support/EffectTestKit.h"
#include "support/StressDeadline.h"

#include <atomic>
#include <thread>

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

    std::atomic<bool> stop { false };
    std::atomic<int> blocksRendered { 0 }, badBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> small (2, 64), large (2, 512);
        std::uint32_t seed = 1;
        while (! stop.load())
        {
            auto& block = (seed % 2 == 0) ? small : large;
            // A bypassed block passes its input untouched, so only finite input is judged.
            const bool finiteInput = seed % 7 != 0;
            effect_kit::fillInput (block, finiteInput ? effect_kit::InputKind::noise : effect_kit::InputKind::nan, seed);
            auto* left = block.getWritePointer (0);
            atomizer.process (left, seed % 5 == 0 ? left : block.getWritePointer (1), block.getNumSamples());
            if (finiteInput && ! (effect_kit::peakOrInfinity (block) <= 1.0f))
                badBlocks.fetch_add (1);
            ++seed;
            blocksRendered.fetch_add (1);
        }
    });

    auto allKnobs = atomizer.getAllKnobs();
    juce::Random random (37);
    const stress::Deadline deadline;
    for (int edit = 0; (edit < 4000 || blocksRendered.load() < 20000) && ! deadline.passed(); ++edit)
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
    }

    stop = true;
    audio.join();

    EXPECT_GT (blocksRendered.load(), 0);
    EXPECT_EQ (badBlocks.load(), 0);
}
