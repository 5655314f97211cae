#pragma once

#include "dsp/FixedRing.h"
#include "dsp/RealFft.h"

#include <array>
#include <vector>

/** The Korrupt engine's own tempo: onsets found in the processed output with an adaptive
    threshold, an inter-onset histogram and five candidates around its peak, an autocorrelation
    of the output's magnitude, a phase-locked loop, a lock on a steady tempo and a weighted
    fusion of six hypotheses toward which the tempo moves by a tenth per block.

    Audio thread only; fixed storage, so a block allocates nothing. The hypotheses' labels are
    constant texts. */
class KorruptTempoTracker
{
public:
    struct Hypothesis
    {
        float bpm = 120.0f, weight = 0.0f;
        const char* label = "";
    };

    struct Candidate { float bpm = 0.0f, score = 0.0f; };

    static constexpr int fluxSize = 64, onsetCapacity = 64, histogramSize = 200, autocorrSize = 2048, historySize = 16;

    KorruptTempoTracker();

    /** Device start: the rates, the prior and the tempo. */
    void prepare (double sampleRate, int blockSize) noexcept;

    /** Factory state of every part of the tracker. */
    void reset() noexcept;

    /** One processed block at `engineTime` seconds; moves `tempoBpm`. */
    void process (const float* left, const float* right, int numSamples, double engineTime) noexcept;

    // Steps of a block, public so tests can drive each alone.
    bool detectOnset (float blockMeanMagnitude, double engineTime) noexcept;   // true on an onset block
    void addOnset (double time) noexcept;
    void updateHistogram() noexcept;
    void updateCandidates() noexcept;
    void stepPll (bool onsetBlock) noexcept;
    void updateLock() noexcept;
    void fuse() noexcept;
    void pushAutocorrelation (float magnitude) noexcept;

    // Outputs.
    float tempoBpm = 120.0f, tempoConfidence = 0.0f;
    bool tempoLocked = false;
    std::array<Hypothesis, 6> hypotheses;

    // State, open to tests.
    float previousMean = 0.0f, flux = 0.0f, threshold = 0.0f;
    std::array<float, fluxSize> fluxRing {};
    int fluxIndex = 0;
    FixedRing<double, onsetCapacity> onsets;
    double lastOnset = 0.0;
    std::array<float, histogramSize> histogram {};
    int peakBin = 0;
    std::array<Candidate, 5> candidates {};
    std::array<float, autocorrSize> autocorr {};
    int autocorrFill = 0, bestLag = 0;
    float autocorrPeak = 0.0f;
    float pllPhase = 0.0f, pllRate = 2.0f, pllError = 0.0f, pllIntegral = 0.0f;
    std::array<float, historySize> history {};
    int historyIndex = 0;
    float historyVariance = 0.0f, lockClock = 0.0f;
    float priorCentre = 120.0f, priorWidth = 30.0f, priorWeight = 1.0f;

private:
    void searchAutocorrelation() noexcept;
    void lagSumsByTransform() noexcept;   // every lag's sum of the frame into autocorrWork

    /** The frame's lag sums through one transform and its inverse (within float rounding of the
        direct sums, which the tests' literal chain still takes): the frame zero-padded to twice
        its length, so no lag wraps around. Made at construction, off the audio thread. */
    dsp::RealFft autocorrFft { 12 };
    std::vector<float> autocorrWork = std::vector<float> (4 * autocorrSize, 0.0f);

    /** What the candidates were last scored from (the onset list's intervals and the peak),
        and their scores. */
    struct CandidateMemo
    {
        bool valid = false;
        int peakBin = 0, count = 0;
        std::array<double, onsetCapacity> intervals {};
        std::array<Candidate, 5> candidates {};
    };
    CandidateMemo candidateMemo;

    double sampleRate = 44100.0;
    int blockSize = 512;
};
