/*
 * Writes each stereo frame into a fixed ring and reads it back with a fractional head that moves
 * 1/TIME frame per sample, wobbled by a sine wow. It then mixes a one-pole smoothed copy, the
 * plain read and the dry input by the knobs.
 */
#include "effects/timepro/HalfTimeMode.h"

#include <algorithm>
#include <cmath>

void HalfTimeMode::restart() noexcept
{
    writeIndex = 0;
    readPosition = 0.0;
    lfoPhase = 0.0;
}

void HalfTimeMode::reset() noexcept
{
    ring.fill (0.0f);
    smoothLeft = smoothRight = 0.0f;
    restart();
}

float HalfTimeMode::wowFactor (float character, float sine) noexcept
{
    // Gives 15 cents of pitch per unit of character times sine: at character 1 and sine 1 the
    // factor is about 1.0087.
    return std::pow (2.0f, 15.0f * character * sine / 1200.0f);
}

void HalfTimeMode::process (float* left, float* right, int n, const TimeProBlock& block) noexcept
{
    using P = HeightAndWeightParameters;
    const float e = block.knob (P::halfMix) / 100.0f;
    if (e < 0.001f)
        return;

    const float time = block.knob (P::halfTime);
    const float s = block.knob (P::halfSmooth) / 100.0f;
    const float c = block.knob (P::halfChar) / 100.0f;
    // The wow rate runs from 0.5 Hz at CHAR 0 to 5.5 Hz at CHAR 100.
    const double lfoIncrement = (double) (5.0f * c + 0.5f) / block.sampleRate;
    const float a = 0.4f * s + 0.1f;
    const float smoothShare = s * 0.5f, plainShare = 1.0f - 0.5f * s;
    constexpr double twoPi = 6.283185307179586;
    const auto frames = (double) ringFrames;

    // Without CHAR the wow's exponent is 0 at every sample, so its power is 1 for the block.
    const bool still = c == 0.0f;
    const float stillStep = wowFactor (c, 0.0f) / time;

    for (int i = 0; i < n; ++i)
    {
        const float xL = left[i], xR = right[i];
        ring[(size_t) writeIndex * 2] = xL;
        ring[(size_t) writeIndex * 2 + 1] = xR;
        writeIndex = (writeIndex + 1) % ringFrames;

        lfoPhase += lfoIncrement;
        if (lfoPhase > 1.0)
            lfoPhase -= 1.0;

        // At TIME 2 without wow the head gains half a frame per sample, so the write head laps it
        // every 4096 samples.
        readPosition += still ? stillStep : wowFactor (c, (float) std::sin (twoPi * lfoPhase)) / time;
        while (readPosition >= frames)
            readPosition -= frames;
        while (readPosition < 0.0)
            readPosition += frames;

        const int k = std::min ((int) readPosition, ringFrames - 1);
        // k1 wraps past the last frame to frame 0, so the interpolation spans the ring's seam.
        const int k1 = (k + 1) % ringFrames;
        const auto f = (float) (readPosition - (double) k);
        const float vL = ring[(size_t) k * 2] * (1.0f - f) + ring[(size_t) k1 * 2] * f;
        const float vR = ring[(size_t) k * 2 + 1] * (1.0f - f) + ring[(size_t) k1 * 2 + 1] * f;

        smoothLeft += (vL - smoothLeft) * a;
        smoothRight += (vR - smoothRight) * a;

        left[i] = (smoothLeft * smoothShare + plainShare * vL) * e + (1.0f - e) * xL;
        right[i] = (smoothRight * smoothShare + plainShare * vR) * e + (1.0f - e) * xR;
    }
}
