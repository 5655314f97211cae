#include <gtest/gtest.h>

#include "knobs/KnobValueBubble.h"
#include "knobs/PanKnob.h"
#include "knobs/PitchKnob.h"
#include "knobs/VolumeKnob.h"
#include "support/MouseAt.h"
#include "support/PixelProbe.h"
#include "support/RepaintRecorder.h"

#include <functional>

namespace knob_value_bubble_test
{

// The volume, pitch and pan knobs show their values while the mouse is over them or drags them:
// in the window, over whatever lies above (or, at the window's top, below) the 55-px knob, where
// the knob's own bounds would cut a bubble of its own away.

namespace
{
    using test_mouse::mouseAt;

    bool isWhite (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }

    /** A window's content as the main window lays these knobs out: the volume knob in the top
        strip (no room above it), pitch and pan in the row below, each with a button above it
        that the bubble has to cover. */
    struct Content : public juce::Component
    {
        Content()
        {
            setSize (420, 200);

            for (auto* c : { static_cast<juce::Component*> (&volume), static_cast<juce::Component*> (&pitch),
                             static_cast<juce::Component*> (&pan) })
                addAndMakeVisible (c);

            volume.setBounds (100, 15, 55, 55);
            pitch.setBounds (200, 67, 55, 55);
            pan.setBounds (300, 67, 55, 55);

            // What lies where the bubbles go: a row of buttons across the top, one under the
            // volume knob.
            for (auto* b : { &under1, &under2 })
                addAndMakeVisible (b);

            under1.setBounds (170, 15, 240, 50);
            under2.setBounds (60, 72, 130, 40);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff303030)); }

        VolumeKnob volume;
        PitchKnob pitch;
        PanKnob pan;
        juce::TextButton under1 { "UNDER" }, under2 { "UNDER" };
    };

    struct Knob
    {
        const char* name;
        juce::Component& knob;
        std::function<const KnobValueBubble&()> bubble;
        std::function<void()> change;
    };
}

TEST (KnobValueBubble, EachKnobShowsItsValueInTheWindowOverWhatLiesThereWhileHoveredOrDragged)
{
    Content content;
    test_support::RepaintRecorder window (content);
    content.volume.stopTimer();

    const Knob knobs[] = {
        { "volume", content.volume, [&] () -> const KnobValueBubble& { return content.volume.getBubble(); },
          [&] { content.volume.setValue (150.0f); } },
        { "pitch", content.pitch, [&] () -> const KnobValueBubble& { return content.pitch.getBubble(); },
          [&] { content.pitch.setValue (1.5f); } },
        { "pan", content.pan, [&] () -> const KnobValueBubble& { return content.pan.getBubble(); },
          [&] { content.pan.setPan (-0.4f); } },
    };

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.name);
        const auto plain = window.renderWhole();
        const auto knobBounds = k.knob.getBoundsInParent();

        // Hovered: the box is in the window, clear of the knob, inside the window, in front of
        // the buttons, with the value's white text in it.
        k.knob.mouseEnter (mouseAt (k.knob, 27.0f, 27.0f));
        const auto& bubble = k.bubble();
        ASSERT_TRUE (bubble.isShown());
        EXPECT_EQ (bubble.getParentComponent(), &window);
        const auto box = bubble.getBoundsInParent();
        EXPECT_FALSE (box.intersects (knobBounds)) << box.toString();
        EXPECT_TRUE (window.getLocalBounds().contains (box)) << box.toString();
        EXPECT_LT (std::abs (box.getCentreX() - knobBounds.getCentreX()), 2);

        const auto hovered = window.renderWhole();
        EXPECT_GT (pixel_probe::count (hovered, box, isWhite), 8);
        EXPECT_GT (pixel_probe::differences (plain, hovered, box), box.getWidth() * box.getHeight() / 2);

        // A new value shows at once, and only the knob and its box are painted again.
        window.takeArea();
        k.change();
        const auto area = window.takeArea();
        EXPECT_TRUE (knobBounds.getUnion (box).contains (area.getBounds())) << area.getBounds().toString();
        EXPECT_GT (pixel_probe::differences (hovered, window.renderWhole(), box), 10);

        // Gone with the mouse: the window is as it was under the box.
        k.knob.mouseExit (mouseAt (k.knob, 200.0f, 200.0f));
        EXPECT_FALSE (bubble.isShown());
        EXPECT_EQ (pixel_probe::differences (plain, window.renderWhole(), box), 0);

        // A drag shows it too, after the mouse has left the knob, until the button comes up.
        k.knob.mouseDown (mouseAt (k.knob, 27.0f, 27.0f));
        k.knob.mouseExit (mouseAt (k.knob, 27.0f, -40.0f));
        k.knob.mouseDrag (mouseAt (k.knob, 27.0f, -40.0f));
        EXPECT_TRUE (bubble.isShown());
        EXPECT_GT (pixel_probe::count (window.renderWhole(), bubble.getBoundsInParent(), isWhite), 8);
        k.knob.mouseUp (mouseAt (k.knob, 27.0f, -40.0f));
        EXPECT_FALSE (bubble.isShown());
    }
}

TEST (KnobValueBubble, GoesBelowWhereThereIsNoRoomAboveAndStaysInsideTheWindow)
{
    const juce::Rectangle<int> host (0, 0, 400, 300);
    const juce::Rectangle<float> box (3.5f, -38.8f, 48.0f, 30.0f);   // the volume knob's, 55 px

    struct Case { const char* name; juce::Rectangle<int> knob; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { "room above",           { 100, 100, 55, 55 }, { 104, 61, 48, 30 } },
        { "at the top: below",    { 100, 15, 55, 55 },  { 104, 72, 48, 30 } },
        { "at the left edge",     { -10, 100, 55, 55 }, { 0, 61, 48, 30 } },
        { "at the right edge",    { 380, 100, 55, 55 }, { 352, 61, 48, 30 } },
        { "no room either way",   { 100, 0, 55, 290 },  { 104, 0, 48, 30 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KnobValueBubble::placeIn (host, c.knob, box), c.expected) << c.name;

    // A window's frame keeps its own children: the box goes into its content.
    juce::ResizableWindow frame ("frame", false);
    juce::Component inner, knob;
    frame.setContentNonOwned (&inner, false);
    inner.addAndMakeVisible (knob);
    EXPECT_EQ (&KnobValueBubble::hostFor (knob), &inner);
    frame.clearContentComponent();

    juce::Component alone;
    EXPECT_EQ (&KnobValueBubble::hostFor (alone), &alone);
}
}  // namespace knob_value_bubble_test
