#pragma once

#include "effects/timepro/TimeProBlock.h"

#include <array>

/** Half-Time: a ring of 2048 frames, whatever the sample rate, read at 1/TIME of the speed it
    is written with a slow wow on the read speed, and up to half of a low-passed copy blended
    in by SMOOTH. The short ring makes it a transposer: an octave down at TIME 2, with a jump
    each time the write head laps the read head. TRANS and TAPE do not change the sound. */
class HalfTimeMode
{
public:
    static constexpr int ringFrames = 2048;

    /** Heads and wow phase back to their start; the ring and the smoothers keep their values. */
    void restart() noexcept;

    /** Also silences the ring and the smoothers. */
    void reset() noexcept;

    void process (float* left, float* right, int n, const TimeProBlock& block) noexcept;

    /** The wow's speed factor for a sine value, literally. */
    static float wowFactor (float character, float sine) noexcept;

    double getReadPosition() const noexcept { return readPosition; }
    int getWriteIndex() const noexcept { return writeIndex; }

private:
    std::array<float, ringFrames * 2> ring {};
    int writeIndex = 0;
    double readPosition = 0.0, lfoPhase = 0.0;
    float smoothLeft = 0.0f, smoothRight = 0.0f;
};
