/*
 * Replays the history from the trigger point slowed by FACTOR, under a raised-cosine window,
 * blended with the input by MIX; the shared position keeps growing while the trigger holds.
 */
#include "effects/timepro/StretchMode.h"

#include <algorithm>
#include <cmath>

int StretchMode::windowPeriod (float grainMs, double sampleRate) noexcept
{
    const double w = (double) grainMs * sampleRate / 1000.0;
    // Example: 20 ms at 48000 Hz is 960 samples.
    return w < 256.0 ? 256 : (w > 4096.0 ? 4096 : (int) w);
}

float StretchMode::window (int position, int period, float smooth) noexcept
{
    const float c = std::cos (6.2831855f * (float) (position % period) / (float) period);
    // SMOOTH 0 gives a flat 1; SMOOTH 1 dips fully to 0 at the start of each period.
    return 1.0f - smooth + (0.5f - 0.5f * c) * smooth;
}

void StretchMode::process (float* left, float* right, int n, const TimeProBlock& block) noexcept
{
    using P = HeightAndWeightParameters;
    const float a = block.knob (P::stretchMix) / 100.0f;
    if (! block.triggered)
        return;

    const float factor = block.knob (P::stretchFactor);
    const float smooth = block.knob (P::stretchSmooth) / 100.0f;
    const int period = windowPeriod (block.knob (P::stretchGrain), block.sampleRate);
    double& position = *block.loopPosition;

    for (int i = 0; i < n; ++i)
    {
        // FACTOR 2 holds each history frame for two output samples.
        const auto at = (long long) (position / (double) factor) + block.loopStart;
        const float oL = block.historyAt (at, 0), oR = block.historyAt (at, 1);
        const float g = window ((int) ((long long) position % period), period, smooth);

        left[i] = g * oL * a + (1.0f - a) * left[i];
        right[i] = g * oR * a + (1.0f - a) * right[i];
        position += 1.0;
    }
}
