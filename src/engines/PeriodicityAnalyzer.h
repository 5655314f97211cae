#pragma once

#include <array>
#include <cstdint>

/** Tells an engine whether the music it hears loops: one 32-value feature vector per block, a
    ring of the last 64 and their cosine similarities; from them the period in relation to the
    beat, where the present block lies in it, and scored loop candidates. */
class PeriodicityAnalyzer
{
public:
    static constexpr int ringSize = 64, numFeatures = 32, maxCandidates = 8;

    struct LoopCandidate
    {
        std::int64_t startSample = 0, endSample = 0;
        float combined = 0.0f, similarity = 0.0f, boundary = 0.0f, levelStability = 0.0f, beatAlignment = 0.0f;
        bool eligible = false;
        int stableFrames = 0;
    };

    PeriodicityAnalyzer();

    void prepare (double sampleRate, int blockSize);

    /** One block, with the engine's tempo and onset strength. */
    void process (const float* left, const float* right, int n, float tempoBpm, float onsetStrength) noexcept;

    /** The mean similarity between each of the last blocks and the block `lag` places before it. */
    float lagScore (int lag) const noexcept;

    double sampleRate = 48000.0;
    int blockSize = 512;
    float blockSeconds = 0.01f;

    std::array<std::array<float, numFeatures>, ringSize> features {};
    std::array<float, ringSize> levelHistory {}, levelChangeHistory {};
    std::array<std::array<float, ringSize>, ringSize> similarity {};
    int writePos = 0, frameCount = 0;

    std::array<LoopCandidate, maxCandidates> candidates {};
    int candidateCount = 0;
    LoopCandidate best;
    bool loopEligible = false;
    float loopScore = 0.0f, periodSeconds = 0.0f, loopPhase = 0.0f;
    float eligibilityThreshold = 0.6f;
    int minStableFrames = 2;

    int bestLag = 0;    // the lag in blocks the last period search chose

private:
    void computeFeatures (const float* left, const float* right, int n, std::array<float, numFeatures>& v, float& levelDb) noexcept;
    void findPeriod (float tempoBpm) noexcept;
    void findCandidates() noexcept;
    void scoreCandidates (float tempoBpm, float onsetStrength) noexcept;
    void chooseBest() noexcept;
    int place (int blocksBeforeNewest) const noexcept;

    float previousLevelDb = -60.0f;
    bool seenBlock = false;

    // The rows of `features` as columns, and the root of each row's sum of squares, both kept as
    // each row is written: a block's similarities then cost one product per feature and row,
    // taken for all rows side by side, instead of the row's whole norm again every block.
    std::array<std::array<float, ringSize>, numFeatures> featureColumns {};
    std::array<float, ringSize> featureRoots {};
    std::array<float, ringSize> dots {};
};
