#include <gtest/gtest.h>

#include "effects/imager/ImagerLiteralChain.h"
#include "support/LibraryForms.h"

#include <cmath>
#include <vector>

namespace imager_literal_test
{

// The processor against the chain's plain per-channel form (ImagerLiteralChain.h) on the same
// input: every sample bit for bit, for each modulation source, quality tier and shaper curve,
// with the features and knobs moving every block and the channels apart.

namespace
{
    using P = MultiEffectImagerProParameters;

    struct Setting
    {
        const char* what;
        int shape;          // an ImagerLfoShape number
        bool chaos, manual, synced;
        int quality;
        float warmth, panX;
        unsigned stagesOff = 0;   // bit s: stage s switched off
    };

    /** A picture that moves with s in [-1, 1]; warmth and panX are the setting's centre. */
    ImagerFeatures picture (const Setting& c, float s)
    {
        ImagerFeatures f;
        f.panX = std::clamp (c.panX + 0.1f * s, -1.0f, 1.0f);
        f.panAmount = std::abs (f.panX);
        f.rateFactor = 1.5f + 0.4f * s;
        f.brightness = 0.6f + 0.2f * s;
        f.contrast = 0.8f - 0.1f * s;
        f.saturation = 0.7f + 0.1f * s;
        f.edgeDensity = 0.9f;
        f.complexity = 0.7f + 0.2f * s;
        f.depth = 0.6f + 0.3f * s;
        f.warmth = c.warmth + 0.05f * s;
        f.redShare = 0.4f; f.greenShare = 0.35f + 0.05f * s; f.blueShare = 0.25f;
        f.motionAmount = 0.5f; f.motionX = 0.3f * s; f.motionFlow = 0.6f;
        f.lfoDepth = 0.5f;
        return f;
    }

    void configure (MultiEffectImagerProParameters& p, const Setting& c, float s)
    {
        p.imageLoaded = true;
        for (int stage = 0; stage < P::numStages; ++stage)
            p.setStage ((P::Stage) stage, (c.stagesOff >> stage & 1u) == 0);
        p.lfoShape = c.shape;
        p.chaosMode = c.chaos;
        p.manualMode = c.manual;
        p.tempoSyncEnabled = c.synced;
        p.bpm = 100.0f;
        p.analysisQuality = c.quality;
        p.master = 80.0f + 20.0f * s;
        p.setKnob (P::lfoRate, 12.0f + 8.0f * s);
        for (auto k : { P::drive, P::delay, P::verb, P::exciter })
            p.setKnob (k, 70.0f + 30.0f * s);
        p.setKnob (P::pan, 60.0f * s);
        p.features.publish (picture (c, s));
    }
}

// Every setting of the chain against its plain form, with the tolerance `tolerance` (0: bit for bit).
static void compareChainWithPlainForm (float tolerance)
{
    const Setting settings[] = {
        { "sine, automatic",           0, false, false, false, 100, 0.5f,  0.3f },
        { "smooth random",             6, false, false, false, 100, 0.5f,  0.3f },
        { "sample and hold, synced",   5, false, false, true,  100, 0.5f, -0.4f },
        { "chaos",                     0, true,  false, false, 100, 0.5f,  0.3f },
        { "triangle, manual",          1, false, true,  false, 100, 0.5f, -0.4f },
        { "clipped shaper",            0, false, false, false, 100, 0.2f,  0.3f },
        { "soft shaper",               3, false, false, false, 100, 0.8f, -0.4f },
        { "low quality, chaos",        0, true,  false, false, 25,  0.5f,  0.3f },
        { "middle quality, random",    6, false, true,  false, 60,  0.5f, -0.4f },

        // The drive's loop alone, the exciter's alone, and both without the passes between them.
        { "no exciter",                0, false, false, false, 100, 0.5f,  0.3f, 1u << P::exciterStage },
        { "no drive, low quality",     6, false, true,  false, 25,  0.5f, -0.4f, 1u << P::distortionStage },
        { "drive and exciter only",    0, false, false, false, 100, 0.8f,  0.3f,
          (1u << P::panStage) | (1u << P::delayStage) | (1u << P::reverbStage) | (1u << P::hrtfStage) | (1u << P::colourToFrequencyStage) },

        // The echo and the room run between the two feedback paths, each without the other.
        { "echo without the room",     0, false, false, false, 100, 0.5f,  0.3f, 1u << P::reverbStage },
        { "room without the echo",     6, false, true,  false, 60,  0.5f, -0.4f, 1u << P::delayStage },
    };

    // Both forms of the chain's feedback loop: the tanh pairs in one eight-lane register where
    // the processor has AVX2, and the four-lane form every x86-64 processor runs.
    for (bool wide : { true, false })
        for (double rate : { 44100.0, 48000.0 })
            for (const auto& c : settings)
            {
                MultiEffectImagerProProcessor fx;
                fx.useWideLanes (wide);
                imager_literal::Chain literal;
                fx.prepare (rate, 700);
                literal.prepare (rate);
                for (int i = 0; i < 3; ++i)
                    literal.lfos[(size_t) i].random.setSeed (fx.getLfo (i).random.getSeed());

                // Full-scale noise, the right channel at 0.6 of the left's level and independent.
                juce::Random noise (17);
                std::vector<float> left (700), right (700), plainLeft (700), plainRight (700);

                // Block sizes that end inside and across the processor's 256-sample chunks, and
                // chunks shorter than the steps between a sample's drive and its exciter.
                const int sizes[] = { 64, 512, 700, 1, 255, 300, 2, 3 };
                for (int block = 0; block < 48; ++block)
                {
                    const int n = sizes[block % 8];
                    const float s = (float) std::sin (0.7 * block);
                    configure (fx.parameters, c, s);
                    configure (literal.parameters, c, s);

                    for (int i = 0; i < n; ++i)
                    {
                        left[(size_t) i] = plainLeft[(size_t) i] = noise.nextFloat() * 2.0f - 1.0f;
                        right[(size_t) i] = plainRight[(size_t) i] = 0.6f * (noise.nextFloat() * 2.0f - 1.0f);
                    }

                    float* channels[] = { left.data(), right.data() };
                    juce::AudioBuffer<float> buffer (channels, 2, n);
                    fx.process (buffer, 0, n);
                    literal.process (plainLeft.data(), plainRight.data(), n);

                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_NEAR (left[(size_t) i], plainLeft[(size_t) i], tolerance) << c.what << (wide ? " (wide)" : "") << " at " << rate << ", block " << block << ", sample " << i;
                        ASSERT_NEAR (right[(size_t) i], plainRight[(size_t) i], tolerance) << c.what << (wide ? " (wide)" : "") << " at " << rate << ", block " << block << ", sample " << i;
                    }
                }
            }
}

TEST (ImagerLiteral, ChainGivesThePlainFormsBitsForEverySourceAndTier)
{
    const LibraryForms literal;
    compareChainWithPlainForm (0.0f);
}

TEST (ImagerLiteral, ChainWithTheCloseOutputTanhStaysWithinAMillionthOfThePlainForm)
{
    const LibraryForms close (false);
    compareChainWithPlainForm (1.0e-6f);
}

TEST (ImagerLiteral, PairedEarsAndShaperGiveTheScalarSectionsBits)
{
    // Both ears, every direction class (left, right, straight ahead, up and down), at two rates.
    for (double rate : { 44100.0, 96000.0 })
    {
        HrtfProcessor paired;
        imager_literal::Hrtf plain;
        paired.prepare (rate);
        plain.prepare (rate);

        juce::Random noise (31);
        for (int i = 0; i < 4096; ++i)
        {
            const float azimuth = (float) ((i / 128) % 9) * 45.0f - 180.0f;
            const float elevation = (float) ((i / 128) % 5) * 30.0f - 60.0f;
            paired.azimuthDeg = azimuth;
            paired.elevationDeg = elevation;
            paired.updateFilters();
            plain.steer (azimuth, elevation);

            float l1 = noise.nextFloat() * 2.0f - 1.0f, r1 = 0.5f * (noise.nextFloat() * 2.0f - 1.0f);
            float l2 = l1, r2 = r1;
            paired.processSample (l1, r1);
            plain.process (l2, r2);
            ASSERT_EQ (l1, l2) << rate << " " << i;
            ASSERT_EQ (r1, r2) << rate << " " << i;
        }
    }

    // The shaper on channels apart, across the three curves and drives up to the gate's 13.
    for (float warmth : { 0.2f, 0.4f, 0.5f, 0.6f, 0.9f })
    {
        OversampledShaper paired;
        imager_literal::Shaper plain;
        paired.prepare (48000.0);
        plain.prepare (48000.0);

        juce::Random noise (5);
        for (int i = 0; i < 2048; ++i)
        {
            const float drive = 13.0f * (float) ((i / 64) % 8) / 7.0f;
            float l1 = noise.nextFloat() * 2.0f - 1.0f, r1 = 0.3f * (noise.nextFloat() * 2.0f - 1.0f);
            float l2 = l1, r2 = r1;
            paired.processStereo (l1, r1, drive, warmth);
            plain.process (l2, r2, drive, warmth);
            ASSERT_EQ (l1, l2) << warmth << " " << i;
            ASSERT_EQ (r1, r2) << warmth << " " << i;
        }
    }
}

TEST (ImagerLiteral, BlockFillsOfRandomShapesAndChaosGiveTheStepwiseValues)
{
    for (int shape : { (int) ImagerLfoShape::sampleAndHold, (int) ImagerLfoShape::smoothRandom })
        for (float rate : { 0.01f, 3.0f, 100.0f })
        {
            ImagerLfo block, stepwise;
            for (auto* lfo : { &block, &stepwise })
            {
                lfo->shape = shape;
                lfo->rateHz = rate;
                lfo->sampleRate = 48000.0;
                lfo->phaseOffset = 0.25f;
                lfo->random.setSeed (99);
            }

            float values[300];
            for (int round = 0; round < 40; ++round)
            {
                block.fill (values, 300);
                for (int i = 0; i < 300; ++i)
                    ASSERT_EQ (values[i], stepwise.next()) << shape << " " << rate << " " << round << " " << i;
            }
        }

    for (float speed : { 1.0f, 37.0f })
    {
        LorenzChaos block, stepwise;
        block.speed = stepwise.speed = speed;
        float a[256], b[256], c[256];
        for (int round = 0; round < 50; ++round)
        {
            block.fill (a, b, c, 256);
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_EQ (a[i], stepwise.step()[0]) << speed << " " << round << " " << i;
                ASSERT_EQ (b[i], stepwise.step()[1]) << speed << " " << round << " " << i;
                ASSERT_EQ (c[i], stepwise.step()[2]) << speed << " " << round << " " << i;
            }
        }
    }
}
}  // namespace imager_literal_test
