#pragma once

#include "effects/timepro/TimeProBlock.h"

/** Reverse: while triggered, plays the segment recorded just before the trigger (one 1/LENGTH
    note) from the newest frame backward at SPEED, without interpolation, faded at both ends,
    for RPT passes; then the input passes until the next trigger. */
class ReverseMode
{
public:
    static void process (float* left, float* right, int n, const TimeProBlock& block) noexcept;
};
