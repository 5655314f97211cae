/*
 * Checks the knob classes through their public members. One routine drives each macro knob: it
 * sets a value quietly, then with a synchronous notification, and compares the callback count, the
 * last value and the title text. It then sends a right click. The MasterPro knob is checked for
 * how it clamps and reports its level. The volume, pitch, pan and Korrupt knobs are checked for
 * setters that clamp without calling back.
 */
#include <gtest/gtest.h>

#include "knobs/KorruptKnob.h"
#include "knobs/MasterControlKnob.h"
#include "knobs/MathControlKnob.h"
#include "knobs/MetaControlKnob.h"
#include "knobs/OblivionKnob.h"
#include "knobs/PanKnob.h"
#include "knobs/PitchKnob.h"
#include "knobs/SpatialMaxKnob.h"
#include "knobs/TextureProKnob.h"
#include "knobs/VolumeKnob.h"
#include "support/MouseAt.h"

namespace knobs_test
{

namespace
{
    juce::MouseEvent rightClickOn (juce::Component& c)
    {
        // Builds a right-button press at the component's top-left corner, so `mouseDown` can be
        // called directly without a window.
        return test_mouse::mouseAt (c, 0.0f, 0.0f, juce::ModifierKeys::rightButtonModifier);
    }

    template <typename Knob>
    void checkMacroKnob (const juce::String& shownName, bool firesRightClick)
    {
        SCOPED_TRACE (shownName.toStdString());
        Knob knob;
        int calls = 0;
        float last = -1.0f;
        knob.onValueChange = [&] (float v) { ++calls; last = v; };

        // Code that sets a value without notification refreshes the title itself.
        knob.slider.setValue (42.4, juce::dontSendNotification);
        EXPECT_EQ (calls, 0);
        knob.updateTitle();
        // The title shows a whole percentage, so 42.4 appears as 42%.
        EXPECT_EQ (knob.titleLabel.getText(), shownName + " (42%)");

        knob.slider.setValue (80.0, juce::sendNotificationSync);
        EXPECT_EQ (calls, 1);
        EXPECT_FLOAT_EQ (last, 80.0f);
        // A notified change both calls back once with the new value and rewrites the title, with
        // no `updateTitle` call needed.
        EXPECT_EQ (knob.titleLabel.getText(), shownName + " (80%)");

        bool rightClicked = false;
        knob.onRightClick = [&] { rightClicked = true; };
        knob.mouseDown (rightClickOn (knob));
        // The expected flag is false only for MetaControl, whose right button must leave
        // `onRightClick` uncalled.
        EXPECT_EQ (rightClicked, firesRightClick);
    }
}

TEST (MacroKnobs, TitlesCallbacksAndRightClicks)
{
    checkMacroKnob<OblivionKnob> ("ToneMax", true);
    checkMacroKnob<SpatialMaxKnob> ("SpatialMax", true);
    checkMacroKnob<TextureProKnob> ("TexturePro", true);
    checkMacroKnob<MathControlKnob> ("MathControl", true);
    // MetaControl keeps its right button for a menu of its own.
    checkMacroKnob<MetaControlKnob> ("MetaControl", false);

    MathControlKnob math;
    math.slider.setValue (42.0, juce::dontSendNotification);
    math.updateTitle();
    EXPECT_EQ (math.valueLabel.getText(), "BENT 42%");
    EXPECT_EQ (MathControlKnob::getModeName (0), "CRUSH");
    EXPECT_EQ (MathControlKnob::getModeName (8), "???");
}

TEST (MacroKnobs, MasterProLevelIsClampedAndReported)
{
    MasterControlKnob knob;
    std::vector<int> reported;
    knob.onLevelChange = [&] (int level) { reported.push_back (level); };

    for (int requested : { 5, 25, -3 })
        knob.setLevel (requested);

    // Levels are clamped to 0..19, so 25 reports 19 and -3 reports 0. Each `setLevel` reports
    // once, even when clamping changed the request.
    EXPECT_EQ (reported, (std::vector<int> { 5, 19, 0 }));
    EXPECT_EQ (knob.titleLabel.getText(), "MasterPro (0)");
    EXPECT_EQ (knob.valueLabel.getText(), "0");
}

TEST (SimpleKnobs, SettersClampAndStaySilent)
{
    int calls = 0;
    VolumeKnob volume;
    volume.onValueChange = [&] (float) { ++calls; };
    volume.setValue (250.0f);
    EXPECT_EQ (volume.getValue(), 200.0f);

    PitchKnob pitch;
    pitch.onValueChange = [&] (float) { ++calls; };
    pitch.setValue (9.0f);
    EXPECT_EQ (pitch.getValue(), 4.0f);
    pitch.setRange (12);
    // Changing the range rewrites the stored value: 4 becomes 1 after `setRange (12)`.
    EXPECT_EQ (pitch.getValue(), 1.0f);

    PanKnob pan;
    pan.onPanChange = [&] (float) { ++calls; };
    pan.setPan (-3.0f);
    EXPECT_EQ (pan.getPan(), -1.0f);

    // None of the three setters called its callback, even where clamping changed the value.
    EXPECT_EQ (calls, 0);

    KorruptKnob korrupt;
    korrupt.setValue (44.0f);
    EXPECT_EQ (korrupt.getValue(), 40.0f);
    korrupt.setValue (45.0f);
    // Korrupt snaps to steps of ten, and halves go up: 44 becomes 40, 45 becomes 50.
    EXPECT_EQ (korrupt.getValue(), 50.0f);
}
}  // namespace knobs_test
