#pragma once

#include <juce_graphics/juce_graphics.h>

/** Compares successive frames (at most 64 x 64 pixels each) for how much changed, where across
    the width it changed, and how strongly it flowed; each measurement is smoothed. The first
    frame, and a frame whose size differs from the previous one, is only stored. */
struct MotionTracker
{
    juce::Image previousFrame;
    bool hasPrevious = false;
    float rawAmount = 0.0f, rawX = 0.0f, rawFlow = 0.0f;
    float smoothedAmount = 0.0f, smoothedX = 0.0f, smoothedFlow = 0.0f;
    float smoothing = 0.1f;

    static constexpr int maxSide = 64;

    /** One measurement against the stored frame; a null image does nothing. */
    void analyseFrame (const juce::Image& image);

    /** Back to the state before the first frame. */
    void reset();
};
