/*
 * Tests controls::repaintUncovered, which asks for repaints of a component but leaves out the
 * parts an opaque component in front hides. Scene places a knob inside a holder with an opaque
 * panel as the holder's sibling over its right part, and a RepaintRecorder on the scene collects
 * the areas asked for. The first test compares those areas with the expected uncovered rectangle
 * case by case; the second builds frames by repainting only what was asked and checks each against
 * a full render.
 */
#include "controls/OnScreen.h"
#include "support/RepaintRecorder.h"

#include <gtest/gtest.h>

namespace on_screen_test
{

// Repaints that leave out what an opaque component in front hides: the areas asked for, and the
// frame they give, which must match the whole window painted afresh.

namespace
{
    using Rect = juce::Rectangle<int>;

    // Fills its whole area, so any colour change shows in every pixel it repaints.
    struct Swatch : juce::Component
    {
        juce::Colour colour { juce::Colours::orange };
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
    };

    /** A knob inside a holder, and a panel over part of it that is the holder's sibling, as the
        capture panel lies over the main window's knobs. */
    struct Scene : juce::Component
    {
        juce::Component holder;
        Swatch knob, panel;

        // The panel covers x 50..199 and the knob x 20..79, so only x 20..49 of the knob is
        // uncovered.
        Scene()
        {
            setSize (200, 200);
            holder.setBounds (0, 0, 200, 200);
            addAndMakeVisible (holder);
            knob.setBounds (20, 20, 60, 60);
            holder.addAndMakeVisible (knob);
            panel.colour = juce::Colours::darkblue;
            panel.setBounds (50, 0, 150, 200);
            panel.setOpaque (true);
            addAndMakeVisible (panel);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };
}

TEST (RepaintUncovered, AsksOnlyForWhatNoOpaqueComponentInFrontHides)
{
    const Rect wholeKnob { 20, 20, 60, 60 }, leftOfPanel { 20, 20, 30, 60 };

    struct Case
    {
        const char* what;
        std::function<void (Scene&)> arrange;
        Rect expected;
    };
    // Only a visible, opaque panel in front, drawn at full alpha and without a transform, may hide
    // anything.
    const Case cases[] = {
        { "an opaque panel over part of it, through the holder", [] (Scene&) {}, leftOfPanel },
        { "an opaque panel over all of it", [] (Scene& s) { s.panel.setBounds (0, 0, 200, 200); }, {} },
        { "a panel that is not opaque", [] (Scene& s) { s.panel.setOpaque (false); }, wholeKnob },
        { "a hidden panel", [] (Scene& s) { s.panel.setVisible (false); }, wholeKnob },
        { "a panel behind it", [] (Scene& s) { s.panel.toBack(); }, wholeKnob },
        { "a panel drawn half transparent", [] (Scene& s) { s.panel.setAlpha (0.5f); }, wholeKnob },
        { "a panel drawn turned", [] (Scene& s) { s.panel.setTransform (juce::AffineTransform::rotation (0.1f)); }, wholeKnob },
    };

    for (const auto& c : cases)
    {
        Scene scene;
        test_support::RepaintRecorder recorder (scene);
        c.arrange (scene);
        // Clears what construction and arrange asked for, so only repaintUncovered's area is
        // measured.
        recorder.takeArea();

        controls::repaintUncovered (scene.knob);
        const auto asked = recorder.takeArea();
        EXPECT_EQ (asked.getBounds(), c.expected) << c.what;
        if (! c.expected.isEmpty())
        {
            EXPECT_TRUE (asked.containsRectangle (c.expected)) << c.what;
        }
    }

    Scene scene;
    test_support::RepaintRecorder recorder (scene);
    recorder.takeArea();
    // In scene coordinates the part is (45, 50) to (85, 60); the panel from x 50 leaves (45, 50,
    // 5, 10).
    controls::repaintUncovered (scene.knob, { 25, 30, 40, 10 });
    EXPECT_EQ (recorder.takeArea().getBounds(), Rect (45, 50, 5, 10)) << "a part of the knob, in its own coordinates";
}

TEST (RepaintUncovered, TheFramesShownMatchTheWholeWindowWhileCoveredAndOnceUncovered)
{
    Scene scene;
    test_support::RepaintRecorder recorder (scene);
    // A full render starts the sequence of frames.
    auto frame = recorder.renderWhole();
    juce::RectangleList<int> area;

    for (const auto colour : { juce::Colours::red, juce::Colours::green })
    {
        scene.knob.colour = colour;
        controls::repaintUncovered (scene.knob);
        // repaintAsked paints only the asked areas over the previous frame and stores those areas
        // in area.
        frame = recorder.repaintAsked (frame, area);
        // (-1, -1) is the result when the frame and a full render agree.
        EXPECT_EQ (recorder.differenceFromWhole (frame), juce::Point<int> (-1, -1));
    }

    // Changed while wholly covered: nothing is drawn, and the panel's going draws the knob as it is.
    scene.panel.setBounds (0, 0, 200, 200);
    // Moving the panel asks for its own repaint, drawn before the knob changes.
    frame = recorder.repaintAsked (frame, area);
    scene.knob.colour = juce::Colours::white;
    controls::repaintUncovered (scene.knob);
    frame = recorder.repaintAsked (frame, area);
    // The knob is wholly covered, so nothing is asked for.
    EXPECT_TRUE (area.isEmpty());

    scene.panel.setVisible (false);
    // Hiding the panel repaints what it covered, so the knob appears white without a further
    // repaintUncovered.
    frame = recorder.repaintAsked (frame, area);
    EXPECT_EQ (recorder.differenceFromWhole (frame), juce::Point<int> (-1, -1));
    EXPECT_EQ (frame.getPixelAt (30, 30), juce::Colours::white);
}
}  // namespace on_screen_test
