/*
 * Tests InscriptionLookAndFeel by rendering real JUCE buttons, toggles, popup-menu items and
 * scrollbars into images and counting the pixels that pass small colour predicates. ButtonFixture
 * wires a look-and-feel to one button, sizes it and renders it through pixel_probe, so each case
 * builds a fresh fixture and cannot leak state into the next. The tests cover the marker frame,
 * the glow of lit buttons, text colour replacement and dimming, the pressed background, the toggle
 * star, menu items and separators, scrollbar thumbs, fonts, caption narrowing, and contrast
 * findings from text_contrast::check.
 */
#include <gtest/gtest.h>

#include "controls/InscriptionLookAndFeel.h"
#include "support/PixelProbe.h"
#include "support/TextContrast.h"

namespace inscription_look_and_feel_test
{

namespace
{
    // Marker yellow is near pure yellow; the looser isYellowish below also accepts glow pixels
    // blended with the background.
    bool isMarkerYellow (juce::Colour c) { return c.getRed() > 230 && c.getGreen() > 230 && c.getBlue() < 40; }
    bool isYellowish (juce::Colour c)    { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 120; }
    // The alpha > 200 bound means anti-aliased edges and half-transparent (disabled) text are not
    // counted as ink.
    bool isDarkInk (juce::Colour c)      { return c.getAlpha() > 200 && c.getRed() < 70 && c.getGreen() < 70 && c.getBlue() < 90; }
    bool isVisible (juce::Colour c)      { return c.getAlpha() > 0; }

    // Works for any button type whose constructor takes the caption, here TextButton and
    // ToggleButton.
    template <typename ButtonType>
    struct ButtonFixture
    {
        explicit ButtonFixture (const juce::String& text, int width = 160, int height = 30)
            : button (text)
        {
            button.setLookAndFeel (&lookAndFeel);
            button.setBounds (0, 0, width, height);
        }

        // The look-and-feel is detached before the members are destroyed.
        ~ButtonFixture() { button.setLookAndFeel (nullptr); }

        juce::Image render() { return pixel_probe::render (button); }

        // Declared before the button, so it is constructed first and destroyed after the button.
        InscriptionLookAndFeel lookAndFeel;
        ButtonType button;
    };
}

// Per the cases, the frame appears for captions containing "capture" in any case, for four or six
// dots but not three, and for KEYS captions only while toggled on.
TEST (InscriptionButtons, MarkerFrameOnCaptureDotsAndKeysWhenOn)
{
    struct Case { const char* text; bool on; bool marked; };
    const Case cases[] = {
        { "CAPTURE", false, true },  { "capture", false, true },  { "Re-Capture now", false, true },
        { "....", false, true },     { "......", false, true },   { "...", false, false },
        { "KEYS", true, true },      { "KEYS", false, false },    { "keys[LP]", true, true },
        { "PLAY", true, false },
    };

    for (const auto& c : cases)
    {
        ButtonFixture<juce::TextButton> fixture (c.text);
        fixture.button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = fixture.render();

        // The 2 px frame fully covers the second column; the plain 1 px frame only half of it.
        EXPECT_EQ (isMarkerYellow (image.getPixelAt (1, 15)), c.marked) << c.text << (c.on ? " on" : " off");
        // The static isMarked must agree with what is drawn for every case.
        EXPECT_EQ (InscriptionLookAndFeel::isMarked (fixture.button), c.marked) << c.text;
    }
}

// Orange at hue 0.108 glows and dark orange at 0.092 does not, so the band's lower edge lies
// between them; the button must also toggle on click and be on.
TEST (InscriptionButtons, GlowOnlyForSwitchedOnOrangeToYellow)
{
    struct Case { juce::uint32 onColour; bool toggles; bool state; bool glows; const char* what; };
    const Case cases[] = {
        { 0xffffff00, true, true, true, "yellow, hue 1/6" },
        { 0xffffa500, true, true, true, "orange, hue 0.108" },
        { 0xffff8c00, true, true, false, "dark orange, hue 0.092 is below the band" },
        { 0xffff0000, true, true, false, "red" },
        { 0xff00ff00, true, true, false, "green" },
        { 0xffffff00, true, false, false, "yellow but off" },
        { 0xffffff00, false, true, false, "toggle state on but the button does not toggle" },
    };

    for (const auto& c : cases)
    {
        ButtonFixture<juce::TextButton> fixture ("MWMW");
        fixture.button.setClickingTogglesState (c.toggles);
        fixture.button.setToggleState (c.state, juce::dontSendNotification);
        fixture.button.setColour (juce::TextButton::textColourOnId, juce::Colour (c.onColour));
        // A dark off colour keeps the unlit text from counting as yellow.
        fixture.button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff1a1a2e));

        // The 4 px inset (x 4..156, y 4..26) keeps the frame out; more than 20 yellowish pixels
        // counts as a glow.
        const auto yellow = pixel_probe::count (fixture.render(), { 4, 4, 152, 22 }, isYellowish);
        EXPECT_EQ (yellow > 20, c.glows) << c.what << ": " << yellow;
    }
}

// The cases show alpha-0 colours and opaque white replaced by ink, a nearly white colour kept (so
// no dark pixels), and disabled ink dropped below isDarkInk's alpha bound.
TEST (InscriptionButtons, TextColourRules)
{
    struct Case { juce::uint32 offColour; bool enabled; bool dark; const char* what; };
    const Case cases[] = {
        { 0x00000000, true, true, "transparent becomes ink" },
        { 0x00ffffff, true, true, "any alpha-0 colour becomes ink" },
        { 0xffffffff, true, true, "opaque white becomes ink" },
        { 0xfffefefe, true, false, "nearly white stays" },
        { 0xff1a1a2e, true, true, "ink" },
        { 0xff1a1a2e, false, false, "disabled ink is half transparent" },
    };

    for (const auto& c : cases)
    {
        ButtonFixture<juce::TextButton> fixture ("MWMW");
        fixture.button.setColour (juce::TextButton::textColourOffId, juce::Colour (c.offColour));
        fixture.button.setEnabled (c.enabled);

        // Counts over the whole image, so any dark pixel from the frame would count too.
        const auto dark = pixel_probe::count (fixture.render(), isDarkInk);
        EXPECT_EQ (dark > 10, c.dark) << c.what << ": " << dark;
    }

    // A parent's disabled state dims the text as well.
    juce::Component parent;
    ButtonFixture<juce::TextButton> child ("MWMW");
    child.button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff1a1a2e));
    parent.addAndMakeVisible (child.button);
    parent.setEnabled (false);
    // The child is enabled itself, but JUCE's isEnabled also looks at the parent, so the text is
    // dimmed and no pixel passes isDarkInk.
    EXPECT_EQ (pixel_probe::count (child.render(), isDarkInk), 0);
}

TEST (InscriptionButtons, PressedButtonHasNoGlassOrEngraving)
{
    ButtonFixture<juce::TextButton> fixture ("MWMW");
    const auto draw = [&] (bool down)
    {
        return pixel_probe::draw (160, 30, [&] (juce::Graphics& g)
        {
            // Only the background is drawn, with a red base colour, not highlighted, pressed or
            // not.
            fixture.lookAndFeel.drawButtonBackground (g, fixture.button, juce::Colours::red, false, down);
        });
    };

    // The glass facet brightens the top-left corner; a pressed button lacks it.
    const auto normal = draw (false), pressed = draw (true);
    // Pixel (8, 6) lies in the glass facet; the unpressed one must be brighter by more than 0.05.
    EXPECT_GT (normal.getPixelAt (8, 6).getBrightness(), pressed.getPixelAt (8, 6).getBrightness() + 0.05f);
}

TEST (InscriptionToggle, GoldStarOnlyWhenOnAndDarkText)
{
    // The green band 190..230 tells gold apart from marker yellow, whose green is above 230.
    const auto isGold = [] (juce::Colour c) { return c.getRed() > 230 && c.getGreen() > 190 && c.getGreen() < 230 && c.getBlue() < 40; };

    for (const bool on : { false, true })
    {
        ButtonFixture<juce::ToggleButton> fixture ("sync");
        fixture.button.setToggleState (on, juce::dontSendNotification);
        const auto image = fixture.render();

        // The star is looked for in the left 30 x 30 square; the caption from x 30 must be dark
        // ink whether on or off.
        EXPECT_EQ (pixel_probe::count (image, { 0, 0, 30, 30 }, isGold) > 5, on);
        EXPECT_GT (pixel_probe::count (image, { 30, 0, 130, 30 }, isDarkInk), 10);
    }
}

TEST (InscriptionMenu, ItemsSeparatorsTicksAndIgnoredExtras)
{
    InscriptionLookAndFeel lookAndFeel;
    const juce::Rectangle<int> row (0, 0, 200, 24);
    const auto isGreyText = [] (juce::Colour c) { return c.getAlpha() > 100 && std::abs (c.getRed() - 128) < 30 && std::abs (c.getBlue() - 128) < 30; };

    const auto item = [&] (bool active, bool ticked, const juce::String& text, const juce::String& shortcut)
    {
        return pixel_probe::draw (200, 24, [&] (juce::Graphics& g)
        {
            // Arguments: not a separator, active, not highlighted, ticked, no submenu, text,
            // shortcut, no icon and no text colour.
            lookAndFeel.drawPopupMenuItem (g, row, false, active, false, ticked, false, text, shortcut, nullptr, nullptr);
        });
    };

    // A ticked item is dark even when inactive; an unticked inactive one is grey.
    EXPECT_GT (pixel_probe::count (item (false, true, "Routing", {}), { 31, 0, 169, 24 }, isDarkInk), 10);
    const auto inactive = item (false, false, "Routing", {});
    EXPECT_EQ (pixel_probe::count (inactive, isDarkInk), 0);
    EXPECT_GT (pixel_probe::count (inactive, isGreyText), 10);

    // The tick itself shows (the serif face has no such glyph).
    EXPECT_GT (pixel_probe::count (item (true, true, {}, {}), { 11, 0, 20, 24 }, isVisible), 5);

    // Shortcut texts are never drawn.
    EXPECT_EQ (pixel_probe::count (item (true, false, {}, "Ctrl+Q"), isVisible), 0);

    // A long label stays on one line inside the text area.
    const auto longItem = item (true, false, "A very long menu entry that cannot possibly fit in this row at all", {});
    // The right 10 px strip stays empty, while the text area x 11..189 holds the label's ink.
    EXPECT_EQ (pixel_probe::count (longItem, { 190, 0, 10, 24 }, isVisible), 0);
    EXPECT_GT (pixel_probe::count (longItem, { 11, 0, 179, 24 }, isDarkInk), 20);

    const auto separator = pixel_probe::draw (200, 10, [&] (juce::Graphics& g)
    {
        // isSeparator is true, so the text "ignored" must not appear.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 10 }, true, true, false, false, false, "ignored", {}, nullptr, nullptr);
    });
    // The whole image and row 4 alone both give 190 pixels, so the separator is a single row.
    EXPECT_EQ (pixel_probe::count (separator, isVisible), 190);        // x 5..194 on row 4 only
    EXPECT_EQ (pixel_probe::count (separator, { 0, 4, 200, 1 }, isVisible), 190);
}

TEST (InscriptionScrollbar, ZeroThumbShowsOnlyTheTrack)
{
    InscriptionScrollbarLookAndFeel lookAndFeel;
    juce::ScrollBar bar (true);
    // Red above 120 at high alpha separates the light thumb from the track.
    const auto isThumbLight = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getRed() > 120; };

    // Thumb minimum, bar width and thumb colour are fixed values of this look-and-feel.
    EXPECT_EQ (lookAndFeel.getMinimumScrollbarThumbSize (bar), 30);
    EXPECT_EQ (lookAndFeel.getDefaultScrollbarWidth(), 12);
    EXPECT_EQ (lookAndFeel.findColour (juce::ScrollBar::thumbColourId).getARGB(), 0xffc0c0c8u);

    // A zero or negative thumb size must draw no thumb; 40 must draw one.
    for (const int thumbSize : { 0, -5, 40 })
    {
        const auto image = pixel_probe::draw (12, 200, [&] (juce::Graphics& g)
        {
            // Vertical bar, thumb starting at 50, neither hovered nor pressed.
            lookAndFeel.drawScrollbar (g, bar, 0, 0, 12, 200, true, 50, thumbSize, false, false);
        });
        EXPECT_EQ (pixel_probe::count (image, isThumbLight) > 0, thumbSize > 0) << thumbSize;
    }
}

TEST (InscriptionFonts, ButtonAndMenuFonts)
{
    InscriptionLookAndFeel lookAndFeel;
    juce::TextButton button;

    // A 20 px button gives a 10 px font, a 40 px button 14 px, bold.
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 20).getHeight(), 10.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 40).getHeight(), 14.0f);
    EXPECT_TRUE (lookAndFeel.getTextButtonFont (button, 40).isBold());

    const auto menuFont = lookAndFeel.getPopupMenuFont();
    // The menu font is an italic Times New Roman.
    EXPECT_EQ (menuFont.getTypefaceName(), "Times New Roman");
    EXPECT_TRUE (menuFont.isItalic());
}

TEST (InscriptionButtons, LongCaptionsAreNarrowedWholeAndLitOnesRead)
{
    // Narrowed to fit its button rather than cut: the caption's width times the scale fits.
    InscriptionLookAndFeel look;
    struct Case { const char* text; int width; bool narrowed; };
    for (const auto& c : { Case { "MULTI EFFECT IMAGER", 123, true }, Case { "START RECORDING", 95, true },
                           Case { "KEYS[LP]", 50, true }, Case { "PLAY", 80, false } })
    {
        // fittedButtonFont narrows the font by its horizontal scale instead of cutting the
        // caption.
        const auto font = look.fittedButtonFont (c.text, c.width);
        EXPECT_EQ (font.getHorizontalScale() < 1.0f, c.narrowed) << c.text;
        // The narrowed caption must fit the width less 6 px, with half a pixel of slack; e.g. 95
        // px allows 89.5 px.
        EXPECT_LE (font.getStringWidthFloat (c.text), (float) c.width - 6.0f + 0.5f) << c.text;
    }

    // KEYS and KEYS[LP] lit: a yellow glow round letters that read at 4.5:1 on the pale glass
    // as drawn, narrowed or not.
    for (const auto* text : { "KEYS", "KEYS[LP]" })
    {
        // A 50 x 55 button, the size the KEYS captions are checked at.
        ButtonFixture<juce::TextButton> keys (text, 50, 55);
        keys.button.setClickingTogglesState (true);
        keys.button.setToggleState (true, juce::dontSendNotification);
        keys.button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffcc00));
        // The letter band x 4..45, y 18..37 must hold more than 20 yellowish glow pixels.
        const juce::Rectangle<int> letters (4, 18, 42, 20);
        EXPECT_GT (pixel_probe::count (keys.render(), letters, isYellowish), 20) << text;

        // Each contrast finding fails the test with its description.
        for (const auto& finding : text_contrast::check (keys.button))
            ADD_FAILURE() << finding.what;
    }
}
}  // namespace inscription_look_and_feel_test
