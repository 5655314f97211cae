/*
 * Paints the main window's text buttons, toggle buttons and popup menus, and separately the
 * effects viewport's scroll bars, by overriding LookAndFeel_V4 drawing callbacks.
 * drawButtonBackground picks the glass colours from a flash colour or the button state, then adds
 * white facets, shadow edges and a frame that isMarked turns yellow. drawButtonText lays lettering
 * over that in the face fittedButtonFont narrows to the button's width. drawToggleButton reuses
 * the same background with a fixed white colour and adds a box with a star. Sizes are clamped
 * through nonNegative and jmax, so tiny components draw empty shapes rather than negative
 * rectangles.
 */
#include "controls/InscriptionLookAndFeel.h"

#include <cmath>
#include <utility>

namespace
{
    const juce::Colour inkColour (0xff1a1a2e);
    const juce::Colour steelBlue (0xff4682b4);
    const juce::Colour markerYellow (0xffffff00);
    const juce::Colour litLetterColour (0xff4d4d00);

    // Clamps only the size at zero, so inset highlights and frames on a tiny button collapse to
    // empty instead of turning negative; for example, w - 4 on a 3-pixel-wide area gives width 0.
    juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
    {
        return { x, y, juce::jmax (w, 0.0f), juce::jmax (h, 0.0f) };
    }
}

//==============================================================================
InscriptionLookAndFeel::InscriptionLookAndFeel()
    : buttonFont ("Times New Roman", 14.0f, juce::Font::bold | juce::Font::italic)
{
}

// Matches on the caption text, so renaming a capture, "...." or KEYS button changes whether it is
// framed; KEYS is framed only while its toggle state is on.
bool InscriptionLookAndFeel::isMarked (const juce::Button& button)
{
    const auto& text = button.getButtonText();

    return text.containsIgnoreCase ("CAPTURE")
        || text.contains ("....")
        || (text.containsIgnoreCase ("KEYS") && button.getToggleState());
}

// Compares whole ARGB values, so a shade that differs in any channel, alpha included, is not
// treated as a flash.
bool InscriptionLookAndFeel::isFlashColour (juce::Colour colour) noexcept
{
    return colour.getARGB() == savedFlashColour || colour.getARGB() == loadedFlashColour;
}

void InscriptionLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                   const juce::Colour& backgroundColour,
                                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The body is inset one pixel on each side: a 40×20 button paints a 38×18 body starting at
    // (1,1).
    const auto w = (float) juce::jmax (button.getWidth() - 2, 0);
    const auto h = (float) juce::jmax (button.getHeight() - 2, 0);

    juce::Colour main (0xff87ceeb), light (0xffb0e0e6), deep (0xff5cacee);

    // The flash is checked first, so it wins over the down and highlighted tints; those two states
    // change only main and light, and deep keeps its default.
    if (isFlashColour (backgroundColour))
    {
        // A success flash shows in every state: the glass is tinted through, highlights and
        // frame stay as they are.
        main = backgroundColour;
        light = backgroundColour.brighter (0.25f);
        deep = backgroundColour.darker (0.25f);
    }
    else if (shouldDrawButtonAsDown)
    {
        main = juce::Colour (0xff75b3cc);
        light = juce::Colour (0xff99c2c8);
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        main = juce::Colour (0xff91d2ec);
        light = juce::Colour (0xffbae4e9);
    }

    // Diagonal gradient from light at the top-left to deep at the bottom-right, with main at 30 %
    // and a slightly darker main at 70 %.
    juce::ColourGradient body (light, 1.0f, 1.0f, deep, w + 1.0f, h + 1.0f, false);
    body.addColour (0.3, main);
    body.addColour (0.7, main.darker (0.05f));
    g.setGradientFill (body);
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 4.0f);

    // Pressed buttons lose all three white highlights, so they read as pushed in.
    if (! shouldDrawButtonAsDown)
    {
        const auto white = juce::Colours::white;

        // Four-cornered facet on the upper left; for a 98×38 area it runs from (1,5) to (40.2,5),
        // then to (24.5,16.2) and back to (1,12.4).
        juce::Path facet;
        facet.startNewSubPath (1.0f, 5.0f);
        facet.lineTo (0.4f * w + 1.0f, 5.0f);
        facet.lineTo (0.24f * w + 1.0f, 0.4f * h + 1.0f);
        facet.lineTo (1.0f, 0.3f * h + 1.0f);
        facet.closeSubPath();
        g.setColour (white.withAlpha (0.35f));
        g.fillPath (facet);

        // A top sheen fading out over eight pixels downward, then a left-edge sheen fading out
        // over ten pixels to the right.
        g.setGradientFill (juce::ColourGradient (white.withAlpha (0.5f), 1.0f, 1.0f, white.withAlpha (0.0f), 1.0f, 9.0f, false));
        g.fillRoundedRectangle (nonNegative (3.0f, 2.0f, w - 4.0f, 6.0f), 3.0f);

        g.setGradientFill (juce::ColourGradient (white.withAlpha (0.3f), 1.0f, 1.0f, white.withAlpha (0.0f), 11.0f, 1.0f, false));
        g.fillRoundedRectangle (nonNegative (2.0f, 3.0f, 8.0f, h - 4.0f), 3.0f);
    }

    // Translucent shadow lines along the bottom and right, one pixel inside the body's far edges
    // at h + 1 and w + 1.
    g.setColour (juce::Colour (0x664c8fc6));
    g.drawLine (5.0f, h, w - 1.0f, h, 1.0f);
    g.drawLine (w, 5.0f, w, h - 1.0f, 1.0f);

    // The frame is drawn last so it stays on top of flashes and highlights: two pixels of yellow
    // plus a fainter inner ring when marked, otherwise one pixel of blue.
    if (isMarked (button))
    {
        g.setColour (markerYellow);
        g.drawRoundedRectangle (1.0f, 1.0f, w, h, 4.0f, 2.0f);
        g.setColour (markerYellow.withAlpha (0.4f));
        g.drawRoundedRectangle (nonNegative (3.0f, 3.0f, w - 4.0f, h - 4.0f), 3.0f, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff3f76a3));
        g.drawRoundedRectangle (1.0f, 1.0f, w, h, 4.0f, 1.0f);
    }
}

juce::Font InscriptionLookAndFeel::fittedButtonFont (const juce::String& text, int buttonWidth) const
{
    // A caption wider than its button is narrowed, down to 60 %, before any of it is cut: a
    // name such as "MULTI EFFECT IMAGER" or "START RECORDING" is read whole.
    const auto room = (float) juce::jmax (0, buttonWidth - 6);
    const auto width = buttonFont.getStringWidthFloat (text);

    // Returns the face unchanged when it fits or the caption has no width, which also keeps the
    // division below from dividing by zero. Example: a 100-pixel button gives room 94; a 141-pixel
    // caption scales to 0.667, while a 200-pixel one would give 0.47, clamped to 0.6, and drawText
    // cuts the rest.
    if (width <= room || width <= 0.0f)
        return buttonFont;

    return buttonFont.withHorizontalScale (juce::jmax (0.6f, room / width));
}

juce::Font InscriptionLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Half the button height, capped at 14: a 20-pixel button gets 10, a 40-pixel one 14.
    return buttonFont.withHeight (juce::jmin (0.5f * (float) buttonHeight, 14.0f));
}

void InscriptionLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                             bool, bool shouldDrawButtonAsDown)
{
    // drawButtonText sets this font itself, so the height-limited font from getTextButtonFont does
    // not apply to captions drawn here.
    g.setFont (fittedButtonFont (button.getButtonText().toUpperCase(), button.getWidth()));

    // Only buttons that toggle on click count as switched on; one whose toggle state is set but
    // does not toggle on click uses the off colour.
    const auto switchedOn = button.getClickingTogglesState() && button.getToggleState();
    auto colour = button.findColour (switchedOn ? juce::TextButton::textColourOnId
                                                : juce::TextButton::textColourOffId);

    // Invisible or plain white lettering would vanish on the pale glass.
    if (colour.getAlpha() == 0 || colour.getARGB() == 0xffffffff)
        colour = inkColour;

    // Alpha is halved after the ink substitution, so disabled buttons fade the substituted ink
    // too.
    if (! button.isEnabled())
        colour = colour.withAlpha ((juce::uint8) 128);

    const auto text = button.getButtonText().toUpperCase();
    const auto w = button.getWidth(), h = button.getHeight();

    // Draws the whole caption centred in the full button bounds shifted by (dx, dy); shadow, halo
    // and letters all go through it.
    const auto drawAt = [&] (juce::Colour c, int dx, int dy)
    {
        g.setColour (c);
        g.drawText (text, juce::Rectangle<int> (dx, dy, w, h), juce::Justification::centred, true);
    };

    // Hue runs from 0 to 1, so 0.1 to 0.2 spans 36° to 72°, the orange-to-yellow range; only
    // switched-on buttons in that range glow.
    const auto hue = colour.getHue();

    if (switchedOn && hue > 0.1f && hue < 0.2f)
    {
        // Four rings of diagonally shifted copies, from 4 pixels out to 1, with alpha rising
        // inward from 0.15 at d = 4 to 0.6 at d = 1.
        for (int d = 4; d >= 1; --d)
        {
            const auto halo = markerYellow.withAlpha ((float) (5 - d) * 0.15f);
            drawAt (halo, -d, -d);
            drawAt (halo, d, -d);
            drawAt (halo, -d, d);
            drawAt (halo, d, d);
        }

        // The lit letters in the yellow deepened just enough to read at 4.5:1 on the pale glass,
        // which the yellow itself does not (1.5:1); the glow round them stays yellow.
        drawAt (juce::Colours::white.withAlpha (0.7f), 0, -1);
        drawAt (litLetterColour, 0, 0);
        // Returns before the ordinary shadow, so glowing captions ignore the down state.
        return;
    }

    // A faint white copy one pixel lower gives the engraved look; it is left out while pressed.
    if (! shouldDrawButtonAsDown)
        drawAt (juce::Colours::white.withAlpha (0.5f), 0, 1);

    drawAt (colour, 0, 0);
}

void InscriptionLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // White is never a flash colour, so toggles get the plain glass, tinted only by hover and
    // press.
    drawButtonBackground (g, button, juce::Colours::white, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    const auto w = button.getWidth(), h = button.getHeight();
    // The box starts at (6,6), s wide and b tall: the smaller side less 12 and the height less 12.
    // A 120×24 toggle gets a 12×12 box.
    const auto s = (float) juce::jmax (juce::jmin (w, h) - 12, 0);
    const auto b = (float) juce::jmax (h - 12, 0);

    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (6.0f, 6.0f, s, b, 3.0f);
    g.setColour (steelBlue);
    g.drawRoundedRectangle (6.0f, 6.0f, s, b, 3.0f, 1.0f);

    if (button.getToggleState())
    {
        // The star sits 2 pixels inside the box: for a 12×12 box its outer radius is 4 and its
        // centre (12,12), the box's middle.
        const auto outer = juce::jmax (s - 4.0f, 0.0f) / 2.0f;
        const juce::Point<float> centre (outer + 8.0f, juce::jmax (b - 4.0f, 0.0f) / 2.0f + 8.0f);

        juce::Path star;

        // Twelve vertices, 30° apart from straight up, alternate between the outer radius and 0.4
        // of it, making a six-pointed star.
        for (int i = 0; i < 12; ++i)
        {
            const auto angle = (float) i * juce::MathConstants<float>::pi / 6.0f - juce::MathConstants<float>::halfPi;
            const auto radius = (i % 2 == 0) ? outer : 0.4f * outer;
            const juce::Point<float> point (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));

            if (i == 0)
                star.startNewSubPath (point);
            else
                star.lineTo (point);
        }

        star.closeSubPath();
        g.setColour (juce::Colour (0xffffd700));
        g.fillPath (star);
    }

    // The label starts one button-height in, leaving a square for the box, and uses the full face
    // without fitting.
    g.setFont (buttonFont);
    g.setColour (inkColour);
    g.drawText (button.getButtonText().toUpperCase(), juce::Rectangle<int> (h, 0, juce::jmax (w - h, 0), h),
                juce::Justification::centredLeft, true);
}

void InscriptionLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb0e0e6), 0.0f, 0.0f,
                                             juce::Colour (0xff87ceeb), (float) width, (float) height, false));
    g.fillRect (0, 0, width, height);
    g.setColour (steelBlue);
    g.drawRect (0, 0, width, height, 1);
}

void InscriptionLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                bool hasSubMenu, const juce::String& text,
                                                const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto h = juce::jmax (area.getHeight(), 0);

    if (isSeparator)
    {
        // Places a one-pixel line near the middle: a 9-pixel item gives k = 3, and the line is
        // inset 5 pixels from each side.
        const auto k = juce::jmin (h / 2 - 1, h);
        g.setColour (steelBlue.withAlpha (0.5f));
        g.fillRect (area.getX() + 5, area.getY() + k, juce::jmax (area.getWidth() - 10, 0), juce::jmin (1, h - k));
        return;
    }

    // Content is inset one pixel all round; the highlight fills only that inset.
    const juce::Rectangle<int> a (area.getX() + 1, area.getY() + 1,
                                  juce::jmax (area.getWidth() - 2, 0), juce::jmax (area.getHeight() - 2, 0));

    // Inactive items never highlight, even under the mouse.
    if (isHighlighted && isActive)
    {
        g.setColour (juce::Colour (0xff5cacee));
        g.fillRect (a);
    }

    auto colour = isActive ? inkColour : juce::Colour (0xff808080);
    auto textArea = juce::Rectangle<int> (a.getX() + 10, a.getY(), juce::jmax (a.getWidth() - 20, 0), a.getHeight());

    // A ticked item is drawn in ink even when inactive, and its tick takes up to 20 pixels from
    // the left of the text area, pushing the caption right.
    if (isTicked)
    {
        colour = inkColour;
        const auto tickArea = textArea.removeFromLeft (juce::jmin (textArea.getWidth(), 20));

        // The serif face has no check mark; the symbol face does.
        g.setColour (colour);
        g.setFont (juce::Font ("DejaVu Sans", 14.0f, juce::Font::plain));
        g.drawText (juce::String::fromUTF8 ("\xe2\x9c\x93"), tickArea, juce::Justification::centred, true);
    }

    g.setColour (colour);
    g.setFont (juce::Font ("Times New Roman", 14.0f, juce::Font::italic));
    // Fitted to one line, so long items are squeezed or cut rather than wrapped.
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    // Chevron starting 10 pixels from the right edge, 0.6 of the height tall: a 22-pixel inset
    // item gets one 13.2 tall and 7.92 wide.
    if (hasSubMenu)
    {
        const auto arrow = 0.6f * (float) a.getHeight();
        const auto x0 = (float) (a.getX() + a.getWidth() - 10);
        const auto yc = (float) (a.getY() + a.getHeight() / 2);

        juce::Path path;
        path.startNewSubPath (x0, yc - arrow / 2.0f);
        path.lineTo (x0 + 0.6f * arrow, yc);
        path.lineTo (x0, yc + arrow / 2.0f);
        g.setColour (inkColour);
        g.strokePath (path, juce::PathStrokeType (1.5f));
    }
}

// Matches the face drawPopupMenuItem uses, so the menu is measured with the same face its items
// are drawn in.
juce::Font InscriptionLookAndFeel::getPopupMenuFont()
{
    return juce::Font ("Times New Roman", 14.0f, juce::Font::italic);
}

//==============================================================================
InscriptionScrollbarLookAndFeel::InscriptionScrollbarLookAndFeel()
{
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff404048));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xffc0c0c8));
}

void InscriptionScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                                     bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                                     bool isMouseOver, bool isMouseDown)
{
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // The track gets a horizontal gradient fill and a half-pixel-inset outline, both rounded at 4.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff353540), fx, fy, juce::Colour (0xff505058), fx + fw, fy, false));
    g.fillRoundedRectangle (nonNegative (fx, fy, fw, fh), 4.0f);
    g.setColour (juce::Colour (0xff252530));
    g.drawRoundedRectangle (nonNegative (fx + 0.5f, fy + 0.5f, fw - 1.0f, fh - 1.0f), 4.0f, 1.0f);

    // Nothing beyond the track is drawn when thumbSize is zero or less.
    if (thumbSize <= 0)
        return;

    // The thumb runs along the bar's axis from thumbStartPosition and is inset one pixel across
    // it.
    const auto thumb = isScrollbarVertical
        ? nonNegative (fx + 1.0f, (float) thumbStartPosition, fw - 2.0f, (float) thumbSize)
        : nonNegative ((float) thumbStartPosition, fy + 1.0f, (float) thumbSize, fh - 2.0f);
    const auto tx = thumb.getX(), ty = thumb.getY(), tw = thumb.getWidth(), th = thumb.getHeight();

    const auto base = isMouseDown ? juce::Colour (0xff909098)
                    : isMouseOver ? juce::Colour (0xffd8d8e0)
                                  : juce::Colour (0xffc0c0c8);

    juce::ColourGradient fill (base.brighter (0.3f), tx, ty, base.darker (0.2f), tx + tw, ty + th, false);
    fill.addColour (0.3, base);
    fill.addColour (0.7, base.darker (0.1f));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (thumb, 3.0f);

    // Top sheen fading over six pixels down from the thumb's top, in either orientation, left off
    // while pressed.
    if (! isMouseDown)
    {
        const auto white = juce::Colours::white;
        g.setGradientFill (juce::ColourGradient (white.withAlpha (0.4f), tx, ty, white.withAlpha (0.0f), tx, ty + 6.0f, false));
        g.fillRoundedRectangle (nonNegative (tx + 1.0f, ty + 1.0f, tw - 2.0f, 5.0f), 2.0f);
    }

    // A groove along the thumb's centre, 4 pixels short of each end, while hovered or dragged.
    if (isMouseOver || isMouseDown)
    {
        g.setColour (juce::Colour (0xff87ceeb).withAlpha (0.6f));

        if (isScrollbarVertical)
            g.drawLine (tx + tw / 2.0f, ty + 4.0f, tx + tw / 2.0f, ty + th - 4.0f, 2.0f);
        else
            g.drawLine (tx + 4.0f, ty + th / 2.0f, tx + tw - 4.0f, ty + th / 2.0f, 2.0f);
    }

    g.setColour (juce::Colour (0xff606068));
    g.drawRoundedRectangle (thumb, 3.0f, 1.0f);
}

int InscriptionScrollbarLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar&)
{
    // The thumb never shrinks below 30 pixels, however long the content.
    return 30;
}

int InscriptionScrollbarLookAndFeel::getDefaultScrollbarWidth()
{
    return 12;
}
