/*
 * Plays the history backward from the trigger point, one synced length per pass at SPEED, faded at
 * both ends and blended by MIX, until RPT passes are done.
 */
#include "effects/timepro/ReverseMode.h"
#include "effects/timepro/RepeatMode.h"

void ReverseMode::process (float* left, float* right, int n, const TimeProBlock& block) noexcept
{
    using P = HeightAndWeightParameters;
    const float b = block.knob (P::reverseMix) / 100.0f;
    if (! block.triggered)
        return;

    const int length = block.syncedLength (block.knob (P::reverseLength));
    const int h = RepeatMode::fadeLength (length, block.knob (P::reverseFade));
    const auto hf = (float) h;
    const float speed = block.knob (P::reverseSpeed) / 100.0f;
    const int passesWanted = (int) block.knob (P::reverseRepeats);
    double& position = *block.loopPosition;
    int& passes = *block.repeatCount;

    for (int i = 0; i < n && passes < passesWanted; ++i)
    {
        const int p = (int) position;
        // At p 0 this reads the frame just before loopStart, the newest one recorded before the
        // trigger.
        const long long at = (long long) block.loopStart - p - 1;
        const float oL = block.historyAt (at, 0), oR = block.historyAt (at, 1);
        const float g = p < h ? (float) p / hf : (p > length - h ? (float) (length - p) / hf : 1.0f);

        left[i] = g * oL * b + (1.0f - b) * left[i];
        right[i] = g * oR * b + (1.0f - b) * right[i];

        // SPEED 50 advances half a frame per sample, so each frame is heard twice; once passes
        // reach RPT the loop stops and the rest of the block stays dry.
        position += speed;
        if ((int) position >= length)
        {
            ++passes;
            position = 0.0;
        }
    }
}
