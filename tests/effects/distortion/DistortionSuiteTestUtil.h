/*
 * Shared helpers over effect_kit plus a gtest predicate that compares two blocks exactly.
 * adapterFor turns a DistortionSuite's prepare, process, knobs and mode switches into an
 * EffectAdapter, and every one of its lambdas holds the suite by reference.
 */
#pragma once

// What the Distortion Suite's test sources share: knob writes, noise blocks, the sample-by-sample
// comparison of two blocks and the panel's adapter for the effect test kit.

#include "effects/distortion/DistortionSuite.h"
#include "support/EffectTestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace distortion_test
{
    // Non-finite values for feeding bad input to the processor.
    inline constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
    inline constexpr float inf = std::numeric_limits<float>::infinity();

    inline void set (juce::Slider& knob, double value)
    {
        effect_kit::setKnob (knob, value);
    }

    // A stereo noise block that the same seed fills identically on every run; level scales it
    // after the fill.
    inline juce::AudioBuffer<float> noiseBlock (int numSamples, std::uint32_t seed, float level = 1.0f)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        effect_kit::fillInput (block, effect_kit::InputKind::noise, seed);
        block.applyGain (level);
        return block;
    }

    /** Every sample of `actual` equals (==) the one of `expected` at the same place; a failure
        names the first channel and sample that does not, with both values. */
    inline ::testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& actual,
                                                   const juce::AudioBuffer<float>& expected)
    {
        // A size mismatch fails before any sample is read, so the loops below never index past
        // either block.
        if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
            return ::testing::AssertionFailure() << "the blocks differ in size";

        for (int ch = 0; ch < actual.getNumChannels(); ++ch)
            for (int i = 0; i < actual.getNumSamples(); ++i)
                if (! (actual.getSample (ch, i) == expected.getSample (ch, i)))
                    return ::testing::AssertionFailure() << "ch " << ch << " i " << i << ": "
                                                         << ::testing::PrintToString (actual.getSample (ch, i)) << " vs "
                                                         << ::testing::PrintToString (expected.getSample (ch, i));
        return ::testing::AssertionSuccess();
    }

    // The adapter must not outlive the suite, since every lambda captures it by reference.
    inline effect_kit::EffectAdapter adapterFor (DistortionSuite& suite)
    {
        effect_kit::EffectAdapter fx;
        fx.name = "Distortion Suite";
        fx.prepare = [&suite] (double sampleRate, int) { suite.prepare (sampleRate); };
        fx.process = [&suite] (juce::AudioBuffer<float>& block) { suite.process (block); };
        for (auto& knob : suite.mainKnobs)
            fx.knobs.push_back (&knob);
        for (auto& knob : suite.kompressorKnobs)
            fx.knobs.push_back (&knob);
        // Mode 5 is also offered as a variant, beyond the three named modes.
        fx.variants = { { "Distorter", [&suite] { suite.setMode (0); } },
                        { "Bitcrush", [&suite] { suite.setMode (1); } },
                        { "Kompressor", [&suite] { suite.setMode (2); } },
                        { "mode 5", [&suite] { suite.setMode (5); } } };
        fx.neutral = [&suite] { set (suite.mixKnob, 0.0); set (suite.outKnob, 0.0); };
        // Matches the ±4 limit that both literal processors put on each output sample.
        fx.outputBound = 4.0f;
        return fx;
    }
}
