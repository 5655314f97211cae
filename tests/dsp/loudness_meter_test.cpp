/*
 * Drives dsp::LoudnessMeter with generated stereo 1 kHz sine programmes and compares its
 * momentary, short-term, integrated and range readings with each case's expected values, at every
 * step once steady and again at the end. Further tests check the 48 kHz weighting coefficients,
 * floor readings for silence and quiet input, restart, independence from block size, recovery from
 * non-finite and huge samples, and that processing and restarting neither allocate nor lock.
 */
#include <gtest/gtest.h>

#include "dsp/LoudnessMeter.h"
#include "support/RealtimeTrap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The broadcasters' own conformance signals, generated here: stereo 1 kHz sines in segments
// of given levels (dBFS of the peak, on both channels), at the three rates a device commonly
// runs at. Each case names what it checks and its tolerance.

namespace loudness_meter_test
{
    // One stretch of a programme: its length in seconds and the sine's peak level in dBFS.
    struct Segment
    {
        double seconds;
        double dbfs;
    };

    /** Feeds the segments one step at a time, with one second of the sine shared by every
        segment (1 kHz fits a whole number of cycles in a second), so no phase jumps at the
        joins. `afterStep` sees the meter and the time at the end of each step. */
    template <typename AfterStep>
    void feed (dsp::LoudnessMeter& meter, double rate, const std::vector<Segment>& segments, AfterStep&& afterStep)
    {
        // The table holds exactly one second, a whole number of 1 kHz cycles at every rate used
        // here, so indexing it with n % second stays in phase across the joins between segments.
        const int second = (int) rate;
        std::vector<float> sine ((size_t) second);
        for (int i = 0; i < second; ++i)
            sine[(size_t) i] = (float) std::sin (2.0 * 3.14159265358979323846 * 1000.0 * i / rate);

        std::vector<double> gains;
        std::vector<long> ends;
        long total = 0;
        for (const auto& s : segments)
        {
            // Segment ends are cumulative sample counts, rounded per segment; for example, 20.1 s
            // at 44100 Hz ends 886410 samples after the previous segment.
            total += std::lround (s.seconds * rate);
            ends.push_back (total);
            gains.push_back (std::pow (10.0, s.dbfs / 20.0));
        }

        // Each block is one of the meter's own steps, so each process call covers exactly one
        // step.
        const int step = meter.stepLength();
        std::vector<float> block ((size_t) step);
        size_t segment = 0;

        // Only whole steps are fed, so a tail shorter than a step is dropped.
        for (long start = 0; start + step <= total; start += step)
        {
            for (int i = 0; i < step; ++i)
            {
                const long n = start + i;
                // A while rather than an if also skips segments that round to no samples; n stays
                // below total, so segment never runs past the end of ends.
                while (n >= ends[segment])
                    ++segment;
                block[(size_t) i] = (float) gains[segment] * sine[(size_t) (n % second)];
            }
            // Both channels get the same block.
            meter.process (block.data(), block.data(), step);
            afterStep (meter, (double) (start + step) / rate);
        }
    }

    enum class Reading { momentary, shortTerm, integrated, range };

    float read (const dsp::LoudnessMeter& meter, Reading reading)
    {
        switch (reading)
        {
            case Reading::momentary:  return meter.momentaryLufs();
            case Reading::shortTerm:  return meter.shortTermLufs();
            case Reading::integrated: return meter.integratedLufs();
            case Reading::range:      return meter.loudnessRangeLu();
        }
        // Reached only for a value outside the four enumerators.
        return 0.0f;
    }

    struct Check
    {
        Reading reading;
        float expected, tolerance;
        /** Checked at every step from this time on; below 0, only at the end. */
        double steadyFrom = -1.0;
    };

    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        std::vector<Check> checks;
    };

    const std::vector<Case>& cases()
    {
        using R = Reading;
        // Momentary checks start at 1 s and short-term checks at 3 s; checks with no time are made
        // only at the end. In the gate cases, -23 can only come out if the quiet segments are left
        // out. In 3341-5, 40 s at -26 and 20.1 s at -20 average in power to 10·log10((40·10^-2.6 +
        // 20.1·10^-2) / 60.1) ≈ -23.0. The range cases expect the spread between their levels.
        static const std::vector<Case> all {
            { "3341-1 sine at -23 dBFS", { { 20.0, -23.0 } },
              { { R::momentary, -23.0f, 0.1f, 1.0 }, { R::shortTerm, -23.0f, 0.1f, 3.0 }, { R::integrated, -23.0f, 0.1f } } },
            { "3341-2 sine at -33 dBFS", { { 20.0, -33.0 } },
              { { R::momentary, -33.0f, 0.1f, 1.0 }, { R::shortTerm, -33.0f, 0.1f, 3.0 }, { R::integrated, -33.0f, 0.1f } } },
            { "3341-3 relative gate", { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } },
              { { R::integrated, -23.0f, 0.1f } } },
            { "3341-4 both gates", { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } },
              { { R::integrated, -23.0f, 0.1f } } },
            { "3341-5 levels meeting in the mean", { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } },
              { { R::integrated, -23.0f, 0.1f } } },
            { "3341-9 short-term over bursts", { { 1.34, -20.0 }, { 1.66, -30.0 }, { 1.34, -20.0 }, { 1.66, -30.0 },
                                                 { 1.34, -20.0 }, { 1.66, -30.0 }, { 1.34, -20.0 }, { 1.66, -30.0 } },
              { { R::shortTerm, -23.0f, 0.1f, 3.0 } } },
            { "3341-12 momentary over bursts", { { 0.18, -20.0 }, { 0.22, -30.0 }, { 0.18, -20.0 }, { 0.22, -30.0 },
                                                 { 0.18, -20.0 }, { 0.22, -30.0 }, { 0.18, -20.0 }, { 0.22, -30.0 },
                                                 { 0.18, -20.0 }, { 0.22, -30.0 } },
              { { R::momentary, -23.0f, 0.1f, 1.0 } } },
            { "3342-1 range 10", { { 20.0, -20.0 }, { 20.0, -30.0 } }, { { R::range, 10.0f, 1.0f } } },
            { "3342-2 range 5", { { 20.0, -20.0 }, { 20.0, -15.0 } }, { { R::range, 5.0f, 1.0f } } },
            { "3342-3 range 20", { { 20.0, -40.0 }, { 20.0, -20.0 } }, { { R::range, 20.0f, 1.0f } } },
            { "3342-4 range 15 past the relative gate",
              { { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } },
              { { R::range, 15.0f, 1.0f } } },
        };
        return all;
    }
}

TEST (LoudnessMeter, BroadcastConformanceSignalsAtEveryRate)
{
    using namespace loudness_meter_test;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases())
        {
            // Each case at each rate gets a fresh meter, so no state carries between cases.
            dsp::LoudnessMeter meter;
            meter.prepare (rate);
            // Caps steady-state reports at three per case, so one failing case does not flood the
            // log.
            int steadyFailures = 0;

            feed (meter, rate, c.segments, [&] (const dsp::LoudnessMeter& m, double seconds)
            {
                for (const auto& check : c.checks)
                {
                    const float value = read (m, check.reading);
                    // The 1e-9 slack absorbs rounding in the time quotient, so a step ending
                    // exactly at steadyFrom is not skipped.
                    if (check.steadyFrom >= 0.0 && seconds >= check.steadyFrom - 1.0e-9
                        && std::abs (value - check.expected) > check.tolerance && steadyFailures++ < 3)
                        ADD_FAILURE() << c.name << " at " << rate << " Hz, " << seconds << " s: " << value;
                }
            });

            // Every check, steady or not, is also made on the final reading.
            for (const auto& check : c.checks)
                EXPECT_NEAR (read (meter, check.reading), check.expected, check.tolerance) << c.name << " at " << rate << " Hz";
        }
    }
}

TEST (LoudnessMeter, WeightingMatchesThePublished48kHzSections)
{
    // Designs both weighting sections for 48 kHz; each is compared term by term (b0, b1, b2, a1,
    // a2) with fixed reference values to within 1e-8.
    const auto k = dsp::KWeighting::design (48000.0);

    const double shelf[] = { k.shelf.b0, k.shelf.b1, k.shelf.b2, k.shelf.a1, k.shelf.a2 };
    const double shelfPublished[] = { 1.53512485958697, -2.69169618940638, 1.19839281085285,
                                      -1.69065929318241, 0.73248077421585 };
    const double highpass[] = { k.highpass.b0, k.highpass.b1, k.highpass.b2, k.highpass.a1, k.highpass.a2 };
    const double highpassPublished[] = { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (shelf[i], shelfPublished[i], 1.0e-8) << i;
        EXPECT_NEAR (highpass[i], highpassPublished[i], 1.0e-8) << i;
    }
}

TEST (LoudnessMeter, SilenceAndSignalsBelowTheGateReadAsTheFloor)
{
    using namespace loudness_meter_test;

    // A meter never prepared or fed already reads the floor and a range of 0.
    dsp::LoudnessMeter fresh;
    EXPECT_EQ (fresh.momentaryLufs(), dsp::LoudnessMeter::floorLufs);
    EXPECT_EQ (fresh.integratedLufs(), dsp::LoudnessMeter::floorLufs);
    EXPECT_EQ (fresh.loudnessRangeLu(), 0.0f);

    // -75 dBFS is quieter than the -72 dBFS segments that the both-gates case expects to be gated
    // out.
    for (const double level : { -400.0, -75.0 })   // silence (a gain of 0), then just below the gate
    {
        dsp::LoudnessMeter meter;
        meter.prepare (48000.0);
        feed (meter, 48000.0, { { 5.0, level } }, [] (const dsp::LoudnessMeter& m, double)
        {
            // ASSERT inside the lambda returns only from the lambda, so feed keeps going.
            ASSERT_EQ (m.momentaryLufs(), dsp::LoudnessMeter::floorLufs);
            ASSERT_EQ (m.shortTermLufs(), dsp::LoudnessMeter::floorLufs);
            ASSERT_EQ (m.integratedLufs(), dsp::LoudnessMeter::floorLufs);
            ASSERT_EQ (m.loudnessRangeLu(), 0.0f);
        });
    }

    // A steady tone has no range, though it has a loudness.
    dsp::LoudnessMeter steady;
    steady.prepare (48000.0);
    feed (steady, 48000.0, { { 5.0, -20.0 } }, [] (const dsp::LoudnessMeter&, double) {});
    EXPECT_NEAR (steady.integratedLufs(), -20.0f, 0.1f);
    EXPECT_EQ (steady.loudnessRangeLu(), 0.0f);
}

TEST (LoudnessMeter, RestartForgetsThePastButTheWindowsKeepRunning)
{
    using namespace loudness_meter_test;

    dsp::LoudnessMeter meter;
    meter.prepare (44100.0);
    // 20 s at -20 dBFS then 20 s at -30 dBFS gives a range near 10 LU, as in the range-10 case.
    feed (meter, 44100.0, { { 20.0, -20.0 }, { 20.0, -30.0 } }, [] (const dsp::LoudnessMeter&, double) {});
    ASSERT_NEAR (meter.loudnessRangeLu(), 10.0f, 1.0f);

    meter.restart();
    EXPECT_EQ (meter.integratedLufs(), dsp::LoudnessMeter::floorLufs);
    EXPECT_EQ (meter.loudnessRangeLu(), 0.0f);

    // Only what follows the restart counts: -30 alone, no range; the windows fill again.
    feed (meter, 44100.0, { { 10.0, -30.0 } }, [] (const dsp::LoudnessMeter&, double) {});
    EXPECT_NEAR (meter.integratedLufs(), -30.0f, 0.1f);
    // Momentary reads -30 as well, since every step fed after the restart was at -30.
    EXPECT_NEAR (meter.momentaryLufs(), -30.0f, 0.1f);
    EXPECT_EQ (meter.loudnessRangeLu(), 0.0f);
}

TEST (LoudnessMeter, BlockSizesDoNotChangeTheReadings)
{
    // The left channel is at full level for 9000 of every 20000 samples and at a tenth for the
    // rest, so the gates see varied loudness.
    std::vector<float> left (96000), right (96000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.3f * (float) std::sin (0.031 * (double) i) * (i % 20000 < 9000 ? 1.0f : 0.1f);
        right[i] = 0.2f * (float) std::sin (0.17 * (double) i);
    }

    dsp::LoudnessMeter whole, pieces;
    whole.process (left.data(), right.data(), (int) left.size());
    // Block sizes run 1, 38, 75, 112, ... (each size % 700 + 37), dropping back once they pass
    // 700, and the last block is cut to what remains.
    for (int start = 0, size = 1; start < (int) left.size(); start += size, size = size % 700 + 37)
    {
        const int n = std::min (size, (int) left.size() - start);
        pieces.process (left.data() + start, right.data() + start, n);
    }

    EXPECT_NEAR (whole.momentaryLufs(), pieces.momentaryLufs(), 1.0e-4f);
    EXPECT_NEAR (whole.integratedLufs(), pieces.integratedLufs(), 1.0e-4f);
    // Rules out both meters sitting at the floor, where the two matches above would hold
    // trivially.
    EXPECT_GT (whole.integratedLufs(), -40.0f);
}

TEST (LoudnessMeter, NonFiniteInputIsDroppedAndTheMeterRecovers)
{
    using namespace loudness_meter_test;

    dsp::LoudnessMeter meter;
    meter.prepare (48000.0);
    feed (meter, 48000.0, { { 2.0, -23.0 } }, [] (const dsp::LoudnessMeter&, double) {});

    // Zeros with one infinity and one NaN, fed to both channels.
    float bad[64] {};
    bad[10] = std::numeric_limits<float>::infinity();
    bad[20] = std::numeric_limits<float>::quiet_NaN();
    meter.process (bad, bad, 64);

    feed (meter, 48000.0, { { 4.0, -23.0 } }, [] (const dsp::LoudnessMeter& m, double)
    {
        // Every reading after the bad block must stay finite, so nothing non-finite is carried
        // forward.
        ASSERT_TRUE (std::isfinite (m.momentaryLufs()) && std::isfinite (m.integratedLufs()));
    });
    EXPECT_NEAR (meter.momentaryLufs(), -23.0f, 0.1f);
    EXPECT_NEAR (meter.integratedLufs(), -23.0f, 0.1f);
}

TEST (LoudnessMeter, AFiniteSpikeNoSignalCouldMakeIsDroppedLikeANonFiniteOne)
{
    // 20 s of a -23 dBFS tone with one sample, 10 s in, far past anything a signal reaches:
    // kept, it would sit in the top bin and hold the integrated loudness tens of LU up for
    // the rest of the programme. Fed one frame at a time too, so that the spike's own run is
    // a single sample and the filters' ringing falls into the runs after it.
    constexpr double rate = 48000.0;
    const int length = (int) rate * 20;
    std::vector<float> tone ((size_t) length);
    for (int i = 0; i < length; ++i)
        tone[(size_t) i] = 0.0707946f * (float) std::sin (2.0 * 3.14159265358979323846 * 1000.0 * i / rate);

    struct Readings { float integrated, range, loudestMomentary, loudestShortTerm; };
    // Only the left channel varies between runs, while the right is always the clean tone; the
    // loudest momentary and short-term readings are sampled after each block.
    auto measure = [&] (const std::vector<float>& left, int blockSize)
    {
        dsp::LoudnessMeter meter;
        meter.prepare (rate);
        // The loudest readings start at the floor, so the first block's values replace them.
        Readings r { 0.0f, 0.0f, dsp::LoudnessMeter::floorLufs, dsp::LoudnessMeter::floorLufs };
        for (int start = 0; start < length; start += blockSize)
        {
            meter.process (left.data() + start, tone.data() + start, std::min (blockSize, length - start));
            r.loudestMomentary = std::max (r.loudestMomentary, meter.momentaryLufs());
            r.loudestShortTerm = std::max (r.loudestShortTerm, meter.shortTermLufs());
        }
        r.integrated = meter.integratedLufs();
        r.range = meter.loudnessRangeLu();
        return r;
    };

    const auto clean = measure (tone, 512);
    ASSERT_NEAR (clean.integrated, -23.0f, 0.1f);

    for (const float spike : { 1.0e6f, -1.0e6f, 1.0e30f, std::numeric_limits<float>::max() })
    {
        for (const int blockSize : { 1, 512 })
        {
            SCOPED_TRACE (testing::Message() << spike << " in blocks of " << blockSize);
            auto left = tone;
            // The spike lands 123 samples past the 10 s mark, at index 480123.
            left[(size_t) (10.0 * rate) + 123] = spike;
            const auto spiked = measure (left, blockSize);

            // Dropping the spike's run (at most one 100 ms step) costs a few hundredths of an LU.
            EXPECT_NEAR (spiked.integrated, clean.integrated, 0.05f);
            // Momentary and short-term readings may not exceed the clean run's peaks by more than
            // 0.05, so the spike shows in the short windows no more than in the integrated
            // loudness.
            EXPECT_LE (spiked.loudestMomentary, clean.loudestMomentary + 0.05f);
            EXPECT_LE (spiked.loudestShortTerm, clean.loudestShortTerm + 0.05f);
            // The tone alone has no range, so staying under 1 LU shows that no loud reading from
            // the spike counted.
            EXPECT_LT (spiked.range, 1.0f);
        }
    }
}

TEST (LoudnessMeter, MeasuringAndRestartingNeitherAllocateNorLock)
{
    using namespace loudness_meter_test;

    dsp::LoudnessMeter meter;
    meter.prepare (48000.0);

    std::vector<float> block (512);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.1f * (float) std::sin (0.05 * (double) i);

    testing_rt::Counts counts;
    {
        testing_rt::RealtimeScope scope;
        // Past the first short-term window, so every gate and both histograms are used.
        for (int b = 0; b < 600; ++b)
        {
            meter.process (block.data(), block.data(), 512);
            // Restarting at block 400 runs restart itself inside the scope; 512-sample blocks at
            // 48 kHz put that restart about 4.3 s in.
            if (b == 400)
                meter.restart();
        }
        counts = scope.counts();
    }
    EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
    EXPECT_GT (meter.loudnessRangeLu(), -1.0f);
    // About 2.1 s of a 0.1-peak sine follow the restart, enough to lift the integrated reading off
    // the floor.
    EXPECT_GT (meter.integratedLufs(), -40.0f);
}
