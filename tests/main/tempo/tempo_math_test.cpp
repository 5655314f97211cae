#include "main/tempo/TempoDetector.h"
#include "main/tempo/TempoMath.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace tempo_math_test
{

using namespace tempo;

TEST (TempoMath, FoldTempoBringsEveryPositiveTempoInto60To180)
{
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f }, { -5.0f, -5.0f }, { 59.0f, 118.0f }, { 60.0f, 60.0f }, { 14.0f, 112.0f },
        { 180.0f, 180.0f }, { 181.0f, 90.5f }, { 400.0f, 100.0f }, { 720.0f, 180.0f }, { 127.5f, 127.5f }
    };

    for (const auto& [in, out] : cases)
        EXPECT_FLOAT_EQ (foldTempo (in), out) << in;
}

TEST (TempoMath, PriorWeightTakesTheFirstMatchingBandThenLowersTheExtremes)
{
    const std::pair<float, float> cases[] = {
        { 118.0f, 1.5f }, { 132.0f, 1.5f }, { 125.0f, 1.5f },          // the first band wins its overlap
        { 78.0f, 1.3f }, { 102.0f, 1.3f }, { 77.9f, 1.0f },
        { 168.0f, 1.4f }, { 175.0f, 1.4f }, { 176.0f, 1.4f * 0.7f }, { 178.0f, 1.4f * 0.7f },
        { 135.0f, 1.2f }, { 150.0f, 1.2f },
        { 133.0f, 1.25f }, { 134.9f, 1.25f },                          // only between 132 and 135
        { 160.0f, 1.0f }, { 64.0f, 0.7f }, { 65.0f, 1.0f }, { 190.0f, 0.7f }
    };

    for (const auto& [bpm, weight] : cases)
        EXPECT_FLOAT_EQ (tempoPriorWeight (bpm), weight) << bpm;
}

TEST (TempoMath, RoundingSendsHalvesAwayFromZero)
{
    EXPECT_EQ (roundHalfAway (127.5), 128);
    EXPECT_EQ (roundHalfAway (126.5), 127);
    EXPECT_EQ (roundHalfAway (126.49), 126);
}

TEST (TempoMath, BlockedCorrelationMatchesTheDirectSums)
{
    // A long, irregular onset curve takes the FFT path; every lag must agree with the direct sum.
    juce::Random random (7);
    std::vector<float> onset (60000);

    for (size_t i = 0; i < onset.size(); ++i)
        onset[i] = (i % 97 < 5 ? 1.0f : 0.0f) * random.nextFloat() + 0.05f * random.nextFloat();

    const int minLag = 40, maxLag = 3000;
    const auto fast = lagCorrelation (onset, minLag, maxLag);
    const auto slow = lagCorrelationDirect (onset, minLag, maxLag);
    ASSERT_EQ (fast.size(), slow.size());

    for (size_t i = 0; i < fast.size(); ++i)
        ASSERT_NEAR (fast[i], slow[i], 1e-4 * std::abs (slow[i]) + 1e-7) << "lag " << minLag + (int) i;

    // A stop request abandons the work.
    EXPECT_TRUE (lagCorrelation (onset, minLag, maxLag, StopCheck { [] { return true; } }).empty());
}

TEST (TempoMath, ConsensusClustersWithinFivePercentOfTheSeed)
{
    struct Case { std::array<float, 4> results; float expected; };
    const Case cases[] = {
        { { 62.0f, 64.0f, 120.0f, 126.0f }, 63.0f },     // 126 is exactly 5 % above 120: not a member
        { { 0.0f, 128.0f, 0.0f, 0.0f }, 128.0f },        // one candidate stays as it is
        { { 70.0f, 100.0f, 150.0f, 0.0f }, 70.0f },      // all apart: the smallest
        { { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },            // none at all: no tempo, not a made-up one
        { { 120.0f, 240.0f, 50.0f, 119.0f }, 119.5f },   // 50 and 240 are no candidates
        { { 100.0f, 101.0f, 140.0f, 141.0f }, 100.5f },  // equal clusters: the smaller seed's
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (TempoDetector::consensusOf (c.results), c.expected)
            << c.results[0] << " " << c.results[1] << " " << c.results[2] << " " << c.results[3];
}

TEST (TempoMath, IntervalMethodsExcludeTheirBoundsAndFallBack)
{
    const double sr = 44100.0;
    const int exact = 6615;   // exactly 0.15 s

    // Spectral flux: only the 0.5 s intervals count; a list of 0.15 s intervals gives nothing.
    EXPECT_FLOAT_EQ (TempoDetector::tempoFromOnsetIntervals ({ 0, exact, 2 * exact, 2 * exact + 22050, 2 * exact + 44100 }, sr), 120.0f);
    EXPECT_FLOAT_EQ (TempoDetector::tempoFromOnsetIntervals ({ 0, exact, 2 * exact, 3 * exact }, sr), 0.0f);
    // Median: the upper of the middle pair (0.4, 0.5, 0.6, 0.7 s -> 0.6 s -> 100).
    EXPECT_FLOAT_EQ (TempoDetector::tempoFromOnsetIntervals ({ 0, 17640, 39690, 66150, 97020 }, sr), 100.0f);

    // Beat histogram: intervals of exactly 0.15 s or 2 s and more count nothing, and give no tempo.
    EXPECT_FLOAT_EQ (TempoDetector::tempoFromPeakHistogram ({ 0, exact, 2 * exact, 3 * exact }, sr), 0.0f);
    EXPECT_FLOAT_EQ (TempoDetector::tempoFromPeakHistogram ({ 0, 88200, 176400, 300000 }, sr), 0.0f);
    EXPECT_FLOAT_EQ (TempoDetector::tempoFromPeakHistogram ({ 0, 33075, 66150, 99225, 132300 }, sr), 80.0f);
    // Votes at 100 (three) against 120 (two): the prior of 120 (1.5) does not beat 3 x 1.3.
    EXPECT_FLOAT_EQ (TempoDetector::tempoFromPeakHistogram ({ 0, 26460, 52920, 79380, 101430, 123480 }, sr), 100.0f);
}

TEST (TempoMath, LagStageJudgesPeaksAgainstTheCurvesOwnPower)
{
    // One entry per beat and zeros between: the raw mean products are about 1 / period, far under
    // either threshold, yet the rhythm is as plain as it gets. Silence has no rhythm at all.
    struct Case { double framesPerSecond; float threshold; };
    const Case cases[] = { { 44100.0 / 256.0, 0.1f }, { 44100.0 / 5.0, 0.05f }, { 48000.0 / 6.0, 0.05f } };

    for (const auto& c : cases)
    {
        for (const double bpm : { 90.0, 120.0, 150.0 })
        {
            std::vector<float> onset ((size_t) (c.framesPerSecond * 12.0), 0.0f);
            const double period = c.framesPerSecond * 60.0 / bpm;

            for (double f = 10.0; f < (double) onset.size(); f += period)
                onset[(size_t) f] = 1.0f;

            EXPECT_NEAR (lagAutocorrelationTempo (onset, c.framesPerSecond, c.threshold), bpm, bpm * 0.01)
                << bpm << " BPM at " << c.framesPerSecond << " frames/s";
        }

        const std::vector<float> silence ((size_t) (c.framesPerSecond * 12.0), 0.0f);
        EXPECT_EQ (lagAutocorrelationTempo (silence, c.framesPerSecond, c.threshold), 0.0f);
    }
}
}  // namespace tempo_math_test
