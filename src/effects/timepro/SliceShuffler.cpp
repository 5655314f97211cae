/*
 * Records every processed frame into an interleaved stereo ring and, while triggered, replays
 * fixed-length slices of the most recent window in a shuffled order, mixed with the input by MIX.
 * The trigger's rising edge shuffles once, its falling edge resets everything, and `written` makes
 * frames not yet rewritten read as silence.
 */
#include "effects/timepro/SliceShuffler.h"

#include "platform/CrtRand.h"

#include <algorithm>
#include <cmath>
#include <utility>

void SliceShuffler::prepare (double newSampleRate)
{
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;
    // Four seconds of frames at two floats each; an invalid rate keeps the previous one.
    ring.assign ((size_t) (int) (sampleRate * 4000.0 / 1000.0) * 2, 0.0f);
    reset();
}

void SliceShuffler::reset() noexcept
{
    playIndex = writeIndex = 0;
    sliceCounter = 0;
    slicePosition = 0.0f;
    active = false;
    written = 0;
    for (int i = 0; i < maxSlices; ++i)
        order[(size_t) i] = i;
}

void SliceShuffler::shuffle() noexcept
{
    const int count = std::clamp (sliceCount, 1, maxSlices);
    for (int i = count - 1; i >= 1; --i)
    {
        // Only the first `count` entries move; the rest keep their identity order.
        const int j = platform::crtRand() % (i + 1);
        std::swap (order[(size_t) i], order[(size_t) j]);
    }
}

float SliceShuffler::frame (int index, int channel) const noexcept
{
    const auto at = (size_t) index * 2 + (size_t) channel;
    return index >= 0 && index < written && at < ring.size() ? ring[at] : 0.0f;
}

int SliceShuffler::sliceLength (double rate, float bpm, float sliceRate) noexcept
{
    const float beats = 1.0f / sliceRate;
    const double samples = (double) beats * rate / (double) (bpm / 60.0f);
    // Written negated so NaN also gives 1; example: RATE 4 at 120 BPM and 48000 Hz is 0.25 beat
    // times 48000 over 2, or 6000 samples.
    if (! (samples >= 1.0))
        return 1;
    return (int) std::min (samples, 1.0e9);
}

void SliceShuffler::processBlock (float* left, float* right, int n, const TimeProBlock& block) noexcept
{
    using P = HeightAndWeightParameters;
    const float a = block.knob (P::repeatMix) / 100.0f;
    const int frames = getRingFrames();
    // With the trigger off and MIX near zero the ring records nothing.
    if ((! block.triggered && a < 0.001f) || frames <= 0)
        return;

    sliceCount = std::clamp ((int) block.knob (P::repeatLength), 2, maxSlices);
    const int u = sliceLength (sampleRate, block.freeTempo(), block.knob (P::repeatRate));

    if (block.triggered && ! active)
    {
        active = true;
        sliceCounter = 0;
        slicePosition = 0.0f;
        shuffle();
    }
    else if (! block.triggered && active)
    {
        reset();
    }

    const long long windowLength = (long long) sliceCount * u;
    for (int i = 0; i < n; ++i)
    {
        const float xL = left[i], xR = right[i];
        ring[(size_t) writeIndex * 2] = xL;
        ring[(size_t) writeIndex * 2 + 1] = xR;
        writeIndex = (writeIndex + 1) % frames;
        written = std::min (written + 1, frames);

        float playedL = xL, playedR = xR;
        if (active)
        {
            const int v = (int) slicePosition;
            // writeIndex is already past the newest frame, so the window spans the last sliceCount
            // times u frames; with 8 slices of 6000 and order entry 3, the slice starts 18000
            // frames into it.
            const long long start = TimeProBlock::wrap (writeIndex - windowLength, frames)
                                  + (long long) u * order[(size_t) (sliceCounter % sliceCount)];
            const int k = TimeProBlock::wrap (v + start, frames);
            playIndex = k;
            playedL = frame (k, 0);
            playedR = frame (k, 1);

            slicePosition += 1.0f;
            if ((int) slicePosition >= u)
            {
                slicePosition = 0.0f;
                ++sliceCounter;
            }
        }

        left[i] = (1.0f - a) * xL + playedL * a;
        right[i] = (1.0f - a) * xR + playedR * a;
    }
}
