/*
 * Tests the mix analyser's small three-layer classifier, its feature extractor, its rolling
 * histories and its grouping of markers into regions, then the finalizer's text summary of signal
 * character. The tests read and write public members (weights, biases, feature vectors, histories)
 * directly, so each check is on exact stored values. Construction draws weights from the process
 * generator, so the weight test reseeds it before building each analyser. The text test starts
 * from one set of features and changes one or two fields per case.
 */
#include <gtest/gtest.h>

#include "effects/finalizer/MixAnalyser.h"
#include "effects/finalizer/TavroFinalizer.h"
#include "platform/CrtRand.h"

#include <cmath>
#include <numeric>
#include <vector>

namespace mix_analyser_test
{

namespace
{
    // Builds an all-zero vector of length n, used both as network input and as the expected
    // all-zero output.
    std::vector<float> zeros (size_t n) { return std::vector<float> (n, 0.0f); }

    // Copies the extractor's current feature vector, so a later extract can be compared against
    // this snapshot.
    std::vector<float> features (MixAnalyser& a) { return { a.featureExtractor.featureVector.begin(), a.featureExtractor.featureVector.end() }; }
}

TEST (MixClassifier, UntrainedNetworkReadsTheOutputBiasesAndLearnsOnlyThem)
{
    MixAnalyser a;
    // The output has eight probabilities that must sum to one, with class 7 the largest.
    const auto p = a.predict (zeros (32));
    ASSERT_EQ (p.size(), 8u);
    EXPECT_NEAR (std::accumulate (p.begin(), p.end(), 0.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (p[7], 0.2455f, 1.0e-4f);
    EXPECT_EQ (std::max_element (p.begin(), p.end()) - p.begin(), 7);

    // A vector of the wrong length predicts nothing and teaches nothing.
    EXPECT_EQ (a.predict (zeros (31)), zeros (8));

    // Snapshot of the output weights, so the test can show that the learning step leaves them as
    // they were.
    const auto weightsBefore = a.weights3;
    auto bias = a.bias3;
    // learningEnabled starts false, so this call must leave bias3 unchanged.
    a.learn (zeros (32), 3);
    EXPECT_EQ (a.bias3, bias) << "learning is off until the caller sets it";

    a.learningEnabled = true;
    // Even with learning on, a 31-long input is refused and the biases stay put.
    a.learn (zeros (31), 3);
    EXPECT_EQ (a.bias3, bias);

    // Each bias moves by 0.001 times (one-hot target minus p[c]); for class 7 that is 0.001 × (0 −
    // 0.2455) ≈ −0.000246, and only class 3 can rise.
    a.learn (zeros (32), 3);
    for (size_t c = 0; c < 8; ++c)
        EXPECT_NEAR (a.bias3[c] - bias[c], 0.001f * ((c == 3 ? 1.0f : 0.0f) - p[c]), 1.0e-7f) << c;
    EXPECT_EQ (a.weights3, weightsBefore);
}

TEST (MixClassifier, WeightsComeFromTheProcessGeneratorWithinTheirBounds)
{
    // Reseeding with the same value before each construction must give identical weights.
    platform::crtSrand (1);
    MixAnalyser first;
    platform::crtSrand (1);
    MixAnalyser second;
    EXPECT_EQ (first.weights1, second.weights1);
    EXPECT_EQ (first.weights3, second.weights3);

    // The first draw after seeding with 1 is 41; it lands on row 0, column 0 of the first layer.
    const float b1 = std::sqrt (2.0f / 96.0f);
    // b1 = sqrt(2/96) ≈ 0.1443, so this weight is (0.00125 − 0.5) × 2 × 0.1443 ≈ −0.1440: the draw
    // is mapped from 0..32767 onto ±b1.
    EXPECT_FLOAT_EQ (first.weights1[0][0], (41.0f / 32767.0f - 0.5f) * 2.0f * b1);

    // The shapes are 32→64, 64→32 and 32→8; each bound is sqrt(2/(rows+cols)), e.g. sqrt(2/96) for
    // 32+64 and sqrt(2/40) for 32+8.
    struct Layer { const MixAnalyser::Matrix* w; size_t rows, cols; float bound; };
    for (const auto& l : { Layer { &first.weights1, 32, 64, b1 }, Layer { &first.weights2, 64, 32, b1 },
                           Layer { &first.weights3, 32, 8, std::sqrt (2.0f / 40.0f) } })
    {
        ASSERT_EQ (l.w->size(), l.rows);
        for (const auto& row : *l.w)
        {
            ASSERT_EQ (row.size(), l.cols);
            for (float w : row)
                ASSERT_LE (std::abs (w), l.bound);
        }
    }
    // Both hidden bias vectors start at zero.
    EXPECT_EQ (first.bias1, zeros (64));
    EXPECT_EQ (first.bias2, zeros (32));
}

TEST (MixClassifier, FeaturesOfGeneratedWindows)
{
    MixAnalyser a;
    auto& fx = a.featureExtractor;

    // The edges widen as they climb: the steps from 20 Hz are about 77, 85 and 95 Hz, and index 33
    // lands on 20 kHz.
    const float expectedEdges[] = { 20.0f, 97.1f, 182.5f, 277.1f };
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (fx.bandEdgesHz[k], expectedEdges[k], 0.05f) << k;
    EXPECT_NEAR (fx.bandEdgesHz[31], 16187.6f, 0.5f);
    EXPECT_NEAR (fx.bandEdgesHz[33], 20000.0f, 0.5f);

    std::vector<float> sine (1024), inverted (1024), dc (1024, 0.5f);
    for (size_t t = 0; t < sine.size(); ++t)
    {
        // The sine advances 0.07 rad per sample at amplitude 0.5; inverted is its exact negation,
        // so left plus right cancels sample for sample.
        sine[t] = 0.5f * std::sin (0.07f * (float) t);
        inverted[t] = -sine[t];
    }

    // Identical channels: fully correlated.
    a.classify (sine.data(), sine.data(), 1024);
    // Feature 31 reads 1 for identical channels and 0 when the channels cancel.
    EXPECT_FLOAT_EQ (fx.featureVector[31], 1.0f);
    EXPECT_EQ (a.classProbabilities.size(), 8u);
    // After classify, the reported confidence is the probability at the chosen index.
    EXPECT_FLOAT_EQ (a.classConfidence, a.classProbabilities[(size_t) a.classIndex]);

    // A window one frame short of the minimum keeps the last features.
    const auto kept = features (a);
    // With 255 frames, extract must return without touching the feature vector.
    fx.extract (dc.data(), sine.data(), 255);
    EXPECT_EQ (features (a), kept);

    // Opposite channels: the mid signal vanishes.
    fx.extract (sine.data(), inverted.data(), 1024);
    EXPECT_FLOAT_EQ (fx.featureVector[31], 0.0f);
    EXPECT_NEAR (fx.featureVector[28], -1.0f / 3.0f, 1.0e-5f);
    // With the mid signal at zero, every band energy is exactly zero, although the side signal is
    // not.
    for (auto e : fx.bandEnergies)
        EXPECT_EQ (e, 0.0f);

    // A constant window: only the first sample steps away from zero.
    fx.extract (dc.data(), dc.data(), 1024);
    // For a constant input, bands 0–15 read exactly 1, and band j from 16 on reads (j − 15)/32;
    // for example, band 20 reads 5/32 = 0.15625.
    for (int j = 0; j < 16; ++j)
        EXPECT_FLOAT_EQ (fx.bandEnergies[(size_t) j], 1.0f) << j;
    for (int j = 16; j < 32; ++j)
        EXPECT_NEAR (fx.bandEnergies[(size_t) j], (float) (j - 15) / 32.0f, 1.0e-6f) << j;
    // Feature 30 is exactly 0 for a constant window.
    EXPECT_EQ (fx.featureVector[30], 0.0f);
}

TEST (MixAnalyser, HistoriesComputeSlopesFromTheTenthPushAndKeepSixty)
{
    MixAnalyser a;
    // Nine pushes are too few, so every slope stays at zero.
    for (int i = 0; i < 9; ++i)
        a.pushHistory ((float) i, 2.0f * (float) i, 0.5f, -(float) i);
    for (float slope : { a.rmsSlope, a.peakSlope, a.correlationSlope, a.crestSlope })
        EXPECT_EQ (slope, 0.0f);

    // On the tenth push the slopes appear per push: rms = i gives 1, peak = 2i gives 2, constant
    // correlation gives 0 and crest = −i gives −1.
    a.pushHistory (9.0f, 18.0f, 0.5f, -9.0f);
    EXPECT_NEAR (a.rmsSlope, 1.0f, 1.0e-4f);
    EXPECT_NEAR (a.peakSlope, 2.0f, 1.0e-4f);
    EXPECT_NEAR (a.correlationSlope, 0.0f, 1.0e-5f);
    EXPECT_NEAR (a.crestSlope, -1.0f, 1.0e-4f);

    // Pushes 10 to 60 bring the total to 61; each history keeps the newest 60, so value 0 falls
    // off the front.
    for (int i = 10; i < 61; ++i)
        a.pushHistory ((float) i, 2.0f * (float) i, 0.5f, -(float) i);
    for (const auto* h : { &a.rmsHistory, &a.peakHistory, &a.correlationHistory, &a.crestHistory })
        EXPECT_EQ (h->size(), 60u);
    EXPECT_EQ (a.rmsHistory.front(), 1.0f);
    EXPECT_EQ (a.rmsHistory.back(), 60.0f);

    // With only four values, historySlope returns 0 even for a clean rising line.
    EXPECT_EQ (historySlope ({ 1.0f, 2.0f, 3.0f, 4.0f }), 0.0f);
}

TEST (MixAnalyser, NeighbouringMarkersFormRegionsAroundAMovingMidPoint)
{
    struct Case { std::vector<float> positions; std::vector<std::vector<int>> members; std::vector<float> centres; };
    // A gap of 0.04 joins a region but 0.06 does not; each region's centre is the mean of its
    // members. In the last case the members are listed by their index in the input, and the
    // regions form by nearness rather than by list order.
    const Case cases[] = {
        { { 0.10f, 0.14f, 0.16f }, { { 0, 1, 2 } }, { 0.14f } },   // 0.16 is within reach of 0.12
        { { 0.10f, 0.12f }, { { 0, 1 } }, { 0.11f } },
        { { 0.10f, 0.16f }, {}, {} },
        { { 0.5f }, {}, {} },
        { { 0.10f, 0.80f, 0.12f, 0.82f }, { { 0, 2 }, { 1, 3 } }, { 0.11f, 0.81f } },
    };

    MixAnalyser a;
    for (const auto& c : cases)
    {
        // Only the position is set; the other marker fields keep their defaults.
        std::vector<IssueMarker> markers;
        for (float p : c.positions)
            markers.emplace_back().position = p;

        // The same analyser serves every case and the region count must match each case alone, so
        // findIssueRegions replaces the earlier regions rather than adding to them.
        a.findIssueRegions (markers);
        ASSERT_EQ (a.issueRegions.size(), c.members.size()) << c.positions.size();
        for (size_t r = 0; r < c.members.size(); ++r)
        {
            EXPECT_EQ (a.issueRegions[r].memberIndices, c.members[r]);
            EXPECT_NEAR (a.issueRegions[r].position, c.centres[r], 1.0e-6f);
        }
    }
}

TEST (MixAnalyser, ResetForANewFileRestartsLearningButKeepsTheBaseline)
{
    MixAnalyser a;
    for (int i = 0; i < 12; ++i)
        a.pushHistory (-10.0f - (float) i, -3.0f, 0.8f, 10.0f);
    // State that the reset below is expected either to clear or to keep.
    a.issueRegions.push_back ({ { 0, 1 }, 0.2f });
    a.baselineRmsDb = -11.0f;
    a.baselineCount = 700;
    a.healthScore = 40.0f;
    a.classIndex = 2;
    a.classConfidence = 0.9f;
    // bias3[2] is moved away from its start so that restoring initialOutputBias is visible.
    a.bias3[2] = 3.0f;
    const auto oldWeights = a.weights1;
    // Twelve pushes pass the tenth-push threshold, so rmsSlope is already about −1 here.
    const float slope = a.rmsSlope;

    // The reset must clear the histories, regions, probabilities, class index, baseline count and
    // health score. It must keep the confidence, the baseline level and the last slopes, and draw
    // weights1 again.
    a.resetForNewFile();
    EXPECT_TRUE (a.rmsHistory.empty() && a.crestHistory.empty() && a.issueRegions.empty());
    EXPECT_EQ (a.classProbabilities, zeros (8));
    EXPECT_EQ (a.classIndex, 7);
    EXPECT_EQ (a.classConfidence, 0.9f);
    EXPECT_NE (a.weights1, oldWeights);
    EXPECT_EQ (a.bias3, std::vector<float> (MixAnalyser::initialOutputBias.begin(), MixAnalyser::initialOutputBias.end()));
    EXPECT_EQ (a.baselineCount, 0);
    EXPECT_EQ (a.healthScore, 100.0f);
    EXPECT_EQ (a.baselineRmsDb, -11.0f);
    EXPECT_EQ (a.rmsSlope, slope);
}

TEST (FinalizerSignalCharacter, TextPiecesFollowTheFeatures)
{
    FinalizerFeatures f;
    f.rmsLeft = f.rmsRight = 0.00009f;
    // RMS of 0.00009 on both channels is treated as no audio yet.
    EXPECT_EQ (TavroFinalizer::describeSignalCharacter (f, -20.0f), "Waiting for audio...");

    f.rmsLeft = f.rmsRight = 0.2f;
    f.integratedLevelDb = -14.26f;
    f.narrowDb = -12.7f;
    f.mediumDb = -20.2f;
    f.wideDb = -30.9f;
    f.leftPanPercent = 10.9f;
    f.centrePercent = 80.2f;
    f.rightPanPercent = 8.9f;
    f.sideToMidRatio = 1.0f;
    f.correlation = 0.8f;
    f.crestDb = 12.0f;
    // The values show how each figure is printed. The loudness −14.26 becomes −14.3. The stereo
    // levels −12.7, −20.2 and −30.9 are cut toward zero to −12, −20 and −30. The pan figures 10.9,
    // 80.2 and 8.9 become 10, 80 and 8.
    f.levelDb = -13.04f;
    // The loudness printed is the one handed in (the display's), not the features' RMS level.
    EXPECT_EQ (TavroFinalizer::describeSignalCharacter (f, -9.04f),
               "Avg RMS: -14.3 dB\nStereo narrow/medium/wide:\n  -12 / -20 / -30 dB\nL:10% C:80% R:8%\nMono-safe\n"
               "Short-term: -9.0 LUFS");
    // The bypass flag adds a held-readings line in front of the same text.
    EXPECT_TRUE (TavroFinalizer::describeSignalCharacter (f, -9.04f, true).startsWith ("BYPASSED: readings held\nAvg RMS"));

    // A mono signal has no medium or wide part: their levels sit at the log's floor and read as a
    // dash, never as "-199 dB"; a part just above the silence floor still shows its figure.
    {
        auto mono = f;
        mono.mediumDb = -199.8f;
        mono.wideDb = -100.0f;
        // −99.5 still prints as −99, while −100 and −199.8 both take the dash, which places the
        // cutoff between −100 and −99.5.
        mono.narrowDb = -99.5f;
        EXPECT_TRUE (TavroFinalizer::describeSignalCharacter (mono, -9.04f)
                         .contains (juce::String::fromUTF8 ("\n  -99 / \xe2\x80\x94 / \xe2\x80\x94 dB\n")))
            << TavroFinalizer::describeSignalCharacter (mono, -9.04f);
    }

    struct Case { std::function<void (FinalizerFeatures&)> set; const char* present; const char* absent; };
    // Over-compressed hides Very dynamic even at crest 20. A side-to-mid ratio of 0.2 reads narrow
    // and 1.6 reads wide. Correlation 0.5 drops the mono line altogether, so the pan line runs
    // straight into Short-term. A negative correlation is printed to two places, so −0.456 shows
    // as −0.46.
    const Case cases[] = {
        { [] (auto& x) { x.overCompressed = true; x.crestDb = 20.0f; }, "Over-compressed\n", "Very dynamic" },
        { [] (auto& x) { x.crestDb = 20.0f; }, "Very dynamic\n", "Over-compressed" },
        { [] (auto& x) { x.sideToMidRatio = 0.2f; }, "Narrow/Mono\n", "Mono-safe" },
        { [] (auto& x) { x.sideToMidRatio = 1.6f; }, "Wide stereo\n", "Mono-safe" },
        { [] (auto& x) { x.correlation = 0.5f; }, "R:8%\nShort-term", "Mono-safe" },
        { [] (auto& x) { x.clipping = true; x.phaseProblem = true; x.correlation = -0.456f; },
          "CLIPPING!\nMONO UNSAFE (r=-0.46)\n", "Mono-safe" },
        { [] (auto& x) { x.dcOffset = true; x.mostlyMono = true; x.noisyWide = true; },
          "DC offset detected\nMono-safe\nHeavy low-end\nHarsh highs\nShort-term", "Waiting" },
    };
    for (const auto& c : cases)
    {
        // Each case works on a copy, so changes from one case never carry into the next.
        auto g = f;
        c.set (g);
        const auto text = TavroFinalizer::describeSignalCharacter (g, -9.04f);
        EXPECT_TRUE (text.contains (c.present)) << text;
        EXPECT_FALSE (text.contains (c.absent)) << text;
    }
}
}  // namespace mix_analyser_test
