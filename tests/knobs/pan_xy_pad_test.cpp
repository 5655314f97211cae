/*
 * Exercises the XY pad popup's content. Clicks and drags map a point in the pad area to pan across
 * it and width up it. Labels and buttons follow those values, and numbered menu items either set
 * preset pairs or start an oscillator on pan or width. Closing the window ends that oscillator.
 * The Pad helper builds the content at a fixed size with a callback that records each reported
 * change. Oscillator tests stop the content's timer and call timerCallback themselves, so each
 * tick advances the phase by rate/60.
 */
#include <gtest/gtest.h>

#include "knobs/PanXYPadPopup.h"
#include "support/MessagePump.h"
#include "support/MouseAt.h"
#include "support/PixelProbe.h"

#include <cmath>
#include <vector>

namespace pan_xy_pad_test
{

namespace
{
    using Content = PanXYPadPopup::XYPadContent;

    using test_mouse::mouseAt;

    /** The content as the window lays it out, with every change it reports. */
    struct Pad
    {
        // Default pan 0 and width 1 are the same values the double-click and the reset button
        // return to.
        Pad (float pan = 0.0f, float width = 1.0f)
            : content (pan, width, [this] (float p, float w) { reports.push_back ({ p, w }); })
        {
            content.setSize (204, 230);
        }

        // Stops the timer before the members go, since several tests leave an oscillator running.
        ~Pad() { content.stopTimer(); }

        juce::Rectangle<float> area() const { return content.getPadArea().toFloat(); }

        // Declared before content, so it is constructed before, and destroyed after, the content
        // whose callback pushes into it.
        std::vector<juce::Point<float>> reports;
        Content content;
    };

    bool isPointBlue (juce::Colour c)  { return c.getBlue() > 150 && c.getRed() < 100 && c.getGreen() < 220; }
}

TEST (PanXYPad, ClicksInsideThePadSetPanAndWidth)
{
    Pad pad (0.3f, 0.2f);
    const auto a = pad.area();
    ASSERT_FALSE (a.isEmpty());

    // The rows run in order on one pad. Pan goes from -1 at the left to 1 at the right, and width
    // from 1 at the top to 0 at the bottom, so three quarters across and down gives pan 0.5 and
    // width 0.25. The right edge and the label row fall outside, keep the previous row's values
    // and report nothing.
    const struct { const char* name; juce::Point<float> at; bool right; float pan; float width; bool moves; } cases[] =
    {
        { "centre",                a.getCentre(),                             false,  0.0f, 0.5f, true },
        { "top left",              a.getTopLeft(),                            false, -1.0f, 1.0f, true },
        { "right click in the pad", a.getTopLeft() + juce::Point<float> (a.getWidth() * 0.75f, a.getHeight() * 0.75f),
                                                                              true,   0.5f, 0.25f, true },
        { "right edge is outside", { a.getRight(), a.getCentreY() },          false,  0.5f, 0.25f, false },
        { "label row is outside",  { a.getCentreX(), 10.0f },                  false,  0.5f, 0.25f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = pad.reports.size();
        pad.content.mouseDown (mouseAt (pad.content, c.at, c.right ? juce::ModifierKeys::rightButtonModifier
                                                                   : juce::ModifierKeys::leftButtonModifier));
        EXPECT_NEAR (pad.content.getPan(), c.pan, 1e-5f);
        EXPECT_NEAR (pad.content.getWidth(), c.width, 1e-5f);
        EXPECT_EQ (pad.reports.size(), before + (c.moves ? 1u : 0u));
    }

    // A drag that leaves the pad leaves the point where it last was inside.
    pad.content.mouseDrag (mouseAt (pad.content, a.getCentre()));
    pad.content.mouseDrag (mouseAt (pad.content, { a.getRight() + 30.0f, a.getY() - 30.0f }));
    EXPECT_NEAR (pad.content.getPan(), 0.0f, 1e-5f);
    EXPECT_NEAR (pad.content.getWidth(), 0.5f, 1e-5f);

    // Double-click goes back to centre and full width, the same values the reset button gives.
    pad.content.mouseDoubleClick (mouseAt (pad.content, a.getCentre()));
    EXPECT_EQ (pad.content.getPan(), 0.0f);
    EXPECT_EQ (pad.content.getWidth(), 1.0f);
}

TEST (PanXYPad, LabelsButtonsAndPresets)
{
    // Pan within 0.015 of centre reads Center; width is shown as a percentage and may exceed 100.
    const struct { float pan; float width; const char* panText; const char* widthText; } labels[] =
    {
        { 0.015f, 1.0f, "PAN: Center", "WIDTH: 100%" },
        { 0.25f,  0.5f, "PAN: 25% R",  "WIDTH: 50%" },
        { -0.4f,  0.0f, "PAN: 40% L",  "WIDTH: 0%" },
        { 1.0f,   1.5f, "PAN: 100% R", "WIDTH: 150%" },
    };

    for (const auto& c : labels)
    {
        Pad pad (c.pan, c.width);
        EXPECT_EQ (pad.content.panLabel.getText(), c.panText);
        EXPECT_EQ (pad.content.widthLabel.getText(), c.widthText);
    }

    Pad pad (0.4f, 0.8f);
    // onClick is called directly. Each of the three buttons reports once, hence three reports.
    pad.content.swapButton.onClick();
    EXPECT_FLOAT_EQ (pad.content.getPan(), -0.4f);
    EXPECT_EQ (pad.content.panLabel.getText(), "PAN: 40% L");
    pad.content.monoButton.onClick();
    EXPECT_EQ (pad.content.getWidth(), 0.0f);
    pad.content.resetButton.onClick();
    EXPECT_EQ (pad.content.getPan(), 0.0f);
    EXPECT_EQ (pad.content.getWidth(), 1.0f);
    EXPECT_EQ (pad.reports.size(), 3u);

    // Menu ids set fixed pan and width pairs. 20 comes last, so the width of 1.5 is in place for
    // the drawing check below.
    const struct { int id; float pan; float width; } presets[] =
    {
        { 21, 0.0f, 0.5f }, { 22, -1.0f, 0.5f }, { 23, 1.0f, 0.5f }, { 24, 1.0f, 0.0f }, { 20, 1.0f, 1.5f },
    };

    for (const auto& c : presets)
    {
        pad.content.handlePadMenuResult (c.id);
        EXPECT_EQ (pad.content.getPan(), c.pan) << c.id;
        EXPECT_EQ (pad.content.getWidth(), c.width) << c.id;
    }

    // The wide preset puts the point above the pad (half a pad height above it, so a short
    // pad keeps it in view); the next click brings it back inside.
    EXPECT_EQ (pad.content.widthLabel.getText(), "WIDTH: 150%");
    // With pan 1 the point sits at the right, so the probe looks at the 20 px strip there, from 40
    // px to 4 px above the shortened pad.
    pad.content.setSize (204, 180);
    const auto a = pad.content.getPadArea();
    const juce::Rectangle<int> abovePad (a.getRight() - 20, a.getY() - 40, 20, 36);
    EXPECT_GT (pixel_probe::count (pixel_probe::render (pad.content), abovePad, isPointBlue), 20);

    // A click at the centre sets width 0.5, so nothing blue remains above the pad.
    pad.content.mouseDown (mouseAt (pad.content, pad.area().getCentre()));
    EXPECT_EQ (pad.content.widthLabel.getText(), "WIDTH: 50%");
    EXPECT_EQ (pixel_probe::count (pixel_probe::render (pad.content), abovePad, isPointBlue), 0);
}

TEST (PanXYPad, OscillatorPresetsAndLastAutomation)
{
    // Each id starts an oscillator with a preset rate, depth, shape and target on a fresh pad.
    const struct { int id; float rate; float depth; int shape; int target; } cases[] =
    {
        { 30, 0.5f, 0.5f, sineShape,   Content::panTarget },     // right after opening: the defaults
        { 2,  0.3f, 0.8f, randomShape, Content::panTarget },
        { 3,  1.0f, 1.0f, squareShape, Content::panTarget },
        { 11, 2.0f, 0.5f, sineShape,   Content::widthTarget },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Pad pad;
        pad.content.handlePadMenuResult (c.id);
        EXPECT_TRUE (pad.content.isAutomationRunning());
        EXPECT_FLOAT_EQ (pad.content.getAutomation().rateHz, c.rate);
        EXPECT_FLOAT_EQ (pad.content.getAutomation().depth, c.depth);
        EXPECT_EQ (pad.content.getAutomation().shape, c.shape);
        EXPECT_EQ (pad.content.getAutomationTarget(), c.target);
    }

    // The last automation is a 0.5 Hz sine of depth 0.5 on the pan; the menu's last item stops it.
    Pad pad;
    pad.content.handlePadMenuResult (30);
    pad.content.stopTimer();
    pad.content.timerCallback();
    // One tick at 0.5 Hz advances the phase by 0.5/60, giving pan 0.5 sin(2π × 0.5/60), and that
    // tick makes exactly one report.
    EXPECT_NEAR (pad.content.getPan(), 0.5f * std::sin (juce::MathConstants<float>::twoPi * 0.5f / 60.0f), 1e-6f);
    EXPECT_EQ (pad.reports.size(), 1u);
    // Choosing 30 while an oscillator runs stops it.
    pad.content.handlePadMenuResult (30);
    EXPECT_FALSE (pad.content.isAutomationRunning());

    // Pumping the width swings it between 0.375 and 1.125.
    Pad pump;
    pump.content.handlePadMenuResult (11);
    pump.content.stopTimer();
    float low = 10.0f, high = -10.0f;
    // Width swings about 0.75 by 0.75 × depth; at depth 0.5 that is 0.375 to 1.125. Sixty ticks at
    // 2 Hz are two cycles sampled every 12°, so some sample lies within 6° of each peak, well
    // inside 0.01.
    for (int tick = 0; tick < 60; ++tick)
    {
        pump.content.timerCallback();
        low = juce::jmin (low, pump.content.getWidth());
        high = juce::jmax (high, pump.content.getWidth());
    }
    EXPECT_NEAR (low, 0.375f, 0.01f);
    EXPECT_NEAR (high, 1.125f, 0.01f);
}

TEST (PanXYPad, OscillatorDialogsStartTheirTarget)
{
    Pad pad;
    // The width dialog offers three shapes and the pan dialog four; index 1 of the width list is
    // the triangle.
    auto width = pad.content.createWidthLfoDialog();
    EXPECT_EQ (width->getComboBoxComponent ("shape")->getNumItems(), 3);
    EXPECT_EQ (pad.content.createAutoPanDialog()->getComboBoxComponent ("shape")->getNumItems(), 4);

    width->getTextEditor ("rate")->setText ("inf", false);
    width->getTextEditor ("depth")->setText ("80", false);
    width->getComboBoxComponent ("shape")->setSelectedItemIndex (1, juce::dontSendNotification);

    pad.content.onLfoDialogResult (0, *width, Content::widthTarget);
    EXPECT_FALSE (pad.content.isAutomationRunning()) << "Cancel starts nothing";

    pad.content.onLfoDialogResult (1, *width, Content::widthTarget);
    pad.content.stopTimer();
    EXPECT_TRUE (pad.content.isAutomationRunning());
    EXPECT_FLOAT_EQ (pad.content.getAutomation().rateHz, 0.5f) << "an infinite rate keeps the old one";
    EXPECT_FLOAT_EQ (pad.content.getAutomation().depth, 0.8f);
    EXPECT_EQ (pad.content.getAutomation().shape, triangleShape);
    EXPECT_EQ (pad.content.getAutomationTarget(), Content::widthTarget);

    // 625 ticks of the triangle at depth 0.8 keep the width within 0 to 1.5.
    for (int tick = 0; tick < 625; ++tick)
    {
        pad.content.timerCallback();
        ASSERT_TRUE (pad.content.getWidth() >= 0.0f && pad.content.getWidth() <= 1.5f);
    }

    // Rate and depth are taken as typed, beyond the usual ranges; a negative depth inverts the
    // width's swing about 0.75.
    struct Case { const char* rate; const char* depth; float rateHz, depthValue; };
    // Depth is divided by 100, so -100 gives -1 and 250 gives 2.5.
    const Case cases[] = { { "80", "-100", 80.0f, -1.0f }, { "-2", "250", -2.0f, 2.5f }, { "0.001", "-40", 0.001f, -0.4f } };
    for (const auto& c : cases)
    {
        auto dialog = pad.content.createWidthLfoDialog();
        dialog->getTextEditor ("rate")->setText (c.rate, false);
        dialog->getTextEditor ("depth")->setText (c.depth, false);
        pad.content.onLfoDialogResult (1, *dialog, Content::widthTarget);
        pad.content.stopTimer();
        EXPECT_FLOAT_EQ (pad.content.getAutomation().rateHz, c.rateHz) << c.rate;
        EXPECT_FLOAT_EQ (pad.content.getAutomation().depth, c.depthValue) << c.depth;
    }

    // The sine's first tick is positive, so a depth of -1 narrows the image below 0.75.
    auto inverted = pad.content.createWidthLfoDialog();
    inverted->getTextEditor ("rate")->setText ("6", false);
    inverted->getTextEditor ("depth")->setText ("-100", false);
    pad.content.onLfoDialogResult (1, *inverted, Content::widthTarget);
    pad.content.stopTimer();
    pad.content.timerCallback();
    // Rate 6 advances the phase 0.1 a tick. The first tick gives sin(0.2π) ≈ 0.588, so the width
    // is 0.75 - 0.75 × 0.588 ≈ 0.309.
    EXPECT_FLOAT_EQ (pad.content.getWidth(), 0.75f - std::sin (juce::MathConstants<float>::twoPi * 0.1f) * 0.75f);
}

TEST (PanXYPad, WindowClosesWithItsOscillator)
{
    std::vector<juce::Point<float>> reports;
    // Created with new and never deleted here: closing the window deletes it, which the
    // SafePointers confirm.
    auto* window = new PanXYPadPopup (0.1f, 0.9f, [&] (float p, float w) { reports.push_back ({ p, w }); });
    juce::Component::SafePointer<PanXYPadPopup> safeWindow (window);
    juce::Component::SafePointer<Content> safeContent (&window->getPad());

    EXPECT_EQ (window->getName(), "Pan Control");
    EXPECT_EQ (window->getWidth(), 220);
    EXPECT_EQ (window->getHeight(), 260);
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->getPad().getPadArea().isEmpty());
    EXPECT_FLOAT_EQ (window->getPad().getPan(), 0.1f);

    // Id 3 starts the full-depth 1 Hz square on the window's real timer; waiting for two reports
    // shows that it ticks.
    window->getPad().handlePadMenuResult (3);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return reports.size() >= 2; }));

    window->closeButtonPressed();
    EXPECT_EQ (safeWindow, nullptr);
    EXPECT_EQ (safeContent, nullptr);

    // The count is fixed at close. Further pumping must add no reports, showing the oscillator
    // stopped with the window.
    const auto heard = reports.size();
    test_support::pumpFor (100);
    EXPECT_EQ (reports.size(), heard);
}
}  // namespace pan_xy_pad_test
