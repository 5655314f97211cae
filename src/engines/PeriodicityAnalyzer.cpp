/*
 * Turns each audio block into a 32-value feature vector and stores it in a 64-slot ring, together
 * with each row's norm and a column copy, so one pass of products gives the new block's cosine
 * similarity to every slot. Once 32 blocks have been seen, the symmetric similarity matrix drives
 * three searches. findPeriod picks a beat multiple as the period and phase, and findCandidates
 * keeps stretches that resemble the stretch just before them. scoreCandidates weighs each stretch,
 * and chooseBest keeps the strongest, which must stay close for several choices before it counts
 * as a loop. prepare resets the ring and results for a new rate and block size.
 */
#include "engines/PeriodicityAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A remainder that is never negative, since % keeps the sign of x: wrap (-1, 64) gives 63 and
    // wrap (130, 64) gives 2.
    int wrap (std::int64_t x, int size) noexcept
    {
        const auto r = (int) (x % size);
        return r < 0 ? r + size : r;
    }
}

PeriodicityAnalyzer::PeriodicityAnalyzer()
{
    levelHistory.fill (-60.0f);
}

void PeriodicityAnalyzer::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    // A block size below 1 is raised to 1, so blockSeconds, which findPeriod divides by, is never
    // 0; 512 samples at 48 kHz give about 0.01067.
    blockSize = std::max (newBlockSize, 1);
    blockSeconds = (float) (blockSize / sampleRate);

    for (auto& row : features)
        row.fill (0.0f);
    levelHistory.fill (-60.0f);
    levelChangeHistory.fill (0.0f);
    for (auto& row : similarity)
        row.fill (0.0f);
    for (auto& column : featureColumns)
        column.fill (0.0f);
    featureRoots.fill (0.0f);

    candidates = {};
    candidateCount = 0;
    best = {};
    writePos = frameCount = 0;
    loopEligible = false;
    loopScore = loopPhase = 0.0f;
    bestLag = 0;
    previousLevelDb = -60.0f;
    // With seenBlock false, the next block reports a level change of 0 instead of a jump from the
    // -60 dB start.
    seenBlock = false;
}

void PeriodicityAnalyzer::computeFeatures (const float* left, const float* right, int n,
                                           std::array<float, numFeatures>& v, float& levelDb) noexcept
{
    // A NaN or infinite channel sum counts as 0, so it does not carry into every sum below.
    const auto mid = [left, right] (int i)
    {
        const float m = 0.5f * (left[i] + right[i]);
        return std::isfinite (m) ? m : 0.0f;
    };

    // Sample i counts in segment min (i / segment, 7): the segments run one after another, the
    // last to the end, so every sum takes its samples in the order they come. The crossings
    // count without a branch, which the signal's sign would make a coin toss.
    std::array<float, 8> s {};
    // For n = 100, segment is 12: segments 0 to 6 take 12 samples each and segment 7 takes the
    // remaining 16. For n below 8, segment is 1 and the segments past n stay empty.
    const int segment = std::max (n / 8, 1);
    float sumSquares = 0.0f, peak = 0.0f;
    int crossings = 0;
    bool previousPositive = false;
    for (int k = 0, i = 0; k < 8; ++k)
    {
        const int end = k == 7 ? n : std::min ((k + 1) * segment, n);
        float share = 0.0f;
        for (; i < end; ++i)
        {
            const float m = mid (i);
            share += std::abs (m);
            sumSquares += m * m;
            peak = std::max (peak, std::abs (m));
            const bool positive = m >= 0.0f;
            // Zero counts as positive; the first sample has no predecessor, so i >= 1 masks its
            // comparison with the initial false.
            crossings += (int) (i >= 1) & (int) (positive != previousPositive);
            previousPositive = positive;
        }
        s[(size_t) k] = share;
    }

    float shareSum = 0.0f;
    for (auto& share : s)
    {
        // Each share becomes a mean absolute value, divided by the same segment length even for
        // the longer last segment. The shares are then scaled to sum to 1, unless the block is
        // near silent, in which case they stay as small raw means.
        share /= (float) segment;
        shareSum += share;
    }
    if (shareSum > 1.0e-4f)
        for (auto& share : s)
            share /= shareSum;

    const bool empty = n <= 0;
    const float rms = std::sqrt (sumSquares / (float) std::max (n, 1));
    // The floor of 1e-10 on rms bounds the level at -200 dB, never minus infinity.
    levelDb = empty ? -60.0f : 20.0f * std::log10 (std::max (rms, 1.0e-10f));
    const float zcr = empty ? 0.0f : (float) crossings / (float) n;

    float centroid = 0.5f, flatness = 0.5f;
    if (! empty)
    {
        // With shares summing to 1, all energy in segment 0 gives a centroid of 0.125 and all in
        // segment 7 gives 1. Flatness divides the geometric mean of the shares, each lifted by
        // 0.001 so a zero share does not zero the product, by their arithmetic mean.
        centroid = 0.0f;
        float product = 1.0f, mean = 0.0f;
        for (int k = 0; k < 8; ++k)
        {
            centroid += (float) (k + 1) * s[(size_t) k];
            product *= std::pow (s[(size_t) k] + 0.001f, 1.0f / 8.0f);
            mean += s[(size_t) k];
        }
        centroid /= 8.0f;
        mean /= 8.0f;
        flatness = mean > 0.001f ? product / mean : 0.0f;
    }

    const float levelChange = seenBlock ? std::abs (levelDb - previousLevelDb) : 0.0f;
    const float crest = peak > 0.001f ? rms / peak : 0.0f;
    // Below -60 dB a block counts as silent: a negative level feature would make every quiet
    // block look alike, and silence would pass for a loop.
    const float levelNorm = std::max (levelDb + 60.0f, 0.0f) / 60.0f;
    const float lc = levelChange / 10.0f;

    // Eight shares, eight scalar features, four share contrasts and twelve fixed products make 32;
    // this order fixes what each column of featureColumns holds.
    v = { s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7],
          levelNorm, rms, peak, crest, centroid, flatness, zcr, lc,
          s[0] + s[1], s[6] + s[7], (s[0] + s[1]) - (s[6] + s[7]), 2.0f * (s[3] + s[4]),
          s[4] * rms, s[5] * peak, s[6] * crest, s[7] * centroid,
          levelNorm * flatness, zcr * rms, lc * peak, s[0] * crest,
          s[1] * centroid, s[2] * flatness, s[3] * zcr, lc * s[4] };

    // Written to the slot this block's features take, before process advances writePos, so both
    // level histories share slot numbers with features.
    levelChangeHistory[(size_t) writePos] = levelChange;
    previousLevelDb = levelDb;
    seenBlock = true;
}

void PeriodicityAnalyzer::process (const float* left, const float* right, int n, float tempoBpm, float onsetStrength) noexcept
{
    auto& v = features[(size_t) writePos];
    float levelDb = -60.0f;
    computeFeatures (left, right, n, v, levelDb);
    levelHistory[(size_t) writePos] = levelDb;

    // Each sum takes its products in the feature order, as the row-by-row form does.
    float normV = 0.0f;
    for (auto x : v)
        normV += x * x;
    const auto row = (size_t) writePos;
    featureRoots[row] = std::sqrt (normV);
    for (size_t i = 0; i < (size_t) numFeatures; ++i)
        featureColumns[i][row] = v[i];
    normV = featureRoots[row];

    // dots[j] becomes the dot product of the new vector with row j, the new row included, built
    // column by column so the inner loop spans all 64 rows.
    dots.fill (0.0f);
    for (size_t i = 0; i < (size_t) numFeatures; ++i)
    {
        const float vi = v[i];
        const auto& column = featureColumns[i];
        for (size_t j = 0; j < (size_t) ringSize; ++j)
            dots[j] += column[j] * vi;
    }

    for (size_t j = 0; j < (size_t) ringSize; ++j)
    {
        const float product = featureRoots[j] * normV;
        // Unwritten slots have a root of 0, so their product falls under 1e-4 and their similarity
        // is 0, as for any near-silent vector. Both halves are written so the matrix stays
        // symmetric.
        const float c = product > 1.0e-4f ? dots[j] / product : 0.0f;
        similarity[row][j] = c;
        similarity[j][row] = c;
    }

    writePos = (writePos + 1) % ringSize;
    ++frameCount;
    if (frameCount < 32)
        return;

    // Without a plausible tempo, the period and phase from the last search stay.
    if (tempoBpm > 20.0f && tempoBpm < 300.0f)
        findPeriod (tempoBpm);

    findCandidates();
    scoreCandidates (tempoBpm, onsetStrength);
    chooseBest();
}

int PeriodicityAnalyzer::place (int blocksBeforeNewest) const noexcept
{
    // place (0) is the slot just written: with writePos 0 it is 63, and place (1) is 62.
    return wrap ((std::int64_t) writePos - 1 - blocksBeforeNewest, ringSize);
}

float PeriodicityAnalyzer::lagScore (int lag) const noexcept
{
    if (lag >= ringSize || lag < 0)
        return 0.0f;

    float sum = 0.0f;
    // Pairs each block k back with the block lag further back, ringSize - lag pairs in all, so lag
    // 0 averages self-similarities.
    for (int k = 0; k <= ringSize - 1 - lag; ++k)
        sum += similarity[(size_t) place (k)][(size_t) place (k + lag)];
    return sum / (float) (ringSize - lag);
}

void PeriodicityAnalyzer::findPeriod (float tempoBpm) noexcept
{
    // Example: 512-sample blocks at 48 kHz and 120 BPM give 46.875 blocks per beat, so every
    // multiple is 32 or more and none is scored, and lag stays 46. With 4096-sample blocks the
    // same tempo gives about 5.86, and lags 5, 11 and 23 are scored; a lag replaces the default
    // only with a strictly positive, higher score.
    const float blocksPerBeat = (60.0f / tempoBpm) / blockSeconds;
    int lag = (int) blocksPerBeat;
    float bestScore = 0.0f;
    for (const int k : { 1, 2, 4, 8 })
    {
        const int s = (int) ((float) k * blocksPerBeat);
        if (s > 0 && s < 32)
        {
            const float score = lagScore (s);
            if (score > bestScore)
            {
                bestScore = score;
                lag = s;
            }
        }
    }

    // With blocks longer than a beat no lag may qualify; a lag of 0 has no period or phase,
    // so the last ones stand.
    if (lag < 1)
        return;

    bestLag = lag;
    periodSeconds = (float) lag * blockSeconds;
    // frameCount 100 with lag 23 gives a phase of 8 / 23, about 0.35.
    loopPhase = (float) (frameCount % lag) / (float) lag;
}

void PeriodicityAnalyzer::findCandidates() noexcept
{
    candidateCount = 0;
    // base is the period in whole blocks, or 16 before any period exists; c = 16 tries windows of
    // 8, 16 and 32 blocks, and c = 4 tries 4 and 8.
    const int base = periodSeconds > 0.0f ? (int) (periodSeconds / blockSeconds) : 16;
    const int c = std::clamp (base, 4, 32);

    for (const int e : { c / 2, c, 2 * c })
    {
        if (e < 4 || e > 32)
            continue;

        // The window of e blocks starting o blocks before the newest is compared with the e blocks
        // just before it, with offsets stepping by half a window while both fit. For e = 16 that
        // is o = 0, 8, 16 and 24; e = 32 gets none.
        for (int o = 0; o < ringSize - 2 * e; o += e / 2)
        {
            float sum = 0.0f;
            for (int k = 0; k < e; ++k)
                sum += similarity[(size_t) place (o + k)][(size_t) place (o + k + e)];
            const float score = sum / (float) e;

            // Past eight kept windows the rest are dropped, so the shorter windows, searched
            // first, take precedence.
            if (score > 0.6f && candidateCount < maxCandidates)
            {
                auto& candidate = candidates[(size_t) candidateCount++];
                candidate = {};
                // The newest block is number frameCount - 1 since prepare, so the window's oldest
                // block is frameCount - o - e, and endSample is the first sample after its newest
                // block.
                candidate.startSample = (std::int64_t) (frameCount - o - e) * blockSize;
                candidate.endSample = candidate.startSample + (std::int64_t) e * blockSize;
                candidate.similarity = score;
            }
        }
    }
}

void PeriodicityAnalyzer::scoreCandidates (float tempoBpm, float onsetStrength) noexcept
{
    for (int i = 0; i < candidateCount; ++i)
    {
        auto& candidate = candidates[(size_t) i];
        // Block number B sits in slot B mod 64, so a is the slot of the window's first block and b
        // the slot of the block at its end sample.
        const int a = wrap (candidate.startSample / blockSize, ringSize);
        const int b = wrap (candidate.endSample / blockSize, ringSize);

        // Level steps at the two ends summing to 20 dB or more give 0; steps of 3 dB and 2 dB give
        // 1 - 0.25 = 0.75.
        candidate.boundary = 1.0f - std::min ((levelChangeHistory[(size_t) b] + levelChangeHistory[(size_t) a]) / 20.0f, 1.0f);

        const int f = (int) ((candidate.endSample - candidate.startSample) / blockSize);
        float variance = 0.0f;
        if (f > 0)
        {
            float mean = 0.0f;
            for (int k = 0; k < f; ++k)
                mean += levelHistory[(size_t) ((a + k) % ringSize)];
            mean /= (float) f;
            for (int k = 0; k < f; ++k)
            {
                const float d = levelHistory[(size_t) ((a + k) % ringSize)] - mean;
                variance += d * d;
            }
            variance /= (float) std::max (f, 1);
        }
        // A variance of 0 gives 1, and a variance of 100, a 10 dB spread, gives 0.5.
        candidate.levelStability = 1.0f / (variance / 100.0f + 1.0f);

        if (tempoBpm > 20.0f)
        {
            const double beats = ((double) (candidate.endSample - candidate.startSample) / sampleRate) / (60.0 / tempoBpm);
            const float x = (float) (beats - std::floor (beats));
            // A whole number of beats gives 1 and half a beat off gives 0. For example, 16 blocks
            // of 512 at 48 kHz and 120 BPM are about 0.341 beats, giving about 0.317.
            candidate.beatAlignment = 1.0f - 2.0f * std::min (x, 1.0f - x);
        }
        else
        {
            candidate.beatAlignment = 0.5f;
        }

        // The weights sum to 1 and each part is at most 1, so combined is at most 1 before the
        // onset factor, which can lift it to 1.1.
        candidate.combined = 0.4f * candidate.similarity + 0.3f * candidate.boundary
                             + 0.2f * candidate.levelStability + 0.1f * candidate.beatAlignment;
        if (onsetStrength > 0.5f)
            candidate.combined *= 1.1f;
        candidate.eligible = candidate.combined > eligibilityThreshold;
    }
}

void PeriodicityAnalyzer::chooseBest() noexcept
{
    int chosen = -1;
    // Strictly greater keeps the earliest of equal scores.
    for (int i = 0; i < candidateCount; ++i)
        if (candidates[(size_t) i].combined > 0.0f
            && (chosen < 0 || candidates[(size_t) i].combined > candidates[(size_t) chosen].combined))
            chosen = i;

    // best keeps its last value here, so the next choice can still extend its stableFrames.
    if (chosen < 0)
    {
        loopEligible = false;
        loopScore = 0.0f;
        return;
    }

    auto candidate = candidates[(size_t) chosen];
    // A new choice extends the count when it is close to the last best in combined or in
    // similarity; otherwise it keeps the 0 set in findCandidates. With minStableFrames 2, the
    // first choice after prepare has 0, so eligibility needs the third close choice at the
    // earliest.
    if (best.combined > 0.0f
        && std::min (std::abs (candidate.combined - best.combined), std::abs (candidate.similarity - best.similarity)) < 0.8f)
        candidate.stableFrames = best.stableFrames + 1;

    best = candidate;
    loopScore = best.combined;
    loopEligible = best.eligible && best.stableFrames >= minStableFrames;
}
