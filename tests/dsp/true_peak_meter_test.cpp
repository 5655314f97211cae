#include <gtest/gtest.h>

#include "dsp/TruePeakMeter.h"
#include "support/RealtimeTrap.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

// The true peak against the reference library's on a set of signals: the broadcasters' level
// tones, and signals whose peaks fall between their samples (a quarter-rate sine at 45 degrees,
// sines near the top of the band, a naive square, clipped sines, noise, a lone sample), at the
// three rates a device commonly runs at.

namespace true_peak_meter_test
{
    constexpr double pi = 3.14159265358979323846;

    struct Signal
    {
        std::vector<float> left, right;
    };

    using Shape = std::function<std::pair<float, float> (int frame, double rate)>;

    Signal make (const Shape& shape, double rate, double seconds)
    {
        Signal s;
        const int frames = (int) (seconds * rate);
        s.left.resize ((size_t) frames);
        s.right.resize ((size_t) frames);
        for (int i = 0; i < frames; ++i)
            std::tie (s.left[(size_t) i], s.right[(size_t) i]) = shape (i, rate);
        return s;
    }

    float oursDb (const Signal& s, double rate, int blockSize)
    {
        dsp::TruePeakMeter meter;
        meter.prepare (rate);
        const int frames = (int) s.left.size();
        for (int start = 0; start < frames; start += blockSize)
            meter.process (s.left.data() + start, s.right.data() + start, std::min (blockSize, frames - start));
        return dsp::TruePeakMeter::toDecibels (meter.highest());
    }

    float referenceDb (const Signal& s, double rate)
    {
        auto* st = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
        std::vector<float> frames (s.left.size() * 2);
        for (size_t i = 0; i < s.left.size(); ++i)
        {
            frames[2 * i] = s.left[i];
            frames[2 * i + 1] = s.right[i];
        }
        ebur128_add_frames_float (st, frames.data(), s.left.size());

        double peak = 0.0, channelPeak = 0.0;
        for (unsigned int c = 0; c < 2; ++c)
        {
            ebur128_true_peak (st, c, &channelPeak);
            peak = std::max (peak, channelPeak);
        }
        ebur128_destroy (&st);
        return dsp::TruePeakMeter::toDecibels ((float) peak);
    }

    float samplePeakDb (const Signal& s)
    {
        float peak = 0.0f;
        for (size_t i = 0; i < s.left.size(); ++i)
            peak = std::max ({ peak, std::abs (s.left[i]), std::abs (s.right[i]) });
        return dsp::TruePeakMeter::toDecibels (peak);
    }

    float db (double dbfs) { return (float) std::pow (10.0, dbfs / 20.0); }

    Shape sine (double hz, double dbfs, double phase = 0.0, double rightScale = 1.0)
    {
        return [=] (int i, double rate)
        {
            const float v = db (dbfs) * (float) std::sin (2.0 * pi * hz * i / rate + phase);
            return std::pair (v, (float) rightScale * v);
        };
    }

    /** A sine at a fixed fraction of the rate, whatever the rate. */
    Shape sineAtFraction (double fraction, double dbfs, double phase)
    {
        return [=] (int i, double)
        {
            const float v = db (dbfs) * (float) std::sin (2.0 * pi * fraction * i + phase);
            return std::pair (v, -v);
        };
    }
}

TEST (TruePeakMeter, AgreesWithTheReferenceLibraryOnTheLoudnessSet)
{
    using namespace true_peak_meter_test;

    struct Case { const char* name; Shape shape; double seconds; };
    std::mt19937 noiseGen (1234);
    std::vector<float> noise (96000 * 3);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    for (auto& x : noise)
        x = uniform (noiseGen);

    const Case cases[] = {
        { "1 kHz at -23 dBFS", sine (1000.0, -23.0), 2.0 },
        { "1 kHz at -1 dBFS, right at half", sine (1000.0, -1.0, 0.3, 0.5), 2.0 },
        { "997 Hz at -6 dBFS", sine (997.0, -6.0, 1.0), 2.0 },
        { "a quarter of the rate at 45 degrees", sineAtFraction (0.25, 0.0, pi / 4.0), 1.0 },
        { "a quarter of the rate at 45 degrees, -6 dBFS", sineAtFraction (0.25, -6.0, pi / 4.0), 1.0 },
        { "0.45 of the rate at 30 degrees", sineAtFraction (0.45, -3.0, pi / 6.0), 1.0 },
        { "0.37 of the rate", sineAtFraction (0.37, -2.0, 0.7), 1.0 },
        { "a naive 1 kHz square at half scale",
          [] (int i, double rate) { const float v = std::fmod (i * 1000.0 / rate, 1.0) < 0.5 ? 0.5f : -0.5f; return std::pair (v, v); }, 1.0 },
        { "a clipped 440 Hz sine",
          [] (int i, double rate) { const float v = std::clamp (0.9f * (float) std::sin (2.0 * pi * 440.0 * i / rate), -0.5f, 0.5f); return std::pair (v, 0.0f); }, 1.0 },
        { "uniform noise at half scale",
          [&noise] (int i, double) { return std::pair (noise[(size_t) i], noise[noise.size() - 1 - (size_t) i]); }, 2.0 },
        { "a lone sample", [] (int i, double) { return std::pair (i == 1000 ? 0.8f : 0.0f, 0.0f); }, 0.5 },
        { "two samples of opposite sign", [] (int i, double) { return std::pair (i == 500 ? 0.7f : i == 501 ? -0.7f : 0.0f, 0.0f); }, 0.5 },
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (rate));
            const auto signal = make (c.shape, rate, c.seconds);
            const float reference = referenceDb (signal, rate);

            for (const int blockSize : { 512, 37 })
                EXPECT_NEAR (oursDb (signal, rate, blockSize), reference, 0.1f) << "blocks of " << blockSize;
        }
}

TEST (TruePeakMeter, FindsThePeakBetweenTheSamples)
{
    using namespace true_peak_meter_test;

    // A sine at a quarter of the rate, 45 degrees in: every sample sits at 0.707 of the wave's
    // peak, 3 dB under it, and the meter finds the peak (the interpolator's ripple reads it a
    // tenth of a dB high, as the reference library does).
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto signal = make (sineAtFraction (0.25, -1.0, pi / 4.0), rate, 1.0);
        EXPECT_NEAR (samplePeakDb (signal), -4.01f, 0.01f);
        EXPECT_NEAR (oursDb (signal, rate, 512), -1.0f, 0.15f);
    }
}

TEST (TruePeakMeter, AStretchQuieterAtItsSamplesThanTheHoldStillRaisesItBetweenThem)
{
    using namespace true_peak_meter_test;

    // A slow sine whose samples reach its peak, -6 dB, then the quarter-rate sine at 45 degrees
    // whose samples stay at -8 dB while the wave between them reaches -5: a chunk is only left
    // out when even its loudest sample, raised by the interpolator's largest gain, is below the
    // hold, so the second part still raises it.
    const Shape slowThenBetween = [] (int i, double rate)
    {
        if (i < (int) rate / 2)
            return sine (50.0, -6.0) (i, rate);
        return sineAtFraction (0.25, -5.0, pi / 4.0) (i, rate);
    };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto signal = make (slowThenBetween, rate, 1.0);
        EXPECT_NEAR (samplePeakDb (signal), -6.0f, 0.01f);
        const float reference = referenceDb (signal, rate);
        EXPECT_GT (reference, -5.2f) << rate;
        for (const int blockSize : { 64, 100, 512 })
            EXPECT_NEAR (oursDb (signal, rate, blockSize), reference, 0.1f) << rate << " Hz, blocks of " << blockSize;
    }
}

TEST (TruePeakMeter, HoldsTheHighestUntilARestartThatKeepsTheHistory)
{
    using namespace true_peak_meter_test;

    dsp::TruePeakMeter meter;
    meter.prepare (48000.0);
    const auto loud = make (sine (1000.0, -3.0), 48000.0, 0.5);
    const auto quiet = make (sine (1000.0, -20.0), 48000.0, 0.5);

    meter.process (loud.left.data(), loud.right.data(), (int) loud.left.size());
    meter.process (quiet.left.data(), quiet.right.data(), (int) quiet.left.size());
    EXPECT_NEAR (dsp::TruePeakMeter::toDecibels (meter.highest()), -3.0f, 0.05f);

    meter.restart();
    EXPECT_EQ (meter.highest(), 0.0f);
    EXPECT_EQ (dsp::TruePeakMeter::toDecibels (meter.highest()), -100.0f);

    // Only what follows counts, and the first samples after the restart are measured with the
    // history before it: no step where the signal went on.
    meter.process (quiet.left.data(), quiet.right.data(), 64);
    EXPECT_LE (dsp::TruePeakMeter::toDecibels (meter.highest()), -19.9f);

    // Values that are not finite raise nothing; the meter measures on once they have passed.
    std::vector<float> bad (256, 0.0f);
    bad[10] = std::numeric_limits<float>::infinity();
    bad[20] = std::numeric_limits<float>::quiet_NaN();
    meter.process (bad.data(), bad.data(), (int) bad.size());
    EXPECT_TRUE (std::isfinite (meter.highest()));
    EXPECT_LE (dsp::TruePeakMeter::toDecibels (meter.highest()), -19.9f);
    meter.process (loud.left.data(), loud.right.data(), (int) loud.left.size());
    EXPECT_NEAR (dsp::TruePeakMeter::toDecibels (meter.highest()), -3.0f, 0.05f);

    // The oversampling a rate gets: four times, twice, none.
    for (const auto& [rate, factor] : { std::pair (44100.0, 4), std::pair (88200.0, 4), std::pair (96000.0, 2),
                                        std::pair (176400.0, 2), std::pair (192000.0, 1) })
    {
        meter.prepare (rate);
        EXPECT_EQ (meter.oversampling(), factor) << rate;
    }
}

TEST (TruePeakMeter, MeasuringAndRestartingNeitherAllocateNorLock)
{
    dsp::TruePeakMeter meter;
    meter.prepare (48000.0);

    std::vector<float> block (512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * (float) std::sin (0.7 * (double) i);

    testing_rt::Counts counts;
    {
        testing_rt::RealtimeScope scope;
        for (int b = 0; b < 200; ++b)
        {
            meter.process (block.data(), block.data(), 512);
            if (b == 100)
                meter.restart();
        }
        counts = scope.counts();
    }
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_GT (meter.highest(), 0.49f);
}
