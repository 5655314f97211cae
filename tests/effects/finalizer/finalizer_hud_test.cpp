/*
 * Checks TavroFinalizerHUD by rendering it and counting pixels near given colours in fixed boxes.
 * It covers the true-peak colour threshold, the face with its title, rows and footer, and how the
 * hover block pushes the rows down. The last test checks that the close button calls onClose and
 * hides the HUD, and that a press anywhere else drags it.
 */
#include <gtest/gtest.h>

#include "effects/finalizer/TavroFinalizerHUD.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

namespace finalizer_hud_test
{

namespace
{
    juce::Image render (TavroFinalizerHUD& hud) { return pixel_probe::render (hud); }

    /** Pixels in `area` whose colour lies within `tolerance` of `colour` on every channel. */
    int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
    {
        return pixel_probe::count (image, area, [&] (juce::Colour c) { return pixel_probe::nearRgb (c, colour, tolerance); });
    }

    const juce::Colour yellow (0xffffcc00), red (0xffff4444), cyan (0xff00ffff), footer (0xff446666);

    // The value column of a row: x 84 to 154, 13 high. Row 40 is INTEGRATED and row 85 is TRUE
    // PEAK.
    juce::Rectangle<int> valueBox (int rowY) { return { 84, rowY, 70, 13 }; }
}

TEST (FinalizerHud, TruePeakColourChangesAboveMinusOne)
{
    struct Case { float db; juce::Colour shown, notShown; };
    // Exactly -1.0 is still yellow; only values above -1 turn red.
    for (const auto& c : { Case { -1.0f, yellow, red }, Case { -0.9f, red, yellow }, Case { -30.0f, yellow, red } })
    {
        SCOPED_TRACE (c.db);
        TavroFinalizerHUD hud;
        hud.setSize (260, 280);
        hud.truePeakDb = c.db;
        const auto image = render (hud);
        EXPECT_GT (pixelsNear (image, valueBox (85), c.shown), 5);
        // The other colour must be absent, so the value is drawn in exactly one of the two.
        EXPECT_EQ (pixelsNear (image, valueBox (85), c.notShown), 0);
    }
}

TEST (FinalizerHud, FaceShowsTitleRowsAndFooterAndTheHoverBlockPushesRowsDown)
{
    TavroFinalizerHUD hud;
    hud.setSize (260, 280);
    EXPECT_FALSE (hud.hoverActive);
    EXPECT_EQ (hud.truePeakDb, -100.0f);

    auto image = render (hud);
    EXPECT_GT (pixelsNear (image, { 12, 10, 236, 16 }, cyan, 30), 20);          // title
    EXPECT_GT (pixelsNear (image, valueBox (40), cyan, 30), 5);                 // INTEGRATED value
    EXPECT_GT (pixelsNear (image, valueBox (85), yellow), 5);                   // TRUE PEAK, nothing measured yet
    EXPECT_GT (pixelsNear (image, { 12, 258, 236, 12 }, footer, 25), 5);        // footer hint
    // Without hover, nothing is drawn at row 134.
    EXPECT_EQ (pixelsNear (image, valueBox (134), cyan, 30), 0);

    hud.setHoverText ("Ceiling", "-6..0 dBTP", "Hard clip level");
    EXPECT_TRUE (hud.hoverActive);
    image = render (hud);
    // The hover block takes the top rows, so the INTEGRATED value leaves y 40 and a cyan value now
    // appears at 134.
    EXPECT_EQ (pixelsNear (image, valueBox (40), cyan, 30), 0);
    EXPECT_GT (pixelsNear (image, valueBox (134), cyan, 30), 5);
    EXPECT_GT (pixelsNear (image, { 12, 40, 236, 18 }, juce::Colour (0xff00ffaa), 30), 5);
}

TEST (FinalizerHud, CloseButtonHidesAndOnlyTheBodyDrags)
{
    juce::Component parent;
    parent.setSize (800, 600);
    TavroFinalizerHUD hud;
    parent.addAndMakeVisible (hud);
    hud.setBounds (100, 100, 260, 280);
    // 260 - 14 - 4 = 242: the button sits 4 px in from the top right.
    EXPECT_EQ (hud.closeButton.getBounds(), juce::Rectangle<int> (242, 4, 14, 14));
    EXPECT_EQ (hud.closeButton.getButtonText(), "-");

    int closed = 0;
    hud.onClose = [&] { ++closed; };

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto event = [&] (juce::Point<float> at)
    {
        // Positions are in the HUD's own coordinates, with the HUD as both source and target.
        return juce::MouseEvent (source, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &hud, &hud,
                                 juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    };

    // A press on the close button starts no drag.
    hud.mouseDown (event ({ 248.0f, 10.0f }));
    hud.mouseDrag (event ({ 150.0f, 150.0f }));
    // The press at (248, 10) lies on the close button, so the later drag moves nothing.
    EXPECT_EQ (hud.getPosition(), juce::Point<int> (100, 100));

    // Elsewhere it drags, even past the parent's edge.
    hud.mouseDown (event ({ 50.0f, 50.0f }));
    hud.mouseDrag (event ({ -150.0f, -150.0f }));
    // The drag is measured from the press: (-200, -200) moves (100, 100) to (-100, -100), with no
    // clamping to the parent.
    EXPECT_EQ (hud.getPosition(), juce::Point<int> (-100, -100));

    hud.closeButton.triggerClick();
    // The click's effect arrives through the message loop, so it must run before visibility is
    // read.
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_FALSE (hud.isVisible());
    EXPECT_EQ (closed, 1);
}
}  // namespace finalizer_hud_test
