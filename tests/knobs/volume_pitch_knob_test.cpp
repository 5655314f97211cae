#include <gtest/gtest.h>

#include "knobs/PitchKnob.h"
#include "knobs/VolumeKnob.h"
#include "support/MouseAt.h"
#include "support/PixelProbe.h"

#include <vector>

namespace volume_pitch_knob_test
{

namespace
{
    using test_mouse::mouseAt;

    juce::MouseWheelDetails wheelBy (float deltaY)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        return wheel;
    }

    bool isReddish (juce::Colour c)  { return c.getRed() > 180 && c.getGreen() < 120 && c.getBlue() < 120; }
}

TEST (VolumeKnob, GesturesMoveClampAndAlwaysReport)
{
    enum Gesture { dragBy, wheelBy_, doubleClick, rightDragBy };
    const struct { const char* name; float start; Gesture gesture; float amount; float expected; } cases[] =
    {
        { "10 px up adds 8",                100.0f, dragBy,      10.0f, 108.0f },
        { "10 px down takes 8",             100.0f, dragBy,     -10.0f,  92.0f },
        { "up past the top stops at 200",   195.0f, dragBy,      10.0f, 200.0f },
        { "down past 0 stops at 0",           5.0f, dragBy,     -10.0f,   0.0f },
        { "right button drags too",         100.0f, rightDragBy, 10.0f, 108.0f },
        { "wheel moves 8 per unit",         100.0f, wheelBy_,     0.5f, 104.0f },
        { "negative wheel lowers",          100.0f, wheelBy_,    -1.0f,  92.0f },
        { "wheel clamps",                   196.0f, wheelBy_,     3.0f, 200.0f },
        { "double-click at 100 still fires", 100.0f, doubleClick, 0.0f, 100.0f },
        { "double-click returns to 100",     30.0f, doubleClick, 0.0f, 100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VolumeKnob knob;
        knob.setValue (c.start);
        std::vector<float> reported;
        knob.onValueChange = [&] (float v) { reported.push_back (v); };

        switch (c.gesture)
        {
            case dragBy:
            case rightDragBy:
            {
                const auto mods = c.gesture == rightDragBy ? juce::ModifierKeys::rightButtonModifier
                                                           : juce::ModifierKeys::leftButtonModifier;
                knob.mouseDown (mouseAt (knob, 10.0f, 100.0f, mods));
                knob.mouseDrag (mouseAt (knob, 10.0f, 100.0f - c.amount, mods));
                knob.mouseUp (mouseAt (knob, 10.0f, 100.0f - c.amount, mods));
                break;
            }
            case wheelBy_:    knob.mouseWheelMove (mouseAt (knob, 0.0f, 0.0f), wheelBy (c.amount)); break;
            case doubleClick: knob.mouseDoubleClick (mouseAt (knob, 0.0f, 0.0f)); break;
        }

        EXPECT_FLOAT_EQ (knob.getValue(), c.expected);
        ASSERT_EQ (reported.size(), 1u);
        EXPECT_FLOAT_EQ (reported[0], c.expected);
    }
}

TEST (VolumeKnob, SetterClampsSilentlyAndBubbleReadsGain)
{
    VolumeKnob knob;
    int calls = 0;
    knob.onValueChange = [&] (float) { ++calls; };

    const struct { float set; float stored; const char* value; const char* decibels; } cases[] =
    {
        { 250.0f, 200.0f, "200", "12.0 dB" },
        {  -3.0f,   0.0f, "0",   "-80.0 dB" },
        {  50.0f,  50.0f, "50",  "-6.0 dB" },
        { 100.0f, 100.0f, "100", "0.0 dB" },
        { 150.0f, 150.0f, "150", "8.0 dB" },
        { 101.0f, 101.0f, "101", "0.3 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set);
        knob.setValue (c.set);
        EXPECT_FLOAT_EQ (knob.getValue(), c.stored);
        EXPECT_EQ (VolumeKnob::valueText (knob.getValue()), c.value);
        EXPECT_EQ (VolumeKnob::decibelText (knob.getValue()), c.decibels);
    }

    knob.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (knob.getValue(), 101.0f) << "a NaN from a shortcut or preset is ignored";
    EXPECT_EQ (calls, 0);
}

TEST (VolumeKnob, OverdriveLampBlinksFasterWithValueAndHoldsAtTheTop)
{
    VolumeKnob knob;
    knob.stopTimer();   // the test drives the ticks
    knob.setValue (150.0f);

    std::vector<int> toggles;
    bool lit = knob.isLampLit();

    for (int tick = 1; tick <= 24; ++tick)
    {
        knob.timerCallback();
        if (knob.isLampLit() != lit)
            toggles.push_back (tick);
        lit = knob.isLampLit();
    }

    EXPECT_EQ (toggles, (std::vector<int> { 8, 16, 24 }));

    knob.setValue (200.0f);
    for (int tick = 0; tick < 5; ++tick)
    {
        knob.timerCallback();
        EXPECT_TRUE (knob.isLampLit());
    }

    knob.setValue (100.0f);
    knob.timerCallback();
    EXPECT_FALSE (knob.isLampLit());
    knob.timerCallback();
    EXPECT_FALSE (knob.isLampLit());
}

TEST (VolumeKnob, PaintShowsLampAndBubbleOnlyWhenDue)
{
    VolumeKnob knob;
    knob.stopTimer();
    knob.setBounds (0, 0, 120, 160);
    const juce::Rectangle<int> lamp (50, 65, 20, 20);   // around the dial's centre (60, 76)

    knob.setValue (200.0f);
    knob.timerCallback();
    EXPECT_GT (pixel_probe::count (pixel_probe::render (knob), lamp, isReddish), 20);

    knob.setValue (100.0f);
    knob.timerCallback();
    const auto plain = pixel_probe::render (knob);
    EXPECT_EQ (pixel_probe::count (plain, lamp, isReddish), 0);

    // The bubble sits above the dial while the mouse is over the knob (a knob on its own holds
    // it itself).
    knob.setVisible (true);
    const juce::Rectangle<int> bubble (40, 0, 40, 30);
    knob.mouseEnter (mouseAt (knob, 60.0f, 70.0f));
    EXPECT_GT (pixel_probe::differences (plain, pixel_probe::render (knob), bubble), 100);
    knob.mouseExit (mouseAt (knob, 200.0f, 200.0f));
    EXPECT_EQ (pixel_probe::differences (plain, pixel_probe::render (knob), bubble), 0);
}

//==============================================================================
TEST (PitchKnob, DragClampsToTheRangeAndEveryReleaseReports)
{
    PitchKnob knob;
    knob.setRange (12);
    std::vector<float> reported;
    int releases = 0;
    knob.onValueChange = [&] (float v) { reported.push_back (v); };
    knob.onRelease = [&] { ++releases; };

    // 100 px up asks for +2 octaves; the ±12 range stores +1.
    knob.mouseDown (mouseAt (knob, 10.0f, 200.0f));
    knob.mouseDrag (mouseAt (knob, 10.0f, 100.0f));
    knob.mouseUp (mouseAt (knob, 10.0f, 100.0f));
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f);
    EXPECT_EQ (reported, (std::vector<float> { 1.0f }));

    // A press without movement is still a release.
    knob.mouseDown (mouseAt (knob, 10.0f, 100.0f));
    knob.mouseUp (mouseAt (knob, 10.0f, 100.0f));
    EXPECT_EQ (releases, 2);
    EXPECT_EQ (reported.size(), 1u);

    // Narrowing the range clamps silently.
    knob.setRange (48);
    knob.setValue (3.0f);
    knob.setRange (12);
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f);
    EXPECT_EQ (reported.size(), 1u);
}

TEST (PitchKnob, MenuSetsModesRangesAndJumps)
{
    const struct { int range; float start; int id; float value; int valueCalls; int modeCalls; int newRange; } cases[] =
    {
        { 48,  2.0f, 3,   0.0f, 1, 0, 48 },   // Reset to 0
        { 48,  2.0f, 4,  -1.0f, 1, 0, 48 },   // -1 Octave
        { 48,  2.0f, 6,  -1.0f, 1, 0, 48 },   // -12 Semitones is the same
        { 12,  0.0f, 5,   1.0f, 1, 0, 12 },
        { 12,  0.0f, 7,   1.0f, 1, 0, 12 },
        { 48,  0.5f, 2,   0.5f, 1, 1, 48 },   // preserve length reports the mode and the value
        { 48,  0.5f, 1,   0.5f, 1, 1, 48 },
        { 48,  3.0f, 10,  1.0f, 1, 0, 12 },   // a range that pulls the value in moves the pitch too
        { 12,  1.0f, 11,  1.0f, 0, 0, 24 },   // one that leaves it where it is stays quiet
        { 24,  2.0f, 12,  2.0f, 0, 0, 48 },
        { 48,  2.0f, 0,   2.0f, 0, 0, 48 },   // dismissed
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        PitchKnob knob;
        knob.setRange (c.range);
        knob.setValue (c.start);
        int valueCalls = 0, modeCalls = 0;
        knob.onValueChange = [&] (float) { ++valueCalls; };
        knob.onModeChange = [&] (bool) { ++modeCalls; };

        knob.handleRangeMenuResult (c.id);
        EXPECT_FLOAT_EQ (knob.getValue(), c.value);
        EXPECT_EQ (valueCalls, c.valueCalls);
        EXPECT_EQ (modeCalls, c.modeCalls);
        EXPECT_EQ (knob.getRangeSemitones(), c.newRange);
    }

    PitchKnob knob;
    knob.handleRangeMenuResult (2);
    EXPECT_TRUE (knob.getPreserveLength());

    // The ticks follow the mode and the range.
    knob.setRange (24);
    std::vector<int> ticked;
    const auto menu = knob.createRangeMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isTicked)
            ticked.push_back (item.itemID);

        if (item.subMenu != nullptr)
        {
            EXPECT_EQ (item.text, "ModularPitch");
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                if (sub.getItem().isTicked)
                    ticked.push_back (sub.getItem().itemID);
        }
    }
    EXPECT_EQ (ticked, (std::vector<int> { 2, 11 }));
}

TEST (PitchKnob, BubbleTextAndLengthBadge)
{
    const struct { float octaves; const char* text; } cases[] =
    {
        { 0.0f, "0 oct" }, { 0.004f, "0 oct" }, { -0.5f, "-0.50 oct" }, { 0.5f, "+0.50 oct" }, { -2.0f, "-2.00 oct" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PitchKnob::valueText (c.octaves), c.text) << c.octaves;

    PitchKnob knob;
    knob.setBounds (0, 0, 80, 80);
    const auto isBadgeGreen = [] (juce::Colour c) { return c.getGreen() > 180 && c.getRed() < 40 && c.getBlue() > 80 && c.getBlue() < 130; };
    const juce::Rectangle<int> badgeArea (50, 5, 25, 20);

    EXPECT_EQ (pixel_probe::count (pixel_probe::render (knob), badgeArea, isBadgeGreen), 0);
    knob.setPreserveLength (true);
    EXPECT_GT (pixel_probe::count (pixel_probe::render (knob), badgeArea, isBadgeGreen), 30);
}
}  // namespace volume_pitch_knob_test
