/*
 * Loops the latest stretch of the processor's history while triggered, its length gliding from one
 * division to another as the trigger is held, mixed with the input by MIX. A new trigger restarts
 * only `elapsed`; the loop position is reached through the block.
 */
#include "effects/timepro/StutterRampMode.h"

#include <algorithm>
#include <cmath>

void StutterRampMode::reset() noexcept
{
    elapsed = 0.0f;
    active = false;
    lastReadFrame = lastLoopLength = 0;
}

int StutterRampMode::loopLength (float bpm, float division, double sampleRate) noexcept
{
    // 60000 over bpm over division is one beat in ms: 120 BPM at division 4 is 125 ms, or 6000
    // samples at 48000 Hz; NaN and anything up to 64 give 64.
    const double m = (double) (60000.0f / bpm / division) * sampleRate / 1000.0;
    if (! (m > 64.0))
        return 64;
    return (int) std::min (m, 1.0e9);
}

void StutterRampMode::process (float* left, float* right, int n, const TimeProBlock& block) noexcept
{
    using P = HeightAndWeightParameters;
    const float a = block.knob (P::repeatMix) / 100.0f;

    if (block.triggered && ! active)
    {
        active = true;
        elapsed = 0.0f;
    }
    else if (! block.triggered && active)
    {
        active = false;
    }

    if (! active)
        return;

    const float from = block.knob (P::repeatLength), to = block.knob (P::repeatRate);
    // Example: DECAY 50 gives one second of samples.
    const float rampSamples = block.knob (P::repeatDecay) / 100.0f * 2.0f * (float) block.sampleRate;
    const float bpm = block.freeTempo();
    double& position = *block.loopPosition;

    for (int i = 0; i < n; ++i)
    {
        // A ramp time of 0 reaches the end at once.
        const float q = rampSamples > 0.0f ? std::min (elapsed / rampSamples, 1.0f) : 1.0f;
        const float z = q * (to - from) + from;
        const int m = loopLength (bpm, z, block.sampleRate);

        const long long newest = (long long) block.blockStart + i + 1;
        const int k = TimeProBlock::wrap (TimeProBlock::wrap (newest - m, block.historyFrames)
                                              + (long long) position % m,
                                          block.historyFrames);
        lastReadFrame = k;
        lastLoopLength = m;

        left[i] = (1.0f - a) * left[i] + block.historyAt (k, 0) * a;
        right[i] = (1.0f - a) * right[i] + block.historyAt (k, 1) * a;

        position += 1.0;
        if ((int) position >= m)
            position = 0.0;
        elapsed += 1.0f;
    }
}
