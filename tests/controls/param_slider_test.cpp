#include <gtest/gtest.h>

#include "controls/ParamSlider.h"
#include "support/MessagePump.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace param_slider_test
{

TEST (ParamSlider, MirrorFollowsEveryKindOfWrite)
{
    ParamSlider slider;
    slider.setRange (0.0, 100.0);

    slider.setValue (42.0);
    EXPECT_FLOAT_EQ (slider.getAtomicValue(), 42.0f);

    slider.setValueSilently (7.5);
    EXPECT_FLOAT_EQ (slider.getAtomicValue(), 7.5f);

    // A write without notification is caught by the value listener on the next message-loop pass.
    slider.setValue (63.0, juce::dontSendNotification);
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_FLOAT_EQ (slider.getAtomicValue(), 63.0f);

    // Out-of-range writes are clamped before they reach the mirror.
    slider.setValue (1000.0);
    EXPECT_FLOAT_EQ (slider.getAtomicValue(), 100.0f);
}

TEST (ParamSlider, LinkingTakesTheTargetsValueAndWritesNothing)
{
    ParamSlider slider;
    slider.setRange (-6.0, 6.0, 0.01);
    slider.setValue (0.0, juce::dontSendNotification);

    // (target before linking, what the slider shows after, what the target holds after): the
    // target keeps what it had; one no user could set leaves the slider where it is.
    struct Case { float target; double shown; float kept; };
    const Case cases[] = {
        { 2.0f, 2.0, 2.0f }, { -6.0f, -6.0, -6.0f }, { 0.0f, 0.0, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        slider.linkMirror (nullptr);
        slider.setValue (0.0, juce::dontSendNotification);
        EXPECT_TRUE (test_support::runPendingMessages());

        std::atomic<float> target { c.target };
        slider.linkMirror (&target);
        EXPECT_TRUE (test_support::runPendingMessages());

        EXPECT_EQ (slider.getValue(), c.shown);
        EXPECT_FLOAT_EQ (slider.getAtomicValue(), (float) c.shown);
        if (std::isnan (c.target))
            EXPECT_TRUE (std::isnan (target.load()));
        else
            EXPECT_EQ (target.load(), c.kept);

        // Every later write reaches the target, with or without a notification.
        slider.setValue (1.5, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (target.load(), 1.5f);
        slider.setValueSilently (-2.25);
        EXPECT_FLOAT_EQ (target.load(), -2.25f);
        slider.linkMirror (nullptr);
    }
}

TEST (ParamSlider, ANotificationSentLaterWritesTheTargetOnlyWhenDelivered)
{
    // (target before, value set, target right after, target once the loop ran, callbacks then)
    struct Case { float target; double value; float afterCall, delivered; int callbacks; };
    const Case cases[] = { { 0.2f, 1.0, 0.2f, 1.0f, 1 }, { 0.0f, 0.5, 0.0f, 0.5f, 1 }, { 0.75f, 0.75, 0.75f, 0.75f, 0 } };
    for (const auto& c : cases)
    {
        std::atomic<float> target { c.target };
        ParamSlider slider;
        slider.setRange (0.0, 1.0);
        slider.linkMirror (&target);
        int callbacks = 0;
        slider.onValueChange = [&callbacks] { ++callbacks; };

        slider.setValueNotifyingLater (c.value);
        EXPECT_EQ (slider.getValue(), c.value);
        EXPECT_FLOAT_EQ (slider.getAtomicValue(), (float) c.value);
        EXPECT_EQ (target.load(), c.afterCall) << c.value;
        EXPECT_EQ (callbacks, 0);

        EXPECT_TRUE (test_support::runPendingMessages());
        EXPECT_FLOAT_EQ (target.load(), c.delivered) << c.value;
        EXPECT_EQ (callbacks, c.callbacks) << c.value;

        // Later writes reach the target at once again.
        slider.setValue (0.25, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (target.load(), 0.25f);
    }
}

TEST (ParamToggle, MirrorFollowsClicksAndSetter)
{
    ParamToggle toggle ("BYPASS");
    toggle.setToggleStateAndMirror (true, juce::dontSendNotification);
    EXPECT_TRUE (toggle.getAtomicState());

    toggle.triggerClick();
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_FALSE (toggle.getAtomicState());
}

TEST (ParamToggle, LinkedTargetFollowsEveryStateChange)
{
    ParamToggle toggle ("MONO");
    std::atomic<bool> target { true };

    // Linking writes nothing: the button takes the state the target has.
    toggle.linkMirror (&target);
    EXPECT_TRUE (target.load());
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (toggle.getAtomicState());
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_TRUE (target.load());

    toggle.setToggleStateAndMirror (false, juce::dontSendNotification);
    EXPECT_FALSE (target.load());
    toggle.setToggleStateAndMirror (true, juce::dontSendNotification);
    EXPECT_TRUE (target.load());

    // A plain silent write, which no click callback sees.
    toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_FALSE (target.load());

    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (target.load());

    toggle.linkMirror (nullptr);
    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (target.load());
    EXPECT_FALSE (toggle.getAtomicState());
}
}  // namespace param_slider_test
