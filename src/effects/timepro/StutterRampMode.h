#pragma once

#include "effects/timepro/TimeProBlock.h"

/** Stutter Ramp: while triggered, loops the most recent stretch of the history, its length
    ramping from one 1/LENGTH beat to one 1/RATE beat over DECAY % of two seconds (64 samples
    at the shortest). The loop's window moves on with the write position while the loop plays,
    so the read frame advances two frames per output sample.

    Each input frame is in the history once (the processor appends the block before this
    runs); sample i of a block reads relative to the frame just after its own. */
class StutterRampMode
{
public:
    void reset() noexcept;

    void process (float* left, float* right, int n, const TimeProBlock& block) noexcept;

    /** Loop length in samples at a tempo and division: one 1/z beat, 64 at the shortest. */
    static int loopLength (float bpm, float division, double sampleRate) noexcept;

    bool isActive() const noexcept { return active; }
    float getElapsed() const noexcept { return elapsed; }
    int getLastReadFrame() const noexcept { return lastReadFrame; }
    int getLastLoopLength() const noexcept { return lastLoopLength; }

private:
    float elapsed = 0.0f;
    bool active = false;
    int lastReadFrame = 0, lastLoopLength = 0;
};
