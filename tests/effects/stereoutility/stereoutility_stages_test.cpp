#include "StereoUtilityFixture.h"
#include "dsp/FloatBits.h"

#include "effects/stereoutility/StereoUtilityMaxBlockSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// The early reflections write a stretch into their lines and then run tap by tap over it; the
// sample-by-sample form stays as the fallback for taps that reach back past the stretch. Both
// must give the same bits and leave the same state.
struct StereoUtilityMaxStageProbe
{
    using Settings = StereoUtilityMaxProcessor::BlockSettings;

    static StereoUtilityMaxProcessor::BlockSettings settings (StereoUtilityMaxProcessor& p) { return p.readSettings(); }

    static void tapMajor (StereoUtilityMaxProcessor& p, float* l, float* r, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.earlyReflections (l, r, n, s);
    }

    static void bySample (StereoUtilityMaxProcessor& p, float* l, float* r, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.earlyReflectionsBySample (l, r, n, s);
    }

    static void sideExponents (StereoUtilityMaxProcessor& p, const float* side, float* out, int n,
                               const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        p.sideDynamicsExponents (side, out, n, s);
    }

    static void centre (float* mid, float* side, int n, const StereoUtilityMaxProcessor::BlockSettings& s)
    {
        StereoUtilityMaxProcessor::extractCentre (mid, side, n, s);
    }

    static float envelope (const StereoUtilityMaxProcessor& p) { return p.sideEnvelope; }

    static bool sameState (const StereoUtilityMaxProcessor& a, const StereoUtilityMaxProcessor& b)
    {
        return a.earlyWrite == b.earlyWrite && a.earlyLine == b.earlyLine
            && std::memcmp (&a.fdnNodes, &b.fdnNodes, sizeof (a.fdnNodes)) == 0
            && std::memcmp (&a.fdnDamp, &b.fdnDamp, sizeof (a.fdnDamp)) == 0;
    }
};

namespace
{
    namespace sut = stereo_utility_test;   // no using-directive: the unity batches share a scope
    using Settings = StereoUtilityMaxStageProbe::Settings;


    // The side dynamics and the centre mask sample by sample, with the library's log10 and pow.
    float literalSideExponent (float side, float& envelope, const Settings& s)
    {
        const float level = std::abs (side);
        const float coefficient = level > envelope ? s.attack : s.release;
        envelope = level * (1.0f - coefficient) + coefficient * envelope;

        if (envelope > s.threshold)
            return std::log10 (envelope / s.threshold) * -20.0f * (1.0f - 1.0f / s.ratio) / 20.0f;

        if (s.ratio < 1.0f)
        {
            const float e = envelope > 0.0001f ? envelope : 0.0001f;
            return std::log10 (s.threshold / e) * -20.0f * (1.0f - s.ratio) / 20.0f;
        }

        return 0.0f;
    }

    void literalCentre (float& mid, float& side, const Settings& s)
    {
        const float x = s.extraction;
        const float mask = std::pow (mid * mid / (0.0001f + mid * mid + side * side), 0.5f + x);
        side *= s.sidesGain;
        mid = (1.0f - 0.5f * x) * (mid * s.centreGain) + x * (mid * mask) * 0.7f;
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
        sut::Rig tapRig (c.rate), sampleRig (c.rate);
        for (auto* rig : { &tapRig, &sampleRig })
        {
            rig->set (sut::Knob::room, c.room);
            rig->set (sut::Knob::diffusion, c.diffusion);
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
                    ASSERT_TRUE (floatbits::sameResult (a[ch][i], b[ch][i])) << "room " << c.room << " round " << round << " sample " << i;
        }

        EXPECT_TRUE (StereoUtilityMaxStageProbe::sameState (tapRig.processor, sampleRig.processor)) << "room " << c.room;
    }
}

TEST (StereoUtilityMaxStages, SideDynamicsAndCentreMaskOverAStretchMatchTheLibraryPerSample)
{
    // Compressing and expanding ratios; extraction from a trace to full; loud, quiet and silent
    // stretches so the envelope crosses the threshold both ways and the mask meets zero.
    struct Case { float ratio, threshold, extraction; };
    const Case cases[] = { { 4.0f, -20.0f, 100.0f }, { 0.5f, -30.0f, 3.0f }, { 0.7f, -6.0f, 50.0f }, { 20.0f, -40.0f, 75.0f } };

    for (const auto& c : cases)
    {
        sut::Rig rig;
        rig.set (sut::Knob::dynamicsRatio, c.ratio);
        rig.set (sut::Knob::dynamicsThreshold, c.threshold);
        rig.set (sut::Knob::extraction, c.extraction);
        const auto s = StereoUtilityMaxStageProbe::settings (rig.processor);
        ASSERT_TRUE (s.dynamics && s.extraction > 0.0f) << c.ratio;

        std::mt19937 noise (11);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        float envelope = StereoUtilityMaxStageProbe::envelope (rig.processor);

        for (int round = 0; round < 400; ++round)
        {
            const int n = 1 + round % 64;
            const float loudness = round % 7 == 3 ? 0.0f : (round % 3 == 0 ? 0.01f : 1.0f);
            float side[64], mid[64], exponent[64], literalMid[64], literalSide[64];
            for (int i = 0; i < n; ++i)
            {
                side[i] = literalSide[i] = loudness * sample (noise);
                mid[i] = literalMid[i] = loudness * sample (noise);
            }

            StereoUtilityMaxStageProbe::sideExponents (rig.processor, side, exponent, n, s);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (floatbits::sameResult (exponent[i], literalSideExponent (side[i], envelope, s))) << "ratio " << c.ratio << " round " << round << " sample " << i;

            StereoUtilityMaxStageProbe::centre (mid, side, n, s);
            for (int i = 0; i < n; ++i)
            {
                literalCentre (literalMid[i], literalSide[i], s);
                ASSERT_TRUE (floatbits::sameResult (mid[i], literalMid[i]) && floatbits::sameResult (side[i], literalSide[i]))
                    << "extraction " << c.extraction << " round " << round << " sample " << i;
            }
        }
    }
}
