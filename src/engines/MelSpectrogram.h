#pragma once

#include "dsp/RealFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

/** The onset detector's front end: every 512 samples, a 64-band log-mel spectrum of the last
    2048 samples, kept in a ring of the last 16 frames.

    Only every fourth sample of the windowed frame enters the transform, and a transform at
    frequency j of samples taken four apart is a 512-point DFT at bin j mod 512. So one order-9
    real FFT gives the power at all 1025 frequencies the filters read. */
class MelSpectrogram
{
public:
    static constexpr int frameSize = 2048, hop = 512, numBins = 1025, numBands = 64, historyFrames = 16;
    static constexpr int transformSize = 512;

    MelSpectrogram();

    /** Builds the filterbank for the rate and clears the frame, the pending samples and the history. */
    void prepare (double sampleRate);

    /** Feeds samples; returns true when at least one frame was analysed. */
    bool push (const float* samples, int n) noexcept;

    /** The power at every frequency the filters read, from the decimated windowed frame. */
    void computePower (const float* windowedFrame, float* power) noexcept;

    double sampleRate = 48000.0;
    std::vector<float> window, frame;
    std::array<float, hop> pending {};
    int pendingCount = 0;

    std::vector<float> filterbank;                          // numBands rows of numBins
    std::array<int, numBands> filterStart {}, filterEnd {}; // the non-zero bins of each row
    std::array<float, numBands> bands {};
    std::array<std::array<float, numBands>, historyFrames> history {};
    int writePos = 0, frameCount = 0;

private:
    void analyseFrame() noexcept;

    /** The powers from the decimated frame in the first half of fftBuffer. */
    void powerOfTransform (float* power) noexcept;

    dsp::RealFft fft { 9 };
    std::vector<float> fftBuffer;       // 2 * transformSize
    std::vector<float> power;           // numBins
};
