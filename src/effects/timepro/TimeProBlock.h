#pragma once

#include "effects/timepro/HeightAndWeightParameters.h"

#include <array>
#include <cstddef>

/** What a time mode works with for one block: the knobs as the processor read them at the
    block's start (held to their ranges), the tempo and trigger, and the shared four-second
    history with the loop fields the trigger restarts.

    The history already holds this block when a mode runs: the block's first frame sits at
    `blockStart`, so frame i of the block is at `blockStart + i`. */
struct TimeProBlock
{
    using Knob = HeightAndWeightParameters::Knob;
    static constexpr float fallbackBpm = 120.0f;

    std::array<float, HeightAndWeightParameters::numKnobs> knobs {};
    double sampleRate = 44100.0;
    float bpm = 120.0f;
    bool sync = false;
    bool triggered = false;

    const float* history = nullptr;
    std::size_t historySize = 0;
    int historyFrames = 0;
    int blockStart = 0;
    int loopStart = 0;

    double* loopPosition = nullptr;
    int* repeatCount = nullptr;
    float* gatePhase = nullptr;

    float knob (Knob k) const noexcept { return knobs[(std::size_t) k]; }

    /** A ring position reduced into [0, frames), whatever its sign. */
    static int wrap (long long frame, int frames) noexcept
    {
        if (frames <= 0)
            return 0;
        const long long r = frame % frames;
        return (int) (r < 0 ? r + frames : r);
    }

    /** One channel of a history frame, any position reduced into the ring; 0 outside it. */
    float historyAt (long long frame, int channel) const noexcept
    {
        const auto index = (std::size_t) wrap (frame, historyFrames) * 2 + (std::size_t) channel;
        return history != nullptr && index < historySize ? history[index] : 0.0f;
    }

    /** The loop or segment length of the modes with a SYNC choice, one 1/x note: the main
        tempo while SYNC is on and it is positive, 120 BPM otherwise; 100 samples at least,
        half the history at most. */
    int syncedLength (float division) const noexcept;

    /** The tempo the modes without a SYNC choice follow: the main window's, or 120 BPM where
        that is not a positive number (a division by it would give no length at all). */
    float freeTempo() const noexcept;
};
