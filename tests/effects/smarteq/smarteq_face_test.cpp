#include <gtest/gtest.h>

#include "effects/smarteq/SmartEqTestUtil.h"
#include "effects/smarteq/SmartEQHeadsUpDisplay.h"
#include "support/PixelProbe.h"

#include <cmath>

namespace smarteq_face_test
{

using namespace smarteq_test;

namespace
{
    /** Fixes the looks' clock for the test's lifetime. */
    struct FixedClock
    {
        explicit FixedClock (double ms) { set (ms); }
        ~FixedClock() { SmartEQ::setPaintClock (nullptr); }
        void set (double ms) { SmartEQ::setPaintClock ([ms] { return ms; }); }
    };

    juce::Image drawKnob (SmartEQ::ColoredLEDKnobLnF& look, float position)
    {
        juce::Slider slider;
        return pixel_probe::draw (60, 60, [&] (juce::Graphics& g)
        {
            look.drawRotarySlider (g, 0, 0, 60, 60, position, 1.2f * juce::MathConstants<float>::pi,
                                   2.8f * juce::MathConstants<float>::pi, slider);
        });
    }

    /** Mean green channel in a small square round the knob's centre (the LED lens). */
    int ledGreen (const juce::Image& image)
    {
        int sum = 0, n = 0;
        for (int y = 28; y < 33; ++y)
            for (int x = 28; x < 33; ++x, ++n)
                sum += image.getPixelAt (x, y).getGreen();
        return sum / n;
    }

    int risingEdgesInOneSecond (float position)
    {
        int edges = 0;
        bool before = SmartEQ::ledKnobState (position, 0.0).lit;
        for (int ms = 1; ms <= 1000; ++ms)
        {
            const bool lit = SmartEQ::ledKnobState (position, ms).lit;
            edges += lit && ! before ? 1 : 0;
            before = lit;
        }
        return edges;
    }
}

TEST (SmartEqLooks, LedKnobStatesFollowThePosition)
{
    struct Case { float position; bool steady; bool lit; float brightness; int blinksPerSecond; };
    const Case cases[] = {
        { 0.0f,  true,  false, 0.0f,  0 },
        { 0.02f, true,  false, 0.0f,  0 },
        { 0.3f,  true,  true,  0.42f, 0 },
        { 0.75f, false, true,  0.85f, 6 },
        { 0.96f, true,  true,  1.0f,  0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const auto state = SmartEQ::ledKnobState (c.position, 0.0);
        EXPECT_EQ (state.lit, c.lit);
        EXPECT_NEAR (state.brightness, c.brightness, 1e-5f);
        EXPECT_EQ (risingEdgesInOneSecond (c.position), c.blinksPerSecond);
        if (c.steady)
        {
            EXPECT_EQ (SmartEQ::ledKnobState (c.position, 1234.5).lit, c.lit);
        }
    }
}

TEST (SmartEqLooks, LedKnobPixelsShowLitDarkAndBlink)
{
    SmartEQ eq;
    auto& look = eq.getLedLook (4);   // 0xff00ff44: green shows the LED
    EXPECT_EQ (look.getLEDColour(), juce::Colour (0xff00ff44));
    EXPECT_EQ (eq.getLedLook (5).getLEDColour(), juce::Colour (0xffdd00ff));

    FixedClock clock (0.0);
    const int unlit = ledGreen (drawKnob (look, 0.0f));
    const int dim = ledGreen (drawKnob (look, 0.3f));
    const int full = ledGreen (drawKnob (look, 1.0f));
    EXPECT_LT (unlit, 100);
    EXPECT_GT (dim, unlit + 60);
    EXPECT_GT (full, unlit + 60);

    // At 0.75 the period is 1000/6 ms: lit in its first half, dark in its second.
    clock.set (10.0);
    const int blinkOn = ledGreen (drawKnob (look, 0.75f));
    clock.set (1000.0 / 6.0 * 0.75);
    const int blinkOff = ledGreen (drawKnob (look, 0.75f));
    EXPECT_GT (blinkOn, blinkOff + 60);
    EXPECT_NEAR (blinkOff, unlit, 10);
}

TEST (SmartEqLooks, GainFaderLedColourAndPulse)
{
    SmartEQ eq;
    auto& fader = eq.getGainFader (0, false);
    struct Case { double dB; juce::uint32 colour; bool steady; };
    const Case cases[] = {
        { 0.0,   0xffffff00, false },
        { -6.0,  0xff00ff00, false },
        { 5.0,   0xffffff00, false },
        { 15.0,  0xffff0000, true },
        { -15.0, 0xff00ff00, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dB);
        EXPECT_EQ (SmartEQ::faderLedColour (c.dB), juce::Colour (c.colour));
        const double lo = fader.getMinimum(), hi = fader.getMaximum();
        // The pulse runs at 0.5 Hz: brightest a quarter period (500 ms) in, dimmest at 1500 ms.
        const float peak = SmartEQ::faderLedBrightness (c.dB, lo, hi, 500.0);
        const float trough = SmartEQ::faderLedBrightness (c.dB, lo, hi, 1500.0);
        EXPECT_NEAR (peak, 1.0f, 1e-4f);
        EXPECT_NEAR (trough, c.steady ? 1.0f : 0.3f, 1e-4f);
    }

    // On the drawn cap: at +15 dB the LED is red, at -6 dB green.
    auto& look = dynamic_cast<SmartEQ::VerticalFaderLnF&> (fader.getLookAndFeel());
    FixedClock clock (500.0);
    for (const auto& c : { cases[1], cases[3] })
    {
        fader.setValue (c.dB, juce::dontSendNotification);
        const auto image = pixel_probe::draw (22, 200, [&] (juce::Graphics& g)
        {
            const float pos = (float) juce::jmap (c.dB, -15.0, 15.0, 196.0, 4.0);
            look.drawLinearSlider (g, 0, 0, 22, 200, pos, 0.0f, 0.0f, juce::Slider::LinearVertical, fader);
        });
        const int red = pixel_probe::count (image, [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() < 90; });
        const int green = pixel_probe::count (image, [] (juce::Colour p) { return p.getGreen() > 200 && p.getRed() < 90; });
        EXPECT_GT (c.dB > 0 ? red : green, 5);
        EXPECT_EQ (c.dB > 0 ? green : red, 0);
    }
}

// The fader draws its cap and LED clipped to the cap's box: the same pixels as drawn through
// the whole fader, at every height of the cap, both LED colours and a fader narrower than the glow.
TEST (SmartEqLooks, FaderCapClippedToItsBoxLooksAsDrawnWhole)
{
    SmartEQ eq;
    auto& fader = eq.getGainFader (2, false);
    auto& look = dynamic_cast<SmartEQ::VerticalFaderLnF&> (fader.getLookAndFeel());
    FixedClock clock (700.0);

    for (const int width : { 22, 17 })
        for (const double dB : { -15.0, -6.0, 0.0, 9.5, 15.0 })
            for (const float pos : { 0.0f, 3.3f, 57.25f, 120.6f, 196.0f, 230.0f })
            {
                SCOPED_TRACE (juce::String (width) + " " + juce::String (dB) + " " + juce::String (pos));
                fader.setValue (dB, juce::dontSendNotification);
                const auto drawn = pixel_probe::draw (width + 6, 210, [&] (juce::Graphics& g)
                {
                    g.fillAll (juce::Colour (0xff87ceeb));
                    look.drawLinearSlider (g, 3, 5, width, 200, pos, 0.0f, 0.0f, juce::Slider::LinearVertical, fader);
                });
                const auto whole = pixel_probe::draw (width + 6, 210, [&] (juce::Graphics& g)
                {
                    g.fillAll (juce::Colour (0xff87ceeb));
                    SmartEQ::VerticalFaderLnF::drawTrack (g, 3, 5, width, 200);
                    const float cw = 0.9f * (float) width, cxl = 3.0f + (float) width / 2.0f - cw / 2.0f;
                    SmartEQ::VerticalFaderLnF::drawCapAndLed (g, fader, cxl, SmartEQ::faderCapTop (pos, 5, 200), cw);
                });
                EXPECT_EQ (pixel_probe::differences (drawn, whole, drawn.getBounds()), 0);
            }
}

TEST (SmartEqLooks, FaderCapStaysInItsTrack)
{
    struct Case { float sliderPos; float top; };
    const Case cases[] = { { 0.0f, 14.0f }, { 300.0f, 188.0f }, { 100.0f, 91.0f }, { 10.0f, 14.0f }, { 205.0f, 188.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (SmartEQ::faderCapTop (c.sliderPos, 10, 200), c.top) << c.sliderPos;
}

TEST (SmartEqLooks, StarSwitchBoxAndStar)
{
    SmartEQ eq;
    auto& toggle = eq.getBandToggle (5, SmartEQ::soloToggle);   // tick colour: band 6, orange
    toggle.setSize (50, 14);

    const auto off = pixel_probe::render (toggle);
    const auto isBox = [] (juce::Colour p) { return pixel_probe::nearRgb (p, juce::Colour (0xff1a1a22), 4) && p.getAlpha() > 200; };
    // The box is square, side H - 4 = 10, from (2, 2): the dark fill lies inside it only.
    EXPECT_GT (pixel_probe::count (off, { 3, 3, 8, 8 }, isBox), 50);
    EXPECT_EQ (pixel_probe::count (off, { 13, 0, 37, 14 }, isBox), 0);

    const auto isStar = [] (juce::Colour p) { return p.getRed() > 150 && p.getGreen() > 60 && p.getBlue() < 80; };
    EXPECT_EQ (pixel_probe::count (off, { 2, 2, 10, 10 }, isStar), 0);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = pixel_probe::render (toggle);
    EXPECT_GT (pixel_probe::count (on, { 2, 2, 10, 10 }, isStar), 3);
}

TEST (SmartEqLooks, BypassShowsItsStateWithTheMouseAway)
{
    SmartEQ eq;
    eq.setBounds (0, 0, 1200, 500);
    auto& bypass = eq.getBypassButton();
    ASSERT_FALSE (bypass.isOver());

    const auto isRed = [] (juce::Colour p) { return p.getRed() > 150 && p.getGreen() < 90 && p.getBlue() < 90; };
    const auto off = pixel_probe::render (bypass);
    smarteq_test::setToggle (bypass, true);
    ASSERT_TRUE (eq.isBypassed());
    const auto on = pixel_probe::render (bypass);

    EXPECT_EQ (pixel_probe::count (off, isRed), 0);
    EXPECT_GT (pixel_probe::count (on, isRed), 30);
    EXPECT_GT (pixel_probe::differences (on, off, bypass.getLocalBounds()), 60);

    smarteq_test::setToggle (bypass, false);
    EXPECT_EQ (pixel_probe::differences (pixel_probe::render (bypass), off, bypass.getLocalBounds()), 0);
}

//==============================================================================
namespace
{
    class SmartEqLayout : public ::testing::Test
    {
    protected:
        SmartEQ eq;
    };
}

TEST_F (SmartEqLayout, ColumnsFollowThePanelWidth)
{
    struct Case { int width; int columnWidth; bool haasPlaced; };
    const Case cases[] = { { 1200, 198, true }, { 804, 132, true }, { 800, 131, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        SmartEQ panel;
        panel.setBounds (0, 0, c.width, 500);
        for (int k = 0; k < SmartEQ::numBands; ++k)
        {
            const int x = 6 + k * c.columnWidth, p = x + 52;
            EXPECT_EQ (panel.getGainFader (k, false).getBounds(), juce::Rectangle<int> (x + 2, 81, 22, 375));
            EXPECT_EQ (panel.getGainFader (k, true).getBounds(), juce::Rectangle<int> (x + 26, 81, 22, 375));
            EXPECT_EQ (panel.getNumberLabel (k).getBounds(), juce::Rectangle<int> (p, 53, c.columnWidth - 58, 16));
            EXPECT_EQ (panel.getBandKnob (k, SmartEQ::releaseKnob).getBounds(), juce::Rectangle<int> (p + 57, 98, 18, 18));
            EXPECT_EQ (panel.getKnobCaption (k, SmartEQ::releaseKnob).getBounds(), juce::Rectangle<int> (p + 57, 116, 18, 7));
            // Three switches share the column right of the faders, the third ending inside it.
            const int tw = std::min (50, (c.columnWidth - 62) / 3);
            EXPECT_EQ (panel.getBandToggle (k, SmartEQ::tubeToggle).getBounds(), juce::Rectangle<int> (p + 2 * (tw + 2), 308, tw, 14));
            EXPECT_LE (panel.getBandToggle (k, SmartEQ::lockGainToggle).getRight(), x + c.columnWidth);
            EXPECT_EQ (panel.getBandToggle (k, SmartEQ::linkStereoToggle).getBounds(),
                       juce::Rectangle<int> (p, 431, c.columnWidth - 58, 16));
            EXPECT_EQ (panel.getMacroKnob (k, SmartEQ::lfoKnob).getBounds(), juce::Rectangle<int> (p + 30, 390, 28, 28));

            const int s = (c.columnWidth - 8) / 6;
            EXPECT_EQ (panel.getGroupButton (k, 5).getBounds(), juce::Rectangle<int> (x + 2 + 5 * (s + 1), 53, s - 1, 14));
            EXPECT_FALSE (panel.getGroupButton (k, 5).isVisible());

            const auto haas = panel.getBandKnob (k, SmartEQ::haasKnob).getBounds();
            const auto phase = panel.getBandKnob (k, SmartEQ::phaseKnob).getBounds();
            EXPECT_EQ (haas, c.haasPlaced ? juce::Rectangle<int> (p + 57, 152, 18, 18) : juce::Rectangle<int>());
            EXPECT_EQ (phase, c.haasPlaced ? juce::Rectangle<int> (p + 76, 152, 18, 18) : juce::Rectangle<int>());
        }
        EXPECT_EQ (panel.getViewButton().getBounds(), juce::Rectangle<int> (10, 23, 50, 20));
        EXPECT_EQ (panel.getHud2Button().getBounds(), juce::Rectangle<int> (161, 23, 45, 20));
        EXPECT_EQ (panel.getOutputGainKnob().getBounds(), juce::Rectangle<int> (c.width - 70, 2, 60, 44));
        EXPECT_TRUE (panel.getGlobalMixKnob().getBounds().isEmpty());
        EXPECT_TRUE (panel.getMonoButton().getBounds().isEmpty());
    }
}

TEST_F (SmartEqLayout, ShortPanelsShrinkTheFaders)
{
    struct Case { int height; int c0; int faderHeight; };
    const Case cases[] = { { 40, 28, 0 }, { 57, 45, 0 }, { 200, 45, 75 }, { 0, 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        eq.setBounds (0, 0, 1200, c.height);
        EXPECT_EQ (eq.getGainFader (2, true).getBounds(), juce::Rectangle<int> (6 + 2 * 198 + 26, c.c0 + 36, 22, c.faderHeight));
        EXPECT_EQ (eq.getBandKnob (2, SmartEQ::slopeKnob).getY(), c.c0 + 26);
        pixel_probe::render (eq);   // paints at any height without failing
    }

    // A narrow panel keeps the Haas knob where a wider one put it.
    eq.setBounds (0, 0, 1200, 500);
    const auto wide = eq.getBandKnob (0, SmartEQ::haasKnob).getBounds();
    eq.setBounds (0, 0, 700, 500);
    EXPECT_EQ (eq.getBandKnob (0, SmartEQ::haasKnob).getBounds(), wide);
}

TEST_F (SmartEqLayout, PaintedColumnsAndWells)
{
    eq.setBounds (0, 0, 1200, 500);
    const auto image = pixel_probe::render (eq);

    const auto isWell = [] (juce::Colour p) { return p.getBlue() > p.getRed() + 20 && p.getRed() > 50 && p.getRed() < 85; };
    const auto isSky = [] (juce::Colour p) { return p.getBlue() > 220 && p.getRed() > 120 && p.getRed() < 185; };
    for (int k = 0; k < SmartEQ::numBands; ++k)
    {
        SCOPED_TRACE (k);
        const int x = 6 + k * 198;
        // The well's strip right of the two faders, and the column above the band's controls.
        EXPECT_GT (pixel_probe::count (image, { x + 48, 200, 2, 100 }, isWell), 150);
        EXPECT_GT (pixel_probe::count (image, { x + 60, 49, 20, 3 }, isSky), 40);
    }
    // The title is dark text at the top left.
    const auto isDark = [] (juce::Colour p) { return p.getRed() < 80 && p.getGreen() < 80 && p.getBlue() < 80; };
    EXPECT_GT (pixel_probe::count (image, { 10, 5, 70, 16 }, isDark), 20);
}

TEST_F (SmartEqLayout, HoverFeedReachesOnlyAnOpenSecondDisplay)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto event = [&] (juce::Component& c)
    {
        return juce::MouseEvent (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time(), {}, juce::Time(), 1, false);
    };

    auto& listener = eq.getHoverListener();
    EXPECT_EQ (listener.getEntries().size(), (size_t) (SmartEQ::numBands * 31));

    auto& haas = eq.getBandKnob (2, SmartEQ::haasKnob);
    listener.mouseEnter (event (haas));   // no display yet: nothing to do
    eq.toggleHud2();
    auto* display = eq.getHud2();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->hoveredBand, -1);

    struct Case { juce::Component* control; int band; const char* key; };
    const Case cases[] = {
        { &haas, 2, "HAAS" },
        { &eq.getGainFader (4, true), 4, "GAINR" },
        { &eq.getMacroKnob (0, SmartEQ::satKnob), 0, "SAT" },
        { &eq.getBandKnob (5, SmartEQ::densityKnob), 5, "DNS" },
        { &eq.getBandKnob (1, SmartEQ::motionRateKnob), 1, "RTE" },
    };
    for (const auto& c : cases)
    {
        listener.mouseEnter (event (*c.control));
        EXPECT_EQ (display->hoveredBand, c.band);
        EXPECT_EQ (display->hoveredKey, c.key);
        listener.mouseExit (event (*c.control));
        EXPECT_EQ (display->hoveredBand, -1);
        EXPECT_TRUE (display->hoveredKey.isEmpty());
    }

    // A toggle is no registered slider: entering it leaves the display as it was.
    listener.mouseEnter (event (eq.getBandToggle (0, SmartEQ::soloToggle)));
    EXPECT_EQ (display->hoveredBand, -1);
}

TEST_F (SmartEqLayout, CachedBackgroundMatchesTheDirectDrawing)
{
    // Each row paints the same panel after the previous one, so a cache left from an earlier
    // size, scale or paint shows up as a mismatch; the backdrops catch blending at the corners.
    struct Case { int width, height; float scale; juce::Colour backdrop; };
    const Case cases[] = {
        { 1200, 500, 1.0f, juce::Colours::transparentBlack },
        { 1200, 500, 1.0f, juce::Colour (0xff203040) },
        {  900, 400, 1.0f, juce::Colour (0xff203040) },
        { 1200, 500, 1.0f, juce::Colour (0xffd0c0b0) },
        {  700, 300, 2.0f, juce::Colour (0xff203040) },
        {  700, 300, 1.0f, juce::Colours::transparentBlack },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " @" + juce::String (c.scale));
        eq.setBounds (0, 0, c.width, c.height);

        const auto paintWith = [&] (auto&& painter)
        {
            return pixel_probe::draw ((int) ((float) c.width * c.scale), (int) ((float) c.height * c.scale),
                                      [&] (juce::Graphics& g)
            {
                g.fillAll (c.backdrop);
                g.addTransform (juce::AffineTransform::scale (c.scale));
                painter (g);
            });
        };
        const auto cached = paintWith ([&] (juce::Graphics& g) { eq.paint (g); });
        const auto again = paintWith ([&] (juce::Graphics& g) { eq.paint (g); });
        const auto direct = paintWith ([&] (juce::Graphics& g) { eq.paintBackground (g); });

        int differing = 0, worst = 0;
        for (int y = 0; y < direct.getHeight(); ++y)
            for (int x = 0; x < direct.getWidth(); ++x)
            {
                const auto a = cached.getPixelAt (x, y), b = direct.getPixelAt (x, y);
                const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          juce::jmax (std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha())));
                worst = juce::jmax (worst, d);
                differing += (d != 0 || again.getPixelAt (x, y) != a) ? 1 : 0;
            }
        // Onto a clear image at scale 1 the cache must be exact. Over an opaque backdrop (or on a
        // denser display) only the rounded corners' anti-aliased rim is composited twice and may
        // round one step apart; anything larger or wider means a stale or misplaced cache.
        if (c.scale == 1.0f && c.backdrop.isTransparent())
            EXPECT_EQ (differing, 0) << "worst channel difference " << worst;
        else
        {
            EXPECT_LE (worst, 1);
            EXPECT_LE (differing, 40);
        }
    }
}

// The knobs, switches, captions and fader wells keep their pixels between paints: a panel
// painted through what they kept, at both phases of the blinking LEDs, after a knob moved and
// after the panel was resized, equals the same panel with every control drawn afresh.
TEST_F (SmartEqLayout, KeptControlPixelsMatchTheDirectPaint)
{
    FixedClock clock (0.0);
    const float positions[] = { 0.0f, 0.01f, 0.3f, 0.6f, 0.75f, 0.97f, 1.0f };
    for (int b = 0; b < SmartEQ::numBands; ++b)
    {
        for (int k = 0; k < SmartEQ::numBandKnobs; ++k)
        {
            auto& knob = eq.getBandKnob (b, (SmartEQ::BandKnob) k);
            knob.setValue (knob.proportionOfLengthToValue (positions[(b + k) % 7]), juce::dontSendNotification);
        }
        for (int t = 0; t < SmartEQ::numBandToggles; ++t)
            eq.getBandToggle (b, (SmartEQ::BandToggle) t).setToggleState ((b + t) % 2 == 0, juce::dontSendNotification);
        eq.getGainFader (b, false).setValue (3.0 * b - 6.0, juce::dontSendNotification);
        eq.getGainFader (b, true).setValue (-7.0, juce::dontSendNotification);
    }

    const auto compare = [this] (const char* when)
    {
        SCOPED_TRACE (when);
        eq.setKeepingControlPixels (true);
        const auto first = pixel_probe::render (eq);
        const auto kept = pixel_probe::render (eq);
        eq.setKeepingControlPixels (false);
        const auto direct = pixel_probe::render (eq);
        eq.setKeepingControlPixels (true);
        EXPECT_EQ (pixel_probe::differences (first, direct, direct.getBounds()), 0);
        EXPECT_EQ (pixel_probe::differences (kept, direct, direct.getBounds()), 0);
    };

    eq.setBounds (0, 0, 1200, 500);
    compare ("first");

    // A blinking knob at 0.6 of its range runs at 3.6 Hz: 140 ms later it shows its other phase.
    clock.set (140.0);
    compare ("other phase");
    clock.set (0.0);
    compare ("back");

    auto& moved = eq.getBandKnob (2, SmartEQ::mixKnob);
    moved.setValue (moved.proportionOfLengthToValue (0.42), juce::dontSendNotification);
    eq.getBandToggle (1, SmartEQ::soloToggle).setToggleState (true, juce::dontSendNotification);
    // The faders keep their cap with the well, so a cap moved to a new height or a fraction
    // of a pixel must bring both anew, under an LED drawn at another point of its pulse.
    eq.getGainFader (0, true).setValue (11.3, juce::dontSendNotification);
    eq.getGainFader (3, true).setValue (-15.0, juce::dontSendNotification);
    clock.set (37.0);
    compare ("moved");
    eq.getGainFader (0, true).setValue (11.4, juce::dontSendNotification);
    compare ("moved a step");

    // The controls stand clear of their siblings, so their kept pixels did the drawing.
    pixel_probe::render (eq);
    int kept = 0, clear = 0;
    for (auto* child : eq.getChildren())
        if (auto* cache = dynamic_cast<BackdropPaintCache*> (child->getCachedComponentImage()))
        {
            ++kept;
            clear += cache->isBackdropClear() ? 1 : 0;
        }
    EXPECT_GT (kept, 400);
    EXPECT_GT (clear, kept * 3 / 4);
    // A wide column's third switches end inside their column, short of the next band's left
    // fader; the band number sits over nothing.
    for (auto* control : { (juce::Component*) &eq.getBandToggle (0, SmartEQ::bassToggle), (juce::Component*) &eq.getNumberLabel (3) })
    {
        auto* cache = dynamic_cast<BackdropPaintCache*> (control->getCachedComponentImage());
        ASSERT_NE (cache, nullptr);
        EXPECT_TRUE (cache->isBackdropClear());
    }
    EXPECT_FALSE (eq.getBandToggle (0, SmartEQ::bassToggle).getBounds().intersects (eq.getGainFader (1, false).getBounds()));

    eq.setBounds (0, 0, 900, 420);
    compare ("resized");
    eq.setBounds (0, 0, 1200, 500);
    compare ("resized back");
}

// A child copies its kept pixels only when what lies under it is the backdrop and its clip is
// its own rectangle: a sibling painted before it, or an opaque one after it, spoils that; a
// see-through one after it only paints over the child's finished pixels, kept or fresh.
TEST (BackdropPaintCacheLayout, ClearMeansNothingBelowAndNothingOpaqueAbove)
{
    struct Case { const char* name; juce::Rectangle<int> other; bool otherFirst, otherOpaque, otherVisible, clear; };
    const juce::Rectangle<int> overlapping (15, 15, 10, 10), touching (30, 10, 10, 10);
    const Case cases[] = {
        { "below",              overlapping, true,  false, true,  false },
        { "opaque below",       overlapping, true,  true,  true,  false },
        { "above",              overlapping, false, false, true,  true },
        { "opaque above",       overlapping, false, true,  true,  false },
        { "hidden below",       overlapping, true,  false, false, true },
        { "hidden opaque above", overlapping, false, true, false, true },
        { "edge to edge below", touching,    true,  false, true,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent, child, other;
        child.setBounds (10, 10, 20, 20);
        other.setBounds (c.other);
        other.setOpaque (c.otherOpaque);
        other.setVisible (c.otherVisible);
        child.setVisible (true);
        parent.addChildComponent (c.otherFirst ? other : child);
        parent.addChildComponent (c.otherFirst ? child : other);

        int calls = 0;
        bool clear = ! c.clear;
        BackdropPaintCache::markClear (parent, { &child }, [&] (juce::Component& marked, bool isClear)
        {
            ++calls;
            EXPECT_EQ (&marked, &child);
            clear = isClear;
        });
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (clear, c.clear);
    }

    // A child somewhere else has nothing of the parent's under it to copy.
    juce::Component parent, stray;
    bool clear = true;
    BackdropPaintCache::markClear (parent, { &stray }, [&] (juce::Component&, bool isClear) { clear = isClear; });
    EXPECT_FALSE (clear);
}

// The key writers read colours through a shortcut past the framework's lookup; it must find
// what findColour finds, whether the colour is the component's own, its look's, or neither's.
TEST (BackdropPaintCacheLayout, ColourShortcutFindsWhatFindColourFinds)
{
    juce::LookAndFeel_V4 look;
    look.setColour (juce::Label::outlineColourId, juce::Colour (0x12345678));

    juce::Label label;
    juce::ToggleButton toggle;
    label.setLookAndFeel (&look);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff102030));
    label.setColour (0, juce::Colour (0x80abcdef));
    label.setColour (0x7fffffff, juce::Colour (0xfffedcba));
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (0x00000000));

    const int ids[] = { juce::Label::textColourId, juce::Label::outlineColourId, juce::Label::backgroundColourId,
                        juce::ToggleButton::tickColourId, juce::ToggleButton::textColourId, 0, 15, 16, 0x7fffffff };
    for (auto* component : { (juce::Component*) &label, (juce::Component*) &toggle })
        for (const int id : ids)
        {
            SCOPED_TRACE (juce::String::toHexString (id));
            // Twice: the second read goes through the name made by the first.
            EXPECT_EQ (BackdropPaintCache::findColour (*component, id), component->findColour (id));
            EXPECT_EQ (BackdropPaintCache::findColour (*component, id), component->findColour (id));
        }

    label.setColour (juce::Label::textColourId, juce::Colour (0xff405060));
    EXPECT_EQ (BackdropPaintCache::findColour (label, juce::Label::textColourId), juce::Colour (0xff405060));
    label.setLookAndFeel (nullptr);
}
}  // namespace smarteq_face_test
