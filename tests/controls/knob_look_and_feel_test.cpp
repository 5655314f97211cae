/*
 * Tests the silver and neon-green knob looks and the BlinkingLamp timing by rendering rotary
 * sliders and probing pixels. KnobFixture builds a slider in a 100 x 122 area whose value is
 * already a 0..1 proportion, so the drawn pointer angle depends only on that value. alongPointer
 * computes where the pointer should lie for a proportion, and the pointer predicates check the
 * colour found there. Other tests cover the caption under the knob, knob sizing and centring,
 * too-short areas, the centre lamp, the neon glow rings, the value text box, the pressed button
 * background and the float-alpha bytes these drawings depend on.
 */
#include <gtest/gtest.h>

#include "controls/BlinkingLamp.h"
#include "controls/NeonGreenKnobLookAndFeel.h"
#include "controls/SilverKnobLookAndFeel.h"
#include "support/PixelProbe.h"

#include <cmath>

namespace knob_look_and_feel_test
{

namespace
{
    // A 100 x 122 knob area gives a 96 px knob centred at (50, 50), bezel radius 42.24.
    constexpr float centre = 50.0f;
    // Bezel radius is 0.44 of the knob diameter.
    constexpr float bezel = 0.44f * 96.0f;

    struct KnobFixture
    {
        KnobFixture (juce::LookAndFeel& lookAndFeel, double proportion, const juce::String& caption)
        {
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            // A 0..1 range makes the value equal the proportion that alongPointer takes.
            slider.setRange (0.0, 1.0);
            // Rotary angles the look-and-feel must ignore.
            slider.setRotaryParameters (0.0f, 1.0f, true);
            slider.setValue (proportion, juce::dontSendNotification);
            slider.setName (caption);
            slider.setLookAndFeel (&lookAndFeel);
            // 100 x 122 leaves the caption its rows at y 104..121 below the knob.
            slider.setBounds (0, 0, 100, 122);
        }

        ~KnobFixture() { slider.setLookAndFeel (nullptr); }

        juce::Image render() { return pixel_probe::render (slider); }

        juce::Slider slider;
    };

    // The sweep is 1.5 pi from 0.75 pi, in screen coordinates with y down: 0 points down-left (135
    // deg), 0.5 straight up (270 deg), 1 down-right (45 deg); e.g. 0.5 at 0.7 x 42.24 = 29.6 px
    // gives (50, 20).
    juce::Point<int> alongPointer (float proportion, float distance)
    {
        const auto angle = proportion * 1.5f * juce::MathConstants<float>::pi + 0.75f * juce::MathConstants<float>::pi;
        return { juce::roundToInt (centre + distance * std::cos (angle)),
                 juce::roundToInt (centre + distance * std::sin (angle)) };
    }

    // Silver pointers are bluish: blue above 200 and at least 80 over red; neon pointers are
    // bright green with little red.
    bool isSilverPointer (juce::Colour c) { return c.getBlue() > 200 && c.getBlue() - c.getRed() > 80; }
    bool isNeonPointer (juce::Colour c)   { return c.getGreen() > 200 && c.getRed() < 80; }
    bool isDarkInk (juce::Colour c)       { return c.getAlpha() > 128 && c.getRed() < 90 && c.getGreen() < 90 && c.getBlue() < 90; }

    // The caption band below the knob area.
    const juce::Rectangle<int> captionRows { 0, 104, 100, 18 };
}

// Each pointer must show at the probe for its own position and at neither of the other two.
TEST (KnobLookAndFeel, PointerSweepsFromDownLeftThroughUpToDownRight)
{
    SilverKnobLookAndFeel silver;
    NeonGreenKnobLookAndFeel neon;

    struct Style { juce::LookAndFeel* lookAndFeel; bool (*isPointer) (juce::Colour); const char* name; };
    const Style styles[] = { { &silver, isSilverPointer, "silver" }, { &neon, isNeonPointer, "neon" } };
    const float positions[] = { 0.0f, 0.5f, 1.0f };

    for (const auto& style : styles)
    {
        for (const auto drawn : positions)
        {
            KnobFixture knob (*style.lookAndFeel, drawn, "GAIN");
            const auto image = knob.render();

            for (const auto probed : positions)
            {
                const auto at = alongPointer (probed, 0.7f * bezel);
                EXPECT_EQ (style.isPointer (image.getPixelAt (at.x, at.y)), drawn == probed)
                    << style.name << " drawn at " << drawn << ", probed at " << probed;
            }
        }
    }
}

TEST (KnobLookAndFeel, CaptionIsTheComponentNameUnderTheKnob)
{
    SilverKnobLookAndFeel silver;
    NeonGreenKnobLookAndFeel neon;

    {
        KnobFixture named (silver, 0.3, "FDBK"), unnamed (silver, 0.3, {});
        EXPECT_GT (pixel_probe::count (named.render(), captionRows, isDarkInk), 10);
        EXPECT_EQ (pixel_probe::count (unnamed.render(), captionRows, isDarkInk), 0);
        // Nothing of the caption spills into the knob above it.
        EXPECT_EQ (pixel_probe::differences (named.render(), unnamed.render(), { 0, 0, 100, 100 }), 0);
    }
    {
        KnobFixture named (neon, 0.3, "MIX"), unnamed (neon, 0.3, {});
        // Neon caption text is taken as any clearly green-dominant pixel of reasonable alpha.
        const auto isNeonText = [] (juce::Colour c) { return c.getAlpha() > 128 && c.getGreen() > c.getRed() + 30 && c.getGreen() > c.getBlue(); };
        EXPECT_GT (pixel_probe::count (named.render(), captionRows, isNeonText), 10);
        EXPECT_EQ (pixel_probe::count (unnamed.render(), captionRows, isNeonText), 0);
    }
}

TEST (KnobLookAndFeel, WideAreaTakesDiameterFromHeightAndCentresTheKnob)
{
    SilverKnobLookAndFeel silver;
    KnobFixture knob (silver, 1.0, {});
    knob.slider.setBounds (0, 0, 300, 62);   // d = 62 - 4 - 18 = 40, centre (150, 22)
    const auto image = knob.render();

    const auto isDrawn = [] (juce::Colour c) { return c.getAlpha() > 0; };
    // The knob spans x 130..170, so the left columns 0..119 and right columns 180..299 must stay
    // empty.
    EXPECT_EQ (pixel_probe::count (image, { 0, 0, 120, 62 }, isDrawn), 0);
    EXPECT_EQ (pixel_probe::count (image, { 180, 0, 120, 62 }, isDrawn), 0);
    // More than 300 of the 400 pixels around the centre (150, 22) are drawn.
    EXPECT_GT (pixel_probe::count (image, { 140, 12, 20, 20 }, isDrawn), 300);
}

TEST (KnobLookAndFeel, TooShortAreaDrawsNothing)
{
    SilverKnobLookAndFeel silver;
    NeonGreenKnobLookAndFeel neon;

    for (auto* lookAndFeel : { static_cast<juce::LookAndFeel*> (&silver), static_cast<juce::LookAndFeel*> (&neon) })
    {
        KnobFixture knob (*lookAndFeel, 0.7, "LOW");
        // By the formula at the wide-area test, 20 - 4 - 18 gives a diameter of -2, so nothing is
        // drawn.
        knob.slider.setBounds (0, 0, 60, 20);
        EXPECT_EQ (pixel_probe::count (knob.render(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
    }
}

TEST (SilverKnobLamp, DarkBlinkingAndSteadyByPosition)
{
    struct Case { float position; double period; };
    // The cases fit a rate of 16 x (position - 0.5) + 2 Hz above the middle: 0.75 gives 6 Hz,
    // 166.7 ms, and 0.98 gives 9.68 Hz, 103.3 ms; a period of 0 means no blinking.
    const Case cases[] = {
        { 0.0f, 0.0 },
        { 0.5f, 0.0 },                            // the middle is still dark
        { 0.5001f, 1000.0 / (16.0 * 0.0001 + 2.0) },   // just above: 2 Hz
        { 0.75f, 1000.0 / 6.0 },
        { 0.98f, 1000.0 / 9.68 },                 // still blinking at the top of the range
        { 1.0f, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (BlinkingLamp::periodMs (c.position), c.period, 0.05) << c.position;

    // Without a period the lamp is dark at the middle and below and steadily lit at the top,
    // whatever the time.
    EXPECT_FALSE (BlinkingLamp::isLit (0.5f, 0.0));
    EXPECT_TRUE (BlinkingLamp::isLit (0.99f, 0.0));
    EXPECT_TRUE (BlinkingLamp::isLit (1.0f, 12345.0));

    const auto period = BlinkingLamp::periodMs (0.75f);
    // A blinking lamp is lit early in each period (0.1) and dark later (0.6).
    EXPECT_TRUE (BlinkingLamp::isLit (0.75f, 0.1 * period));
    EXPECT_FALSE (BlinkingLamp::isLit (0.75f, 0.6 * period));
}

TEST (SilverKnobLamp, KeepsBlinkingAfterDaysOfUptime)
{
    // Around twelve days of clock: a float clock has 64 ms steps there and loses the phase.
    const auto period = BlinkingLamp::periodMs (0.98f);
    // 1e7 periods of about 103 ms is about 1.03e9 ms; the time is passed as a double so the phase
    // survives.
    const auto base = period * 1.0e7;

    EXPECT_TRUE (BlinkingLamp::isLit (0.98f, base + 0.1 * period));
    EXPECT_FALSE (BlinkingLamp::isLit (0.98f, base + 0.6 * period));
    // Lit again 1.1 periods in, so the blinking keeps its period there.
    EXPECT_TRUE (BlinkingLamp::isLit (0.98f, base + 1.1 * period));
}

TEST (SilverKnobLamp, CentreShowsLampState)
{
    SilverKnobLookAndFeel silver;
    KnobFixture dark (silver, 0.2, {}), lit (silver, 1.0, {});

    // 0.2 is below the middle, so the lamp is dark; 1.0 is steadily lit.
    const auto darkCentre = dark.render().getPixelAt (50, 50);
    const auto litCentre = lit.render().getPixelAt (50, 50);

    EXPECT_LT (darkCentre.getGreen(), 60);
    // Each channel must lie within 6 of the lit lamp colour.
    EXPECT_TRUE (pixel_probe::near (litCentre, juce::Colour (0xffccffdd), 6)) << litCentre.toDisplayString (true);
}

TEST (NeonGreenKnob, GlowRingsAtRestAndLampLightsOnlyAboveOnePercent)
{
    NeonGreenKnobLookAndFeel neon;

    // At 0 the rings still glow: alpha 0.3 * 0.3 and 0.15 * 0.3 of the neon green, i.e.
    // bytes 23 and 11. Row 5 holds only the inner ring above the centre, row 1 only the outer.
    KnobFixture rest (neon, 0.0, {});
    const auto image = rest.render();
    EXPECT_NEAR (image.getPixelAt (50, 5).getAlpha(), 23, 1);
    EXPECT_NEAR (image.getPixelAt (50, 1).getAlpha(), 11, 1);
    // At rest the centre holds the unlit lamp colour, exactly; 0.01 is not above one percent and
    // stays unlit too.
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (0xff0a1a0a));

    KnobFixture onePercent (neon, 0.01, {});
    EXPECT_EQ (onePercent.render().getPixelAt (50, 50), juce::Colour (0xff0a1a0a));

    KnobFixture lit (neon, 0.5, {});
    EXPECT_GT (lit.render().getPixelAt (50, 50).getGreen(), 200);
}

TEST (KnobLookAndFeel, ValueTextBoxColoursAndEditing)
{
    SilverKnobLookAndFeel silver;
    NeonGreenKnobLookAndFeel neon;

    struct Case { juce::LookAndFeel* lookAndFeel; juce::uint32 text, background, outline; };
    const Case cases[] = { { &silver, 0xff000000, 0xeeffffff, 0xff666666 },
                           { &neon, 0xff00ff55, 0xee111811, 0xff00aa33 } };

    for (const auto& c : cases)
    {
        juce::Slider slider;
        // The returned Label is owned here and deleted by the unique_ptr.
        std::unique_ptr<juce::Label> box (c.lookAndFeel->createSliderTextBox (slider));

        EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), c.text);
        EXPECT_EQ (box->findColour (juce::Label::backgroundColourId).getARGB(), c.background);
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId).getARGB(), c.outline);
        EXPECT_FLOAT_EQ (box->getFont().getHeight(), 10.0f);
        EXPECT_TRUE (box->isEditableOnSingleClick());
        EXPECT_TRUE (box->isEditableOnDoubleClick());
        // The box edits on a single or double click and keeps the edit when it loses focus.
        EXPECT_FALSE (box->doesLossOfFocusDiscardChanges());
    }
}

TEST (SilverKnobButtons, PressedButtonIsDarkenedWithoutGloss)
{
    SilverKnobLookAndFeel silver;
    juce::TextButton button ("HUD");
    button.setBounds (0, 0, 80, 24);
    const auto base = juce::Colour (0xff808080);

    const auto drawBackground = [&] (bool highlighted, bool down)
    {
        return pixel_probe::draw (80, 24, [&] (juce::Graphics& g)
                                  { silver.drawButtonBackground (g, button, base, highlighted, down); });
    };

    const auto normal = drawBackground (false, false);
    // Pressed is drawn highlighted as well, to show pressed takes precedence.
    const auto pressed = drawBackground (true, true);

    // The gloss strip brightens the top rows of a button that is not pressed.
    EXPECT_GT (normal.getPixelAt (40, 4).getBrightness(), pressed.getPixelAt (40, 4).getBrightness() + 0.1f);
    // Pressed wins over highlighted: the body is darker than the normal one further down too.
    EXPECT_LT (pressed.getPixelAt (40, 16).getBrightness(), normal.getPixelAt (40, 16).getBrightness());
}

TEST (ColourAlpha, HalvesRoundToTheEvenByte)
{
    // Every translucent colour of these looks is given as a float alpha; the bytes below are
    // the ones the drawings rely on.
    const std::pair<float, int> cases[] = { { 0.5f, 128 }, { 0.3f, 76 }, { 0.7f, 178 }, { 0.1f, 26 },
                                            { 0.15f, 38 }, { 0.35f, 89 }, { 0.4f, 102 }, { 0.25f, 64 },
                                            { 0.09f, 23 }, { 0.045f, 11 }, { 0.0f, 0 }, { 1.0f, 255 } };

    // withAlpha scales to a byte, e.g. 0.09 x 255 = 22.95 gives 23 and 0.045 gives 11.475, so 11,
    // the ring alphas the neon test expects.
    for (const auto& [alpha, byte] : cases)
        EXPECT_EQ (juce::Colours::white.withAlpha (alpha).getAlpha(), byte) << alpha;
}
}  // namespace knob_look_and_feel_test
