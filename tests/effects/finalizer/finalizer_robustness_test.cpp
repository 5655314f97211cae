/*
 * Drives the finalizer with faulty input and checks that it recovers. A non-finite sample counts
 * as zero while the rest of its block plays, and an overflow inside the chain silences that block
 * and returns the filter state to rest. A non-finite setting silences output only while it holds,
 * and unusable device rates still give sound. Processing also neither allocates nor locks. Most
 * cases run a disturbed rig beside a clean or fresh twin on the same deterministic signal and
 * demand bit-identical output, so any value a stage keeps from the fault shows up.
 */
#include <gtest/gtest.h>

#include "FinalizerFixture.h"
#include "support/RealtimeTrap.h"

#include <limits>

namespace finalizer_robustness_test
{

namespace
{
    // Every stage that keeps state is active, so a latched value anywhere would show.
    void everyStageOn (TavroFinalizer& fin)
    {
        fin.subDb = 4.0f;
        fin.airDb = -3.0f;
        fin.tiltDb = 2.0f;
        // Called after the three tone gains are written, the same order the stress test uses when
        // it edits tones.
        fin.updateEqCoefficients();
        for (size_t k = 0; k < 6; ++k)
        {
            fin.bandDrive[k] = 2.0f;
            // Cycles the modes 1, 2, 3, 1, 2, 3 over the six bands; for example k = 4 gives 4 % 3
            // + 1 = 2.
            fin.bandMode[k] = (int) k % 3 + 1;
            // Widths run from 0.5 at k = 0 to 1.75 at k = 5, so no two bands share a width.
            fin.bandWidth[k] = 0.5f + 0.25f * (float) k;
        }
        fin.width = 1.7f;
        fin.asymmetryDeg = 30.0f;
        fin.rotateDeg = 12.0f;
        fin.densityAmount = 1.0f;
        fin.articAmount = 1.0f;
        fin.residueAmount = 1.0f;
        fin.motionAmount = 0.2f;
        fin.aboveAmount = 1.0f;
        fin.belowAmount = 1.0f;
    }

    // Computed purely from the sample index, so any block can be regenerated from its offset. Left
    // mixes a slow and a fast sine and peaks below 0.8; right is one slower, phase-shifted sine
    // with a peak of 0.5.
    std::pair<float, float> programme (int i)
    {
        return { 0.6f * (float) std::sin (i * 0.031) + 0.2f * (float) std::sin (i * 0.53),
                 0.5f * (float) std::sin (i * 0.017 + 1.0) };
    }
}

TEST (FinalizerRobustness, ANonFiniteInputSampleCountsAsSilenceAndTheRestOfTheBlockPlays)
{
    // The same sine through two finalizers with every stage on; one of them gets a bad sample
    // where the other gets 0. Everything, in that block and after, must come out the same: the
    // finite samples are processed normally and no state is thrown away.
    struct Case { const char* what; float value; int channel; };
    const Case cases[] = {
        { "NaN left",   std::numeric_limits<float>::quiet_NaN(), 0 },
        { "+Inf right", std::numeric_limits<float>::infinity(),  1 },
        { "-Inf left",  -std::numeric_limits<float>::infinity(), 0 },
    };
    // 2660 is sample 100 of block 5, because 5 * 512 = 2560, which is why block 5 gets the extra
    // loudness check below.
    constexpr int badAt = 5 * 512 + 100;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both rigs get the same settings, and their inputs differ only at badAt, where bad gets
        // the faulty value and clean gets 0.
        FinalizerRig bad, clean;
        everyStageOn (bad.fin);
        everyStageOn (clean.fin);

        // The outer lambda returns a generator whose index is absolute, because run is given block
        // * 512 as its start, so badAt is hit exactly once, in block 5.
        auto withValueAt = [&] (float value)
        {
            return [=] (int i)
            {
                auto frame = sineFrame (i);
                if (i == badAt)
                    (c.channel == 0 ? frame.first : frame.second) = value;
                return frame;
            };
        };

        for (int block = 0; block < 12; ++block)
        {
            auto a = bad.run (512, withValueAt (c.value), block * 512);
            auto b = clean.run (512, withValueAt (0.0f), block * 512);
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < 512; ++i)
                {
                    // Exact equality, not a tolerance: the bad sample must be processed bit for
                    // bit as a zero, in its own block and every later one.
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << " sample " << i;
                }
            }

            if (block == 5)
            {
                // Guards against passing the equality check by silencing the whole block in both
                // rigs.
                EXPECT_GT (a.getMagnitude (0, 0, 512), 0.1f) << "the block with the bad sample still plays";
            }
        }
    }
}

TEST (FinalizerRobustness, ABadBlockLeavesNoTraceInTheFilters)
{
    // Finite input that overflows inside the chain turns the filters' state non-finite: the
    // block is silenced and the state starts again from rest, as a fresh finalizer's does.
    struct Case { const char* what; float value; };
    // Close to the float maximum of about 3.4e38; with the 20 dB input gain below it becomes 3e39,
    // which overflows to infinity inside the chain.
    const Case cases[] = {
        { "huge positive", 3.0e38f },
        { "huge negative", -3.0e38f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FinalizerRig used, fresh;
        everyStageOn (used.fin);
        everyStageOn (fresh.fin);
        used.fin.inputGainDb = 20.0f;
        fresh.fin.inputGainDb = 20.0f;

        // Ten blocks of programme leave the filters in a state far from rest, so a kept state
        // would differ from the fresh rig's.
        for (int block = 0; block < 10; ++block)
            used.run (512, programme, block * 512);

        auto bad = used.run (512, [&] (int i) { return i == 100 ? std::pair (c.value, 0.1f) : programme (i); });
        // The sum of both channels' magnitudes must be exactly zero, so the whole block is muted
        // in both channels, not only the sample.
        EXPECT_EQ (bad.getMagnitude (0, 0, 512) + bad.getMagnitude (1, 0, 512), 0.0f);

        for (int block = 0; block < 10; ++block)
        {
            // From here both rigs get identical input from index 0; exact equality holds only if
            // used's filters restarted from rest like fresh's.
            auto a = used.run (512, programme, block * 512);
            auto b = fresh.run (512, programme, block * 512);
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << " sample " << i;
                }
            }
        }
    }
}

TEST (FinalizerRobustness, ANonFiniteSettingSilencesOnlyWhileItLasts)
{
    FinalizerRig rig;
    rig.makeNeutral();
    rig.fin.width = std::numeric_limits<float>::quiet_NaN();

    auto out = rig.run (512, programme);
    // The NaN width silences the whole block while the meter below must stay finite.
    EXPECT_EQ (out.getMagnitude (0, 0, 512) + out.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_TRUE (std::isfinite (rig.fin.readMeters().midRms));

    rig.fin.width = 1.0f;
    // Offset 512 continues the signal, so the block's last sample is programme(1023); a neutral
    // rig with width 1 must pass it through within 1e-5.
    out = rig.run (512, programme, 512);
    EXPECT_NEAR (out.getSample (0, 511), programme (1023).first, 1.0e-5f);
}

TEST (FinalizerRobustness, AnUnusableDeviceRateStillGivesSound)
{
    // Zero, negative and NaN rates are each handed to prepare; the block size stays 512.
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (rate);
        TavroFinalizerHUD hud;
        TavroFinalizer fin (&hud);
        fin.prepare (rate, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            const auto [l, r] = programme (i);
            buffer.setSample (0, i, l);
            buffer.setSample (1, i, r);
        }
        fin.process (buffer);
        // The programme's left channel reaches about 0.6 in its first 512 samples, so a magnitude
        // above 0.1 means the signal got through rather than being muted.
        EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.1f);
        EXPECT_TRUE (std::isfinite (fin.readMeters().midRms));
    }
}

TEST (FinalizerRobustness, ProcessingAllocatesAndLocksNothing)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "allocation trap not available in this build";

    for (int blockSize : { 64, 512, 9000 })
    {
        SCOPED_TRACE (blockSize);
        FinalizerRig rig;
        everyStageOn (rig.fin);

        juce::AudioBuffer<float> buffer (2, blockSize);
        auto fill = [&] (int block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto [l, r] = programme (block * blockSize + i);
                buffer.setSample (0, i, l);
                buffer.setSample (1, i, r);
            }
        };

        fill (0);
        // The warm-up runs outside the realtime scope, so work done on the very first call is not
        // counted.
        rig.fin.process (buffer);   // warm-up

        testing_rt::Counts counts;
        {
            testing_rt::RealtimeScope scope;
            // Enough blocks for the feature histories to wrap; at 64 also for the level count to restart.
            const int blocks = blockSize == 64 ? 1100 : 120;
            for (int block = 1; block < blocks; ++block)
            {
                fill (block);
                rig.fin.process (buffer);
                // Only the 64-sample case reaches block 500 (the others stop at 119), so only that
                // case puts the non-finite path inside the trap.
                if (block == 500)
                {
                    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
                    rig.fin.process (buffer);
                }
            }
            counts = scope.counts();
        }
        EXPECT_TRUE (counts.clean()) << counts.allocations << " allocations, " << counts.locks << " locks";
        // After the long run the level history must sit at its fixed capacity.
        EXPECT_EQ (rig.fin.readMeters().features.levelHistory.size(), FinalizerFeatures::historyCapacity);
    }
}
}  // namespace finalizer_robustness_test
