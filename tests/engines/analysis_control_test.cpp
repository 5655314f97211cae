/*
 * Tests the periodicity analyser, the intensity governor and the gesture generator against numbers
 * worked out by hand or by a reference loop in the test. The analyser's feature pass and
 * similarity matrix are matched bit for bit against one-loop and row-by-row reference
 * computations; its period and loop tests feed repeating noise through feed, which calls a check
 * after every block. The governor is driven block by block with loudInput, varying one field per
 * case, and the gesture generator's smoothing, strobe and quiet-input floor are traced sample by
 * sample.
 */
#include <gtest/gtest.h>

#include "engines/GestureGenerator.h"
#include "engines/IntensityGovernor.h"
#include "engines/PeriodicityAnalyzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace analysis_control_test
{

namespace
{
    // A linear congruential generator: the top 24 bits of the state, divided by 2^23 and minus 1,
    // fall in [-1, 1).
    struct Rng
    {
        std::uint32_t state;
        float next() { state = state * 1664525u + 1013904223u; return (float) (state >> 8) / 8388608.0f - 1.0f; }
    };

    /** Runs `blocks` blocks of `signal` (repeated as needed) through the analyser. */
    template <typename OnBlock>
    void feed (PeriodicityAnalyzer& analyser, const std::vector<float>& signal, int blockSize, int blocks, float bpm, OnBlock onBlock)
    {
        // The right channel is always half the left; the signal wraps when it runs out, and
        // onBlock gets the 1-based block number after process returns.
        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
        size_t pos = 0;
        for (int b = 1; b <= blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                l[(size_t) i] = signal[pos];
                r[(size_t) i] = 0.5f * signal[pos];
                pos = (pos + 1) % signal.size();
            }
            analyser.process (l.data(), r.data(), blockSize, bpm, 0.0f);
            onBlock (b);
        }
    }

    // n samples in [-level, level), the same for the same seed.
    std::vector<float> noise (size_t n, float level, std::uint32_t seed)
    {
        Rng rng { seed };
        std::vector<float> v (n);
        for (auto& x : v)
            x = level * rng.next();
        return v;
    }
}

//==============================================================================
TEST (PeriodicityAnalyzer, StrictlyPeriodicInputIsALoopFromThe34thBlock)
{
    // 750-sample blocks at 48 kHz are 1/64 s; at 240 BPM a beat is 16 blocks, and the input
    // repeats every beat. The blocks of its first half sound early in the block, those of its
    // second half late, so half a period never matches.
    const int blockSize = 750, period = 16 * blockSize, segment = blockSize / 8;
    auto signal = noise ((size_t) period, 0.4f, 5);
    for (int i = 0; i < period; ++i)
    {
        // segment is 93, so sample 900 lies in block 1, segment 1 and stays loud; quiet samples
        // are scaled to 0.05.
        const int block = i / blockSize, seg = (i % blockSize) / segment;
        const bool burst = block < 8 ? seg < 2 : seg >= 6;
        signal[(size_t) i] *= burst ? 1.0f : 0.05f;
    }

    PeriodicityAnalyzer analyser;
    analyser.prepare (48000.0, blockSize);
    // 120 blocks are 7.5 beats; the check requires eligibility to switch on at block 34 exactly
    // and never earlier.
    feed (analyser, signal, blockSize, 120, 240.0f, [&] (int block)
    {
        ASSERT_EQ (analyser.loopEligible, block >= 34) << "block " << block;
        if (block >= 34)
        {
            EXPECT_NEAR (analyser.best.similarity, 1.0f, 1.0e-4f);
            EXPECT_NEAR (analyser.best.beatAlignment, 1.0f, 1.0e-4f);
            EXPECT_LE (analyser.candidateCount, PeriodicityAnalyzer::maxCandidates);
        }
    });
    // One beat is 16 blocks: 16 * 750 / 48000 = 0.25 s. After 120 blocks, 120 mod 16 = 8, so the
    // phase is 0.5.
    EXPECT_EQ (analyser.bestLag, 16);
    EXPECT_FLOAT_EQ (analyser.periodSeconds, 0.25f);
    EXPECT_FLOAT_EQ (analyser.loopPhase, (float) (120 % 16) / 16.0f);
}

namespace
{
    /** The block's feature pass as it was written: one loop, each sample's segment found by a
        division. Gives the eight shares, the sum of squares, the peak and the crossings. */
    struct LiteralPass
    {
        // Raw sums of the mid signal's magnitude per eighth of the block.
        std::array<float, 8> s {};
        float sumSquares = 0.0f, peak = 0.0f;
        int crossings = 0;

        LiteralPass (const float* left, const float* right, int n)
        {
            // Samples past eight whole segments go into the last share. Example: n = 9 gives
            // segments of 1, and samples 7 and 8 both land in share 7; n = 5 leaves shares 5 to 7
            // empty.
            const int segment = std::max (n / 8, 1);
            bool previousPositive = false;
            for (int i = 0; i < n; ++i)
            {
                float m = 0.5f * (left[i] + right[i]);
                // The right channel is NaN every 53 samples; such mids count as zero.
                m = std::isfinite (m) ? m : 0.0f;
                s[(size_t) std::min (i / segment, 7)] += std::abs (m);
                sumSquares += m * m;
                peak = std::max (peak, std::abs (m));
                const bool positive = m >= 0.0f;
                // Zero counts as positive, so a crossing is counted wherever the sign flips
                // between neighbours.
                if (i >= 1 && positive != previousPositive)
                    ++crossings;
                previousPositive = positive;
            }
        }
    };
}

// The feature pass goes segment by segment; every feature it stores must be the float the
// one-loop form gives. Blocks shorter than eight samples, blocks that do not divide by eight,
// loud and quiet blocks, NaN samples.
TEST (PeriodicityAnalyzer, SegmentBySegmentFeaturesAreTheOneLoopFloats)
{
    PeriodicityAnalyzer analyser;
    analyser.prepare (48000.0, 512);
    Rng rng { 77 };

    for (const int n : { 512, 1, 5, 7, 8, 9, 63, 64, 100, 1000, 513, 2 })
        for (const float level : { 1.0f, 1.0e-3f })
        {
            std::vector<float> l ((size_t) n), r ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = level * rng.next() + (i % 40 < 20 ? 0.3f * level : -0.2f * level);
                r[(size_t) i] = i % 53 == 4 ? std::numeric_limits<float>::quiet_NaN() : level * rng.next();
            }

            // Taken before process, which moves writePos on to the next row.
            const int row = analyser.writePos;
            analyser.process (l.data(), r.data(), n, 120.0f, 0.0f);
            const LiteralPass literal (l.data(), r.data(), n);
            const auto& v = analyser.features[(size_t) row];

            float shareSum = 0.0f;
            auto shares = literal.s;
            for (auto& share : shares)
            {
                // ASSERT_EQ asks for the identical float, so the division by the segment length
                // and the normalisation must run in the same order as in the analyser.
                share /= (float) std::max (n / 8, 1);
                shareSum += share;
            }
            for (size_t k = 0; k < 8; ++k)
                ASSERT_EQ (v[k], shareSum > 1.0e-4f ? shares[k] / shareSum : shares[k]) << n << " share " << k;

            const float rms = std::sqrt (literal.sumSquares / (float) n);
            // Features 9, 10 and 14 are the RMS, the peak and the crossings per sample; the level
            // history floors the RMS at 1e-10, which is -200 dB.
            ASSERT_EQ (v[9], rms) << n;
            ASSERT_EQ (v[10], literal.peak) << n;
            ASSERT_EQ (v[14], (float) literal.crossings / (float) n) << n;
            ASSERT_EQ (analyser.levelHistory[(size_t) row], 20.0f * std::log10 (std::max (rms, 1.0e-10f))) << n;
        }
}

// The similarities come from norms kept per row and products taken for all rows side by side;
// each must be the float of the row-by-row cosine over the stored features. Over more blocks
// than the ring holds (every row rewritten), loud, quiet and silent blocks, block sizes apart.
TEST (PeriodicityAnalyzer, SimilaritiesAreTheRowByRowCosines)
{
    PeriodicityAnalyzer analyser;
    analyser.prepare (48000.0, 64);
    Rng rng { 19 };
    constexpr int rows = PeriodicityAnalyzer::ringSize;

    // Three times the ring's size, so every row is overwritten three times.
    for (int block = 0; block < 3 * rows; ++block)
    {
        // One block in seven is 17 samples long; one in eleven is silent; of the rest every third
        // is loud and the others quiet.
        const int n = block % 7 == 3 ? 17 : 64;
        const float level = block % 11 == 5 ? 0.0f : (block % 3 == 0 ? 1.0f : 2.0e-3f);
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            l[(size_t) i] = level * (rng.next() + (i < n / 3 ? 0.5f : 0.0f));
            r[(size_t) i] = level * rng.next();
        }
        const auto row = (size_t) analyser.writePos;
        analyser.process (l.data(), r.data(), n, 120.0f, 0.0f);

        const auto& v = analyser.features[row];
        float normV = 0.0f;
        for (auto x : v)
            normV += x * x;
        normV = std::sqrt (normV);
        for (size_t j = 0; j < (size_t) rows; ++j)
        {
            const auto& f = analyser.features[j];
            float dot = 0.0f, norm = 0.0f;
            for (size_t i = 0; i < (size_t) PeriodicityAnalyzer::numFeatures; ++i)
            {
                dot += f[i] * v[i];
                norm += f[i] * f[i];
            }
            const float product = std::sqrt (norm) * normV;
            // Products at or below 1e-4, as for silent rows, give 0 rather than a division by a
            // near-zero norm. Both entries are checked, so the matrix must be symmetric.
            const float c = product > 1.0e-4f ? dot / product : 0.0f;
            ASSERT_EQ (analyser.similarity[row][j], c) << "block " << block << ", row " << j;
            ASSERT_EQ (analyser.similarity[j][row], c) << "block " << block << ", row " << j;
        }
    }
}

TEST (PeriodicityAnalyzer, SilenceGivesNoCandidate)
{
    PeriodicityAnalyzer analyser;
    analyser.prepare (44100.0, 512);
    const std::vector<float> silence (512, 0.0f);
    feed (analyser, silence, 512, 100, 120.0f, [&] (int)
    {
        ASSERT_EQ (analyser.candidateCount, 0);
        ASSERT_FALSE (analyser.loopEligible);
        ASSERT_EQ (analyser.loopScore, 0.0f);
    });
    // After silence every similarity is exactly zero.
    for (const auto& row : analyser.similarity)
        for (auto s : row)
            ASSERT_EQ (s, 0.0f);
    EXPECT_EQ (analyser.features[3][12], 0.0f);   // the centroid of a silent, non-empty block
}

TEST (PeriodicityAnalyzer, PeriodAt120BpmWith512SampleBlocks)
{
    PeriodicityAnalyzer analyser;
    analyser.prepare (44100.0, 512);
    const auto signal = noise (512 * 7, 0.5f, 9);
    feed (analyser, signal, 512, 64, 120.0f, [&] (int block)
    {
        if (block < 32)
            return;
        // At 120 BPM a beat is 0.5 s, 22050 samples, or about 43.07 blocks of 512, so the lag
        // rounds to 43: 43 * 512 / 44100 is about 0.4992 s.
        ASSERT_EQ (analyser.bestLag, 43);   // every multiple of the beat is 32 blocks or more
        ASSERT_NEAR (analyser.periodSeconds, 43.0f * 512.0f / 44100.0f, 1.0e-6f);
        for (int c = 0; c < analyser.candidateCount; ++c)
        {
            const auto blocks = (analyser.candidates[(size_t) c].endSample - analyser.candidates[(size_t) c].startSample) / 512;
            ASSERT_TRUE (blocks == 16 || blocks == 32) << blocks;
        }
    });
    EXPECT_NEAR (analyser.periodSeconds, 0.499f, 0.001f);
}

TEST (PeriodicityAnalyzer, BlocksLongerThanABeatKeepTheLastPeriod)
{
    // 0.3 s blocks at 250 BPM: a beat is 0.8 blocks. Silence lets no multiple win, so the lag
    // would be 0; the period and phase stay as they were. Noise lets a multiple win.
    PeriodicityAnalyzer analyser;
    analyser.prepare (10000.0, 3000);
    analyser.periodSeconds = 0.7f;
    analyser.loopPhase = 0.25f;
    const std::vector<float> silence (3000, 0.0f);
    feed (analyser, silence, 3000, 40, 250.0f, [&] (int)
    {
        ASSERT_EQ (analyser.periodSeconds, 0.7f);
        ASSERT_EQ (analyser.loopPhase, 0.25f);
    });

    // Noise repeating every five blocks; from the fourth block on the lag must be at least one and
    // the phase must stay within [0, 1).
    const auto signal = noise (3000 * 5, 0.5f, 2);
    feed (analyser, signal, 3000, 40, 250.0f, [&] (int block)
    {
        if (block > 3)
        {
            ASSERT_GE (analyser.bestLag, 1);
        }
        ASSERT_TRUE (analyser.loopPhase >= 0.0f && analyser.loopPhase < 1.0f);
    });
}

//==============================================================================
namespace
{
    // Everything favours a burst (level, range, onset, beat, loop score, stability), so each test
    // varies only the field it is about.
    GovernorInput loudInput (bool loopEligible, float phase = 0.0f)
    {
        GovernorInput in;
        in.levelDb = -10.0f;
        in.dynamicRange = 10.0f;
        in.onset = 1.0f;
        in.beatStrength = 1.0f;
        in.phase = phase;
        in.loopEligible = loopEligible;
        in.loopScore = 1.0f;
        in.stability = 1.0f;
        return in;
    }
}

TEST (IntensityGovernor, IdleWithoutALoopWhateverTheOnset)
{
    IntensityGovernor governor;
    governor.prepare (48000.0, 512);
    // Starting high shows the smoothed intensity decaying: 300 blocks of 512 at 48 kHz are 3.2 s,
    // and it must end below 1e-6.
    governor.smoothed = 0.8f;
    for (int b = 0; b < 300; ++b)
    {
        const auto out = governor.process (loudInput (false), 512.0f / 48000.0f);
        ASSERT_EQ (out.state, IntensityGovernor::idle);
        ASSERT_FALSE (out.allowed);
    }
    EXPECT_LT (governor.output.intensity, 1.0e-6f);
}

TEST (IntensityGovernor, BurstsAreSpacedAndCappedPerWindow)
{
    // The fast cycle's weak loop lets each sustain end as soon as it may.
    struct Case { const char* name; float minInterval, cooldown, dt, loopScore; };
    // Default spacing against a 10 ms interval with no cooldown at 64-sample steps; 10 s runs for
    // 937 and 7500 blocks.
    const Case cases[] = { { "defaults", 0.15f, 0.5f, 512.0f / 48000.0f, 1.0f },
                           { "fast cycle", 0.01f, 0.0f, 64.0f / 48000.0f, 0.2f } };

    for (const auto& c : cases)
    {
        IntensityGovernor governor;
        governor.prepare (48000.0, 512);
        governor.minBurstInterval = c.minInterval;
        governor.cooldownSeconds = c.cooldown;

        std::vector<float> burstTimes;
        int mostInAWindow = 0;
        for (int b = 0; b < (int) (10.0f / c.dt); ++b)
        {
            // A loop of two beats a second: its phase leads each sustain to its release.
            const int before = governor.state;
            const float phase = std::fmod (governor.totalTime * 2.0f, 1.0f);
            auto input = loudInput (true, phase);
            input.loopScore = c.loopScore;
            governor.process (input, c.dt);
            // Only the step into burst counts, so a burst that lasts several blocks is counted
            // once.
            if (governor.state == IntensityGovernor::burst && before != IntensityGovernor::burst)
                burstTimes.push_back (governor.totalTime);
            mostInAWindow = std::max (mostInAWindow, governor.burstsInWindow);
        }

        ASSERT_GT (burstTimes.size(), 5u) << c.name;
        for (size_t i = 1; i < burstTimes.size(); ++i)
            EXPECT_GE (burstTimes[i] - burstTimes[i - 1], c.minInterval - 1.0e-4f) << c.name;
        EXPECT_LE (mostInAWindow, 8) << c.name;
        if (c.cooldown == 0.0f)
        {
            // Without a cooldown, only the cap of 8 per window can stop the bursts, so some window
            // must reach it exactly.
            EXPECT_EQ (mostInAWindow, 8) << "the cap is what limits the fast cycle";
        }
    }
}

TEST (IntensityGovernor, QuietGates)
{
    struct Case { float levelDb, dynamicRange; bool quiet; float onsetDamp, quietGain; };
    // Expected values: at -50 dB the onset damp is 0.625 and the quiet gain is 10/35 * 0.5 + 0.5,
    // about 0.643; a range of 1 takes a third of that, about 0.214. At -20 dB with a range of 1.5
    // the input is not quiet, yet its gain is 0.5.
    const Case cases[] = { { -10.0f, 10.0f, false, 1.0f, 1.0f },
                           { -50.0f, 10.0f, true, 1.0f - 0.5f * 0.75f, (10.0f / 35.0f) * 0.5f + 0.5f },
                           { -50.0f, 1.0f, true, 1.0f - 0.5f * 0.75f, (1.0f / 3.0f) * ((10.0f / 35.0f) * 0.5f + 0.5f) },
                           { -20.0f, 1.5f, false, 1.0f, 0.5f } };
    for (const auto& c : cases)
    {
        IntensityGovernor governor;
        governor.prepare (48000.0, 512);
        auto in = loudInput (true);
        in.levelDb = c.levelDb;
        in.dynamicRange = c.dynamicRange;
        const auto out = governor.process (in, 0.01f);
        EXPECT_EQ (out.quiet, c.quiet) << c.levelDb;
        EXPECT_FLOAT_EQ (out.onsetDamp, c.onsetDamp) << c.levelDb;
        EXPECT_FLOAT_EQ (out.quietGain, c.quietGain) << c.levelDb << " " << c.dynamicRange;
    }
}

//==============================================================================
TEST (GestureGenerator, AppliedGainGlidesWithATimeConstantOf2000Samples)
{
    GestureGenerator gesture;
    gesture.prepare (48000.0);
    gesture.setAmount (1.0f);
    gesture.controlInterval = 1 << 30;   // no control step: the target stands
    gesture.targetDb = 6.0f;
    // The 6 dB target as a linear gain, about 1.995.
    const float g = std::pow (10.0f, 6.0f / 20.0f);

    std::vector<float> l (2000, 0.1f), r (2000, -0.1f);
    gesture.process (l.data(), r.data(), 2000);

    float expected = 1.0f;
    for (size_t i = 0; i < 2000; ++i)
    {
        // A one-pole step with coefficient 0.0005; after 2000 samples the remaining fraction is
        // 0.9995^2000, about e^-1, which is what the last check measures.
        expected = 0.9995f * expected + 0.0005f * g;
        ASSERT_FLOAT_EQ (l[i], 0.1f * expected) << i;
        ASSERT_FLOAT_EQ (r[i], -0.1f * expected) << i;
    }
    EXPECT_NEAR ((gesture.appliedGain - g) / (1.0f - g), std::exp (-1.0f), 0.001f);
}

TEST (GestureGenerator, StrobeSwingsThreeDecibelsEitherWay)
{
    GestureGenerator gesture;
    gesture.prepare (48000.0);
    gesture.setAmount (1.0f);
    gesture.style = GestureGenerator::strobe;

    float lowest = 0.0f, highest = 0.0f;
    for (int step = 0; step < 100; ++step)
    {
        gesture.controlStep();
        // The strobe's gain in dB after each control step is 3 sin(step), so the first step gives
        // 0. Integer radians come close to ±1, such as sin 11, about -1.0, so both extremes pass
        // 2.99.
        ASSERT_NEAR (gesture.mu, 3.0f * std::sin ((float) step), 1.0e-3f) << step;
        lowest = std::min (lowest, gesture.mu);
        highest = std::max (highest, gesture.mu);
    }
    EXPECT_LT (lowest, -2.99f);
    EXPECT_GT (highest, 2.99f);
}

TEST (GestureGenerator, QuietInputRaisesTheFloorAndTheTarget)
{
    GestureGenerator gesture;
    gesture.setSeed (77);
    gesture.prepare (48000.0);
    gesture.setAmount (1.0f);

    // 375 Hz at 48 kHz is four whole cycles a block: every block's RMS is exactly -50 dB.
    const float amplitude = std::sqrt (2.0f) * std::pow (10.0f, -50.0f / 20.0f);
    std::vector<float> l (512), r (512);
    for (int block = 0; block < 400; ++block)
    {
        for (int i = 0; i < 512; ++i)
            l[(size_t) i] = r[(size_t) i] = amplitude * std::sin (6.2831853f * 375.0f * (float) i / 48000.0f);
        gesture.process (l.data(), r.data(), 512);
        if (block > 200)
        {
            // Once settled, the floor must sit at -1 dB within 0.002, the target must not be
            // negative, and the gain must not drop below the floor; the fast level must end at -50
            // dB.
            ASSERT_NEAR (gesture.lastFloorDb, -1.0f, 2.0e-3f);
            ASSERT_GE (gesture.targetDb, 0.0f);
            ASSERT_GE (gesture.gainDb, gesture.lastFloorDb);
        }
    }
    EXPECT_NEAR (gesture.fastDb, -50.0f, 0.01f);

    // Below a thousandth of amount the block passes untouched.
    gesture.setAmount (0.0005f);
    std::vector<float> block (64, 0.25f);
    // The same buffer serves as both channels.
    gesture.process (block.data(), block.data(), 64);
    EXPECT_EQ (block[63], 0.25f);
}
}  // namespace analysis_control_test
