/*
 * Checks the analysis engines one at a time against plain reference forms: the level tracker's
 * gain smoothing, the mel front end's short transform and framing, the onset network's weights and
 * its side-by-side kernels, the transient detector's sum, gate, refractory time and presets, and
 * the envelope follower's block stepping. Several checks rebuild the result the slow, literal way
 * in this file (literalMelFrame, literalNetwork, one step() per sample) and demand the same float,
 * so reordering float operations in the engines fails here even when the values are close. Rng
 * gives repeatable inputs from a seed, and preparedDetector and probabilityOfLogit feed the
 * detector checks.
 */
#include <gtest/gtest.h>

#include "engines/GestureGenerator.h"
#include "engines/IntensityGovernor.h"
#include "engines/LevelTracker.h"
#include "engines/MelSpectrogram.h"
#include "engines/PeriodicityAnalyzer.h"
#include "engines/TransientDetector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace analysis_modules_test
{

namespace
{
    struct Rng
    {
        std::uint32_t state;
        // One linear congruential step; the top 24 bits divided by 2^23 give 0..2, so after the
        // minus one each value lies in [-1, 1), and a given seed always gives the same sequence.
        float next() { state = state * 1664525u + 1013904223u; return (float) (state >> 8) / 8388608.0f - 1.0f; }
    };

    std::vector<float> constant (int n, float value) { return std::vector<float> ((size_t) n, value); }
}

//==============================================================================
TEST (LevelTracker, MatchMovesFivePercentTowardsTheRatioPerBlock)
{
    LevelTracker tracker;
    tracker.prepare (48000.0);

    auto in = constant (256, 0.1f);
    tracker.measure (in.data(), in.data(), 256);
    // A constant block has an RMS equal to its value, so the measured input level is exactly 0.1.
    EXPECT_FLOAT_EQ (tracker.inputRms, 0.1f);

    float expected = 1.0f;
    for (int block = 0; block < 20; ++block)
    {
        // Output RMS 0.3 against input RMS 0.1 sets a target gain of 1/3; one block moves the gain
        // from 1 to 0.95 + 0.05/3 = 0.96667, and the next block to 0.95 * 0.96667 + 0.01667 =
        // 0.9350.
        auto l = constant (256, 0.3f), r = constant (256, -0.3f);   // three times louder
        tracker.matchLevel (l.data(), r.data(), 256);
        expected = 0.95f * expected + 0.05f * (1.0f / 3.0f);
        ASSERT_NEAR (tracker.matchGain, expected, 1.0e-6f) << block;
        // The block is scaled by the gain already updated for this block, not by the previous one.
        ASSERT_NEAR (l[10], 0.3f * expected, 1.0e-6f);
        ASSERT_NEAR (r[10], -0.3f * expected, 1.0e-6f);
    }

    // A silent output, or a silent input, leaves the gain and the block alone.
    const float gain = tracker.matchGain;
    auto silent = constant (256, 0.0f);
    // A zero output RMS gives no ratio to move towards, so the gain keeps its value.
    tracker.matchLevel (silent.data(), silent.data(), 256);
    EXPECT_EQ (tracker.matchGain, gain);
    // A silent input sets inputRms to zero, so the loud block that follows has no ratio either and
    // must come back unscaled.
    tracker.measure (silent.data(), silent.data(), 256);
    auto loud = constant (256, 0.5f);
    tracker.matchLevel (loud.data(), loud.data(), 256);
    EXPECT_EQ (tracker.matchGain, gain);
    EXPECT_EQ (loud[0], 0.5f);
}

//==============================================================================
TEST (MelSpectrogram, OneShortTransformGivesTheDirectSumAtEveryFrequency)
{
    MelSpectrogram mel;
    mel.prepare (48000.0);

    // Even trials use full-scale noise and odd trials use noise 100 times quieter, so the relative
    // tolerance is exercised at both levels.
    Rng rng { 7 };
    std::vector<float> frame (2048), fast (1025);
    for (int trial = 0; trial < 6; ++trial)
    {
        for (auto& x : frame)
            x = rng.next() * (trial % 2 == 0 ? 1.0f : 0.01f);
        mel.computePower (frame.data(), fast.data());

        const double twoPi = 6.283185307179586;
        for (int j = 0; j < 1025; ++j)
        {
            double re = 0.0, im = 0.0;
            // The reference sums only every fourth sample, which is the decimated frame the
            // transform sees; the factor 4 below restores the scale of the full-length sum.
            for (int m = 0; m < 2048; m += 4)
            {
                re += frame[(size_t) m] * std::cos (twoPi * j * m / 2048.0);
                im -= frame[(size_t) m] * std::sin (twoPi * j * m / 2048.0);
            }
            const double direct = (4.0 * re) * (4.0 * re) + (4.0 * im) * (4.0 * im);
            // The tolerance is relative (1e-4 of the power) plus 1e-7 absolute, so bins near zero
            // are not held to an impossible relative bound.
            ASSERT_NEAR (fast[(size_t) j], direct, 1.0e-4 * direct + 1.0e-7) << "trial " << trial << " bin " << j;
        }
    }
}

namespace
{
    /** The front end's frame as first written: the whole frame windowed, the decimated samples
        transformed, the power read at j mod 512 for every frequency, each band summed bin after
        bin, then its logarithm. */
    std::uint32_t bitsOf (float v)
    {
        // Comparing bit patterns instead of float values tells -0 from 0 and makes the mel checks
        // exact to the last bit.
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return bits;
    }

    std::array<float, MelSpectrogram::numBands> literalMelFrame (const MelSpectrogram& mel, const float* frame)
    {
        // The buffer holds 1024 floats: the 512 decimated samples and zeros after them, and the
        // transform then returns interleaved real and imaginary pairs.
        std::vector<float> windowed (2048), buffer (1024, 0.0f), power (1025);
        for (int i = 0; i < 2048; ++i)
            windowed[(size_t) i] = frame[i] * mel.window[(size_t) i];
        for (int m = 0; m < 512; ++m)
            buffer[(size_t) m] = windowed[(size_t) (4 * m)];
        dsp::RealFft fft { 9 };
        fft.performRealOnlyForwardTransform (buffer.data());
        for (int j = 0; j < 1025; ++j)
        {
            // Taking every fourth sample makes the spectrum repeat every 512 bins, so each of the
            // 1025 frequencies reads bin j mod 512; for example j = 700 reads bin 188.
            const int k = j % 512;
            const float re = 4.0f * buffer[(size_t) (2 * k)], im = 4.0f * buffer[(size_t) (2 * k + 1)];
            power[(size_t) j] = re * re + im * im;
        }

        std::array<float, MelSpectrogram::numBands> bands {};
        for (int k = 0; k < MelSpectrogram::numBands; ++k)
        {
            const float* row = mel.filterbank.data() + (size_t) k * 1025;
            float sum = 0.0f;
            // Only the bins from filterStart to filterEnd are summed, in ascending order, which
            // fixes the rounding the engine must reproduce.
            for (int j = mel.filterStart[(size_t) k]; j < mel.filterEnd[(size_t) k]; ++j)
                sum += row[j] * power[(size_t) j];
            // The floor 1e-10 keeps silence and underflow finite: an all-zero frame gives
            // log(1e-10), about -23.03.
            bands[(size_t) k] = std::log (std::max (sum, 1.0e-10f));
        }
        return bands;
    }
}

// Every analysed frame must be the float of the literal frame over the same 2048 samples (the
// non-finite ones as zeros), at rates whose filters differ in width and overlap, with blocks
// that end inside and across hops, quiet and loud and with powers beyond the float range.
TEST (MelSpectrogram, EveryFrameIsTheLiteralFrame)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        MelSpectrogram mel;
        mel.prepare (rate);
        // Each rate seeds its own noise, so the four rates see different signals.
        Rng rng { (std::uint32_t) rate };

        const int total = 512 * 24;
        std::vector<float> signal ((size_t) total);
        for (int i = 0; i < total; ++i)
        {
            const float u = rng.next();
            const int part = i / 2048;
            // Each 2048-sample part tests one case: values near the float minimum, NaNs every 97
            // samples, values whose squared sums pass the float range, negative infinities every
            // 61 samples, then slowly changing sines with a little noise.
            signal[(size_t) i] = part == 0 ? 1.0e-30f * u
                               : part == 1 ? (i % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : u)
                               : part == 2 ? 3.0e18f * u
                               : part == 3 ? (i % 61 == 0 ? -std::numeric_limits<float>::infinity() : 0.25f * u)
                               : std::sin (0.01f * (float) i * (1.0f + 0.001f * (float) part)) + 0.01f * u;
        }
        // The expected frames are built from this copy, where every NaN and infinity counts as
        // zero.
        std::vector<float> heard (signal);   // what the frame holds
        for (auto& x : heard)
            if (! std::isfinite (x))
                x = 0.0f;

        int pushed = 0, frames = 0;
        // The push sizes run 1, 10, 73, 514, 601, 1210, 973 and so on, so pushes end inside a hop,
        // exactly on one, or across several.
        for (int size = 1; pushed < total; size = size * 7 % 1500 + 3)
        {
            const int count = std::min (size, total - pushed);
            const bool analysed = mel.push (signal.data() + pushed, count);
            pushed += count;
            // A push must report an analysed frame exactly when the running total passes at least
            // one more multiple of 512.
            ASSERT_EQ (analysed, pushed / 512 > frames) << rate << " at " << pushed;
            frames = pushed / 512;
            if (! analysed)
                continue;

            std::vector<float> frame (2048, 0.0f);
            // When one push passes several hops, only the last frame is checked; it covers the
            // 2048 samples ending at the last hop boundary.
            const int end = frames * 512;
            for (int i = 0; i < 2048; ++i)
                frame[(size_t) i] = end - 2048 + i >= 0 ? heard[(size_t) (end - 2048 + i)] : 0.0f;
            const auto expected = literalMelFrame (mel, frame.data());
            for (int k = 0; k < MelSpectrogram::numBands; ++k)
                ASSERT_EQ (bitsOf (mel.bands[(size_t) k]), bitsOf (expected[(size_t) k])) << rate << " frame " << frames << " band " << k;
        }
    }
}

TEST (MelSpectrogram, FramesEveryHopWhateverTheBlockSizes)
{
    // One push of the whole signal and pushes of odd sizes give the same history; silence gives
    // the floor's logarithm; the frame count stops at 16.
    MelSpectrogram whole, pieces;
    whole.prepare (44100.0);
    pieces.prepare (44100.0);

    Rng rng { 3 };
    std::vector<float> signal (512 * 20);
    for (auto& x : signal)
        x = 0.5f * rng.next();

    // All 20 hops arrive in one call, which must still report an analysed frame.
    EXPECT_TRUE (whole.push (signal.data(), (int) signal.size()));
    int offset = 0, analysedPushes = 0;
    for (const int size : { 1, 511, 37, 1000, 3, 4000 })
    {
        analysedPushes += pieces.push (signal.data() + offset, size) ? 1 : 0;
        offset += size;
    }
    pieces.push (signal.data() + offset, (int) signal.size() - offset);

    // Twenty hops were framed but the count stops at 16, and the ring's write position wraps to 20
    // mod 16 = 4.
    EXPECT_EQ (whole.frameCount, 16);
    EXPECT_EQ (whole.writePos, 20 % 16);
    EXPECT_EQ (analysedPushes, 3);   // the pushes that completed a hop: 511 (with the 1), 1000, 4000
    for (int f = 0; f < 16; ++f)
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ (whole.history[(size_t) f][(size_t) k], pieces.history[(size_t) f][(size_t) k]);

    MelSpectrogram quiet;
    quiet.prepare (44100.0);
    std::vector<float> zeros (512, 0.0f);
    // One hop of zeros is enough for a frame, and every band must read the floor's logarithm.
    EXPECT_TRUE (quiet.push (zeros.data(), 512));
    for (auto band : quiet.bands)
        EXPECT_FLOAT_EQ (band, std::log (1.0e-10f));
}

//==============================================================================
TEST (OnsetNetwork, WeightsComeFromTheSeed42Generator)
{
    // Values of the generator worked out apart from the code: (state >> 16) mod 10000 of
    // state * 1103515245 + 12345 from 42, scaled, with the fixed overrides on top.
    const OnsetNetwork net;
    EXPECT_FLOAT_EQ (net.convWeights[0], -0.3f);                 // left column override
    EXPECT_NEAR (net.convWeights[1], 0.28806f, 1.0e-6f);              // draw 2 (value 9801)
    EXPECT_FLOAT_EQ (net.convWeights[2], 0.3f);                  // right column override
    EXPECT_NEAR (net.convWeights[4], 0.09744f, 1.0e-6f);              // draw 5 (value 6624)
    EXPECT_NEAR (net.convWeights[7], 0.25608f, 1.0e-6f);
    EXPECT_FLOAT_EQ (net.convWeights[8 * 9 + 4], 0.15f);
    EXPECT_NEAR (net.dense1Weights[0], -0.05956f, 1.0e-6f);
    EXPECT_NEAR (net.dense1Weights[1], -0.13684f, 1.0e-6f);
    EXPECT_NEAR (net.dense1Weights[511], 0.195f, 1.0e-6f);
    EXPECT_NEAR (net.dense2Weights[0], -0.014f, 1.0e-6f);
    EXPECT_NEAR (net.outWeights[0], -0.26808f * 1.5f, 1.0e-6f);
    EXPECT_NEAR (net.outWeights[63], -0.01794f, 1.0e-6f);
    EXPECT_FLOAT_EQ (net.outBias, -1.5f);

    // The sum over all 512 first-layer weights catches a wrong draw in positions the single checks
    // above do not cover.
    double checksum = 0.0;
    for (int i = 0; i < 512; ++i)
        checksum += net.dense1Weights[(size_t) i];
    EXPECT_NEAR (checksum, -8.51124, 1.0e-4);

    std::vector<float> wrongSize (100, 1.0f);
    // An input that is not 1024 values long is refused, and evaluate returns exactly 0.
    EXPECT_EQ (net.evaluate (wrongSize.data(), 100), 0.0f);
    std::vector<float> floor (1024, std::log (1.0e-10f));
    // An input of all floor values still has to give a probability strictly between 0 and 1.
    const float p = net.evaluate (floor.data(), 1024);
    EXPECT_GT (p, 0.0f);
    EXPECT_LT (p, 1.0f);
}

namespace
{
    /** The network as written: one kernel after another, then the two dense layers. */
    float literalNetwork (const OnsetNetwork& net, const float* input)
    {
        // A 3x3 convolution with no padding leaves rows-2 by columns-2 outputs for each kernel.
        constexpr int rows = OnsetNetwork::rows, columns = OnsetNetwork::columns, outRows = rows - 2, outColumns = columns - 2;
        std::array<float, OnsetNetwork::kernels> pool {};
        for (int k = 0; k < OnsetNetwork::kernels; ++k)
        {
            const float* w = net.convWeights.data() + k * 9;
            float sum = 0.0f;
            for (int r = 0; r < outRows; ++r)
                for (int c = 0; c < outColumns; ++c)
                {
                    // Each output starts from the kernel's bias and adds the three kernel rows in
                    // order; the engine has to keep this order of additions to give the same
                    // float.
                    float s = net.convBias[(size_t) k];
                    for (int dr = 0; dr < 3; ++dr)
                    {
                        const float* in = input + (r + dr) * columns + c;
                        s += in[0] * w[3 * dr] + in[1] * w[3 * dr + 1] + in[2] * w[3 * dr + 2];
                    }
                    sum += std::max (s, 0.0f);
                }
            // Each kernel's rectified outputs are averaged over the whole grid, giving one pooled
            // value per kernel.
            pool[(size_t) k] = sum / (float) (outRows * outColumns);
        }

        std::array<float, OnsetNetwork::hidden1> h1 {};
        for (int o = 0; o < OnsetNetwork::hidden1; ++o)
        {
            float s = net.dense1Bias[(size_t) o];
            for (int i = 0; i < OnsetNetwork::kernels; ++i)
                s += pool[(size_t) i] * net.dense1Weights[(size_t) (OnsetNetwork::kernels * o + i)];
            h1[(size_t) o] = std::max (s, 0.0f);
        }

        float out = net.outBias;
        for (int o = 0; o < OnsetNetwork::hidden2; ++o)
        {
            float s = net.dense2Bias[(size_t) o];
            for (int i = 0; i < OnsetNetwork::hidden1; ++i)
                s += h1[(size_t) i] * net.dense2Weights[(size_t) (OnsetNetwork::hidden1 * o + i)];
            // The second hidden layer is never stored; each rectified unit goes straight into the
            // output sum.
            out += std::max (s, 0.0f) * net.outWeights[(size_t) o];
        }
        // A logistic function turns the output sum into a probability.
        return 1.0f / (1.0f + std::exp (-out));
    }
}

// The kernels run side by side; every probability must be the float of the kernel-by-kernel
// form. Log-mel-like rows, inputs where the rectifier cuts at -0 and exact zeros, large values
// whose sums round differently in any other order, and biases moved off their default.
TEST (OnsetNetwork, KernelsSideBySideGiveTheKernelByKernelFloats)
{
    OnsetNetwork net;
    Rng rng { 2024u };
    // Nonzero conv biases make sure the bias term is checked; with the defaults it could be
    // misplaced and still pass.
    for (auto& b : net.convBias)
        b = 0.05f * rng.next();

    const int size = OnsetNetwork::rows * OnsetNetwork::columns;
    const auto fixture = [&rng, size] (int kind)
    {
        std::vector<float> x ((size_t) size);
        for (int i = 0; i < size; ++i)
        {
            const float u = rng.next();
            switch (kind)
            {
                case 0:  x[(size_t) i] = -23.0f + 12.0f * u + 0.1f * (float) (i % 64); break;   // log-mel bands
                // Runs of exact zeros and of -0 in place of negative values test the rectifier at
                // both zeros.
                case 1:  x[(size_t) i] = (i / 5) % 3 == 0 ? 0.0f : (u < 0.0f ? -0.0f : u); break;
                // Values near 3e5 make large sums whose rounding depends on the order of
                // additions.
                case 2:  x[(size_t) i] = 3.0e5f * u; break;
                default: x[(size_t) i] = u * u * u * 40.0f; break;
            }
        }
        return x;
    };

    for (int kind = 0; kind < 4; ++kind)
        for (int trial = 0; trial < 8; ++trial)
        {
            const auto x = fixture (kind);
            const float expected = literalNetwork (net, x.data());
            // Equality here is exact: the side-by-side kernels must round the same way as the
            // literal form.
            ASSERT_EQ (net.evaluate (x.data(), size), expected) << "kind " << kind << " trial " << trial;
        }

    // The seeded kernels 8-15 are all alike and 0-7 differ in one column only, so a kernel in
    // the wrong lane would pass above; every kernel its own weights here.
    for (int trial = 0; trial < 8; ++trial)
    {
        // Random weights give each kernel different values in every position, so a kernel computed
        // in the wrong lane shows up.
        for (auto& w : net.convWeights)
            w = 0.4f * rng.next();
        for (int kind = 0; kind < 4; ++kind)
        {
            const auto x = fixture (kind);
            const float expected = literalNetwork (net, x.data());
            ASSERT_EQ (net.evaluate (x.data(), size), expected) << "own weights, kind " << kind << " trial " << trial;
        }
    }

    // The seeded network, with its default biases, must match as well.
    const OnsetNetwork seeded;
    const auto x = fixture (0);
    EXPECT_EQ (seeded.evaluate (x.data(), size), literalNetwork (seeded, x.data()));
}

// The comparison above must have run the widest form this processor takes.
TEST (OnsetNetwork, RunsTheWidestKernelFormTheProcessorHas)
{
   #if defined (__x86_64__) && defined (__GNUC__)
    __builtin_cpu_init();
    // The widest form is 16 kernels per pass with AVX-512F, 8 with AVX2, and 4 otherwise on x86-64
    // with a GNU-compatible compiler.
    const int widest = __builtin_cpu_supports ("avx512f") ? 16 : __builtin_cpu_supports ("avx2") ? 8 : 4;
    EXPECT_EQ (OnsetNetwork::kernelsPerPass(), widest);
   #else
    // Without the cpu query, only a positive kernel count can be checked.
    EXPECT_GE (OnsetNetwork::kernelsPerPass(), 1);
   #endif
}

//==============================================================================
namespace
{
    TransientDetector preparedDetector()
    {
        TransientDetector detector;
        detector.prepare (48000.0);
        return detector;
    }

    // The cases are written as logits, and this maps each one to the probability that decide
    // takes.
    float probabilityOfLogit (float logit) { return 1.0f / (1.0f + std::exp (-logit)); }
}

TEST (TransientDetector, CumulativeSumTriggers)
{
    struct Case { const char* name; bool oneSided; float logit; std::vector<int> expectedTriggers; };
    // With the drift at 0.4, a logit of 0.4 adds nothing to the one-sided sum, and a logit of 1.0
    // adds 0.6 per frame: 0.6, 1.2, then 1.8 reaches 1.5 at frame 2, and after the reset it fires
    // again at frames 5, 8 and 11.
    const Case cases[] = {
        { "0.4 equals the drift", true, 0.4f, {} },
        { "1.0 every third frame", true, 1.0f, { 2, 5, 8, 11 } },
        { "two-sided 0.6", false, 0.6f, { 2, 5, 8, 11 } },        // 0.6, 1.2, 1.8 >= 1.5
        { "two-sided negative resets", false, -1.0f, {} },
    };

    for (const auto& c : cases)
    {
        auto detector = preparedDetector();
        detector.oneSided = c.oneSided;
        detector.cusumDrift = 0.4f;
        detector.cusumHigh = 1.5f;
        detector.cusumLow = -1.5f;
        // With the gate's threshold above any probability and no refractory time, the sum is the
        // only path to a trigger.
        detector.onThreshold = 1.1f;    // the gate never opens: the sum alone decides
        detector.refractorySamples = 0;

        std::vector<int> triggers;
        for (int frame = 0; frame < 12; ++frame)
        {
            if (detector.decide (probabilityOfLogit (c.logit)))
                triggers.push_back (frame);
            // decide is called directly, so the clock is moved one 512-sample hop by hand.
            detector.sampleClock += 512;
            // The one-sided sum never goes below zero, and the two-sided one never below its low
            // limit.
            ASSERT_GE (detector.cusum, c.oneSided ? 0.0f : detector.cusumLow) << c.name;
        }
        EXPECT_EQ (triggers, c.expectedTriggers) << c.name;
    }
}

TEST (TransientDetector, RefractoryTimeAndEnvelopeShape)
{
    auto detector = preparedDetector();
    detector.applyPreset (1);
    EXPECT_EQ (detector.refractorySamples, 720);   // 15 ms at 48 kHz

    // A sure onset opens the gate; a second one 300 samples later is inside the refractory time.
    EXPECT_TRUE (detector.decide (0.95f));
    detector.sampleClock += 300;
    EXPECT_FALSE (detector.decide (0.95f));
    // 300 + 420 = 720 samples after the first trigger, exactly the refractory time, is already
    // allowed.
    detector.sampleClock += 420;
    EXPECT_TRUE (detector.decide (0.95f));

    auto quiet = preparedDetector();
    quiet.applyPreset (3);
    quiet.refractorySamples = 0;
    // The peak is 1.2 times the probability clamped to 0.5..1: 0.75 gives 0.9, and 0.3 gives 0.36,
    // raised to 0.5.
    for (const float probability : { 0.75f, 0.3f })    // peaks 0.9 and (clamped up) 0.5
    {
        quiet.cusum = 10.0f;   // a sum far past its limit triggers whatever the probability
        ASSERT_TRUE (quiet.decide (probability));

        float highest = 0.0f, lastNonZero = 0.0f;
        int heldSamples = 0;
        // The loop steps until the envelope is back in stage 0, with a cap in case it never
        // returns.
        for (int i = 0; i < 200000 && ! (quiet.envelope.stage == 0 && i > 0); ++i)
        {
            quiet.envelope.step();
            highest = std::max (highest, quiet.envelope.value);
            // Stage 2 is the hold, so the steps counted in it must equal the hold length.
            heldSamples += quiet.envelope.stage == 2 ? 1 : 0;
            if (quiet.envelope.value > 0.0f)
                lastNonZero = quiet.envelope.value;
        }
        EXPECT_GE (highest, 0.5f) << probability;
        EXPECT_NEAR (highest, std::clamp (1.2f * probability, 0.5f, 1.0f), 1.0e-6f);
        EXPECT_EQ (heldSamples, quiet.envelope.holdSamples);
        EXPECT_EQ (quiet.envelope.stage, 0);
        EXPECT_EQ (quiet.envelope.value, 0.0f) << "the release ends at exactly 0";
        // The release gets to about 0.001 and then drops to exactly 0 instead of decaying forever.
        EXPECT_LT (lastNonZero, 0.00101f);
    }
}

// The detector steps its envelope a block at a time; every block must leave the value, the
// stage and the count of one step() per sample. Triggers land in each stage, the hold is cut
// below a count already reached, the attack ends by its count or by its level, and the idle
// decay starts from values left by hand (a stage outside 0..3 decays as idle).
TEST (EnvelopeFollower, StepsInBlocksGiveTheSampleBySampleFloats)
{
    // In an event a negative field means that field is left alone; zero peak means no trigger.
    struct Event { int atSample; float peak; float holdMs; float value; int stage; };
    struct Case { const char* name; float attackMs, holdMs, releaseMs; std::vector<Event> events; };
    const Case cases[] = {
        { "trigger, hold, release to 0, idle", 0.5f, 5.0f, 30.0f, { { 100, 0.9f, -1.0f, -1.0f, -1 } } },
        { "slow attack ends by its count", 20.0f, 2.0f, 10.0f, { { 10, 1.0f, -1.0f, -1.0f, -1 } } },
        { "retriggers in attack, hold and release", 3.0f, 8.0f, 80.0f,
          { { 0, 0.6f, -1.0f, -1.0f, -1 }, { 90, 1.0f, -1.0f, -1.0f, -1 }, { 700, 0.5f, -1.0f, -1.0f, -1 },
            { 3000, 0.8f, -1.0f, -1.0f, -1 } } },
        { "hold cut below the count", 0.1f, 100.0f, 20.0f, { { 5, 0.7f, -1.0f, -1.0f, -1 }, { 2000, 0.0f, 1.0f, -1.0f, -1 } } },
        { "idle decay from a value left by hand", 1.0f, 5.0f, 30.0f, { { 0, 0.0f, -1.0f, 0.37f, 0 }, { 5000, 0.0f, -1.0f, 2.0e-37f, 0 } } },
        { "a stage outside 0..3", 1.0f, 5.0f, 30.0f, { { 0, 0.0f, -1.0f, 0.8f, 7 } } },
    };
    // Block sizes cycle through 1 to 1000, so block ends fall inside each stage and on stage
    // changes.
    const int blockSizes[] = { 1, 7, 64, 511, 33, 512, 2, 1000 };

    for (const auto& c : cases)
    {
        EnvelopeFollower single, blocks;
        for (auto* e : { &single, &blocks })
        {
            e->sampleRate = 48000.0;
            e->attackMs = c.attackMs;
            e->holdMs = c.holdMs;
            e->releaseMs = c.releaseMs;
            e->updateCoefficients();
        }

        int clock = 0;
        size_t nextEvent = 0;
        for (int b = 0; clock < 12000; ++b)
        {
            // An event is applied before the first block that starts at or after its sample, to
            // both followers alike, so any difference comes from stepMany alone.
            if (nextEvent < c.events.size() && clock >= c.events[nextEvent].atSample)
            {
                const auto& ev = c.events[nextEvent++];
                for (auto* e : { &single, &blocks })
                {
                    if (ev.peak > 0.0f)   e->trigger (ev.peak);
                    // Shortening the hold after the counter is already past the new length checks
                    // how stepMany ends a hold cut short.
                    if (ev.holdMs >= 0.0f) e->setHoldMs (ev.holdMs);
                    if (ev.value >= 0.0f) e->value = ev.value;
                    if (ev.stage >= 0)    e->stage = ev.stage;
                }
            }

            const int n = blockSizes[b % 8];
            for (int i = 0; i < n; ++i)
                single.step();
            blocks.stepMany (n);
            clock += n;

            ASSERT_EQ (blocks.value, single.value) << c.name << ", block " << b;
            // Value equality treats -0 and 0 as the same, so the sign is compared on its own.
            ASSERT_EQ (std::signbit (blocks.value), std::signbit (single.value)) << c.name << ", block " << b;
            ASSERT_EQ (blocks.stage, single.stage) << c.name << ", block " << b;
            // The stage counter has to match as well, or the next block would time its stage
            // differently.
            ASSERT_EQ (blocks.counter, single.counter) << c.name << ", block " << b;
        }
    }
}

TEST (TransientDetector, PresetsAndPrepare)
{
    // Each row holds a preset's thresholds, refractory samples, envelope attack and hold in
    // samples, and the sum's limit; the limit's negative is the low limit, and the drift is 0.4
    // for every preset.
    struct Row { int preset; float on, off; std::int64_t refractory; int attack, hold; float h; };
    const Row rows[] = { { 0, 0.4f, 0.15f, 480, 14, 96, 1.5f }, { 1, 0.45f, 0.18f, 720, 24, 144, 1.8f },
                         { 2, 0.5f, 0.2f, 1200, 38, 240, 2.0f }, { 3, 0.55f, 0.25f, 1920, 48, 384, 2.5f } };
    for (const auto& row : rows)
    {
        auto detector = preparedDetector();
        detector.applyPreset (row.preset);
        EXPECT_FLOAT_EQ (detector.onThreshold, row.on);
        EXPECT_FLOAT_EQ (detector.offThreshold, row.off);
        EXPECT_EQ (detector.refractorySamples, row.refractory);
        EXPECT_EQ (detector.envelope.attackSamples, row.attack) << row.preset;
        EXPECT_EQ (detector.envelope.holdSamples, row.hold) << row.preset;
        EXPECT_FLOAT_EQ (detector.cusumHigh, row.h);
        EXPECT_FLOAT_EQ (detector.cusumLow, -row.h);
        EXPECT_FLOAT_EQ (detector.cusumDrift, 0.4f);
    }

    // Presets outside 0..3 take preset 3's thresholds, refractory time and sum limit, but an
    // attack of 24 samples.
    for (const int outside : { -1, 4, 100 })
    {
        auto detector = preparedDetector();
        detector.applyPreset (outside);
        EXPECT_FLOAT_EQ (detector.onThreshold, 0.55f);
        EXPECT_FLOAT_EQ (detector.offThreshold, 0.25f);
        EXPECT_EQ (detector.refractorySamples, 1920);
        EXPECT_FLOAT_EQ (detector.cusumHigh, 2.5f);
        EXPECT_EQ (detector.envelope.attackSamples, 24);
    }
}

TEST (TransientDetector, NoNetworkResultBeforeTheSixteenthFrameAndNonFiniteInputIsSilence)
{
    auto detector = preparedDetector();
    Rng rng { 11 };
    std::vector<float> l (512), r (512);
    for (int block = 0; block < 40; ++block)
    {
        for (size_t i = 0; i < 512; ++i)
        {
            // The left channel has a NaN every 97 samples; the right channel has a full-scale
            // burst at the start of every eighth block.
            l[i] = (i % 97 == 0) ? std::numeric_limits<float>::quiet_NaN() : 0.8f * rng.next();
            r[i] = (block % 8 == 0 && i < 30) ? 1.0f : 0.3f * rng.next();
        }
        const float out = detector.process (l.data(), r.data(), 512);
        // Each block is one hop, and no probability appears in the first 15 blocks, until the
        // sixteenth frame is there.
        if (block < 15)
        {
            ASSERT_EQ (detector.probability, 0.0f) << block;
        }
        ASSERT_TRUE (std::isfinite (out));
        ASSERT_TRUE (out >= 0.0f && out <= 1.0f);
        ASSERT_TRUE (std::isfinite (detector.logit));
    }
    EXPECT_GT (detector.probability, 0.0f);
    // process moves the clock by every sample it is given, 40 blocks of 512.
    EXPECT_EQ (detector.sampleClock, 40 * 512);
}
}  // namespace analysis_modules_test
