#pragma once

#include "effects/timepro/TimeProBlock.h"

/** Stretch: while triggered, replays the history from the trigger point at 1/FACTOR of the
    speed, without interpolation or pitch correction, under a raised-cosine window of period
    GRAIN (256 to 4096 samples) whose depth SMOOTH sets. OLAP does not change the sound. */
class StretchMode
{
public:
    static void process (float* left, float* right, int n, const TimeProBlock& block) noexcept;

    /** The window period in samples for GRAIN in ms. */
    static int windowPeriod (float grainMs, double sampleRate) noexcept;

    /** The window at an integer position of its period, literally. */
    static float window (int position, int period, float smooth) noexcept;
};
