#pragma once

#include "effects/timepro/TimeProBlock.h"

#include <vector>

/** The variable-speed reader behind Tape Stop, Vinyl Brake and Backspin: it records every
    frame into a two-second ring and, while active, plays the ring at a speed that follows the
    chosen curve down to a stop (or into reverse) and, once resuming, back up to normal. While
    inactive it passes its input straight through. */
class TapeSpeedEngine
{
public:
    enum Curve { tapeStop = 0, vinylBrake = 1, backspin = 2 };

    /** Sizes the ring (two seconds; allocates) and silences it; the heads and the phase start
        over. The curve, the durations and the stopping flag keep their values. */
    void prepare (double newSampleRate);

    /** Silences the ring and starts the heads over (no allocation). */
    void reset() noexcept;

    /** Records one frame and gives back the frame played for it. */
    void process (float xL, float xR, float& outL, float& outR) noexcept;

    /** One block of a speed mode: starts a stop when the trigger is on and the engine idle,
        begins the resume when the trigger is off during a stop, then runs the frames blended
        by the Half-Time MIX. */
    void processBlock (float* left, float* right, int n, int curveForMode, const TimeProBlock& block) noexcept;

    bool isActive() const noexcept { return active; }
    bool isStopping() const noexcept { return stopping; }
    double getSpeed() const noexcept { return speed; }
    float getProgress() const noexcept { return progress; }
    int getCurve() const noexcept { return curve; }
    float getStopSeconds() const noexcept { return stopSeconds; }

private:
    int curve = tapeStop;
    std::vector<float> ring;
    int writeIndex = 0;
    double readPosition = 0.0, speed = 1.0, sampleRate = 44100.0;
    bool active = false, stopping = false;
    float stopSeconds = 0.5f, resumeSeconds = 0.5f, progress = 0.0f;
};
