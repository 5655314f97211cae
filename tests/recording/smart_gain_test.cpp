#include <gtest/gtest.h>

#include "recording/SmartGainProcessor.h"
#include "recording/TakeCapture.h"
#include "support/EffectTestKit.h"
#include "support/RealtimeTrap.h"

#include <cmath>
#include <vector>

namespace smart_gain_test
{

// The SMART GAIN conditioner: make-up gain, activity-driven tone shaping and the look-ahead
// limiter, driven through its amount.

namespace
{
    struct Conditioner
    {
        explicit Conditioner (float amount, double rate = 44100.0, int block = 512)
        {
            processor.prepare (rate, block);
            processor.parameters.amount = amount;
        }

        /** Runs both channels through in blocks; returns the output. */
        std::pair<std::vector<float>, std::vector<float>> run (std::vector<float> left, std::vector<float> right,
                                                               int block = 512)
        {
            for (size_t i = 0; i < left.size(); i += (size_t) block)
            {
                const auto n = (int) std::min<size_t> ((size_t) block, left.size() - i);
                processor.apply (left.data() + i, right.data() + i, n);
            }

            return { std::move (left), std::move (right) };
        }

        SmartGainProcessor processor;
    };
}

TEST (SmartGain, HalfwayLiftsASettledSignalByTwelveDecibelsWithTheLimiterIdle)
{
    Conditioner c (0.5f);
    const auto [left, right] = c.run (std::vector<float> (44100, 0.01f), std::vector<float> (44100, 0.01f));

    EXPECT_NEAR (left.back(), 0.01f * std::pow (10.0f, 0.6f), 1.0e-5f);
    EXPECT_NEAR (left.back(), 0.0398f, 1.0e-4f);
    EXPECT_FLOAT_EQ (right.back(), left.back());
    EXPECT_FLOAT_EQ (c.processor.getLimiterGain(), 1.0f);
    EXPECT_FLOAT_EQ (c.processor.getLimiterActivity(), 0.0f);
}

TEST (SmartGain, FullAmountOnAFullScaleSignalNeverPassesOneAndTheGainFallsAtTheCeiling)
{
    Conditioner c (1.0f);
    std::vector<float> left (44100), right (44100);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = std::sin (0.05f * (float) i);
        right[i] = i % 2 == 0 ? 1.0f : -1.0f;
    }

    const auto [outL, outR] = c.run (left, right);
    for (size_t i = 0; i < outL.size(); ++i)
    {
        ASSERT_LE (std::abs (outL[i]), 1.0f) << i;
        ASSERT_LE (std::abs (outR[i]), 1.0f) << i;
    }

    EXPECT_LT (c.processor.getLimiterGain(), 0.1f);
    EXPECT_GT (c.processor.getLimiterActivity(), 0.5f);

    // The first sample whose estimate passes the ceiling moves the gain; one just below leaves it.
    const float makeUp = std::pow (10.0f, 1.2f);
    Conditioner below (1.0f), above (1.0f);
    std::vector<float> quiet { 0.98f / makeUp }, loud { 0.995f / makeUp }, zero { 0.0f };
    below.processor.apply (quiet.data(), zero.data(), 1);
    above.processor.apply (loud.data(), zero.data(), 1);
    EXPECT_FLOAT_EQ (below.processor.getLimiterGain(), 1.0f);
    EXPECT_LT (above.processor.getLimiterGain(), 1.0f);
}

TEST (SmartGain, AClickLeavesOneLookAheadLaterAlreadyReducedByItsOwnLevel)
{
    Conditioner c (1.0f);
    ASSERT_EQ (c.processor.getLookaheadSamples(), 132);

    // A click just over the ceiling after make-up (a louder one would end at the clamp), fed
    // one sample at a time so the gain that goes with each output sample can be read.
    const float makeUp = std::pow (10.0f, 1.2f);
    const float click = 0.995f / makeUp;
    std::vector<float> out (400), gain (400);

    for (size_t i = 0; i < out.size(); ++i)
    {
        float l = i == 100 ? click : 0.0f, r = 0.0f;
        c.processor.apply (&l, &r, 1);
        out[i] = l;
        gain[i] = c.processor.getLimiterGain();
    }

    for (size_t i = 0; i < out.size(); ++i)
    {
        if (i != 232)
        {
            ASSERT_NEAR (out[i], 0.0f, 1.0e-4f) << i;
        }
    }

    EXPECT_LT (gain[100], 1.0f) << "the click's own level turned the gain down";
    EXPECT_LT (gain[232], 0.9995f) << "and it has not recovered a look-ahead later";
    EXPECT_NEAR (out[232], gain[232] * click * makeUp, 1.0e-5f);
    EXPECT_LT (out[232], 0.995f);

    // A loud click still never leaves above 1.
    Conditioner loud (1.0f);
    std::vector<float> left (1024, 0.0f), right (1024, 0.0f);
    left[100] = 0.5f;
    const auto [loudL, loudR] = loud.run (left, right, 1024);
    EXPECT_FLOAT_EQ (loudL[232], 1.0f);

    // At 48 kHz the look-ahead is 144 samples; at 300 Hz it keeps one slot (nothing read
    // outside the line; ASan checks it).
    c.processor.prepare (48000.0, 512);
    EXPECT_EQ (c.processor.getLookaheadSamples(), 144);

    Conditioner slow (1.0f, 300.0, 64);
    EXPECT_EQ (slow.processor.getLookaheadSamples(), 1);
    const auto [slowL, slowR] = slow.run (std::vector<float> (300, 0.05f), std::vector<float> (300, -0.05f), 64);
    EXPECT_TRUE (std::isfinite (slowL.back()));
    EXPECT_NEAR (slowL.back(), -slowR.back(), 1.0e-6f);
}

TEST (SmartGain, AtOnePercentItStaysOffAndKeepsItsStateForLater)
{
    Conditioner c (0.01f);
    std::vector<float> left (512, 0.1f), right (512, -0.2f);
    const auto [outL, outR] = c.run (left, right);
    EXPECT_EQ (outL, left);
    EXPECT_EQ (outR, right);

    // Through the capture: the take holds the signal as it came, SMART GAIN at 1.
    TakeCapture capture (4096);
    capture.prepare (44100.0, 512);
    capture.smartGainAmount = 0.01f;
    capture.beginTake();
    capture.pushSamples (left.data(), right.data(), 512);
    ASSERT_EQ (capture.takeLength(), 512u);
    EXPECT_EQ (capture.leftSamples()[300], 0.1f);

    // At 50 the take is the conditioned signal (here still inside the look-ahead: silence).
    capture.smartGainAmount = 0.5f;
    capture.pushSamples (left.data(), right.data(), 512);
    EXPECT_EQ (capture.leftSamples()[512], 0.0f);
    EXPECT_NEAR (capture.leftSamples()[1023], 0.1f * std::pow (10.0f, 0.6f), 0.01f);
}

TEST (SmartGain, ANaNBlockLeavesTheNextBlockFiniteAndAudible)
{
    Conditioner c (0.6f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    c.run (std::vector<float> (512, nan), std::vector<float> (512, inf));
    c.run (std::vector<float> (512, 3.0e38f), std::vector<float> (512, -3.0e38f));

    std::vector<float> sine (2048);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.2f * std::sin (0.03f * (float) i);

    const auto [left, right] = c.run (sine, sine);
    float peak = 0.0f;
    for (size_t i = 1024; i < left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
        peak = std::max (peak, std::abs (left[i]));
    }
    EXPECT_GT (peak, 0.1f);
}

TEST (SmartGain, PassesTheEffectKit)
{
    SmartGainProcessor processor;
    auto fx = effect_kit::processorAdapter ("SMART GAIN", processor);
    fx.prepare = [&processor] (double rate, int block) { processor.prepare (rate, block); processor.reset(); };
    // The range the conditioner works in: at or below 0.01 it is not called at all (the capture
    // has already made the samples finite by then).
    fx.parameters.push_back ({ "SMART GAIN", 0.02, 1.0,
                               [&processor] (double v) { processor.parameters.amount = (float) v; },
                               [&processor] { return (double) processor.parameters.amount.load(); }, {} });
    fx.neutral = [&processor] { processor.parameters.amount = 0.0f; };
    fx.outputBound = 1.0f;

    for (const auto& report : { effect_kit::checkRobustness (fx), effect_kit::checkSilence (fx),
                                effect_kit::checkRealtime (fx), effect_kit::checkSmoothness (fx) })
        EXPECT_TRUE (report.ok()) << report.summary();

    // The capture with the conditioner working allocates and locks nothing either.
    TakeCapture capture (1 << 16);
    capture.prepare (48000.0, 512);
    capture.smartGainAmount = 1.0f;
    capture.beginTake();
    std::vector<float> block (16384, 0.9f);
    capture.pushSamples (block.data(), block.data(), 512);
    {
        testing_rt::RealtimeScope scope;
        capture.pushSamples (block.data(), block.data(), 512);
        capture.pushSamples (block.data(), block.data(), 16384);
        EXPECT_TRUE (scope.counts().clean());
    }
}
}  // namespace smart_gain_test
