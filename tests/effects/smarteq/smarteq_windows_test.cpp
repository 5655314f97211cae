/*
 * Checks the SmartEQ panel's floating windows and heads-up displays through their public members
 * and by rendering them to images. The first tests cover the two displays: the text and colour
 * helpers, toggling, dragging by the body but not by the close button, and underlining of the
 * hovered cell. A fixture then owns a panel and a graph view bound to it. It switches bands off or
 * isolates one, then probes curve bounds, marker centres, grid pixels and the number of curve
 * rebuilds. The last tests open the graph and group windows, check their size, titles, layout and
 * modality, and check that windows and views outlive their panel without harm.
 */
#include <gtest/gtest.h>

#include "effects/smarteq/SmartEqTestUtil.h"
#include "effects/smarteq/SmartEQHeadsUpDisplay.h"
#include "effects/smarteq/SmartEQWindows.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"
#include "platform/Fonts.h"

namespace smarteq_windows_test
{

using namespace smarteq_test;

// Frequencies switch to kHz with one decimal from 1000 Hz up. Below that a value keeps only the
// decimals it needs, so 48 prints as "48 Hz" and 120.25 keeps two.
TEST (SmartEqDisplays, ReadOutTexts)
{
    struct Freq { float hz; const char* text; };
    for (const auto& c : { Freq { 999.5f, "999.5 Hz" }, Freq { 1000.0f, "1.0 kHz" }, Freq { 12500.0f, "12.5 kHz" },
                           Freq { 48.0f, "48 Hz" }, Freq { 120.25f, "120.25 Hz" } })
        EXPECT_EQ (SmartEQDisplayBase::frequencyText (c.hz), c.text);

    // Gains within 0.1 dB of zero, on either side, take the grey 0xff262626. Both -0.2 and +6 are
    // already black, so the grey band is narrow and symmetric.
    struct Gain { float dB; juce::uint32 colour; };
    for (const auto& c : { Gain { 0.1f, 0xff262626 }, Gain { -0.1f, 0xff262626 }, Gain { 0.0f, 0xff262626 },
                           Gain { -0.2f, 0xff000000 }, Gain { 6.0f, 0xff000000 } })
        EXPECT_EQ (SmartEQDisplayBase::gainColour (c.dB), juce::Colour (c.colour)) << c.dB;

    // Indices outside the known types, here 6 and -1, give the bare prefix instead of failing.
    struct Type { int type; const char* text; };
    for (const auto& c : { Type { 0, "Type: Bell" }, Type { 3, "Type: HP" }, Type { 5, "Type: Notch" },
                           Type { 6, "Type: " }, Type { -1, "Type: " } })
        EXPECT_EQ (SmartEQDisplayBase::typeText (c.type), c.text);

    // asIs drops a zero fraction but keeps a real one.
    EXPECT_EQ (SmartEQDisplayBase::asIs (100.0f), "100");
    EXPECT_EQ (SmartEQDisplayBase::asIs (-20.5f), "-20.5");
}

TEST (SmartEqDisplays, ToggleCreatesShowsHidesAndCloseHides)
{
    juce::Component window;
    window.setBounds (0, 0, 1400, 900);
    SmartEQ eq;
    eq.setVisible (true);
    window.addAndMakeVisible (eq);
    eq.setBounds (50, 300, 1200, 500);

    // No display exists until the first request. The button click is delivered through the message
    // loop, so pending messages run before the display is read back.
    EXPECT_EQ (eq.getHud(), nullptr);
    eq.getHudButton().triggerClick();
    test_support::runPendingMessages();
    auto* hud = eq.getHud();
    ASSERT_NE (hud, nullptr);
    EXPECT_TRUE (hud->isVisible());
    // The display is parented to the top-level component, not to the panel. Its bounds are
    // therefore in window coordinates: (150, 100) while the panel sits at (50, 300).
    EXPECT_EQ (hud->getParentComponent(), &window);
    EXPECT_EQ (hud->getBounds(), juce::Rectangle<int> (150, 100, 320, 480));

    // Toggling only flips visibility; the same object stays alive throughout.
    eq.toggleHud();
    EXPECT_FALSE (hud->isVisible());
    eq.toggleHud();
    EXPECT_TRUE (hud->isVisible());

    // The close button hides; the next toggle shows the same display where it was.
    hud->setTopLeftPosition (20, 30);
    // The close click is also dispatched through the message loop, hence the pump before checking.
    hud->getCloseButton().triggerClick();
    test_support::runPendingMessages();
    EXPECT_FALSE (hud->isVisible());
    eq.toggleHud();
    EXPECT_EQ (eq.getHud(), hud);
    EXPECT_TRUE (hud->isVisible());
    EXPECT_EQ (hud->getPosition(), juce::Point<int> (20, 30));

    // The second display is 420 by 640. Its 14-pixel close button at x 402 sits 4 pixels in from
    // the right edge and 4 from the top.
    eq.toggleHud2();
    ASSERT_NE (eq.getHud2(), nullptr);
    EXPECT_EQ (eq.getHud2()->getBounds(), juce::Rectangle<int> (400, 100, 420, 640));
    EXPECT_EQ (eq.getHud2()->getCloseButton().getBounds(), juce::Rectangle<int> (402, 4, 14, 14));
}

TEST (SmartEqDisplays, PressOnCloseButtonNeverDrags)
{
    juce::Component window;
    window.setBounds (0, 0, 1400, 900);
    SmartEQ eq;
    window.addAndMakeVisible (eq);
    eq.setBounds (50, 300, 1200, 500);
    eq.toggleHud();
    auto* hud = eq.getHud();
    const auto start = hud->getPosition();

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds a mouse event in display coordinates with an explicit press origin, so mouseDrag can
    // measure its offset from where the button went down.
    auto at = [&] (juce::Point<float> pos, juce::Point<float> downAt)
    {
        return juce::MouseEvent (source, pos, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, hud, hud, juce::Time(), downAt,
                                 juce::Time(), 1, true);
    };

    // onClose at (310, 10) lies near the top right of the 320-wide display where the close button
    // is; onBody is well away from it.
    const juce::Point<float> onClose (310.0f, 10.0f), onBody (100.0f, 100.0f);
    hud->mouseDown (at (onClose, onClose));
    // Even a 1-pixel drag that starts on the close button must leave the display where it was.
    hud->mouseDrag (at (onClose + juce::Point<float> (0.0f, 1.0f), onClose));
    EXPECT_EQ (hud->getPosition(), start);

    hud->mouseDown (at (onBody, onBody));
    // A drag from the body moves the display by exactly the drag offset, (40, -25).
    hud->mouseDrag (at (onBody + juce::Point<float> (40.0f, -25.0f), onBody));
    EXPECT_EQ (hud->getPosition(), start + juce::Point<int> (40, -25));
}

TEST (SmartEqDisplays, HoveredCellIsUnderlinedOnlyForItsBandAndKey)
{
    SmartEQ eq;
    eq.toggleHud2();
    auto& display = *eq.getHud2();
    // The hovered band and key are set directly instead of hovering with the pointer.
    display.hoveredBand = 2;
    display.hoveredKey = "haas";

    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    g.setFont (juce::Font ("Times New Roman", 9.0f, juce::Font::italic));
    struct Case { const char* key; int band; bool underlined; };
    // The key match ignores case, so "HAAS" and "Haas" both match "haas". A different band or a
    // different key gives no underline; drawParameterCell returns whether it underlined.
    for (const auto& c : { Case { "HAAS", 2, true }, Case { "HAAS", 3, false }, Case { "PHASE", 2, false },
                           Case { "Haas", 2, true } })
        EXPECT_EQ (display.drawParameterCell (g, c.key, "0.0", 8, 0, 65, 12, c.band, juce::Colours::black), c.underlined)
            << c.key << " " << c.band;

    // The whole display paints, the first one too.
    pixel_probe::render (display);
    // The first display only exists after this toggle. Its render must hold more than 200 dark,
    // nearly opaque pixels, meaning text and lines were drawn.
    eq.toggleHud();
    EXPECT_GT (pixel_probe::count (pixel_probe::render (*eq.getHud()),
                                   [] (juce::Colour p) { return p.getRed() < 60 && p.getAlpha() > 200; }), 200);
}

//==============================================================================
namespace
{
    // Owns a panel and a 900 by 470 graph view pointing at it. The panel is declared first, so it
    // is built before the view and destroyed after it.
    class SmartEqGraph : public ::testing::Test
    {
    protected:
        SmartEqGraph() : view (&eq) { view.setSize (900, 470); }

        // Turns each band off through both its enable toggle and setBandEnabled, so the control
        // and the band state agree.
        void allBandsOff()
        {
            for (int b = 0; b < SmartEQ::numBands; ++b)
            {
                setToggle (eq.getBandToggle (b, SmartEQ::enableToggle), false);
                eq.setBandEnabled (b, false);
            }
        }

        // Counts pixels in the area that lie within a tolerance of 8 of the colour, which allows
        // for antialiased edges.
        static int bandColoured (const juce::Image& image, juce::Colour c, juce::Rectangle<int> area)
        {
            return pixel_probe::count (image, area, [c] (juce::Colour p) { return pixel_probe::nearRgb (p, c, 8); });
        }

        SmartEQ eq;
        SmartEQ::EQGraphPopup::EQGraphView view;
    };
}

TEST_F (SmartEqGraph, AllBandsOffGiveAFlatLineAndNoMarker)
{
    allBandsOff();
    const auto bounds = view.getCurve().getBounds();
    // With every band off the curve is a flat line on the 0 dB level: zero height, starting at the
    // plot's left margin of 15.
    EXPECT_FLOAT_EQ (bounds.getY(), view.levelToY (0.0f));
    EXPECT_FLOAT_EQ (bounds.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (bounds.getX(), 15.0f);

    const auto image = pixel_probe::render (view);
    for (int b = 0; b < SmartEQ::numBands; ++b)
        EXPECT_EQ (bandColoured (image, eq.getBand (b).colour, image.getBounds()), 0) << b;
    const int zeroY = (int) view.levelToY (0.0f);
    // A 3-pixel strip around the 0 dB line, 860 pixels long from x 15, must hold more than 800
    // greenish pixels, which is the flat curve itself.
    EXPECT_GT (pixel_probe::count (image, { 15, zeroY - 1, 860, 3 },
                                   [] (juce::Colour p) { return p.getRed() > 120 && p.getGreen() > 200; }), 800);
}

TEST_F (SmartEqGraph, MarkersShowAtZeroDbAndClampToThePlot)
{
    onlyBand (eq, 3);   // green, 1400 Hz, 0 dB
    const auto image = pixel_probe::render (view);
    // A band at 0 dB sits on the 0 dB line. At least 150 pixels of its green marker fall in the
    // 21-pixel square centred on it.
    const auto centre = view.markerCentre (3);
    EXPECT_FLOAT_EQ (centre.y, view.levelToY (0.0f));
    EXPECT_GT (bandColoured (image, juce::Colour (0xff00ff00), juce::Rectangle<int> (21, 21).withCentre (centre.toInt())), 150);

    struct Case { float hz; float gainDb; float x; float y; };
    // Following the later comment "the floor b - 10", b is the height less 20, which is 450 for
    // 470, so the floor is 440.
    const float floorY = 450.0f - 10.0f;
    // Frequencies outside the plot clamp x to its edges, 15 and 885. A -1 marks x as unchecked,
    // and the y column is never compared. Gains of plus and minus 15 dB test only the vertical
    // clamp.
    const Case cases[] = {
        { 5.0f,     0.0f,  15.0f,  -1.0f },
        { 40000.0f, 0.0f,  885.0f, -1.0f },
        { 1000.0f,  15.0f, -1.0f,  -1.0f },
        { 1000.0f, -15.0f, -1.0f,  -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        // Both channel gains are set together so the marker reflects a single level.
        eq.modifyBand (3, [&] (SmartEQ::Band& r) { r.frequencyHz = c.hz; r.gainLeftDb = r.gainRightDb = c.gainDb; });
        const auto m = view.markerCentre (3);
        if (c.x >= 0.0f)
        {
            EXPECT_FLOAT_EQ (m.x, c.x);
        }
        // Every marker centre stays between y 25 and floorY - 10 = 430, inside the plot.
        EXPECT_GE (m.y, 25.0f);
        EXPECT_LE (m.y, floorY - 10.0f);
    }
}

TEST_F (SmartEqGraph, CurveFlattensAndSmallViewsDropItsParts)
{
    onlyBand (eq, 3);
    // Bands 2 and 3 both boost 15 dB at 1000 Hz, so their sum passes the top of the scale and the
    // curve must be cut off there.
    eq.modifyBand (3, [] (SmartEQ::Band& r) { r.gainLeftDb = r.gainRightDb = 15.0f; r.frequencyHz = 1000.0f; });
    eq.modifyBand (2, [] (SmartEQ::Band& r) { r.enabled = true; r.gainLeftDb = r.gainRightDb = 15.0f; r.frequencyHz = 1000.0f; });

    view.setSize (200, 60);   // b = 40: +24 dB lies above y = 15
    // The curve top is clamped to the plot top at y 15.
    EXPECT_FLOAT_EQ (view.getCurve().getBounds().getY(), 15.0f);

    // Cutting both bands by 15 dB sends the sum below the floor. With height 60, b is 40, so the
    // curve bottom stops at 30.
    eq.modifyBand (3, [] (SmartEQ::Band& r) { r.gainLeftDb = r.gainRightDb = -15.0f; });
    eq.modifyBand (2, [] (SmartEQ::Band& r) { r.gainLeftDb = r.gainRightDb = -15.0f; });
    EXPECT_FLOAT_EQ (view.getCurve().getBounds().getBottom(), 30.0f);   // the floor b - 10

    view.setSize (30, 300);   // p < 1: no curve
    EXPECT_TRUE (view.getCurve().isEmpty());
    // Two more pixels of width leave a positive plot width, so a curve is built again.
    view.setSize (32, 300);
    EXPECT_FALSE (view.getCurve().isEmpty());

    // Under 46 pixels high the vertical grid goes; at 46 it is there. At 30 wide there is no
    // curve or level grid over it and every frequency line falls on x = 15; no marker hides it.
    allBandsOff();
    // Renders a 30-wide view of the given height and counts grid-coloured pixels at the single
    // point (15, 15), where every frequency line falls.
    const auto gridPixels = [this] (int height)
    {
        view.setSize (30, height);
        const auto image = pixel_probe::render (view);
        return pixel_probe::count (image, { 15, 15, 1, 1 },
                                   [] (juce::Colour p) { return pixel_probe::nearRgb (p, juce::Colour (0xff2a2a3e), 3); });
    };
    EXPECT_EQ (gridPixels (45), 0);
    EXPECT_GT (gridPixels (46), 0);
}

TEST_F (SmartEqGraph, CurveIsCachedUntilABandChanges)
{
    const auto first = pixel_probe::render (view);
    // getCurveBuilds counts curve rebuilds. An unchanged second render must reuse the cached curve
    // and give identical pixels.
    const int builds = view.getCurveBuilds();
    const auto again = pixel_probe::render (view);
    EXPECT_EQ (view.getCurveBuilds(), builds);
    EXPECT_EQ (pixel_probe::differences (first, again, first.getBounds()), 0);

    // Moving a gain fader of band 1 to 9 must cause exactly one rebuild and a visible change of
    // more than 100 pixels.
    setKnob (eq.getGainFader (1, false), 9.0);
    const auto moved = pixel_probe::render (view);
    EXPECT_EQ (view.getCurveBuilds(), builds + 1);
    EXPECT_GT (pixel_probe::differences (first, moved, first.getBounds()), 100);

    // A fresh view with the same bands draws the same pixels as the cached one.
    SmartEQ::EQGraphPopup::EQGraphView fresh (&eq);
    fresh.setSize (900, 470);
    EXPECT_EQ (pixel_probe::differences (pixel_probe::render (fresh), pixel_probe::render (view), first.getBounds()), 0);
}

TEST (SmartEqGraphWindow, OpensCentredOnThePanelAndLabelsMapToInstalledFonts)
{
    SmartEQ eq;
    eq.setBounds (100, 50, 1200, 500);
    // openGraphWindow returns the window it creates. The window is 900 by 500 and centred on the
    // panel's screen bounds.
    auto* window = eq.openGraphWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "SmartEQ - Parametric View");
    EXPECT_EQ (window->getWidth(), 900);
    EXPECT_EQ (window->getHeight(), 500);
    EXPECT_EQ (window->getBounds().getCentre(), eq.getScreenBounds().getCentre());
    // The graph window runs modally and can be resized.
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_TRUE (window->isResizable());

    // Here both requested families resolve to other installed families, not to themselves.
    EXPECT_NE (platform::resolveFontFamily ("Arial"), "Arial");
    EXPECT_NE (platform::resolveFontFamily ("Consolas"), "Consolas");

    // The safe pointer shows that the close button deletes the window instead of hiding it.
    juce::Component::SafePointer<juce::Component> safe (window);
    window->closeButtonPressed();
    EXPECT_EQ (safe.getComponent(), nullptr);
}

//==============================================================================
TEST (SmartEqGroupWindows, PagesTitlesColoursAndGrid)
{
    SmartEQ eq;
    eq.setBounds (0, 0, 1200, 500);

    // Band and group indices count from zero: (5, 5) gives "Band 6 - Group 6".
    auto* window = eq.openGroupWindow (5, 5);
    EXPECT_EQ (window->getName(), "Band 6 - Group 6: Visual Design | Sound Design | Applications");
    auto& content = window->getContent();
    EXPECT_EQ (content.getTitle(), "SOUND DESIGN & APPLICATIONS");
    EXPECT_EQ (content.bandColour(), juce::Colour (0xffff8800));
    const auto image = pixel_probe::render (content);
    // The card header in the band colour at alpha 0x99 over the dark card.
    const auto header = image.getPixelAt (450, 80);
    // Red above 150 and well over blue shows the tinted header, not the dark card beneath.
    EXPECT_GT (header.getRed(), 150);
    EXPECT_GT (header.getRed(), header.getBlue() + 80);
    // Group windows are modal but, unlike the graph window, fixed in size.
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_FALSE (window->isResizable());
    window->closeButtonPressed();

    struct Case { int group; int knobs; int switchY; };
    // With more than three knobs, knob index 3 starts a second row at y 220 and pushes the first
    // switch down to 340. With three knobs, 3 % 3 wraps to knob 0 at y 120 and the switch sits at
    // 240.
    for (const auto& c : { Case { 0, 3, 240 }, Case { 1, 4, 340 }, Case { 2, 6, 340 }, Case { 4, 4, 340 } })
    {
        SCOPED_TRACE (c.group);
        // A GroupWindow for band 0 and the given group is built directly on the stack.
        SmartEQ::GroupWindow page (eq, 0, c.group);
        auto& pc = page.getContent();
        ASSERT_EQ ((int) pc.getSliders().size(), c.knobs);
        EXPECT_EQ (pc.getSliders()[3 % (size_t) c.knobs]->getBounds().getY(), c.knobs > 3 ? 220 : 120);
        EXPECT_EQ (pc.getToggles()[0]->getBounds(), juce::Rectangle<int> (40, c.switchY, 150, 22));
        EXPECT_EQ (pc.getToggles()[1]->getBounds().getX(), 200);
    }
}

TEST (SmartEqGroupWindows, ControlsChangeNothingAndReopenAtDefaults)
{
    SmartEQ eq;
    const auto before = eq.getBand (0);
    {
        SmartEQ::GroupWindow page (eq, 0, 2);
        auto& pc = page.getContent();
        // Synchronous notification gives any listener the chance to write back to the band before
        // the window goes away.
        pc.getSliders()[0]->setValue (-50.0, juce::sendNotificationSync);
        pc.getToggles()[0]->setToggleState (true, juce::sendNotificationSync);
    }
    // Once the window is destroyed, the band's threshold and dynamic flag are as before, and its
    // own threshold knob still reads -20.
    const auto& after = eq.getBand (0);
    EXPECT_EQ (after.thresholdDb, before.thresholdDb);
    EXPECT_EQ (after.dynamicOn, before.dynamicOn);
    EXPECT_EQ (eq.getBandKnob (0, SmartEQ::thresholdKnob).getValue(), -20.0);

    // A reopened window starts from the defaults, not from the values left in the closed one.
    SmartEQ::GroupWindow reopened (eq, 0, 2);
    EXPECT_EQ (reopened.getContent().getSliders()[0]->getValue(), -20.0);
    EXPECT_FALSE (reopened.getContent().getToggles()[0]->getToggleState());
}

TEST (SmartEqGroupWindows, GroupButtonsOpenTheirWindow)
{
    SmartEQ eq;
    // Band index 2 is titled "Band 3"; the rest of the title comes from groupTitle with group
    // index 3 unchanged.
    eq.getGroupButton (2, 3).triggerClick();
    test_support::runPendingMessages();
    // The click opens the window through the message loop as the current modal component, which is
    // how it is found here.
    auto* modal = juce::Component::getCurrentlyModalComponent();
    auto* window = dynamic_cast<SmartEQ::GroupWindow*> (modal);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Band 3 - " + SmartEQ::GroupWindow::groupTitle (3));
    window->closeButtonPressed();
}

//==============================================================================
TEST (SmartEqWindowsLifetime, PanelGoneBeforeItsWindowsAndDisplays)
{
    // The safe pointers outlive the panel and report whether its windows were deleted along with
    // it.
    juce::Component::SafePointer<juce::Component> graph, group;
    {
        SmartEQ eq;
        eq.setBounds (0, 0, 1200, 500);
        eq.toggleHud2();
        eq.toggleHud();
        graph = eq.openGraphWindow();
        group = eq.openGroupWindow (1, 1);
    }
    // Destroying the panel deletes both windows it opened.
    EXPECT_EQ (graph.getComponent(), nullptr);
    EXPECT_EQ (group.getComponent(), nullptr);
    // Running the loop afterwards lets any pending callback fire after the panel and its displays
    // are gone.
    test_support::pumpFor (100);

    // A view whose panel is gone paints nothing and its timer does no harm.
    auto view = std::make_unique<SmartEQ::EQGraphPopup::EQGraphView> (nullptr);
    {
        SmartEQ eq;
        // This view outlives the panel it was built for.
        view = std::make_unique<SmartEQ::EQGraphPopup::EQGraphView> (&eq);
        view->setSize (300, 200);
    }
    // Its timer fires after the panel is gone; rendering then yields an empty curve.
    test_support::pumpFor (50);
    pixel_probe::render (*view);
    EXPECT_TRUE (view->getCurve().isEmpty());
}
}  // namespace smarteq_windows_test
