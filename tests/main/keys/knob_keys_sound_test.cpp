#include <gtest/gtest.h>

#include "main/MainComponentChainAccess.h"
#include "main/keys/MainComponentKeysAccess.h"
#include "main/presets/MainComponentPresetAccess.h"
#include "support/AudioFixtures.h"

#include <cmath>
#include <functional>
#include <vector>

namespace knob_keys_sound_test
{

// Whatever moves the pan or the pitch knob moves the sound: the arrow keys and 0, the pitch keys,
// the glide and a preset's "pan" and "pitch" leave the rendered output as a drag of the knob to
// the same place leaves it. Measured on the audio itself: left and right RMS, and the tone's pitch.

namespace knob_keys_sound
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr double toneHz = 440.0;

    struct Measure
    {
        double left = 0.0, right = 0.0, hz = 0.0;
    };

    struct Rig
    {
        Rig() : keys (mc), presets (mc)
        {
            mc.shutdownAudio();
            mc.prepareToPlay (block, rate);
            MainComponentChainAccess (mc).keepChainOut();

            // The same tone on both channels, long enough to play through every measurement.
            const auto file = scratch.file ("tone.wav");
            EXPECT_TRUE (audiofixtures::writeWav (file, rate, 2, (int) rate * 20, [] (int, int i)
            {
                return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * i / rate);
            }));
            keys.load (file);
            keys.loopButton().setToggleState (true, juce::sendNotification);
            keys.clickPlay();
        }

        /** Renders past any ramp, then measures over whole cycles of the tone at every rate tried. */
        Measure measure()
        {
            juce::AudioBuffer<float> buffer (2, block);
            std::vector<float> left, right;

            for (int b = 0; b < 40; ++b)
            {
                buffer.clear();
                mc.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));

                if (b >= 10)
                {
                    left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
                    right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
                }
            }

            const auto rms = [] (const std::vector<float>& x)
            {
                double sum = 0.0;
                for (auto v : x)
                    sum += (double) v * v;
                return std::sqrt (sum / (double) x.size());
            };

            const auto& louder = rms (left) >= rms (right) ? left : right;
            return { rms (left), rms (right), audiofixtures::measureFrequency (louder.data(), (int) louder.size(), rate) };
        }

        /** Where a drag of the knobs to this pan and pitch leaves the sound: the knobs' own callbacks. */
        Measure dragged (float pan, float octaves)
        {
            keys.panKnob().setPan (pan);
            keys.panKnob().onPanChange (pan);
            keys.pitchKnob().setValue (octaves);
            keys.pitchKnob().onValueChange (octaves);
            return measure();
        }

        void resetByDrag() { dragged (0.0f, 0.0f); }

        audiofixtures::ScratchFolder scratch;
        MainComponent mc;
        MainComponentKeysAccess keys;
        MainComponentPresetAccess presets;
    };

    juce::KeyPress typed (int code, int mods = 0, juce::juce_wchar character = 0)
    {
        return juce::KeyPress (code, juce::ModifierKeys (mods), character);
    }

TEST (KnobKeysSound, PanAndPitchKeysGlideAndPresetsMoveTheOutputAsADragDoes)
{
    Rig rig;
    auto& keys = rig.keys;
    const auto centred = rig.measure();
    ASSERT_GT (centred.left, 0.3);
    ASSERT_NEAR (centred.left, centred.right, 1e-3);
    ASSERT_NEAR (centred.hz, toneHz, 1.0);

    const auto repeat = [] (juce::KeyPress key, int times)
    {
        return [key, times] (Rig& r) { for (int i = 0; i < times; ++i) r.keys.press (key); };
    };

    struct Case
    {
        const char* name;
        std::function<void (Rig&)> act;
        float pan, octaves;   // where the knobs stand afterwards, and where the drag goes
    };

    const int ctrl = juce::ModifierKeys::ctrlModifier;
    const Case cases[] = {
        { "Left x10: fully left", repeat (typed (juce::KeyPress::leftKey), 10), -1.0f, 0.0f },
        { "Right x3", repeat (typed (juce::KeyPress::rightKey), 3), 0.3f, 0.0f },
        { "Left x4, then 0 centres", [repeat] (Rig& r) { repeat (typed (juce::KeyPress::leftKey), 4) (r);
                                                         r.keys.press (typed ('0', 0, '0')); }, 0.0f, 0.0f },
        { "* an octave up", repeat (typed ('*', 0, '*'), 1), 0.0f, 1.0f },
        { "= twice: two semitones up", repeat (typed ('=', 0, '='), 2), 0.0f, 2.0f / 12.0f },
        { "/ an octave down", repeat (typed ('/', 0, '/'), 1), 0.0f, -1.0f },
        { "Ctrl+grave after * resets the pitch", [] (Rig& r) { r.keys.press (typed ('*', 0, '*'));
                                                              r.keys.press (typed ('`', ctrl, '`')); }, 0.0f, 0.0f },
        { "the glide up, 45 ticks: a quarter octave", [] (Rig& r) { r.keys.press (typed ('2', ctrl, '2'));
                                                                   for (int i = 0; i < 45; ++i) r.keys.timerTick(); },
          0.0f, 0.25f },
        { "a preset's pan and pitch", [] (Rig& r)
          {
              auto preset = r.presets.createPresetJson();
              ASSERT_NE (preset.getDynamicObject(), nullptr);
              preset.getDynamicObject()->setProperty ("pan", -0.6);
              preset.getDynamicObject()->setProperty ("pitch", 0.5);
              ASSERT_TRUE (r.presets.applyPreset (preset));
          }, -0.6f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.resetByDrag();
        c.act (rig);
        EXPECT_NEAR (keys.panKnob().getPan(), c.pan, 1e-4);
        EXPECT_NEAR (keys.pitchKnob().getValue(), c.octaves, 1e-4);
        const auto moved = rig.measure();

        rig.resetByDrag();
        const auto drag = rig.dragged (c.pan, c.octaves);

        EXPECT_NEAR (moved.left, drag.left, 2e-3);
        EXPECT_NEAR (moved.right, drag.right, 2e-3);
        EXPECT_NEAR (moved.hz, drag.hz, 0.5);
        EXPECT_NEAR (moved.hz, toneHz * std::pow (2.0, (double) c.octaves), 2.0);

        // The knob's promise in figures: the side the pan leaves loses what the pan takes.
        const double expectedRight = c.pan < 0.0f ? 1.0 + c.pan : 1.0;
        const double expectedLeft = c.pan > 0.0f ? 1.0 - c.pan : 1.0;
        EXPECT_NEAR (moved.left, centred.left * expectedLeft, 3e-3);
        EXPECT_NEAR (moved.right, centred.right * expectedRight, 3e-3);
    }
}
}
}  // namespace knob_keys_sound_test
