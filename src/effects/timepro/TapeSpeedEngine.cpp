/*
 * Records each frame into a two-second ring and, while active, reads it back at a variable speed
 * with linear interpolation, following one of three curves down to a stop or into reverse and,
 * after release, back up to normal before passing the input straight through again.
 */
#include "effects/timepro/TapeSpeedEngine.h"

#include <algorithm>
#include <cmath>

void TapeSpeedEngine::prepare (double newSampleRate)
{
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;
    ring.assign ((size_t) (int) (sampleRate * 2000.0 / 1000.0) * 2, 0.0f);
    reset();
}

void TapeSpeedEngine::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    readPosition = 0.0;
    active = false;
    speed = 1.0;
    progress = 0.0f;
}

void TapeSpeedEngine::process (float xL, float xR, float& outL, float& outR) noexcept
{
    const int frames = (int) ring.size() / 2;
    if (frames <= 0)
    {
        outL = xL;
        outR = xR;
        return;
    }

    // Recording comes before the active check, so the ring holds the latest two seconds when a
    // stop begins.
    ring[(size_t) writeIndex * 2] = xL;
    ring[(size_t) writeIndex * 2 + 1] = xR;
    writeIndex = (writeIndex + 1) % frames;

    if (! active)
    {
        outL = xL;
        outR = xR;
        return;
    }

    const float duration = stopping ? stopSeconds : resumeSeconds;
    // Example: a one-second stop at 48000 Hz adds 1/48000 per frame; once progress reaches 1, the
    // speed holds at the curve's end value while the trigger stays on.
    progress = std::min (progress + 1.0f / (duration * (float) sampleRate), 1.0f);
    const float p = progress;

    switch (curve)
    {
        case tapeStop:   speed = stopping ? 1.0f - p : p; break;
        case vinylBrake: { const float g = std::exp (-4.0f * p); speed = stopping ? g : 1.0f - g; break; }
        // Backspin slows to near 0 by p 0.3, then runs backward to about -1 at p 1; its resume
        // ramps from -1 up to 1.
        case backspin:   speed = stopping ? (p < 0.3f ? 1.0f - 3.33f * p : -(p - 0.3f) * 1.43f) : 2.0f * p - 1.0f; break;
        default: break;
    }

    readPosition += speed;
    while (readPosition < 0.0)
        readPosition += frames;
    while (readPosition >= frames)
        readPosition -= frames;

    const int k = std::min ((int) readPosition, frames - 1);
    const int k1 = (k + 1) % frames;
    const auto f = (float) (readPosition - (double) k);
    outL = (1.0f - f) * ring[(size_t) k * 2] + f * ring[(size_t) k1 * 2];
    outR = (1.0f - f) * ring[(size_t) k * 2 + 1] + f * ring[(size_t) k1 * 2 + 1];

    if (p >= 1.0f && ! stopping)
        active = false;
}

void TapeSpeedEngine::processBlock (float* left, float* right, int n, int curveForMode, const TimeProBlock& block) noexcept
{
    const float e = block.knob (HeightAndWeightParameters::halfMix) / 100.0f;
    if (! block.triggered && e < 0.001f)
        return;

    // A trigger during a resume starts nothing new, since the engine is still active until the
    // resume ends.
    if (block.triggered && ! active)
    {
        curve = curveForMode;
        stopSeconds = block.knob (HeightAndWeightParameters::halfTime) * 500.0f / 1000.0f;
        active = true;
        stopping = true;
        progress = 0.0f;
    }
    else if (! block.triggered && active && stopping)
    {
        stopping = false;
        progress = 0.0f;
    }

    for (int i = 0; i < n; ++i)
    {
        float oL = 0.0f, oR = 0.0f;
        process (left[i], right[i], oL, oR);
        left[i] = (1.0f - e) * left[i] + oL * e;
        right[i] = (1.0f - e) * right[i] + oR * e;
    }
}
