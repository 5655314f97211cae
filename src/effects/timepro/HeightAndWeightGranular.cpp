#include "effects/timepro/HeightAndWeightProcessor.h"

#include "dsp/GrainKernels.h"

#include "platform/CrtRand.h"

#include <algorithm>
#include <cmath>

void HeightAndWeightProcessor::useWindowFor (int length, float increment) noexcept
{
    if (length == windowLength && increment == windowIncrement)
        return;

    // Grains started under other SIZE or PITCH settings walk other phases: those work theirs out.
    for (int g = 0; g < grainCount; ++g)
        grains[(size_t) g].tabled = false;

    windowLength = length;
    windowIncrement = increment;
    windowFilled = 0;
}

void HeightAndWeightProcessor::startGrain (int length, float increment, float motion, int writeIndex) noexcept
{
    // The pool holds far more grains than the knobs can keep alive (about 40 at most); should it
    // ever fill, a grain is skipped rather than storage grown on the audio thread.
    if (grainCount >= maxGrains)
        return;

    const int frames = (int) grainRing.size() / 2;
    const int r1 = platform::crtRand();
    const int base = (writeIndex - 2 * length + frames) % frames;
    const float jitter = ((float) r1 / 32767.0f - 0.5f) * ((float) frames * motion * -0.5f);
    const int start = ((base - (int) jitter) % frames + frames) % frames;

    const int r2 = platform::crtRand();
    const float pan = ((float) r2 / 32767.0f - 0.5f) * 0.4f * motion + 0.5f;

    const bool tabled = length == windowLength && increment == windowIncrement;
    grains[(size_t) grainCount++] = { start, length, 0, 0.0f, increment, pan, tabled };
}

void HeightAndWeightProcessor::processGranular (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    const float e = s.grainMix;
    if (e < 0.001f && ! s.frozen)
        return;

    if ((int) grainRing.size() / 2 < 1000)
        return;

    useWindowFor (s.grainLength, s.grainIncrement);

    for (int from = 0; from < n; from += grainStretch)
        granularStretch (left + from, right + from, std::min (grainStretch, n - from), s);
}

void HeightAndWeightProcessor::granularStretch (float* left, float* right, int n, const BlockSettings& s) noexcept
{
    // Grain by grain over the stretch rather than sample by sample, so each grain's windows are
    // worked out together. Every sample still sums its grains in the order they started, and a
    // read of a frame this stretch writes later sees the frame's old value: the sums are those
    // of the sample-by-sample form, to the bit.
    const int frames = (int) grainRing.size() / 2;
    const int firstWrite = grainWriteIndex;
    GrainStretch work;
    if (s.frozen)
        work.standStill (firstWrite, n);
    else
        grainWriteIndex = work.record (grainRing.data(), frames, firstWrite, left, right, n);

    dsp::grains::runPool<grainStretch> (grains, grainCount, grainTimer, s.grainSpacing, n,
        [this, n, &work] (Grain& g, int from) { return playGrain (g, from, n, work); },
        [this, &s, frames, firstWrite] (int i)
        {
            startGrain (s.grainLength, s.grainIncrement, s.grainMotion, s.frozen ? firstWrite : (firstWrite + i + 1) % frames);
        });

    const float e = s.grainMix;
    for (int i = 0; i < n; ++i)
    {
        left[i] = work.sumLeft[i] * e * 0.5f + (1.0f - e) * left[i];
        right[i] = work.sumRight[i] * e * 0.5f + (1.0f - e) * right[i];
    }
}

int HeightAndWeightProcessor::playGrain (Grain& grain, int from, int n, GrainStretch& work) noexcept
{
    // The phases first (a running sum, as the grain walks them), up to the sample whose step
    // ends the grain.
    float phase[grainStretch], window[grainStretch];
    bool finished = false;
    const int count = dsp::grains::walkPhases (grain.phase, grain.increment, (float) grain.length, n - from,
                                                phase, finished);

    const auto source = work.source (grainRing.data(), (int) grainRing.size() / 2);
    if (count > 0)
        dsp::grains::prefetchRun (source, grain.start, phase[0], phase[count - 1]);

    // Windows from the table as far as the grain furthest on of its settings filled it; past
    // that, worked out at once (the array cosine, the literal expression) and kept in the table
    // for the younger grains of the same settings, which walk the very same phases.
    int tabled = 0;
    const float* windows = window;
    const bool shares = grain.tabled && grain.steps <= windowFilled;
    if (shares)
    {
        tabled = std::min (count, windowFilled - grain.steps);
        if (tabled == count)
            windows = windowTable.data() + grain.steps;
        else
            std::copy (windowTable.data() + grain.steps, windowTable.data() + windowFilled, window);
    }

    if (tabled < count)
    {
        dsp::grains::hannWindows (phase + tabled, (float) grain.length, window + tabled, count - tabled);
        if (shares)
        {
            const int kept = std::min (count - tabled, (int) windowTable.size() - windowFilled);
            std::copy (window + tabled, window + tabled + kept, windowTable.data() + windowFilled);
            windowFilled += kept;
        }
    }
    grain.steps += count;

    dsp::grains::addGrain (source, phase, windows, count, from, grain.start, 1.0f - grain.pan, grain.pan,
                            work.sumLeft, work.sumRight);

    return finished ? from + count - 1 : n;
}
