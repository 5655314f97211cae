#pragma once

#include "effects/timepro/TimeProBlock.h"

/** Repeat: from the trigger on, loops one 1/LENGTH note of the history (the first pass is the
    live input being recorded), each pass faded in and out and scaled by DECAY per pass. RATE
    does not change it. */
class RepeatMode
{
public:
    void process (float* left, float* right, int n, const TimeProBlock& block) noexcept;

    /** (1 - DECAY / 100) to the power of the pass count, literally. */
    static float passLevel (float decay, int passes) noexcept;

    /** Fade length of a loop of `length` samples at FADE %: 32 at least, a quarter loop at most. */
    static int fadeLength (int length, float fade) noexcept;

private:
    // The pass level changes only with the pass count or DECAY: worked out once per pass.
    float cachedDecay = -1.0f, cachedLevel = 1.0f;
    int cachedPasses = -1;
};
