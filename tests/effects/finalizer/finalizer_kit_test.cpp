#include <gtest/gtest.h>

#include "FinalizerFixture.h"
#include "effects/finalizer/FinalizerPanel.h"
#include "support/EffectTestKit.h"

#include <vector>

namespace finalizer_kit_test
{

namespace
{
    // The compact panel's knobs, as the user moves them, over the finalizer's processor.
    struct KnobRig
    {
        FinalizerRig rig;
        TavroFinalizer& fin = rig.fin;
        FinalizerPanel panel { &fin };
        std::vector<juce::Slider*> knobs;

        KnobRig()
        {
            for (auto* k : panel.toneKnobs())
                knobs.push_back (k);
            for (size_t k = 0; k < 6; ++k)
            {
                knobs.push_back (&panel.bandWidthKnobs[k]);
                knobs.push_back (&panel.bandDriveKnobs[k]);
            }
            for (auto* k : { &panel.densityKnob, &panel.articKnob, &panel.residueKnob, &panel.motionKnob,
                             &panel.aboveKnob, &panel.belowKnob, &panel.leftMixKnob, &panel.rightMixKnob,
                             &panel.widthKnob, &panel.asymKnob, &panel.rotateKnob })
                knobs.push_back (k);
        }

        effect_kit::EffectAdapter adapter()
        {
            effect_kit::EffectAdapter fx;
            fx.name = "Finalizer";
            auto& processor = fin.getProcessor();
            fx.prepare = [&processor] (double sampleRate, int blockSize) { processor.prepare (sampleRate, blockSize); };
            fx.process = [&processor] (juce::AudioBuffer<float>& block) { processor.process (block, 0, block.getNumSamples()); };
            fx.knobs = { &fin.inputGainSlider, &fin.ceilingSlider, &fin.outputGainSlider };
            fx.knobs.insert (fx.knobs.end(), knobs.begin(), knobs.end());

            auto modes = [this] (int mode) { return [this, mode] { for (auto& m : fin.bandMode) m = mode; }; };
            fx.variants = { { "bands mono", modes (1) }, { "bands stereo", modes (2) }, { "bands M/S", modes (3) } };
            fx.neutral = [] {};
            // Ceiling at most 0 dB, the DIST stage's lift, the ATOMIZE emphasis, then +18 dB. The
            // guard holds the lift at 1.2 once engaged, but takes a millisecond to engage (a
            // switch at once is a step in the waveform): the loudest noise here lifts 1.31 in it.
            fx.outputBound = 20.0f;
            return fx;
        }
    };
}

TEST (FinalizerKit, Robustness)
{
    KnobRig knobs;
    auto report = effect_kit::checkRobustness (knobs.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (FinalizerKit, SilenceStaysSilent)
{
    KnobRig knobs;
    auto report = effect_kit::checkSilence (knobs.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (FinalizerKit, RealtimeSafety)
{
    KnobRig knobs;
    auto report = effect_kit::checkRealtime (knobs.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (FinalizerKit, Smoothness)
{
    KnobRig knobs;
    auto report = effect_kit::checkSmoothness (knobs.adapter());
    EXPECT_TRUE (report.ok()) << report.summary();
}

TEST (FinalizerKit, OutputBoundHoldsAcrossAPrepareAtAnotherRate)
{
    // Every knob at its top, a loud block at a low rate, then a prepare at a high one in the
    // middle of the stream (the device changed rate) and more of the same: the stated bound
    // holds on both sides of the change.
    for (const auto& [from, to] : { std::pair (8000.0, 192000.0), std::pair (192000.0, 8000.0), std::pair (8000.0, 384000.0) })
    {
        for (int mode : { 1, 2, 3 })
        {
            for (int blockSize : { 64, 512, 4096 })
            {
                SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to) + ", mode " + juce::String (mode)
                              + ", block " + juce::String (blockSize));
                KnobRig knobs;
                auto fx = knobs.adapter();
                for (auto* knob : fx.knobs)
                    knob->setValue (knob->getMaximum(), juce::sendNotificationSync);
                for (auto& m : knobs.fin.bandMode)
                    m = mode;

                juce::Random random (blockSize + mode);
                float peak = 0.0f;
                const auto run = [&] (int blocks, float level)
                {
                    juce::AudioBuffer<float> block (2, blockSize);
                    for (int b = 0; b < blocks; ++b)
                    {
                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < blockSize; ++i)
                                block.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
                        fx.process (block);
                        peak = juce::jmax (peak, block.getMagnitude (0, 0, blockSize), block.getMagnitude (1, 0, blockSize));
                    }
                };

                fx.prepare (from, blockSize);
                run (20, 1.0f);
                run (4, 1.0e6f);
                fx.prepare (to, blockSize);
                run (20, 1.0f);
                run (4, 1.0e6f);
                run (20, 1.0f);
                EXPECT_LE (peak, fx.outputBound);
            }
        }
    }
}
}  // namespace finalizer_kit_test
