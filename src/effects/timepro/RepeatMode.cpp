/*
 * Loops one synced length of the input history from the trigger point, each pass faded in and out
 * over the FADE length and scaled by DECAY per pass, then blended with the dry input by MIX.
 * Position and pass count are reached through pointers in the block, so they carry over from one
 * block to the next.
 */
#include "effects/timepro/RepeatMode.h"

#include <cmath>

float RepeatMode::passLevel (float decay, int passes) noexcept
{
    return std::pow (1.0f - decay / 100.0f, (float) passes);
}

int RepeatMode::fadeLength (int length, float fade) noexcept
{
    // Example: a 22050-sample loop at FADE 10 gives 2205; FADE 50 on a 1000-sample loop gives 500,
    // held to 250.
    const int h = (int) ((float) length * fade / 100.0f);
    if (h < 32)
        return 32;
    return h > length / 4 ? length / 4 : h;
}

void RepeatMode::process (float* left, float* right, int n, const TimeProBlock& block) noexcept
{
    using P = HeightAndWeightParameters;
    const float a = block.knob (P::repeatMix) / 100.0f;
    if (! block.triggered)
        return;   // nothing is looped: every sample passes unchanged

    const int length = block.syncedLength (block.knob (P::repeatLength));
    const int h = fadeLength (length, block.knob (P::repeatFade));
    const float decay = block.knob (P::repeatDecay);
    const auto hf = (float) h;
    double& position = *block.loopPosition;
    int& passes = *block.repeatCount;

    for (int i = 0; i < n; ++i)
    {
        const int p = (int) position;
        const float oL = block.historyAt ((long long) block.loopStart + p, 0);
        const float oR = block.historyAt ((long long) block.loopStart + p, 1);

        const int r = p % length;
        // With length 1000 and h 100, r 50 is 0.5 on the ramp up and r 950 is 0.5 on the ramp
        // down.
        const float g = r < h ? (float) r / hf : (r > length - h ? (float) (length - r) / hf : 1.0f);

        if (passes != cachedPasses || decay != cachedDecay)
        {
            cachedPasses = passes;
            cachedDecay = decay;
            cachedLevel = passLevel (decay, passes);
        }
        const float u = cachedLevel;

        left[i] = u * g * oL * a + (1.0f - a) * left[i];
        right[i] = u * g * oR * a + (1.0f - a) * right[i];

        position += 1.0;
        if ((int) position >= length)
        {
            ++passes;
            position = 0.0;
        }
    }
}
