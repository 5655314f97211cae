#pragma once

#include "controls/WaveformView.h"

#include <array>
#include <optional>
#include <vector>

/** Numbered, coloured stretches of the loaded file and the two ways of playing them: a
    sequence of entries with repeat counts, or a weighted random choice. Pure functions over
    the portion list, so the window only wires them to its view and transport. */
namespace portions
{
    /** Portion k (1-based) wears colour (k - 1) mod 10. */
    inline constexpr std::array<juce::uint32, 10> portionPalette {
        0xcc9933ffu, 0xcc33ff66u, 0xcc3399ffu, 0xccffff33u, 0xccff3333u,
        0xcc33ffffu, 0xccff9933u, 0xccff33ffu, 0xcc99ff33u, 0xccff66b2u
    };

    juce::uint32 colourForNumber (int number) noexcept;

    /** Appends the view's selection as a portion when it is active and at least 0.01 s long,
        then clears the selection. Returns whether a portion was added. */
    bool addSelectionAsPortion (WaveformView& view);

    /** Removes portion `number` when it exists; the rest are renumbered and recoloured. */
    void removePortion (std::vector<LoopPortion>& list, int number);

    struct SequenceEntry
    {
        int portion = 0;
        int repeats = 0;
    };

    /** The first channel of the loaded file, for the measures that weight the random choice. */
    struct PortionAudio
    {
        const float* samples = nullptr;
        int length = 0;
        double sampleRate = 0.0;
    };

    /** Up to 44,100 frames of the portion's first channel (zeros past the file's end). Empty
        when there is no audio or nothing to read. */
    std::vector<float> readPortion (const PortionAudio& audio, const LoopPortion& portion);

    /** RMS times 10 plus 0.1. */
    double portionLoudness (const std::vector<float>& frames);
    /** Sign changes per second. */
    double portionZeroCrossingRate (const std::vector<float>& frames, double sampleRate);
    /** 512-frame windows louder than 0.01 and than twice the window before. */
    int portionTransientCount (const std::vector<float>& frames);

    /** Weight of each portion by bias 0..7 (even, short, long, transients, bright, dark, loud,
        quiet). A measure that cannot read its portion weighs as 1. */
    std::vector<double> portionWeights (const std::vector<LoopPortion>& list, int bias, const PortionAudio& audio);

    /** The first portion whose running weight reaches randomValue / 32767 of the total, or the
        last; 0 without portions. */
    int pickPortion (const std::vector<double>& weights, int randomValue);

    /** Where the sequence sends the transport after a timer tick at `playSeconds`, advancing
        the repeat count and the entry as it goes; nothing when it stays. */
    std::optional<double> stepSequence (const std::vector<SequenceEntry>& sequence, int& index, int& repeat,
                                        const std::vector<LoopPortion>& list, double playSeconds);

    /** Whether random order keeps playing where it is: inside a portion, not at the file's end. */
    bool randomOrderStays (const std::vector<LoopPortion>& list, double playSeconds, double fileSeconds);
}
