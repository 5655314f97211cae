/*
 * Works out the loop or segment length in samples and the tempo the time modes follow, falling
 * back to 120 BPM.
 */
#include "effects/timepro/TimeProBlock.h"
#include "effects/timepro/HeightAndWeightProcessor.h"

#include <algorithm>
#include <cmath>

int TimeProBlock::syncedLength (float division) const noexcept
{
    long long samples = 0;
    if (sync && bpm > 0.0f)
        samples = HeightAndWeightProcessor::samplesPerDivision (sampleRate, bpm, division);
    else
        samples = (long long) (sampleRate * 60.0 / (double) fallbackBpm * (double) (4.0f / division));

    if (samples < 100)
        return 100;
    return (int) std::min (samples, (long long) (historyFrames / 2));
}

float TimeProBlock::freeTempo() const noexcept
{
    return std::isfinite (bpm) && bpm > 0.0f ? bpm : fallbackBpm;
}
