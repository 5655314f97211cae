// The reader's granular engine: Hann-windowed grains two grain lengths behind the input.

#include "effects/dictionary/DictionaryReaderProcessor.h"
#include "dsp/GrainKernels.h"

#include "platform/CrtRand.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

void DictionaryReaderProcessor::startGrain (int grainLength, float speed, int writeIndex) noexcept
{
    const int frames = (int) grainRing.size() / 2;

    // Drawn even when the pool is full, so the sequence of pans does not depend on it.
    const int r = platform::crtRand();
    if (liveGrains == grainPoolSize)
        return;

    auto& g = grains[(size_t) liveGrains++];
    g.start = (writeIndex - 2 * grainLength + frames) % frames;
    g.length = grainLength;
    g.position = 0.0f;
    g.speed = speed;
    g.pan = 0.5f + 0.3f * ((float) r / (float) platform::crtRandMax - 0.5f);
    g.active = true;
}

void DictionaryReaderProcessor::processGranular (float* left, float* right, int n, float amount,
                                                 const Settings& s) noexcept
{
    const int frames = (int) grainRing.size() / 2;
    if (! (amount >= 0.001f) || frames < 1000)
        return;

    // Pitch and drive are kept to where a grain still ends and the clock still ticks.
    const float semitones = std::isfinite (s.engine.grPitch) ? juce::jlimit (-48.0f, 48.0f, s.engine.grPitch) : 0.0f;
    const float drive = std::isfinite (s.verbDrive) ? juce::jlimit (0.0f, 1.0f, s.verbDrive) : 0.0f;

    GrainSettings g;
    g.speed = std::pow (2.0f, semitones / 12.0f);
    g.length = getGrainLength();
    g.interval = (float) getGrainInterval (drive);
    g.amount = amount;

    for (int from = 0; from < n; from += grainStretch)
        granularStretch (left + from, right + from, std::min (grainStretch, n - from), g);
}

void DictionaryReaderProcessor::granularStretch (float* left, float* right, int n, const GrainSettings& s) noexcept
{
    // Grain by grain over the stretch rather than sample by sample, so each grain's windows are
    // worked out together. Every sample still sums its grains in the order they started, and a
    // read of a frame this stretch writes later sees the frame's old value: the sums are those
    // of the sample-by-sample form, to the bit.
    const int frames = (int) grainRing.size() / 2;
    GrainWork work;
    grainWrite = work.record (grainRing.data(), frames, grainWrite, left, right, n);

    dsp::grains::runPool<grainStretch> (grains, liveGrains, grainClock, s.interval, n,
        [this, n, &work] (Grain& g, int from) { return playGrain (g, from, n, work); },
        [this, &s, &work, frames] (int i) { startGrain (s.length, s.speed, (work.firstWrite + i + 1) % frames); });

    const float keep = 1.0f - s.amount;
    for (int i = 0; i < n; ++i)
    {
        left[i] = 0.5f * s.amount * work.sumLeft[i] + keep * left[i];
        right[i] = 0.5f * s.amount * work.sumRight[i] + keep * right[i];
    }
}

int DictionaryReaderProcessor::playGrain (Grain& g, int from, int n, GrainWork& work) noexcept
{
    float position[grainStretch], weightLeft[grainStretch], weightRight[grainStretch];
    bool finished = false;
    const int count = dsp::grains::walkPhases (g.position, g.speed, (float) g.length, n - from, position, finished);

    // A grain on whole frames at a whole speed stays on them: its weights are the table's, which
    // holds exactly what the cosine gives there. Any other takes the cosines together.
    float* window = weightRight;
    const auto first = (int) position[0];
    if (g.length == (std::int32_t) grainWindowTable.size() && (float) first == position[0] && first >= 0
        && g.speed == std::floor (g.speed))
    {
        for (int j = 0; j < count; ++j)
            window[j] = grainWindowTable[(size_t) position[j]];
    }
    else
    {
        // 0.5 (1 - cos) is (1 - cos) 0.5, and the float 2 pi is the framework's.
        dsp::grains::hannWindows (position, (float) g.length, window, count);
    }

    for (int j = 0; j < count; ++j)
    {
        weightLeft[j] = (1.0f - g.pan) * window[j];
        weightRight[j] = g.pan * window[j];
    }

    const auto src = work.source (grainRing.data(), (int) grainRing.size() / 2);
    dsp::grains::addWeightedGrain (src, position, weightLeft, weightRight, count, from, g.start,
                                   work.sumLeft, work.sumRight);

    return finished ? from + count - 1 : n;
}
