#include <gtest/gtest.h>

#include "KorruptTestEngine.h"

#include "engines/KorruptTempoTracker.h"
#include "support/RealtimeTrap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace korrupt_tempo_test
{

namespace
{
    KorruptTempoTracker preparedTracker (double sampleRate = 48000.0, int blockSize = 480)
    {
        KorruptTempoTracker tracker;
        tracker.prepare (sampleRate, blockSize);
        tracker.reset();
        return tracker;
    }

    /** A 2048-sample frame, each sample made from its index and a fresh draw in [0, 1) of a
        fixed LCG, pushed through the tracker's autocorrelation input. */
    template <typename Shape>
    std::vector<float> pushDrawnFrame (KorruptTempoTracker& tracker, std::uint32_t state, Shape shape)
    {
        std::vector<float> frame (2048);
        for (size_t i = 0; i < frame.size(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            frame[i] = shape (i, (float) (state >> 8) / 16777216.0f);
        }
        for (float v : frame)
            tracker.pushAutocorrelation (v);
        return frame;
    }

    /** The search written out: each lag's sixteen partial sums in sample order, folded in
        halves, the first lag with the largest sum. Returns that lag and its sum. */
    std::pair<int, float> literalAutocorrelationPeak (const std::vector<float>& frame, double sr)
    {
        const int first = std::max (1, (int) (sr / 180.0)), last = std::min ((int) (sr / 60.0), 1024);
        int bestLag = first;
        float best = -1.0f;
        for (int lag = first; lag <= last; ++lag)
        {
            float partial[16] {};
            const int count = 2048 - lag;
            int i = 0;
            for (; i + 16 <= count; i += 16)
                for (int k = 0; k < 16; ++k)
                    partial[k] += frame[(size_t) (i + k)] * frame[(size_t) (i + k + lag)];
            for (; i < count; ++i)
                partial[0] += frame[(size_t) i] * frame[(size_t) (i + lag)];
            for (int width = 8; width > 0; width /= 2)
                for (int k = 0; k < width; ++k)
                    partial[k] += partial[k + width];
            if (partial[0] > best)
            {
                best = partial[0];
                bestLag = lag;
            }
        }
        return { bestLag, best };
    }
}

TEST (KorruptTempo, OnsetsEveryHalfSecondGiveOneHundredTwentyBpm)
{
    auto tracker = preparedTracker();
    for (int k = 1; k <= 10; ++k)
        tracker.addOnset (0.5 * k);
    tracker.updateHistogram();
    tracker.updateCandidates();
    tracker.fuse();

    EXPECT_EQ (tracker.peakBin, 90);
    struct Expect { float bpm, score; };
    const Expect expected[] = { { 60.0f, 0.0f }, { 120.0f, 9.0f }, { 240.0f, 4.5f }, { 180.0f, 0.0f }, { 80.04f, 0.0f } };
    for (size_t j = 0; j < 5; ++j)
    {
        EXPECT_FLOAT_EQ (tracker.candidates[j].bpm, expected[j].bpm) << j;
        EXPECT_FLOAT_EQ (tracker.candidates[j].score, expected[j].score) << j;
    }

    const auto& h = tracker.hypotheses[3];
    EXPECT_STREQ (h.label, "Hypothesis");
    EXPECT_EQ (h.bpm, 120.0f);
    EXPECT_FLOAT_EQ (h.weight, 0.9f);
    EXPECT_STREQ (tracker.hypotheses[2].label, "IOI");
    EXPECT_EQ (tracker.hypotheses[2].bpm, 120.0f);
}

TEST (KorruptTempo, OnsetListKeepsTheNewestSixtyFour)
{
    auto tracker = preparedTracker();
    for (int k = 0; k < 100; ++k)
        tracker.addOnset (0.25 * k);
    ASSERT_EQ (tracker.onsets.size(), 64);
    EXPECT_EQ (tracker.onsets[0], 0.25 * 36);
    EXPECT_EQ (tracker.onsets.newest(), 0.25 * 99);
}

TEST (KorruptTempo, OnsetsCloserThanFiftyMillisecondsRecordOnlyTheFirst)
{
    struct Step { double time; float mean; bool recorded; };
    const Step steps[] = { { 1.00, 1.0f, true }, { 1.01, 0.0f, false }, { 1.03, 2.0f, false },
                           { 1.04, 0.0f, false }, { 1.20, 3.0f, true }, { 1.21, 0.0f, false }, { 1.26, 4.0f, true } };

    auto tracker = preparedTracker();
    for (int b = 0; b < 64; ++b)
        tracker.detectOnset (0.0f, 0.01 * b);

    int recorded = 0;
    for (const auto& s : steps)
    {
        tracker.detectOnset (s.mean, s.time);
        recorded += s.recorded ? 1 : 0;
        ASSERT_EQ (tracker.onsets.size(), recorded) << s.time;
        if (s.recorded)
        {
            EXPECT_EQ (tracker.onsets.newest(), s.time);
        }
    }
}

TEST (KorruptTempo, ASteadyTempoLocksAfterTwoSecondsAndHoldsTheMean)
{
    auto tracker = preparedTracker (48000.0, 480);   // 10 ms blocks
    int lockedAt = -1;
    for (int block = 1; block <= 300 && lockedAt < 0; ++block)
    {
        tracker.updateLock();
        if (tracker.tempoLocked)
            lockedAt = block;
    }
    EXPECT_GE (lockedAt, 199);
    EXPECT_LE (lockedAt, 201);

    // A small move keeps the variance below 2: the tempo is held at the history's mean.
    tracker.tempoBpm = 125.0f;
    tracker.updateLock();
    EXPECT_TRUE (tracker.tempoLocked);
    EXPECT_FLOAT_EQ (tracker.tempoBpm, 120.3125f);

    // A jump breaks the lock and restarts its clock.
    tracker.tempoBpm = 160.0f;
    tracker.updateLock();
    EXPECT_FALSE (tracker.tempoLocked);
    EXPECT_EQ (tracker.lockClock, 0.0f);
}

TEST (KorruptTempo, PllIsHeldAtFourBeatsAndTheFusionIgnoresIt)
{
    auto tracker = preparedTracker();
    tracker.pllRate = 3.95f;
    tracker.pllPhase = 0.0f;
    tracker.pllIntegral = 0.2f;
    tracker.stepPll (true);
    EXPECT_EQ (tracker.pllRate, 4.0f);
    EXPECT_EQ (tracker.hypotheses[1].bpm, 240.0f);
    EXPECT_STREQ (tracker.hypotheses[1].label, "PLL");

    tracker.tempoBpm = 100.0f;
    tracker.fuse();
    float W = 0.0f, B = 0.0f;
    for (size_t j = 0; j < 6; ++j)
        if (j != 1 && tracker.hypotheses[j].bpm >= 30.0f && tracker.hypotheses[j].bpm <= 230.0f)
        {
            W += tracker.hypotheses[j].weight;
            B += tracker.hypotheses[j].weight * tracker.hypotheses[j].bpm;
        }
    ASSERT_GT (W, 0.01f);
    EXPECT_FLOAT_EQ (tracker.tempoBpm, 100.0f + (B / W - 100.0f) * 0.1f);
    EXPECT_FLOAT_EQ (tracker.tempoConfidence, W / 6.0f);
}

TEST (KorruptTempo, AutocorrelationSearchMatchesTheLiteralSum)
{
    for (const double sr : { 44100.0, 48000.0, 96000.0 })
    {
        auto tracker = preparedTracker (sr, 512);
        const auto frame = pushDrawnFrame (tracker, 5u, [] (size_t i, float u)
        {
            return std::abs (std::sin (0.0123f * (float) i)) + 0.1f * u;
        });

        const int first = (int) (sr / 180.0), last = std::min ((int) (sr / 60.0), 1024);
        int bestLag = first;
        float best = -1.0f;
        for (int lag = first; lag <= last; ++lag)
        {
            float sum = 0.0f;
            for (int i = 0; i + lag < 2048; ++i)
                sum += frame[(size_t) i] * frame[(size_t) (i + lag)];
            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }
        EXPECT_EQ (tracker.bestLag, bestLag) << sr;
        EXPECT_NEAR (tracker.autocorrPeak, best, best * 1.0e-4f) << sr;
        EXPECT_STREQ (tracker.hypotheses[0].label, "Autocorr");
        EXPECT_FLOAT_EQ (tracker.hypotheses[0].bpm, (float) (60.0 * sr / bestLag));
        EXPECT_GT (tracker.hypotheses[0].bpm, 230.0f);   // the lag range lies far above any beat
    }
}

// Wide registers take the sixteen partial sums where the processor has them; the lag chosen and
// its sum must be the floats of the sixteen partial sums written out: frames whose sums round
// differently in any other order, at rates whose lag counts leave every remainder.
TEST (KorruptTempo, AutocorrelationSumsAreTheSixteenPartialSumsBitForBit)
{
    const LiteralKorruptMath literalMath;   // the direct sums, not the transform
    for (const double sr : { 44100.0, 48000.0, 96000.0, 22050.0 })
        for (int kind = 0; kind < 3; ++kind)
        {
            auto tracker = preparedTracker (sr, 512);
            const auto frame = pushDrawnFrame (tracker, 11u + (std::uint32_t) kind, [kind] (size_t i, float u)
            {
                return kind == 0 ? std::abs (std::sin (0.0123f * (float) i)) + 0.1f * u
                     : kind == 1 ? (i % 97 < 3 ? 1000.0f * u : 1.0e-3f * u)
                                 : u * u * (float) (1 + i % 7);
            });

            const auto [bestLag, best] = literalAutocorrelationPeak (frame, sr);
            EXPECT_EQ (tracker.bestLag, bestLag) << sr << " " << kind;
            std::uint32_t got, expected;
            std::memcpy (&got, &tracker.autocorrPeak, sizeof got);
            std::memcpy (&expected, &best, sizeof expected);
            EXPECT_EQ (got, expected) << sr << " " << kind;
        }
}

// The search takes its lags eight, then four, then one at a time in registers of different
// widths: pulse trains whose period puts the peak on every lane of each group (and neighbours
// whose sums come close) must give the literal sixteen partial sums' lag and float.
TEST (KorruptTempo, AutocorrelationPeakOnEveryLaneIsTheLiteralSum)
{
    const LiteralKorruptMath literalMath;   // the direct sums, not the transform
    for (const double sr : { 48000.0, 44100.0 })
    {
        for (int period = 401; period <= 417; ++period)
        {
            auto tracker = preparedTracker (sr, 512);
            const auto frame = pushDrawnFrame (tracker, 5u + (std::uint32_t) period, [period] (size_t i, float u)
            {
                return 0.3f * u + ((int) i % period < 3 ? 4.0f + u : 0.0f);
            });

            const auto [bestLag, best] = literalAutocorrelationPeak (frame, sr);
            EXPECT_NEAR (bestLag, period, 1) << sr << " " << period;
            EXPECT_EQ (tracker.bestLag, bestLag) << sr << " " << period;
            std::uint32_t got, expected;
            std::memcpy (&got, &tracker.autocorrPeak, sizeof got);
            std::memcpy (&expected, &best, sizeof expected);
            EXPECT_EQ (got, expected) << sr << " " << period;
        }
    }
}

TEST (KorruptTempo, ClickTrackIsFollowedWithoutAllocating)
{
    // Clicks every 0.5 s in blocks of 1/64 s (exact times): the tempo settles near 120 and
    // nothing allocates.
    auto tracker = preparedTracker (48000.0, 750);
    tracker.tempoBpm = 100.0f;
    std::vector<float> l (750), r (750);
    for (int block = 0; block < 3000; ++block)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        if (block % 32 == 0)
            std::fill (l.begin(), l.begin() + 100, 0.9f);
        r = l;
        testing_rt::RealtimeScope scope;
        tracker.process (l.data(), r.data(), 750, (block + 1) / 64.0);
        if (testing_rt::trapAvailable())
        {
            ASSERT_TRUE (scope.counts().clean()) << block;
        }
        ASSERT_TRUE (std::isfinite (tracker.tempoBpm));
    }
    EXPECT_EQ (tracker.peakBin, 90);
    EXPECT_NEAR (tracker.tempoBpm, 120.0f, 6.0f);
}

// The candidates' scores are taken again only when the onset list's intervals or the peak
// changed; every block they must be the scores the literal pass gives over the list as it is:
// through onsets added and dropped past the list's capacity, peaks moving, a reset, and
// candidates overwritten between blocks.
TEST (KorruptTempo, CandidatesAreTheLiteralScoresEveryBlock)
{
    const auto literal = [] (const KorruptTempoTracker& t, int peak)
    {
        std::array<KorruptTempoTracker::Candidate, 5> out {};
        const float c = (float) peak + 30.0f;
        const float bpms[5] = { c / 2.0f, c, 2.0f * c, 1.5f * c, 0.667f * c };
        for (size_t j = 0; j < 5; ++j)
        {
            const double f = 60.0 / bpms[j];
            float score = 0.0f;
            for (int i = 1; i < t.onsets.size(); ++i)
            {
                const double d = t.onsets[i] - t.onsets[i - 1];
                if (std::abs (d - f) < 0.05)       score += 1.0f;
                if (std::abs (d - 2.0 * f) < 0.05) score += 0.5f;
                if (std::abs (d - 3.0 * f) < 0.05) score += 1.0f / 3.0f;
                if (std::abs (d - 4.0 * f) < 0.05) score += 0.25f;
            }
            out[j] = { bpms[j], score };
        }
        return out;
    };

    auto tracker = preparedTracker();
    std::uint32_t seed = 3;
    double time = 0.0;
    float highest = 0.0f;
    for (int block = 0; block < 3000; ++block)
    {
        seed = seed * 1664525u + 1013904223u;
        if (seed % 7 == 0)
        {
            const double beats[] = { 0.5, 0.25, 1.0, 0.75, 0.5 };
            time += beats[(seed >> 8) % 5u] + (double) ((seed >> 16) % 100u) / 10000.0;
            tracker.addOnset (time);
        }
        if (block % 97 == 50)
            tracker.histogram[(size_t) ((seed >> 12) % 200u)] += 50.0f;
        if (block % 211 == 7)
            tracker.candidates = {};
        if (block == 1700)
            tracker.reset();

        tracker.updateHistogram();
        tracker.updateCandidates();
        const auto expected = literal (tracker, tracker.peakBin);
        for (size_t j = 0; j < 5; ++j)
        {
            ASSERT_EQ (tracker.candidates[j].bpm, expected[j].bpm) << "block " << block << ", candidate " << j;
            ASSERT_EQ (tracker.candidates[j].score, expected[j].score) << "block " << block << ", candidate " << j;
            highest = std::max (highest, expected[j].score);
        }
    }
    EXPECT_GT (highest, 5.0f);   // the fixture's intervals do meet the candidates
}
}  // namespace korrupt_tempo_test
