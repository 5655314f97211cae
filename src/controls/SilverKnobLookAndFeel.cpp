/*
 * Draws silver rotary knobs, their value text boxes and glossy rounded text buttons for a JUCE
 * look-and-feel. KnobGeometry turns a slider's area and position into the centre, radii, pointer
 * angle and caption rectangle. drawRotarySlider and lampArea both build it from the same numbers,
 * so a change to the geometry moves the drawn lamp and its repaint area together. On every paint
 * the lamp is shown lit or dark according to BlinkingLamp::isLitNow. lampArea returns the only
 * region a blink changes, so a caller can repaint just that square.
 */
#include "controls/SilverKnobLookAndFeel.h"

#include "controls/BlinkingLamp.h"

#include <cmath>

KnobGeometry::KnobGeometry (int x, int y, int width, int height, float proportion, float capRatio) noexcept
{
    const auto usableWidth = (float) juce::jmax (width - 4, 0);
    // Two pixels of margin on each side, and 18 px kept below for the caption. For example, a
    // 60×80 area gives a diameter of min(56, 80 − 4 − 18) = 56, a bezel radius of 24.64, a face of
    // 21.68 and a cap of 4.44. A height under 22 makes the diameter zero or negative, which
    // isDrawable reports.
    diameter = juce::jmin (usableWidth, (float) juce::jmax (height - 4, 0) - 18.0f);
    centreX = (float) x + 2.0f + usableWidth / 2.0f;
    centreY = (float) y + 2.0f + diameter / 2.0f;
    bezelRadius = 0.44f * diameter;
    faceRadius = 0.88f * bezelRadius;
    capRadius = capRatio * bezelRadius;

    // 270 degrees of sweep from down-left through straight up to down-right, whatever rotary
    // angles the slider itself was given.
    angle = proportion * 1.5f * juce::MathConstants<float>::pi + 2.3561945f;

    // The caption starts 0.15 of the bezel radius below the knob, spans the full width and is 12
    // px high. In the 60×80 example it takes 3.7 + 12 px of the 18 px left free.
    captionArea = { (float) x, (float) y + 2.0f + diameter + 0.15f * bezelRadius, (float) width, 12.0f };
}

juce::Point<float> KnobGeometry::pointAt (float a, float distance) const noexcept
{
    // Because screen y points down, angles grow clockwise, and 3π/2 lands straight above the
    // centre.
    return { centreX + distance * std::cos (a), centreY + distance * std::sin (a) };
}

juce::Rectangle<float> KnobGeometry::circle (float radius) const noexcept
{
    return { centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius };
}

namespace
{
    juce::ColourGradient verticalGradient (juce::Colour top, float x, float y1, juce::Colour bottom, float y2)
    {
        // Both points share x, so the colour changes only between y1 and y2.
        return juce::ColourGradient (top, x, y1, bottom, x, y2, false);
    }
}

SilverKnobLookAndFeel::SilverKnobLookAndFeel()
{
    // This is only the default. A slider that sets knobCaptionColourId on itself wins, because
    // findColour looks at the component before its look-and-feel.
    setColour (knobCaptionColourId, juce::Colours::black);
}

void SilverKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float, float, juce::Slider& slider)
{
    // The slider's rotary start and end angles are ignored; the pointer angle comes from sliderPos
    // alone.
    const KnobGeometry k (x, y, width, height, sliderPos, capRatio);

    if (! k.isDrawable())
        return;

    const auto cx = k.centreX, cy = k.centreY, r = k.bezelRadius, f = k.faceRadius, c = k.capRadius;
    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;

    // Two soft shadows offset down and right, the darker one reaching furthest.
    g.setColour (black.withAlpha (0.5f));
    g.fillEllipse (cx - r + 3.0f, cy - r + 4.0f, 2.0f * r, 2.0f * r);
    g.setColour (black.withAlpha (0.3f));
    g.fillEllipse (cx - r + 2.0f, cy - r + 3.0f, 2.0f * r, 2.0f * r);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6688aa), cx - r, cy - r,
                                             juce::Colour (0xff334455), cx + r, cy + r, false));
    g.fillEllipse (k.circle (r));

    // The face shades diagonally from white at the upper left to grey at the lower right, with
    // four intermediate stops.
    juce::ColourGradient face (juce::Colour (0xffffffff), cx - 0.5f * f, cy - 0.5f * f,
                               juce::Colour (0xff808898), cx + 0.7f * f, cy + 0.7f * f, false);
    face.addColour (0.15, juce::Colour (0xfff8f8ff));
    face.addColour (0.35, juce::Colour (0xffd0d8e8));
    face.addColour (0.55, juce::Colour (0xffb0b8c8));
    face.addColour (0.75, juce::Colour (0xff909098));
    g.setGradientFill (face);
    g.fillEllipse (k.circle (f));

    g.setGradientFill (verticalGradient (white.withAlpha (0.8f), cx, cy - 0.65f * f, white.withAlpha (0.0f), cy - 0.15f * f));
    g.fillEllipse (cx - 0.65f * f, cy - 0.9f * f, 1.3f * f, 0.55f * f);

    g.setGradientFill (verticalGradient (black.withAlpha (0.0f), cx, cy + 0.3f * f, black.withAlpha (0.25f), cy + 0.85f * f));
    g.fillEllipse (cx - 0.7f * f, cy + 0.25f * f, 1.4f * f, 0.6f * f);

    {
        // The saved state restores the clip when this block ends. Without it, the cap, pointer and
        // caption below would stay clipped to the face square.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::roundToInt (cx - f), juce::roundToInt (cy - f),
                            juce::roundToInt (2.0f * f), juce::roundToInt (2.0f * f));
        g.setColour (juce::Colour (0x06ffffff));

        // 32 faint spokes, one every 11.25 degrees, from the centre to the face rim.
        for (int i = 0; i < 32; ++i)
        {
            const auto end = k.pointAt ((float) i * juce::MathConstants<float>::twoPi / 32.0f, f);
            g.drawLine (cx, cy, end.x, end.y, 0.5f);
        }
    }

    const auto lit = BlinkingLamp::isLitNow (sliderPos);

    g.setGradientFill (verticalGradient (juce::Colour (0xff222233), cx, cy - c, juce::Colour (0xff111122), cy + c));
    // A dark ring one pixel wider than the cap frames the lamp in both states.
    g.fillEllipse (k.circle (c + 1.0f));

    float glintAlpha;

    if (lit)
    {
        g.setColour (juce::Colour (0x4400ff88));
        g.fillEllipse (k.circle (c + 5.0f));
        g.setColour (juce::Colour (0x2200ff88));
        // This glow, at c + lampGlowReach, is the widest shape a blink changes. lampArea is sized
        // from the same sum, so any larger lit shape here would fall outside the region callers
        // repaint.
        g.fillEllipse (k.circle (c + lampGlowReach));
        g.setGradientFill (verticalGradient (juce::Colour (0xff88ffaa), cx, cy - 0.5f * c, juce::Colour (0xff00dd66), cy + 0.5f * c));
        g.fillEllipse (k.circle (c));
        g.setColour (juce::Colour (0xffccffdd));
        g.fillEllipse (cx - 0.35f * c, cy - 0.35f * c, 0.7f * c, 0.7f * c);
        glintAlpha = 0.35f;
    }
    else
    {
        g.setGradientFill (verticalGradient (juce::Colour (0xff113322), cx, cy - c, juce::Colour (0xff0a1a15), cy + c));
        g.fillEllipse (k.circle (c));
        glintAlpha = 0.1f;
    }

    g.setColour (white.withAlpha (glintAlpha));
    g.fillEllipse (cx - 0.45f * c, cy - 0.65f * c, 0.8f * c, 0.4f * c);

    // The pointer runs from half to 0.85 of the bezel radius. It is drawn 4 px wide and
    // translucent first, then 2 px wide and opaque on top, for a soft halo.
    const auto inner = k.pointAt (k.angle, 0.5f * r);
    const auto outer = k.pointAt (k.angle, 0.85f * r);
    g.setColour (juce::Colour (0x4488ccff));
    g.drawLine (inner.x, inner.y, outer.x, outer.y, 4.0f);
    g.setColour (juce::Colour (0xff88ccff));
    g.drawLine (inner.x, inner.y, outer.x, outer.y, 2.0f);

    g.setColour (slider.findColour (knobCaptionColourId));
    g.setFont (juce::Font ("Times New Roman", 8.0f, juce::Font::bold));
    // The final true argument shortens a name too wide for the strip with an ellipsis.
    g.drawText (slider.getName(), k.captionArea, juce::Justification::centred, true);
}

juce::Rectangle<int> SilverKnobLookAndFeel::lampArea (juce::Slider& knob)
{
    // These are the layout's slider bounds, the same area drawRotarySlider receives when the
    // slider paints, so both build identical geometry.
    const auto area = knob.getLookAndFeel().getSliderLayout (knob).sliderBounds;
    // The proportion is 0 because the lamp sits at the centre whatever the knob's value. In the
    // 60×80 example the glow radius is 4.44 + 8 ≈ 12.4, so the square is about 25 px across before
    // rounding out and the extra pixel.
    const KnobGeometry k (area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0.0f, capRatio);

    if (! k.isDrawable())
        return {};

    // The lit lamp's outer glow is the widest of its shapes; a pixel more holds its smoothed rim.
    return k.circle (k.capRadius + lampGlowReach).getSmallestIntegerContainer().expanded (1);
}

juce::Label* SilverKnobLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Starts from LookAndFeel_V4's label so its behaviour is kept, then applies dark-on-light
    // colours and a 10 pt font.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0xeeffffff));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0xff666666));
    label->setFont (juce::Font (10.0f));
    // Editing starts on a single or double click. Losing focus keeps the typed text rather than
    // discarding it.
    label->setEditable (true, true, false);
    return label;
}

void SilverKnobLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                  const juce::Colour& backgroundColour,
                                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // One pixel of inset on each side. The clamp keeps sizes at zero for buttons under 2 px.
    const auto w = (float) juce::jmax (button.getWidth() - 2, 0);
    const auto h = (float) juce::jmax (button.getHeight() - 2, 0);

    auto base = backgroundColour;

    // Pressed takes priority over hover: a button that is both down and highlighted is only
    // darkened.
    if (shouldDrawButtonAsDown)
        base = base.darker (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.brighter (0.1f);

    g.setGradientFill (verticalGradient (base.brighter (0.2f), 1.0f, 1.0f, base.darker (0.3f), h + 1.0f));
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 4.0f);

    // The gloss strip along the top is left out while pressed, so the button reads as pushed in.
    if (! shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::white.withAlpha (0.15f));
        g.fillRoundedRectangle (3.0f, 2.0f, w - 4.0f, 6.0f, 3.0f);
    }

    g.setColour (juce::Colour (0xff444455));
    g.drawRoundedRectangle (1.0f, 1.0f, w, h, 4.0f, 1.0f);
}

void SilverKnobLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (juce::Font ("Times New Roman", 11.0f, juce::Font::bold | juce::Font::italic));
    // Only the toggle state picks the text colour; hover and press leave the text unchanged.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                juce::Justification::centred, true);
}
