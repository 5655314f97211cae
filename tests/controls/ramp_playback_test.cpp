/*
 * Tests how ramps drive controls as playback time moves: rampValueAt interpolates between two
 * values and holds them outside the span, applySliderRamps sets each registered knob from its
 * ramp, and the pan functions turn a pan ramp into a pan value and two output gains. The slider
 * registry and panRamp are process-wide, so every fixture and test that fills them empties them
 * again through clearAllRamps or the registry.
 */
#include <gtest/gtest.h>

#include "controls/RampPlayback.h"
#include "controls/RightClickSlider.h"
#include "controls/SliderRampRegistry.h"
#include "support/MessagePump.h"

namespace ramp_playback_test
{

namespace
{
    // Puts a visible knob with range 0 to 100 and value 20 inside a panel and registers a ramp
    // from 20 to 80 over 0 to 10 seconds with a "%" suffix.
    struct RampedKnob : public ::testing::Test
    {
        RampedKnob()
        {
            panel.addAndMakeVisible (knob);
            knob.setRange (0.0, 100.0);
            knob.setValue (20.0, juce::dontSendNotification);
            SliderRampRegistry::getInstance().setRamp (&knob, { 20.0, 80.0, 0.0, 10.0, true, "%" });
        }

        // Clears the shared registry and pan ramp so no ramp outlives the fixture's knob.
        ~RampedKnob() override { clearAllRamps(); }

        juce::Component panel;
        RightClickSlider knob;
    };
}

TEST (RampValue, FollowsTheLineAndHoldsItsEnds)
{
    const struct { double t; double expected; } cases[] =
    {
        { -1.0, 20.0 }, { 0.0, 20.0 }, { 5.0, 50.0 }, { 10.0, 80.0 }, { 12.0, 80.0 },
    };

    for (const auto& c : cases)
    {
        // At t = 5 the value is 20 + (80 - 20) * 5 / 10 = 50; before 0 and after 10 the ends hold.
        const auto v = rampValueAt (20.0, 80.0, 0.0, 10.0, c.t);
        ASSERT_TRUE (v.has_value());
        EXPECT_DOUBLE_EQ (*v, c.expected) << "t = " << c.t;
    }

    EXPECT_FALSE (rampValueAt (20.0, 80.0, 3.0, 3.0, 3.0).has_value()) << "no span: no value at its only instant";
}

TEST_F (RampedKnob, MovesTheKnobAsPlayTimeAdvances)
{
    int callbacks = 0;
    knob.onValueChange = [&] { ++callbacks; };

    applySliderRamps (5.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 50.0);
    // The float copy read through getAtomicValue moves with the value.
    EXPECT_FLOAT_EQ (knob.getAtomicValue(), 50.0f);

    applySliderRamps (12.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 80.0);

    // The owner's callback runs later, as for any asynchronous change.
    EXPECT_TRUE (test_support::runPendingMessages());
    // The change notification is counted only after pending messages run, not inside
    // applySliderRamps.
    EXPECT_GT (callbacks, 0);

    // A difference below 1e-4 is not worth a set.
    knob.setValue (80.00005, juce::dontSendNotification);
    applySliderRamps (13.0);
    // The target is 80, and the gap of 5e-5 is under the threshold, so the value is left as set.
    EXPECT_DOUBLE_EQ (knob.getValue(), 80.00005);

    // Playback going back (a loop or a stop) takes the knob back.
    applySliderRamps (2.5);
    // At t = 2.5 the value is 20 + 60 * 0.25 = 35.
    EXPECT_DOUBLE_EQ (knob.getValue(), 35.0);
}

TEST_F (RampedKnob, StopsAtTheRangeLimitAndSkipsHiddenKnobsButNotHiddenPanels)
{
    SliderRampRegistry::getInstance().setRamp (&knob, { 50.0, 150.0, 0.0, 10.0, true, {} });
    applySliderRamps (9.0);
    // At t = 9 the ramp gives 50 + 100 * 0.9 = 140, which the knob's range clamps to 100.
    EXPECT_DOUBLE_EQ (knob.getValue(), 100.0);

    panel.setVisible (false);
    applySliderRamps (1.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 60.0) << "the knob's own flag counts, not its panel's";

    knob.setVisible (false);
    applySliderRamps (2.0);
    // With the knob itself hidden the t = 2 value of 70 is not applied and 60 stays.
    EXPECT_DOUBLE_EQ (knob.getValue(), 60.0);
}

TEST_F (RampedKnob, ADestroyedKnobIsNeverReached)
{
    {
        RightClickSlider transient;
        panel.addAndMakeVisible (transient);
        transient.setRange (0.0, 1.0);
        SliderRampRegistry::getInstance().setRamp (&transient, { 0.0, 1.0, 0.0, 1.0, true, {} });
    }

    // The transient knob's entry left with it, so only the fixture's knob remains.
    EXPECT_EQ (SliderRampRegistry::getInstance().size(), 1u);
    applySliderRamps (0.5);   // under ASan a stale entry would be a use-after-free here
    // At t = 0.5 the fixture's ramp gives 20 + 60 * 0.05 = 23.
    EXPECT_DOUBLE_EQ (knob.getValue(), 23.0);
}

TEST (PanRamp, MovesPanAndOutputGains)
{
    PanRamp ramp { -1.0, 1.0, 0.0, 4.0, true };

    // At t = 3 the pan is -1 + 2 * 0.75 = 0.5; with a positive pan the left gain is 1 - 0.5 and
    // the right stays 1.
    const auto step = panRampStepAt (ramp, 3.0, -1.0);
    ASSERT_TRUE (step.has_value());
    EXPECT_DOUBLE_EQ (step->pan, 0.5);
    EXPECT_FLOAT_EQ (step->gainLeft, 0.5f);
    EXPECT_FLOAT_EQ (step->gainRight, 1.0f);

    const auto left = panGainsFor (-0.25);
    // A negative pan keeps the left gain at 1 and sets the right to 1 - 0.25.
    EXPECT_FLOAT_EQ (left.gainLeft, 1.0f);
    EXPECT_FLOAT_EQ (left.gainRight, 0.75f);

    // The current pan 0.5005 is only 0.0005 from the ramp's 0.5, so no step is returned.
    EXPECT_FALSE (panRampStepAt (ramp, 3.0, 0.5005).has_value()) << "within 0.001 the knob stays";

    ramp.active = false;
    EXPECT_FALSE (panRampStepAt (ramp, 3.0, -1.0).has_value());
}

TEST (PanRamp, DialogRampClampsTargetAndEndTime)
{
    // The target 150 becomes 1.0 and -40 becomes -0.4, so targets are read as percent and clamped
    // to -1..1; an end time of 0 becomes 0.1.
    const auto ramp = makePanRamp (0.2, 150.0, 0.0);
    EXPECT_DOUBLE_EQ (ramp.startValue, 0.2);
    EXPECT_DOUBLE_EQ (ramp.targetValue, 1.0);
    EXPECT_DOUBLE_EQ (ramp.startTime, 0.0);
    EXPECT_DOUBLE_EQ (ramp.endTime, 0.1);
    EXPECT_TRUE (ramp.active);

    EXPECT_DOUBLE_EQ (makePanRamp (0.0, -40.0, 3.0).targetValue, -0.4);
}

TEST (ClearAllRamps, EmptiesTheRegistryAndStopsThePanRamp)
{
    RightClickSlider knob;
    SliderRampRegistry::getInstance().setRamp (&knob, { 0.0, 1.0, 0.0, 1.0, true, {} });
    panRamp = makePanRamp (0.0, 100.0, 4.0);

    clearAllRamps();
    EXPECT_TRUE (SliderRampRegistry::getInstance().isEmpty());
    EXPECT_FALSE (panRamp.active);
}
}  // namespace ramp_playback_test
