/*
 * Builds binary layer files in memory and names a set of good and broken ones. Each file holds an
 * int32 layer count, then for each layer its inputs, outputs and activation, inputs × outputs
 * weights and outputs biases. cases() puts the well-formed files first.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

// Layer files built in code: a little-endian count, then per layer its sizes, weights and biases.
namespace layer_files
{
    inline void putInt (juce::MemoryOutputStream& out, std::int32_t v) { out.writeInt (v); }

    /** A layer with weights i * 0.01 + o and biases -o. */
    inline void putLayer (juce::MemoryOutputStream& out, std::int32_t inputs, std::int32_t outputs, std::int32_t activation)
    {
        putInt (out, inputs);
        putInt (out, outputs);
        putInt (out, activation);
        for (int i = 0; i < inputs; ++i)
            for (int o = 0; o < outputs; ++o)
                out.writeFloat ((float) i * 0.01f + (float) o);
        for (int o = 0; o < outputs; ++o)
            out.writeFloat ((float) -o);
    }

    inline juce::MemoryBlock build (std::int32_t count, std::initializer_list<std::pair<int, int>> layers)
    {
        juce::MemoryOutputStream out;
        // The count is written apart from the layers given, so a header can claim more layers than
        // follow, as in 65-layers.
        putInt (out, count);
        for (const auto& [inputs, outputs] : layers)
            putLayer (out, inputs, outputs, 2);
        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock truncated (juce::MemoryBlock block, size_t bytesLeft)
    {
        // For the 3×2 layer, 4 + 12 + 8 keeps the count, the header and two of its six weights.
        block.setSize (bytesLeft);
        return block;
    }

    /** The seeds and the reader's cases, by name: valid ones first. */
    inline std::vector<std::pair<const char*, juce::MemoryBlock>> cases()
    {
        juce::MemoryOutputStream negative, huge, nan;
        // Declares one layer with -5 inputs and no data behind it.
        putInt (negative, 1); putInt (negative, -5); putInt (negative, 4); putInt (negative, 1);
        putInt (huge, 1); putInt (huge, 16384); putInt (huge, 16384); putInt (huge, 1);
        // One 1×1 layer whose single weight is NaN and whose bias is 0.
        putInt (nan, 1); putInt (nan, 1); putInt (nan, 1); putInt (nan, 1);
        nan.writeFloat (std::numeric_limits<float>::quiet_NaN());
        nan.writeFloat (0.0f);

        return {
            { "one-layer",   build (1, { { 3, 2 } }) },
            { "two-layers",  build (2, { { 4, 3 }, { 3, 1 } }) },
            { "no-layers",   build (0, {}) },
            { "empty",       juce::MemoryBlock() },
            { "truncated",   truncated (build (1, { { 3, 2 } }), 4 + 12 + 8) },
            { "negative",    negative.getMemoryBlock() },
            { "65-layers",   build (65, {}) },
            { "huge",        huge.getMemoryBlock() },
            { "nan-weight",  nan.getMemoryBlock() },
        };
    }

    // Counts the leading entries of cases() built whole: one-layer, two-layers and no-layers.
    constexpr int numValidCases = 3;
}
