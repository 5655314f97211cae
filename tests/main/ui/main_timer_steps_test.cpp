/*
 * Tests the per-tick helpers of MainTimerSteps: a preset flash counter, a MIDI lamp, the meter
 * caption, the timer period, a pitch glide step and a freeze pulse. The flash and the lamp are
 * small objects that keep counts between tick calls; the rest are functions of their arguments.
 * Each test drives them tick by tick and checks the return value of every call.
 */
#include <gtest/gtest.h>

#include "main/ui/MainTimerSteps.h"

namespace main_timer_steps_test
{

using namespace MainTimerSteps;

TEST (MainTimerSteps, PresetFlashLastsSixteenTicks)
{
    for (auto success : { presetSavedColour, presetLoadedColour })
    {
        PresetFlash flash;
        int ticks = 0;
        // tick returns true on the sixteenth success colour in a row, and the count then starts
        // again from 0.
        while (! flash.tick (juce::Colour (success)))
            ASSERT_LT (++ticks, 100);

        // ticks counts only the false returns, so the true one adds 1.
        EXPECT_EQ (ticks + 1, 16);
        EXPECT_EQ (flash.ticks(), 0);
    }

    // Any other colour in between starts the count again.
    PresetFlash flash;
    for (int i = 0; i < 10; ++i)
        flash.tick (juce::Colour (presetSavedColour));
    EXPECT_FALSE (flash.tick (juce::Colour (presetNormalColour)));
    EXPECT_EQ (flash.ticks(), 0);
}

TEST (MainTimerSteps, MidiLampStaysLitThreeTicksAfterTheLastMessage)
{
    using C = MidiLamp::Change;
    MidiLamp lamp;

    // Each pair is whether a message came in that tick and the change the lamp reports. Every tick
    // with a message reports lightOn, and the third quiet tick after it reports lightOff.
    const std::vector<std::pair<bool, C>> ticks = {
        { true, C::lightOn }, { false, C::none }, { false, C::none }, { false, C::lightOff }, { false, C::none },
        { true, C::lightOn }, { true, C::lightOn }, { false, C::none }, { false, C::none }, { false, C::lightOff },
    };

    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ (lamp.tick (ticks[i].first), ticks[i].second) << "tick " << i;
}

TEST (MainTimerSteps, MeterCaption)
{
    struct Case { float left, right; const char* text; };
    // The louder channel is shown in dB to one decimal: 0.5 gives about -6.02, shown as "-6.0dB".
    // A level of 0.0001 (-80 dB) already reads "-INF", and a NaN channel leaves the other
    // channel's reading.
    const Case cases[] = {
        { 0.5f, 0.1f, "-6.0dB" },
        { 0.0f, 0.0f, "-INF" },
        { 0.0001f, 0.0f, "-INF" },
        { 0.0f, 0.2371374f, "-12.5dB" },
        { 1.0f, 0.5f, "0.0dB" },
        { NAN, 0.5f, "-6.0dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (meterCaption (c.left, c.right), juce::String (c.text)) << c.left << " " << c.right;

    EXPECT_EQ (periodMs (true), 50);
    EXPECT_EQ (periodMs (false), 33);
}

TEST (MainTimerSteps, PitchGlideAndFreezePulse)
{
    // 1/6 octave a second: 1/180 a tick, so 0 -> 1 takes 180 ticks and lands on the target exactly.
    float value = 0.0f;
    int ticks = 0;
    // The guard of 400 stops a glide that never finishes; ticks counts the finishing call too.
    for (bool finished = false; ! finished; ++ticks)
    {
        ASSERT_LT (ticks, 400);
        const auto step = pitchGlideStep (value, 1.0f, 1.0f / 6.0f);
        value = step.value;
        finished = step.finished;
    }
    EXPECT_EQ (value, 1.0f);
    EXPECT_NEAR (ticks, 180, 1);

    // A value already at its target finishes on the first call and stays unchanged.
    const auto reached = pitchGlideStep (-1.0f, -1.0f, 1.0f / 6.0f);
    EXPECT_TRUE (reached.finished);
    EXPECT_EQ (reached.value, -1.0f);

    // The phase grows by 0.3 a tick: 6.0 + 0.3 = 6.3 is past 6.28, so 6.28 is taken off, leaving
    // about 0.02.
    EXPECT_FLOAT_EQ (nextFreezePhase (6.0f), 6.3f - 6.28f);
    EXPECT_FLOAT_EQ (nextFreezePhase (1.0f), 1.3f);
    // Red and blue stay full while green follows the phase's sine: 0 at minus half pi, 0x7f at 0
    // and 0xff at half pi.
    EXPECT_EQ (freezeColour (juce::MathConstants<float>::halfPi).getARGB(), 0xffffffffu);
    EXPECT_EQ (freezeColour (-juce::MathConstants<float>::halfPi).getARGB(), 0xffff00ffu);
    EXPECT_EQ (freezeColour (0.0f).getARGB(), 0xffff7fffu);
}
}  // namespace main_timer_steps_test
