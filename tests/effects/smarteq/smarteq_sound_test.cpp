/*
 * Drives a prepared SmartEQ through its knobs, toggles and setters and checks the sound against
 * values worked out by hand or by an independent double-precision filter. Each test renders with
 * the shared helpers and reads the level back; most expectations treat the output as ending in
 * tanh, so atanh recovers the level before it is compared in dB. Beyond the basic responses, the
 * tests cover how solo, global mix, mono and bypass interact, how the EQ recovers from non-finite
 * input and internal overflow, and whether process stays free of allocation and locking.
 */
#include <gtest/gtest.h>

#include "effects/smarteq/SmartEqTestUtil.h"
#include "support/RealtimeTrap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <limits>
#include <random>

namespace smarteq_sound_test
{

using namespace smarteq_test;

namespace
{
    class SmartEqSound : public ::testing::Test
    {
    protected:
        // Every test starts from a freshly constructed SmartEQ prepared at the shared sample rate,
        // so no state carries over between tests.
        void SetUp() override { eq.prepare (sampleRate); }

        SmartEQ eq;
    };

    // A plain double-precision high-pass of the textbook form, independent of the code under test.
    struct ReferenceHighPass
    {
        // All coefficients are divided by a0, so process needs no a0 term; b2 equals b0 as the
        // high-pass is symmetric.
        ReferenceHighPass (double f, double q, double sr)
        {
            const double w0 = twoPi * f / sr, c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
            const double a0 = 1.0 + alpha;
            b0 = (1.0 + c) / 2.0 / a0; b1 = -(1.0 + c) / a0; b2 = b0;
            a1 = -2.0 * c / a0; a2 = (1.0 - alpha) / a0;
        }

        // Transposed direct form II: z1 and z2 hold everything the filter remembers, and each
        // sample updates them from the new input and output.
        double process (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }

        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
    };

    // Pushes every band's macro, drive and harmonics controls to their tops, turns drive and BPM
    // sync on, and puts even bands in mid mode and odd bands in side mode, so the most work runs
    // at once.
    void setWorstCase (SmartEQ& eq)
    {
        for (int b = 0; b < SmartEQ::numBands; ++b)
        {
            setKnob (eq.getMacroKnob (b, SmartEQ::dynKnob), 100.0);
            setKnob (eq.getMacroKnob (b, SmartEQ::satKnob), 100.0);
            setKnob (eq.getMacroKnob (b, SmartEQ::widKnob), 200.0);
            setKnob (eq.getMacroKnob (b, SmartEQ::lfoKnob), 100.0);
            setKnob (eq.getBandKnob (b, SmartEQ::driveAmountKnob), 100.0);
            setKnob (eq.getBandKnob (b, SmartEQ::harmonicsKnob), 100.0);
            setToggle (eq.getBandToggle (b, SmartEQ::driveToggle), true);
            setToggle (eq.getBandToggle (b, SmartEQ::bpmToggle), true);
            setToggle (eq.getBandToggle (b, b % 2 == 0 ? SmartEQ::midToggle : SmartEQ::sideToggle), true);
        }
    }
}

TEST_F (SmartEqSound, ConstructedStateIsTanhOfTheBandZeroHighPass)
{
    // Every bell and the high shelf are flat at 0 dB, so only band 0's 48 Hz cut shapes the sound.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> input (48000);
    for (auto& x : input)
        x = dist (rng);

    // The same noise goes to both channels, so one reference serves left and right.
    const auto out = render (eq, (int) input.size(), [&] (int i, float& l, float& r) { l = r = input[(size_t) i]; });

    ReferenceHighPass hp (48.0, 1.0, sampleRate);
    double worst = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        // The expected chain is band 0's 48 Hz high-pass with Q 1 followed by the output tanh.
        const double expected = std::tanh (hp.process (input[i]));
        worst = std::max ({ worst, std::abs (out[i].first - expected), std::abs (out[i].second - expected) });
    }
    EXPECT_LT (worst, 3.0e-4);   // float against double arithmetic

    EXPECT_NEAR (sineGainDb (eq, 1000.0).left, 0.0, 0.02);
    EXPECT_NEAR (sineGainDb (eq, 12000.0).left, 0.0, 0.02);
    EXPECT_NEAR (sineGainDb (eq, 48.0).left, 0.0, 0.05);    // a Q of 1 puts the corner at unity
    // 12 Hz is two octaves under the 48 Hz corner; a second-order slope of 12 dB per octave gives
    // about -24 dB there.
    EXPECT_LT (sineGainDb (eq, 12.0).left, -20.0);
}

TEST_F (SmartEqSound, BellGainsActTwiceAndSplitGainsOnlyTiltTheChannels)
{
    onlyBand (eq, 3);
    setKnob (eq.getFrequencySlider (3), 1000.0);
    setKnob (eq.getGainFader (3, false), 6.0);   // linked: the right side follows

    // Both channels show 12 dB at the bell's centre while 25 Hz, far below the bell, still shows 6
    // dB: the fader's gain applies across the band as well as shaping the bell.
    EXPECT_NEAR (sineGainDb (eq, 1000.0).left, 12.0, 0.05);
    EXPECT_NEAR (sineGainDb (eq, 1000.0).right, 12.0, 0.05);
    EXPECT_NEAR (sineGainDb (eq, 25.0).left, 6.0, 0.1);

    // With the link off the two faders move apart, and the expectations require the same -3/+3 dB
    // from 100 Hz to 8 kHz, with no bell peak at 1 kHz.
    setToggle (eq.getBandToggle (3, SmartEQ::linkStereoToggle), false);
    setKnob (eq.getGainFader (3, false), -3.0);
    setKnob (eq.getGainFader (3, true), 3.0);

    for (double f : { 100.0, 1000.0, 8000.0 })
    {
        const auto g = sineGainDb (eq, f);
        EXPECT_NEAR (g.left, -3.0, 0.02) << f;
        EXPECT_NEAR (g.right, 3.0, 0.02) << f;
    }
}

TEST_F (SmartEqSound, SettledDynamicsCutASteadyTone)
{
    // Threshold -20 dB, ratio 2: a steady -8 dBFS level sits 12 dB over and is cut by 6 dB.
    onlyBand (eq, 2);
    eq.modifyBand (2, [] (SmartEQ::Band& b) { b.dynamicOn = true; b.thresholdDb = -20.0f; b.ratio = 2.0f; });

    const float level = std::pow (10.0f, -8.0f / 20.0f);
    // A square wave flipping every 240 samples (100 Hz at 48 kHz) keeps the level at exactly -8
    // dBFS on every sample.
    const auto out = render (eq, 48000, [&] (int i, float& l, float& r) { l = r = (i / 240) % 2 == 0 ? level : -level; });

    // atanh undoes the output tanh and dividing by the input level leaves the band's gain in dB.
    const double lastGain = 20.0 * std::log10 (std::abs (std::atanh ((double) out.back().first)) / level);
    EXPECT_NEAR (lastGain, -6.0, 0.01);
    // The envelope reports the input level, not the reduced output.
    EXPECT_NEAR (eq.getEnvelopeDb (2), -8.0, 0.01);
}

TEST_F (SmartEqSound, MotionSwingsTheGainSixDecibelsEachWay)
{
    onlyBand (eq, 1);
    eq.modifyBand (1, [] (SmartEQ::Band& b) { b.motionOn = true; b.motionDepthPct = 100.0f; b.motionRateHz = 1.0f; });

    auto peakTime = [&] (double& maxDb, double& minDb)
    {
        // A constant 0.05 input lets every sample read the modulated gain directly.
        const auto out = render (eq, 48000, [] (int, float& l, float& r) { l = r = 0.05f; });
        int peakAt = 0;
        maxDb = -100.0; minDb = 100.0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double db = 20.0 * std::log10 (std::atanh ((double) out[i].first) / 0.05);
            if (db > maxDb) { maxDb = db; peakAt = (int) i; }
            minDb = std::min (minDb, db);
        }
        return peakAt;
    };

    // The phase accumulates in float, so peaks drift by a few samples per second.
    double maxDb = 0.0, minDb = 0.0;
    // At 48 kHz a quarter of a one-second cycle is 12000 samples.
    EXPECT_NEAR (peakTime (maxDb, minDb), 12000, 60);   // a quarter of a 1 Hz cycle
    EXPECT_NEAR (maxDb, 6.0, 1.0e-3);
    EXPECT_NEAR (minDb, -6.0, 1.0e-3);

    // With BPM sync the rate is 2 Hz whatever MRT shows, and the 2 Hz stays after sync goes off.
    eq.modifyBand (1, [] (SmartEQ::Band& b) { b.syncBpm = true; });
    peakTime (maxDb, minDb);                              // phase is back at 0 after a whole second
    // At 2 Hz the quarter cycle, and so the peak, falls at 6000 samples.
    EXPECT_NEAR (peakTime (maxDb, minDb), 6000, 60);
    EXPECT_FLOAT_EQ (eq.getMotionRateHz (1), 2.0f);
    // The rate knob still shows 1 Hz while sync forces 2 Hz.
    EXPECT_NEAR (eq.getBandKnob (1, SmartEQ::motionRateKnob).getValue(), 1.0, 1e-6);

    eq.modifyBand (1, [] (SmartEQ::Band& b) { b.syncBpm = false; });
    EXPECT_NEAR (peakTime (maxDb, minDb), 6000, 60);

    setKnob (eq.getBandKnob (1, SmartEQ::motionRateKnob), 0.5);   // a fresh rate replaces the stored 2 Hz
    // 0.5 Hz gives a two-second cycle, whose quarter is 24000 samples.
    EXPECT_NEAR (peakTime (maxDb, minDb), 24000, 60);
}

TEST_F (SmartEqSound, DriveAmountAndShape)
{
    struct Case { const char* name; float drv, sat; bool soft, tube; float expectedAmount; int shape; };
    const Case cases[] = {
        { "nothing to drive",     0.0f,  0.0f, false, false,  0.0f, 0 },
        { "SAT stands in",        0.0f, 40.0f, false, false, 40.0f, 1 },
        { "DRV wins over SAT",   70.0f, 40.0f, false, false, 70.0f, 1 },
        { "soft",                70.0f,  0.0f, true,  false, 70.0f, 2 },
        { "tube",                70.0f,  0.0f, false, true,  70.0f, 3 },
    };

    onlyBand (eq, 2);
    const float x = 0.3f;
    for (const auto& c : cases)
    {
        eq.modifyBand (2, [&] (SmartEQ::Band& b)
        {
            b.driveOn = true; b.driveAmountPct = c.drv; b.saturationPct = c.sat;
            b.softClip = c.soft; b.tubeMode = c.tube;
        });
        const auto out = render (eq, 64, [&] (int, float& l, float& r) { l = r = x; });

        // The drive gain is -6 dB times 1 + 3 x amount/100; for 70 % that is about 0.501 x 3.1 =
        // 1.55, for SAT's 40 % about 0.501 x 2.2 = 1.10.
        const float pre = std::pow (10.0f, -6.0f / 20.0f) * (1.0f + 3.0f * c.expectedAmount / 100.0f);
        float y = x;
        switch (c.shape)
        {
            case 1: y = std::tanh (pre * x); break;
            case 2: y = std::tanh (1.5f * pre * x); break;
            case 3: y = std::atan (2.0f * pre * x) * 0.636619f; break;
            default: break;
        }
        // The drive shape is followed by the output tanh; the last of 64 constant samples is
        // compared, after the band has settled.
        EXPECT_NEAR (out.back().first, std::tanh (y), 1.0e-6f) << c.name;
    }
}

TEST_F (SmartEqSound, StereoModesWidthAndSolo)
{
    // Left carries a tone, right is silent, through band 2 alone.
    onlyBand (eq, 2);
    auto lastPair = [&]
    {
        // Left carries a constant 0.2 and right 0; only the last sample, once settled, is returned
        // with the output tanh undone.
        const auto out = render (eq, 512, [] (int, float& l, float& r) { l = 0.2f; r = 0.0f; });
        return std::make_pair ((double) std::atanh (out.back().first), (double) std::atanh (out.back().second));
    };

    setToggle (eq.getBandToggle (2, SmartEQ::midToggle), true);
    auto p = lastPair();
    // The mid of (0.2, 0) is 0.1, so both channels carry 0.1.
    EXPECT_NEAR (p.first, 0.1, 1e-6); EXPECT_NEAR (p.second, 0.1, 1e-6);

    setToggle (eq.getBandToggle (2, SmartEQ::sideToggle), true);
    p = lastPair();
    // The expectations require left 0.1 and right -0.1 once side is also on.
    EXPECT_NEAR (p.first, 0.1, 1e-6); EXPECT_NEAR (p.second, -0.1, 1e-6);

    setToggle (eq.getBandToggle (2, SmartEQ::sideToggle), false);
    // With side off, width 0 brings both channels back to 0.1.
    setKnob (eq.getMacroKnob (2, SmartEQ::widKnob), 0.0);
    p = lastPair();
    EXPECT_NEAR (p.first, 0.1, 1e-6); EXPECT_NEAR (p.second, 0.1, 1e-6);
}

TEST_F (SmartEqSound, SoloSilencesTheOtherBandsOutputsNotTheirInputs)
{
    setToggle (eq.getBandToggle (2, SmartEQ::soloToggle), true);
    // With band 2 soloed and every setting otherwise at its construction value, the test requires
    // each output sample to be exactly zero.
    const auto silent = render (eq, 4800, [] (int i, float& l, float& r) { l = r = 0.3f * (float) std::sin (twoPi * 1000.0 * i / sampleRate); });
    for (const auto& s : silent)
        ASSERT_EQ (s.first, 0.0f);

    // At mix 50 each of the five other bands halves the signal instead: 1/32 overall.
    for (int b : { 0, 1, 3, 4, 5 })
        setKnob (eq.getBandKnob (b, SmartEQ::mixKnob), 50.0);
    // 0.5 to the fifth power is 1/32, about -30.1 dB.
    EXPECT_NEAR (sineGainDb (eq, 1000.0).left, 20.0 * std::log10 (1.0 / 32.0), 0.05);
}

TEST_F (SmartEqSound, GlobalMixZeroOutputGainMonoAndBypass)
{
    setWorstCase (eq);
    // Even under the heaviest settings, mix 0 must leave only the dry signal with the output gain
    // and tanh applied; 6 dB is a factor of about 1.995.
    setKnob (eq.getGlobalMixKnob(), 0.0);
    setKnob (eq.getOutputGainKnob(), 6.0);
    const float g = std::pow (10.0f, 6.0f / 20.0f);

    std::vector<float> l (256), r (256);
    for (size_t i = 0; i < l.size(); ++i)
    {
        // The left peak of 1.5 exceeds full scale, so the tanh visibly bends it.
        l[i] = 1.5f * (float) std::sin (0.05 * (double) i);
        r[i] = 0.7f * (float) std::cos (0.03 * (double) i);
    }
    auto pl = l, pr = r;
    eq.getProcessor().process (pl.data(), pr.data(), (int) pl.size());
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_FLOAT_EQ (pl[i], std::tanh (l[i] * g)) << i;
        ASSERT_FLOAT_EQ (pr[i], std::tanh (r[i] * g)) << i;
    }

    // MONO sums after the output gain.
    setToggle (eq.getMonoButton(), true);
    pl = l; pr = r;
    eq.getProcessor().process (pl.data(), pr.data(), (int) pl.size());
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_FLOAT_EQ (pl[i], std::tanh ((l[i] * g + r[i] * g) / 2.0f)) << i;
        // Both channels carry the same mono sum.
        ASSERT_EQ (pl[i], pr[i]);
    }

    // Bypassed: not a bit changes, not even the out-of-range and non-finite samples.
    setToggle (eq.getBypassButton(), true);
    EXPECT_FALSE (eq.isActive());
    // A NaN and a value of 7 would change under any processing, so bit equality proves the signal
    // went untouched.
    l[3] = std::numeric_limits<float>::quiet_NaN();
    l[4] = 7.0f;
    pl = l; pr = r;
    eq.getProcessor().process (pl.data(), pr.data(), (int) pl.size());
    EXPECT_EQ (0, std::memcmp (pl.data(), l.data(), l.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (pr.data(), r.data(), r.size() * sizeof (float)));
}

TEST_F (SmartEqSound, ActiveWhileABandIsOnAndNotBypassed)
{
    EXPECT_TRUE (eq.isActive());
    // Every band is switched off through its toggle, and one is switched back on through the
    // direct setter.
    for (int b = 0; b < SmartEQ::numBands; ++b)
        setToggle (eq.getBandToggle (b, SmartEQ::enableToggle), false);
    EXPECT_FALSE (eq.isActive());
    eq.setBandEnabled (4, true);
    EXPECT_TRUE (eq.isActive());
    eq.setBypassed (true);
    EXPECT_FALSE (eq.isActive());
}

TEST_F (SmartEqSound, NonFiniteInputDoesNotLatchTheBands)
{
    // Detector, oscillator and filters all busy; the poisoned instance must continue exactly
    // as one that was fed silence instead.
    SmartEQ clean;
    clean.prepare (sampleRate);
    for (auto* e : { &eq, &clean })
        for (int b = 0; b < SmartEQ::numBands; ++b)
        {
            setKnob (e->getMacroKnob (b, SmartEQ::dynKnob), 60.0);
            setKnob (e->getMacroKnob (b, SmartEQ::lfoKnob), 40.0);
            setKnob (e->getGainFader (b, false), 4.0);
        }

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Left cycles through NaN, +inf and -inf and right alternates NaN and +inf, so every band's
    // state sees every kind of non-finite value.
    render (eq, 512, [&] (int i, float& l, float& r) { l = i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf); r = i % 2 ? nan : inf; });
    render (clean, 512, [] (int, float& l, float& r) { l = r = 0.0f; });

    auto sine = [] (int i, float& l, float& r) { l = r = 0.8f * (float) std::sin (twoPi * 440.0 * i / sampleRate); };
    const auto a = render (eq, 2048, sine);
    const auto b = render (clean, 2048, sine);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (a[i].first) && std::isfinite (a[i].second)) << i;
        ASSERT_LE (std::abs (a[i].first), 1.0f);
        // Bitwise equality with the instance fed silence: nothing from the poisoned input may
        // survive.
        ASSERT_EQ (a[i].first, b[i].first) << i;
        ASSERT_EQ (a[i].second, b[i].second) << i;
    }
}

TEST_F (SmartEqSound, ABandThatOverflowsRecovers)
{
    // The macro EQ stores gains unlimited: 400 dB overflows floats inside the chain.
    std::array<float, 6> huge;
    huge.fill (400.0f);
    // Amount 100 applies the 400 dB to every band, enough to overflow a float inside the chain.
    eq.applyMacroEq (100.0f, huge);
    const auto blown = render (eq, 4096, [] (int i, float& l, float& r) { l = r = 0.5f * (float) std::sin (0.01 * i); });
    for (const auto& s : blown)
        ASSERT_TRUE (std::isfinite (s.first) && std::abs (s.first) <= 1.0f);

    std::array<float, 6> zero {};
    eq.applyMacroEq (100.0f, zero);
    // A second of silence lets the bands settle before the flat response is measured.
    render (eq, 48000, [] (int, float& l, float& r) { l = r = 0.0f; });
    EXPECT_NEAR (sineGainDb (eq, 1000.0).left, 0.0, 0.02);
}

TEST_F (SmartEqSound, ProcessAllocatesAndLocksNothing)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "allocation trap not in this build";

    setWorstCase (eq);
    std::vector<float> l (8192, 0.25f), r (8192, -0.25f);
    // One block outside the trap, so any work done only on the first call is not counted.
    eq.getProcessor().process (l.data(), r.data(), 512);

    testing_rt::RealtimeScope scope;
    for (int n : { 64, 512, 8192 })
        eq.getProcessor().process (l.data(), r.data(), n);
    EXPECT_TRUE (scope.counts().clean());
}
}  // namespace smarteq_sound_test
