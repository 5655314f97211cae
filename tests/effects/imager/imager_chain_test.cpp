/*
 * Drives the imager processor end to end through its parameter block and a published feature set,
 * and checks outputs and per-block settings against values worked out by hand. The Chain helper
 * prepares a processor at a chosen rate with 512-sample blocks and marks a picture as loaded. It
 * can switch on just the listed stages and run two equal-length channel vectors through a single
 * process call. Several tests skip audio and call ImagerBlockSettings::from directly on a
 * parameter block and a feature set. Most cases build a fresh Chain, so oscillator, delay and
 * filter state does not carry over; the tempo test reuses one chain across its cases.
 */
#include <gtest/gtest.h>

#include "effects/imager/MultiEffectImagerProProcessor.h"
#include "support/LibraryForms.h"
#include "support/RealtimeTrap.h"

#include <cmath>
#include <vector>

namespace imager_chain_test
{

// The image effect's chain, driven through its parameters and a published feature set.

namespace
{
    using P = MultiEffectImagerProParameters;

    // Owns one processor. Tests reach its parameters directly between runs.
    struct Chain
    {
        // Prepares first, then sets imageLoaded, so the gate stays open unless a test closes it
        // again.
        explicit Chain (double rate = 44100.0)
        {
            processor.prepare (rate, 512);
            processor.parameters.imageLoaded = true;
        }

        // Turns every stage off before turning on the listed ones. An empty list leaves no stage
        // running, and a repeated entry has no extra effect.
        void only (std::initializer_list<P::Stage> on)
        {
            for (int s = 0; s < P::numStages; ++s)
                processor.parameters.setStage ((P::Stage) s, false);
            for (auto s : on)
                processor.parameters.setStage (s, true);
        }

        // Hands the features over the same way the picture analysis does, through the parameters'
        // published set.
        void publish (const ImagerFeatures& f) { processor.parameters.features.publish (f); }

        // The right vector is read for left.size() samples, so both vectors must have the same
        // length. The buffer is processed in place from sample 0 and returned by value.
        juce::AudioBuffer<float> run (const std::vector<float>& left, const std::vector<float>& right)
        {
            juce::AudioBuffer<float> buffer (2, (int) left.size());
            buffer.copyFrom (0, 0, left.data(), buffer.getNumSamples());
            buffer.copyFrom (1, 0, right.data(), buffer.getNumSamples());
            processor.process (buffer, 0, buffer.getNumSamples());
            return buffer;
        }

        MultiEffectImagerProProcessor processor;
    };

    // Gives uniform values in [-level, level) from a seeded juce::Random, so equal seeds give
    // equal vectors in separate chains. Level 3, for example, yields samples well outside ±1.
    std::vector<float> noise (int n, int seed, float level = 0.8f)
    {
        juce::Random r (seed);
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = (r.nextFloat() * 2.0f - 1.0f) * level;
        return v;
    }
}

//==============================================================================
TEST (ImagerChain, GateLeavesTheBuffersUntouched)
{
    // untouched means the output equals the input bit for bit, with the NaN at left[5] counted as
    // equal to itself.
    struct Case { const char* what; bool bypassed, image, manual, video; bool untouched; };
    const Case cases[] = {
        { "bypassed with a picture", true, true, false, false, true },
        { "no picture, MANUAL off, no video", false, false, false, false, true },
        { "no picture but MANUAL", false, false, true, false, false },
        { "no picture but a video", false, false, false, true, false },
    };

    for (const auto& c : cases)
    {
        Chain chain;
        // Pan and reverb are on so that, once the gate opens, the buffer is changed.
        chain.only ({ P::panStage, P::reverbStage });
        auto& p = chain.processor.parameters;
        p.bypassed = c.bypassed;
        p.imageLoaded = c.image;
        p.manualMode = c.manual;
        p.videoSourceActive = c.video;

        // Samples up to ±3 and the NaN at left[5] would both be altered by any processing, so an
        // untouched buffer shows the block was passed through.
        auto left = noise (300, 1, 3.0f), right = noise (300, 2, 3.0f);
        left[5] = std::nanf ("");
        const auto out = chain.run (left, right);

        bool same = true;
        for (int i = 0; i < 300; ++i)
        {
            const float l = out.getSample (0, i), r = out.getSample (1, i);
            // NaN never compares equal, so a NaN output counts as unchanged only where the input
            // was NaN too. Only the left channel carries one.
            same = same && (l == left[(size_t) i] || (std::isnan (l) && std::isnan (left[(size_t) i])))
                        && r == right[(size_t) i];
        }
        EXPECT_EQ (same, c.untouched) << c.what;
    }
}

TEST (ImagerChain, AllStagesOffGivesTanhOfTheClampedInputAtAnyMaster)
{
    const LibraryForms literal;   // the output's tanh as the library gives it, to the bit
    // Covers zero, values inside and beyond the ±4 clamp, a huge value, NaN and infinity.
    const std::vector<float> input { 0.0f, 0.3f, -0.7f, 1.5f, 3.99f, 5.0f, -9.0f, 1.0e6f, std::nanf (""), INFINITY };

    // Master at 100, 0 and a middle value must all give the same output, so with no stages running
    // the master setting does not change the result.
    for (float master : { 100.0f, 0.0f, 37.5f })
    {
        Chain chain;
        chain.only ({});
        chain.processor.parameters.master = master;
        const auto out = chain.run (input, input);

        for (size_t i = 0; i < input.size(); ++i)
        {
            // Traces each input: 5.0 and 1e6 clamp to 4 and give tanh(4), -9 gives tanh(-4), and
            // NaN and infinity become 0 and give exactly 0.
            const float x = std::isfinite (input[i]) ? input[i] : 0.0f;
            const float expected = std::tanh (std::clamp (x, -4.0f, 4.0f));
            EXPECT_EQ (out.getSample (0, (int) i), expected) << master << " " << input[i];
            EXPECT_EQ (out.getSample (1, (int) i), expected) << master << " " << input[i];
        }
    }
}

TEST (ImagerChain, PanWithNoPanAmountStillPansAtThreeTenths)
{
    Chain chain;
    chain.only ({ P::panStage });
    chain.processor.parameters.master = 100.0f;
    chain.publish ({});   // panAmount 0, panX 0, motion 0, rateFactor 1

    // The first sample: the first oscillator is at phase 0 (m1 = 0), the Haas line still
    // empty, so R' = 0.3 R and theta = pi / 4.
    const float L = 0.6f, R = -0.2f;
    const auto out = chain.run ({ L }, { R });

    // With L = 0.6 and R = -0.2, R' is -0.06 and M is 0.27. S is 0.33 × 1.2 = 0.396, because the
    // width factor 0.8 + 0.4 × 1 is 1.2.
    const float Rp = 0.3f * R;
    const float M = (L + Rp) / 2.0f, S = (L - Rp) / 2.0f * (0.8f + 0.4f * 1.0f);
    const float theta = 0.78539819f;
    // Mixes 0.3 of the rotated mid/side signal with 0.7 of the dry input, then applies the output
    // tanh. Left uses cos with M − S, giving tanh(0.3 × 0.7071 × (−0.126) + 0.42) ≈ 0.374; right
    // uses sin with M + S.
    EXPECT_NEAR (out.getSample (0, 0), std::tanh (0.3f * std::cos (theta) * (M - S) + 0.7f * L), 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 0), std::tanh (0.3f * std::sin (theta) * (M + S) + 0.7f * R), 1.0e-6f);
}

TEST (ImagerChain, LowDriveTargetKeepsTheGateClosedAndOnlyAttenuates)
{
    const LibraryForms literal;   // the output's tanh as the library gives it, to the bit
    for (int quality : { 25, 75 })
    {
        Chain chain;
        chain.only ({ P::distortionStage });
        auto& p = chain.processor.parameters;
        p.master = 100.0f;
        p.manualMode = true;
        p.setKnob (P::drive, 50.0f);
        // One quality tier without oversampling and one with it, so the attenuation holds in both.
        p.analysisQuality = quality;

        ImagerFeatures f;
        f.contrast = 0.0f;
        f.edgeDensity = 0.0f;   // target (1 + 0.5 m2) / 13 stays below 0.15
        chain.publish (f);

        const auto input = noise (2000, 4);
        const auto out = chain.run (input, input);
        // With the gate closed, drive 50 leaves only a ×0.5 gain before the output tanh. The
        // result must match bit for bit at every sample in both tiers.
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (out.getSample (0, (int) i), std::tanh (0.5f * input[i])) << quality << " " << i;
    }
}

TEST (ImagerChain, SyncAtOneTwentyGivesQuarterSecondEchoesAndTempoRates)
{
    Chain chain;
    auto& p = chain.processor.parameters;
    p.setKnob (P::lfoRate, 7.0f);

    struct Case { bool sync; float bpm; float rates[3]; float synced; };
    // At 120 bpm a beat is 60000 / 120 = 500 ms; the echo is half of that, 250 ms, and the three
    // rates become 2, 4 and 1. With sync off, or a bpm of 0 or below, the rates stay at the knob's
    // 7 and its 1.5 and 2 multiples. At 12000 bpm every rate stops at 100 and the echo is 2.5 ms.
    const Case cases[] = {
        { true, 120.0f, { 2.0f, 4.0f, 1.0f }, 250.0f },
        { false, 120.0f, { 7.0f, 10.5f, 14.0f }, 0.0f },
        { true, 0.0f, { 7.0f, 10.5f, 14.0f }, 0.0f },
        { true, -30.0f, { 7.0f, 10.5f, 14.0f }, 0.0f },
        { true, 12000.0f, { 100.0f, 100.0f, 100.0f }, 2.5f },
    };

    for (const auto& c : cases)
    {
        p.tempoSyncEnabled = c.sync;
        p.bpm = c.bpm;
        // The request only takes effect inside process, so a one-sample run follows it. After that
        // run ratesDirty must read false.
        chain.processor.requestTempoSync();
        chain.run ({ 0.1f }, { 0.1f });

        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ (chain.processor.getLfoRate (i), c.rates[i]) << c.bpm << " lfo " << i;
        EXPECT_FALSE (p.ratesDirty.load());

        // With default features, from still reports the synced echo time taken from the
        // parameters.
        const auto settings = ImagerBlockSettings::from (p, {});
        EXPECT_FLOAT_EQ (settings.syncedDelayMs, c.synced) << c.bpm;
        if (c.synced > 0.0f)
        {
            // A nonzero synced time replaces the picture-derived time, whatever the complexity
            // argument (0.7 here).
            EXPECT_FLOAT_EQ (MultiEffectImagerProProcessor::delayMilliseconds ({}, 0.7f, settings.syncedDelayMs), c.synced);
        }
    }

    // Free time follows the picture: (1 - complexity) 400 + 80 + 50 warmth + 20 m3.
    EXPECT_FLOAT_EQ (MultiEffectImagerProProcessor::delayMilliseconds ({}, 0.5f, 0.0f), 200.0f + 80.0f + 25.0f + 10.0f);
}

TEST (ImagerChain, QualityTiersAndTheExciterTheyChoose)
{
    const LibraryForms literal;   // the output's tanh as the library gives it, to the bit
    struct Case { int quality; bool oversampled; int combs, allpasses; };
    // Tier edges: below 50 there is no oversampling, from 50 the exciter is oversampled, and from
    // 75 the reverb doubles to 8 combs and 4 allpasses.
    const Case cases[] = { { 0, false, 4, 2 }, { 25, false, 4, 2 }, { 49, false, 4, 2 }, { 50, true, 4, 2 },
                           { 74, true, 4, 2 }, { 75, true, 8, 4 }, { 100, true, 8, 4 } };

    for (const auto& c : cases)
    {
        // A default parameter block is enough here, because only the quality field is changed.
        P p;
        p.analysisQuality = c.quality;
        const auto s = ImagerBlockSettings::from (p, {});
        EXPECT_EQ (s.oversampled, c.oversampled) << c.quality;
        EXPECT_EQ (s.combCount, c.combs) << c.quality;
        EXPECT_EQ (s.allpassCount, c.allpasses) << c.quality;
    }

    // The exciter's first sample: below 50 the one-pole (empty, so h = x) and 0.6; from 50 the
    // 2 kHz high-pass and 0.5.
    // Default features: brightness, saturation and contrast 0.5.
    const float C = std::clamp ((0.5f * 0.5f + 0.5f * 0.5f) * (0.5f * 0.5f + 1.0f), 0.0f, 1.0f);
    // With those features C = 0.5 × 1.25 = 0.625, so drive = 3.5 and aX = 0.15.
    const float drive = 4.0f * C + 1.0f, aX = 0.6f * 0.5f * 0.5f, x = 0.4f;
    // A freshly designed biquad at 44.1 kHz, fed x once, matches the chain's empty high-pass at
    // Chain's default rate.
    ImagerBiquad high;
    high.design (ImagerBiquad::highPass, 2000.0f, 44100.0);
    const float h = high.processSample (x);

    struct Exciter { int quality; float expected; };
    // At quality 25 the expected value is 0.4 + tanh(1.4) × 0.625 × 0.15 × 0.6 ≈ 0.4 + 0.885 ×
    // 0.05625 ≈ 0.450, before the output tanh.
    const Exciter exciters[] = { { 25, x + std::tanh (x * drive) * C * aX * 0.6f },
                                 { 50, x + std::tanh (h * drive) * C * aX * 0.5f } };
    for (const auto& e : exciters)
    {
        Chain chain;
        chain.only ({ P::exciterStage });
        chain.processor.parameters.master = 100.0f;
        chain.processor.parameters.analysisQuality = e.quality;
        const auto out = chain.run ({ x }, { x });
        EXPECT_EQ (out.getSample (0, 0), std::tanh (e.expected)) << e.quality;
    }
}

TEST (ImagerChain, ColourToFrequencyWithEqualSharesWeighsEveryBandAtPointEightyThree)
{
    P p;
    p.setStage (P::colourToFrequencyStage, true);
    const auto s = ImagerBlockSettings::from (p, {});
    // Equal default colour shares weigh all three bands at 0.83.
    EXPECT_FLOAT_EQ (s.bandGainLow, 0.83f);
    EXPECT_FLOAT_EQ (s.bandGainMid, 0.83f);
    EXPECT_FLOAT_EQ (s.bandGainHigh, 0.83f);

    ImagerFeatures warm;
    warm.redShare = 0.6f; warm.greenShare = 0.3f; warm.blueShare = 0.1f;
    const auto w = ImagerBlockSettings::from (p, warm);
    // A warm picture lifts the low band to 1.1 and lowers the high band to 0.6.
    EXPECT_FLOAT_EQ (w.bandGainLow, 1.1f);
    EXPECT_FLOAT_EQ (w.bandGainHigh, 0.6f);

    p.setStage (P::colourToFrequencyStage, false);
    const auto off = ImagerBlockSettings::from (p, warm);
    // With the stage off, the low and high bands stay at exactly 1, whatever the shares.
    EXPECT_EQ (off.bandGainLow, 1.0f);
    EXPECT_EQ (off.bandGainHigh, 1.0f);
}

TEST (ImagerChain, AutomaticAndManualStageAmounts)
{
    ImagerFeatures f;
    f.panAmount = 0.5f; f.contrast = 0.75f; f.complexity = 0.9f; f.depth = 0.4f; f.saturation = 0.5f; f.brightness = 0.8f;

    P p;
    for (int s = 0; s < P::numStages; ++s)
        p.setStage ((P::Stage) s, true);

    // Every stage is on and manualMode is off, so each amount is derived from the feature set
    // above.
    const auto automatic = ImagerBlockSettings::from (p, f);
    EXPECT_FLOAT_EQ (automatic.pan, 0.65f);
    EXPECT_FLOAT_EQ (automatic.distortion, 0.6f);
    EXPECT_FLOAT_EQ (automatic.delay, 0.54f);
    EXPECT_FLOAT_EQ (automatic.reverb, 0.28f);
    EXPECT_FLOAT_EQ (automatic.exciter, 0.24f);

    // In manual mode, pan and distortion follow their knobs: −40 gives −0.4 and 100 gives 1.0.
    // Delay, reverb and exciter, with their knobs left at their defaults, give 0.25, 0.35 and 0.2.
    p.manualMode = true;
    p.setKnob (P::pan, -40.0f);
    p.setKnob (P::drive, 100.0f);
    const auto manual = ImagerBlockSettings::from (p, f);
    EXPECT_FLOAT_EQ (manual.pan, -0.4f);        // below 0.001: the stage does not run
    EXPECT_FLOAT_EQ (manual.distortion, 1.0f);
    EXPECT_FLOAT_EQ (manual.delay, 0.25f);
    EXPECT_FLOAT_EQ (manual.reverb, 0.35f);
    EXPECT_FLOAT_EQ (manual.exciter, 0.2f);

    p.setStage (P::distortionStage, false);
    // A disabled stage reports exactly 0, even in manual mode with drive at 100.
    EXPECT_EQ (ImagerBlockSettings::from (p, f).distortion, 0.0f);
}

TEST (ImagerChain, HrtfFollowsThePictureToHardRight)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        Chain chain (rate);
        chain.only ({ P::hrtfStage });
        ImagerFeatures f;
        // panX 1 puts the source hard right. The features take effect during the 64-sample run,
        // which is why the run comes before the state is read.
        f.panX = 1.0f;
        f.depth = 0.5f;
        chain.publish (f);
        chain.run (noise (64, 9), noise (64, 10));

        const auto& hrtf = chain.processor.getHrtf();
        EXPECT_EQ (hrtf.azimuthDeg, 90.0f);
        EXPECT_EQ (hrtf.elevationDeg, 0.0f);
        // The ear delay is 0.7 ms in whole samples, truncated: 30.87 becomes 30 at 44.1 kHz, and
        // 33.6 becomes 33 at 48 kHz.
        EXPECT_EQ (hrtf.delaySamples(), (int) std::trunc (0.0007 * rate));
        // At hard right, the left ear's shadow filter sits at 16 kHz and the right ear's at 20 Hz.
        EXPECT_EQ (hrtf.shadowLeft.frequency, 16000.0f);
        EXPECT_EQ (hrtf.shadowRight.frequency, 20.0f);
    }
}

TEST (ImagerChain, NonFiniteInputCountsAsZeroEverywhere)
{
    Chain a, b;
    for (auto* c : { &a, &b })
    {
        for (int s = 0; s < P::numStages; ++s)
            c->processor.parameters.setStage ((P::Stage) s, true);
        c->processor.parameters.master = 100.0f;
        c->processor.parameters.analysisQuality = 100;
        // Both chains get identical settings, including the oscillator shape, so only the input
        // samples differ.
        c->processor.parameters.lfoShape = 0;
    }

    // Both chains start from the same oscillator state; only the sample values differ.
    auto left = noise (2048, 12), right = noise (2048, 13);
    auto badLeft = left, badRight = right;
    // Each bad position holds NaN on the left and ±infinity on the right, while the clean copy
    // holds 0 there. Equal outputs show that non-finite input is treated as 0 through every stage.
    for (int i : { 3, 700, 1500 })
    {
        badLeft[(size_t) i] = std::nanf ("");
        badRight[(size_t) i] = i == 700 ? -INFINITY : INFINITY;
        left[(size_t) i] = right[(size_t) i] = 0.0f;
    }

    const auto clean = a.run (left, right);
    const auto dirty = b.run (badLeft, badRight);
    for (int i = 0; i < 2048; ++i)
    {
        // The comparison is exact and covers every sample, including those after each bad one, so
        // no stage may carry a trace of them forward.
        ASSERT_EQ (clean.getSample (0, i), dirty.getSample (0, i)) << i;
        ASSERT_EQ (clean.getSample (1, i), dirty.getSample (1, i)) << i;
    }
}

TEST (ImagerChain, AfterAnOverflowTheWetPathRecoversLikeAFreshChain)
{
    // A held value near the largest float overflows the ears' filters (the right ear's
    // low-pass sums to 1.67 times its input); the block falls back to the dry signal and the
    // chain starts clean. The stages chosen here follow no oscillator, so
    // the block after the burst must equal what a fresh chain makes of it: the ears' filters
    // too, or they keep the NaN and every block after falls back to the dry signal.
    const auto build = [] (MultiEffectImagerProProcessor& fx)
    {
        fx.prepare (48000.0, 512);
        auto& p = fx.parameters;
        p.imageLoaded = true;
        p.master = 100.0f;
        p.analysisQuality = 100;
        for (int s = 0; s < P::numStages; ++s)
            p.setStage ((P::Stage) s, false);
        for (auto s : { P::hrtfStage, P::colourToFrequencyStage, P::midSideStage })
            p.setStage (s, true);
        ImagerFeatures f;
        f.panX = -0.7f;   // the left ear louder, the right one delayed
        f.depth = 0.8f;
        p.features.publish (f);
    };

    MultiEffectImagerProProcessor recovered, fresh;
    build (recovered);
    build (fresh);

    juce::Random noise (23);
    juce::AudioBuffer<float> burst (2, 256), tail (2, 512), freshTail (2, 512);
    for (int i = 0; i < 256; ++i)
    {
        // Every burst sample either is non-finite or overflows. On the left, every seventh sample
        // from index 3 is NaN; on the right, every fifth from index 1 is infinity; the rest are
        // 3.0e38.
        burst.setSample (0, i, i % 7 == 3 ? std::nanf ("") : 3.0e38f);
        burst.setSample (1, i, i % 5 == 1 ? INFINITY : 3.0e38f);
    }
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tail.setSample (ch, i, 0.9f * (noise.nextFloat() * 2.0f - 1.0f));
    // Both processors receive the same tail, so their outputs can be compared sample by sample.
    freshTail.makeCopyOf (tail);

    recovered.process (burst, 0, 256);
    // The fallback must keep even the burst's own output finite.
    for (int i = 0; i < 256; ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (std::isfinite (burst.getSample (ch, i))) << ch << " " << i;

    // Keeps the input, because process overwrites tail in place.
    const juce::AudioBuffer<float> dry (tail);
    recovered.process (tail, 0, 512);
    fresh.process (freshTail, 0, 512);

    int wet = 0;
    for (int i = 0; i < 512; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_TRUE (std::isfinite (tail.getSample (ch, i)));
            ASSERT_EQ (tail.getSample (ch, i), freshTail.getSample (ch, i)) << ch << " " << i;
            // A sample counts as wet when it differs from tanh of its dry input, which is what the
            // fallback gives.
            wet += tail.getSample (ch, i) != std::tanh (dry.getSample (ch, i)) ? 1 : 0;
        }
    // More than 900 of the 1024 samples must differ from the fallback.
    EXPECT_GT (wet, 900);   // the wet path, not the dry fallback
}

TEST (ImagerChain, PrepareSizesTheLinesForTheRateAndKeepsTheBlocksFree)
{
    Chain chain (48000.0);
    // Comb lengths scale with the rate and truncate: 29.7 ms gives 1425 samples at 48 kHz, and 67
    // ms gives 3216.
    EXPECT_EQ (chain.processor.getCombLength (0), (int) std::trunc (29.7 * 48000.0 / 1000.0));
    EXPECT_EQ (chain.processor.getCombLength (7), (int) std::trunc (67.0 * 48000.0 / 1000.0));

    for (int s = 0; s < P::numStages; ++s)
        chain.processor.parameters.setStage ((P::Stage) s, true);
    chain.processor.parameters.chaosMode = true;

    juce::AudioBuffer<float> buffer (2, 600);
    buffer.clear();
    // This first 600-sample block runs outside the scope; only the two calls after it are watched.
    chain.processor.process (buffer, 0, 600);

    testing_rt::RealtimeScope scope;
    chain.processor.process (buffer, 0, 600);
    // A start offset of 100 with 500 samples ends exactly at the buffer's last sample.
    chain.processor.process (buffer, 100, 500);
    // Both watched calls, with all stages and chaos mode on, must leave the scope's counts clean.
    EXPECT_TRUE (scope.counts().clean());
}
}  // namespace imager_chain_test
