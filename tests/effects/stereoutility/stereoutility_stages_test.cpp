#include "StereoUtilityFixture.h"

#include "effects/stereoutility/StereoUtilityMaxBlockSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// The early reflections write a stretch into their lines and then run tap by tap over it; the
// sample-by-sample form stays as the fallback for taps that reach back past the stretch. Both
// must give the same bits and leave the same state.
struct StereoUtilityMaxStageProbe
{
    static StereoUtilityMaxProcessor::BlockSettings settings (StereoUtilityMaxProcessor& p) { return p.readSettings(); }

    static void tapMajor (StereoUtilityMaxProcessor& p, float* l, float* r, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.earlyReflections (l, r, n, s);
    }

    static void bySample (StereoUtilityMaxProcessor& p, float* l, float* r, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.earlyReflectionsBySample (l, r, n, s);
    }

    static bool sameState (const StereoUtilityMaxProcessor& a, const StereoUtilityMaxProcessor& b)
    {
        return a.earlyWrite == b.earlyWrite && a.earlyLine == b.earlyLine
            && std::memcmp (&a.fdnNodes, &b.fdnNodes, sizeof (a.fdnNodes)) == 0
            && std::memcmp (&a.fdnDamp, &b.fdnDamp, sizeof (a.fdnDamp)) == 0;
    }
};

namespace
{
    using namespace stereo_utility_test;

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }
}

TEST (StereoUtilityMaxStages, ReflectionsTapByTapMatchTheSampleBySampleForm)
{
    struct Case { float room, diffusion; double rate; };
    const Case cases[] = { { 100.0f, 100.0f, 48000.0 }, { 1.5f, 0.0f, 48000.0 }, { 37.0f, 60.0f, 44100.0 },
                           { 100.0f, 5.0f, 96000.0 } };
    const int sizes[] = { 1, 64, 7, 63, 2, 33, 64, 64, 19 };

    for (const auto& c : cases)
    {
        Rig tapRig (c.rate), sampleRig (c.rate);
        for (auto* rig : { &tapRig, &sampleRig })
        {
            rig->set (Knob::room, c.room);
            rig->set (Knob::diffusion, c.diffusion);
        }

        const auto s = StereoUtilityMaxStageProbe::settings (tapRig.processor);
        ASSERT_TRUE (s.reflections);

        std::mt19937 noise (7);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        float a[2][64], b[2][64];

        // Long enough that every tap reads back across the line's wrap at least once.
        for (int round = 0, k = 0; round < 2500; ++round, k = (k + 1) % (int) std::size (sizes))
        {
            const int n = sizes[k];
            for (int i = 0; i < n; ++i)
            {
                a[0][i] = b[0][i] = sample (noise);
                a[1][i] = b[1][i] = round % 5 == 0 ? 0.0f : -0.5f * sample (noise);
            }

            StereoUtilityMaxStageProbe::tapMajor (tapRig.processor, a[0], a[1], n, s);
            StereoUtilityMaxStageProbe::bySample (sampleRig.processor, b[0], b[1], n, s);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (a[ch][i], b[ch][i])) << "room " << c.room << " round " << round << " sample " << i;
        }

        EXPECT_TRUE (StereoUtilityMaxStageProbe::sameState (tapRig.processor, sampleRig.processor)) << "room " << c.room;
    }
}
