/*
 * Tests the plain `LabelledKnob`. Its value text has two decimals plus the unit, if one is given.
 * At each size the dial sits above a 16-pixel value label and a 20-pixel name label. A changed
 * value rewrites the text before the callback runs. The last test walks `MainComponent` and every
 * desktop window and counts no instance.
 */
#include <gtest/gtest.h>

#include "knobs/LabelledKnob.h"
#include "main/MainComponent.h"

#include <functional>

namespace labelled_knob_test
{

// The plain labelled knob: its value text, its layout and its callback; and that no window of
// the application builds one.

TEST (LabelledKnob, ValueTextHasTwoDecimalsAndTheUnitWhenThereIsOne)
{
    struct Case { const char* unit; double value; const char* text; };
    const Case cases[] = { { "Hz", 0.5, "0.50 Hz" }, { "", 0.5, "0.50" }, { "dB", -3.0, "-3.00 dB" },
                           { "%", 12.346, "12.35 %" }, { "", 0.0, "0.00" } };

    for (const auto& c : cases)
    {
        LabelledKnob knob ("RATE", c.unit, -100.0, 100.0);
        knob.slider.setValue (c.value, juce::dontSendNotification);
        knob.updateValueText();
        // An empty unit leaves no trailing space, so 0.5 shows as "0.50". 12.346 rounds to
        // "12.35".
        EXPECT_EQ (knob.valueLabel.getText(), juce::String (c.text)) << c.text;
        EXPECT_EQ (knob.nameLabel.getText(), "RATE");
    }
}

TEST (LabelledKnob, LayoutPutsTheDialAboveItsValueAndName)
{
    // (width, height) -> slider, value label, name label; c = height - 36 is the dial's side.
    struct Case { int w, h; juce::Rectangle<int> slider, value, name; };
    // The dial's side is the height minus 36, and it is centred. At 200x100 the side is 64 and its
    // left edge is (200 - 64) / 2 = 68. At 60x36 the side is 0, so the dial sits at x 30 with the
    // labels from the top.
    const Case cases[] = { { 100, 136, { 0, 0, 100, 100 }, { 0, 100, 100, 16 }, { 0, 116, 100, 20 } },
                           { 200, 100, { 68, 0, 64, 64 }, { 0, 64, 200, 16 }, { 0, 80, 200, 20 } },
                           { 60, 36, { 30, 0, 0, 0 }, { 0, 0, 60, 16 }, { 0, 16, 60, 20 } } };

    for (const auto& c : cases)
    {
        LabelledKnob knob ("MIX", "");
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.slider.getBounds(), c.slider) << c.w << "x" << c.h;
        EXPECT_EQ (knob.valueLabel.getBounds(), c.value) << c.w << "x" << c.h;
        EXPECT_EQ (knob.nameLabel.getBounds(), c.name) << c.w << "x" << c.h;
    }
}

TEST (LabelledKnob, AChangeRewritesTheTextThenCallsBack)
{
    LabelledKnob knob ("TIME", "ms", 0.0, 1000.0);
    std::vector<std::pair<float, juce::String>> calls;
    // The callback records the label text at call time, which shows the text is rewritten before
    // the callback runs.
    knob.onValueChange = [&] (float v) { calls.emplace_back (v, knob.valueLabel.getText()); };

    knob.slider.setValue (250.0, juce::sendNotificationSync);
    // The slider sends no notification when its value does not change, so neither the text nor the
    // callback runs.
    knob.slider.setValue (250.0, juce::sendNotificationSync);   // no change, no call
    knob.slider.setValue (12.5, juce::sendNotificationSync);

    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0], std::make_pair (250.0f, juce::String ("250.00 ms")));
    EXPECT_EQ (calls[1], std::make_pair (12.5f, juce::String ("12.50 ms")));

    // Without a callback the text still follows.
    knob.onValueChange = nullptr;
    knob.slider.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueLabel.getText(), "1.00 ms");
}

TEST (LabelledKnob, NoWindowBuildsOne)
{
    MainComponent mc;
    mc.shutdownAudio();

    std::function<int (juce::Component&)> count = [&] (juce::Component& c)
    {
        // The `dynamic_cast` also matches subclasses, and the recursion reaches every descendant.
        int n = dynamic_cast<LabelledKnob*> (&c) != nullptr ? 1 : 0;
        for (auto* child : c.getChildren())
            n += count (*child);
        return n;
    };

    int found = count (mc);
    // Top-level desktop components are walked too, so any window opened apart from `mc` would be
    // counted.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        found += count (*juce::Desktop::getInstance().getComponent (i));
    EXPECT_EQ (found, 0);
}
}  // namespace labelled_knob_test
