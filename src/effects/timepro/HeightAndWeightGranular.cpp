#include "effects/timepro/HeightAndWeightProcessor.h"

#include "dsp/GrainKernels.h"

#include "platform/CrtRand.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float twoPi = 6.2831855f;
}

// The per-sample loop below works the same expression out in its own way (the cosine of a
// group of grains at once); the two must stay the same float operations.
float HeightAndWeightProcessor::grainWindow (float phase, int length) noexcept
{
    return (1.0f - std::cos (twoPi * phase / (float) length)) * 0.5f;
}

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
    windowPhase = 0.0f;
}

void HeightAndWeightProcessor::fillWindowTo (int steps) noexcept
{
    // Each grain's phase is the same running sum from 0, so the table repeats it exactly.
    while (windowFilled <= steps)
    {
        windowTable[(size_t) windowFilled++] = grainWindow (windowPhase, windowLength);
        windowPhase += windowIncrement;
    }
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
    work.firstWrite = firstWrite;
    work.written = s.frozen ? 0 : n;

    if (! s.frozen)
    {
        int w = firstWrite;
        for (int i = 0; i < n; ++i)
        {
            work.oldLeft[i] = grainRing[(size_t) w * 2];
            work.oldRight[i] = grainRing[(size_t) w * 2 + 1];
            grainRing[(size_t) w * 2] = left[i];
            grainRing[(size_t) w * 2 + 1] = right[i];
            if (++w == frames)
                w = 0;
        }
        grainWriteIndex = w;
    }

    std::fill (work.sumLeft, work.sumLeft + n, 0.0f);
    std::fill (work.sumRight, work.sumRight + n, 0.0f);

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

    dsp::grains::Source source;
    source.ring = grainRing.data();
    source.frames = (int) grainRing.size() / 2;
    source.oldLeft = work.oldLeft;
    source.oldRight = work.oldRight;
    source.firstWrite = work.firstWrite;
    source.written = work.written;
    if (count > 0)
        dsp::grains::prefetchRun (source, grain.start, phase[0], phase[count - 1]);

    // Windows from the table as far as it reaches for a grain of its settings, the rest at once.
    int tabled = 0;
    const int tableSize = (int) windowTable.size();
    if (grain.tabled && grain.steps < tableSize)
    {
        tabled = std::min (count, tableSize - grain.steps);
        if (grain.steps + tabled - 1 >= windowFilled)
            fillWindowTo (grain.steps + tabled - 1);
        std::copy (windowTable.data() + grain.steps, windowTable.data() + grain.steps + tabled, window);
    }

    if (tabled < count)
        dsp::grains::hannWindows (phase + tabled, (float) grain.length, window + tabled, count - tabled);
    grain.steps += count;

    dsp::grains::addGrain (source, phase, window, count, from, grain.start, 1.0f - grain.pan, grain.pan,
                            work.sumLeft, work.sumRight);

    return finished ? from + count - 1 : n;
}
