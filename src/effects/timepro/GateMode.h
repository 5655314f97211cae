#pragma once

#include "effects/timepro/TimeProBlock.h"

/** Gate: sixteen steps per 1/RATE note, step s open while bit 15 - s of PTRN is set, the gain
    following the steps with the ATK and REL times. PTRN reaches only 15, so steps 0 to 11 are
    closed for every pattern but 0 (always open). Runs whatever the trigger; the trigger only
    restarts the cycle. */
class GateMode
{
public:
    void reset() noexcept { gain = 1.0f; }

    void process (float* left, float* right, int n, const TimeProBlock& block) noexcept;

    /** The open (1) or closed (0) target of a pattern at a cycle phase. */
    static float target (int pattern, float phase) noexcept;

    float getGain() const noexcept { return gain; }

private:
    float gain = 1.0f;
};
