/*
 * An engine's amount knob. setValue is the one writer of the raw and stepped values, and
 * changeByUser reports only the stepped one. A timer advances the lamp pulse while the stepped
 * value is above 0. paint draws the ticks, body, pointer, lamp and caption, and while the knob is
 * hovered or dragged it also draws a value bubble.
 */
#include "knobs/EngineAmountKnob.h"

#include "controls/OnScreen.h"
#include <cmath>

EngineAmountKnob::EngineAmountKnob (const juce::String& captionText, const Palette& knobPalette)
    : DragValueKnob ({ 0.5f, 10.0f, 0.0f }), caption (captionText), palette (knobPalette)
{
    // Hover changes redraw the face; the timer runs from construction, but its ticks do nothing
    // while the stepped value is 0.
    setRepaintsOnMouseActivity (true);
    startTimer (33);
}

EngineAmountKnob::~EngineAmountKnob()
{
    // Stops the ticks before the members that timerCallback reads are destroyed.
    stopTimer();
}

void EngineAmountKnob::setValue (float newValue)
{
    // NaN and both infinities become 0 before clamping, so +inf gives 0, not 100; 137 gives 100
    // and -5 gives 0.
    value = juce::jlimit (0.0f, 100.0f, std::isfinite (newValue) ? newValue : 0.0f);
    // 44.9 gives 4.49, which rounds to 4, so 40; 45 gives 4.5, which rounds to 5, so 50.
    steppedValue = std::round (value / 10.0f) * 10.0f;   // halves round away from zero
    valueStored();
    repaint();
}

void EngineAmountKnob::changeByUser (float newValue)
{
    // Listeners get only multiples of 10, while the raw value keeps small drag steps until they
    // cross a boundary.
    setValue (newValue);
    if (onValueChange)
        onValueChange (steppedValue);
}

void EngineAmountKnob::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void EngineAmountKnob::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void EngineAmountKnob::mouseDown (const juce::MouseEvent& e)
{
    // The right button asks for the engine's menu and nothing else: no drag, no hover.
    if (e.mods.isPopupMenu())
    {
        if (onRightClick)
            onRightClick();
        return;
    }

    // Any other button starts a drag and marks the knob hovered, so the bubble shows at once.
    drag.begin (e);
    hovered = true;
    repaint();
}

void EngineAmountKnob::advancePulse() noexcept
{
    // Each tick adds 0.024 at 0% and 0.104 at 100%. At 100% a full cycle therefore takes about 10
    // ticks, and at 10% about 31.
    pulsePhase += (steppedValue / 100.0f + 0.3f) * 0.08f;
    if (pulsePhase > 1.0f)
        pulsePhase -= 1.0f;
}

void EngineAmountKnob::timerCallback()
{
    // At 0 the phase freezes and nothing repaints; paint draws the lamp off.
    if (steppedValue <= 0.0f)
        return;

    advancePulse();
    repaint();
}

//==============================================================================
juce::Point<float> EngineAmountKnob::Geometry::at (float t, float radius) const noexcept
{
    // t = 0 sits at 135 degrees (lower left, since y points down), t = 0.5 at the top and t = 1 at
    // lower right, a 270-degree sweep.
    const auto angle = juce::MathConstants<float>::pi * (0.75f + 1.5f * t);
    return { cx + radius * std::cos (angle), cy + radius * std::sin (angle) };
}

EngineAmountKnob::Geometry EngineAmountKnob::geometry() const noexcept
{
    Geometry geo {};
    const auto w = (float) getWidth(), h = (float) getHeight();
    // For an 80 x 100 knob the size is 76, x0 is 2, y0 is 12, the centre is (40, 48) and r is
    // 24.32. The size never goes below 0.
    geo.size = juce::jmax (0.0f, juce::jmin (w, h) - 4.0f);
    geo.x0 = (w - geo.size) / 2.0f;
    geo.y0 = (h - geo.size) / 2.0f;
    geo.cx = geo.x0 + geo.size / 2.0f;
    geo.cy = geo.y0 + geo.size / 2.0f - 2.0f;
    geo.r = 0.32f * geo.size;
    return geo;
}

juce::Colour EngineAmountKnob::withAlpha (juce::Colour c, float fraction) noexcept
{
    // Maps 0..1 to an 8-bit alpha, rounded and clamped, so 0.2 gives 51.
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (fraction * 255.0f)));
}

void EngineAmountKnob::drawShadowAndCaption (juce::Graphics& g, const Geometry& geo, const juce::String& text,
                                             juce::Colour colour, bool on)
{
    // The caption strip is the bottom of the dial square, at most 12 pixels tall.
    const auto h = juce::jmin (geo.size, 12.0f);
    g.setColour (on ? colour : juce::Colour (0xff666666));
    g.setFont (juce::Font (on ? 9.0f : 8.0f, juce::Font::bold));
    g.drawText (on ? text : text + " [OFF]", juce::Rectangle<float> (geo.x0, geo.y0 + geo.size - h, geo.size, h),
                juce::Justification::centred, true);
}

void EngineAmountKnob::drawPointer (juce::Graphics& g, const Geometry& geo, float t, juce::Colour wide,
                                    juce::Colour thin)
{
    // The pointer runs from 55% to 88% of the radius; the thin line is drawn over the wide one.
    const juce::Line<float> line (geo.at (t, 0.55f * geo.r), geo.at (t, 0.88f * geo.r));
    g.setColour (wide);
    g.drawLine (line, 3.0f);
    g.setColour (thin);
    g.drawLine (line, 1.5f);
}

void EngineAmountKnob::drawBubbleBox (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour fill,
                                      juce::Colour outline)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.fillRoundedRectangle (box.translated (1.0f, 1.0f), 4.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}

void EngineAmountKnob::drawTicks (juce::Graphics& g, const Geometry& geo, int level, const Palette& p,
                                  juce::Colour (*colourAt) (float t, const Palette& p))
{
    // Because ticks light while i <= level, level 0 still lights the first tick. Unlit ticks keep
    // their colour at alpha 0x4c.
    for (int i = 0; i <= 10; ++i)
    {
        const auto t = (float) i / 10.0f;
        const auto colour = colourAt (t, p);
        const bool lit = i <= level;
        g.setColour (lit ? colour : colour.withAlpha ((juce::uint8) 0x4c));
        g.drawLine ({ geo.at (t, geo.r + 6.0f), geo.at (t, geo.r + 10.0f) }, lit ? 2.0f : 1.0f);
    }
}

void EngineAmountKnob::drawBody (juce::Graphics& g, const Geometry& geo, const Palette& p, juce::Colour glossEnd)
{
    const auto cx = geo.cx, cy = geo.cy, r = geo.r, r2 = 0.92f * r;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    // The shadow is the body circle shifted 3 pixels right and 4 down.
    g.fillEllipse (cx - r + 3.0f, cy - r + 4.0f, 2.0f * r, 2.0f * r);
    g.setGradientFill ({ p.rimTop, cx - r, cy - r, p.rimBottom, cx + r, cy + r, false });
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    juce::ColourGradient face (p.faceTop, cx - 0.6f * r2, cy - 0.6f * r2, p.faceBottom, cx + 0.8f * r2, cy + 0.8f * r2, false);
    face.addColour (0.3, p.faceStop1);
    face.addColour (0.6, p.faceStop2);
    g.setGradientFill (face);
    g.fillEllipse (cx - r2, cy - r2, 2.0f * r2, 2.0f * r2);
    g.setGradientFill ({ p.gloss, cx, cy - 0.7f * r2, glossEnd, cx, cy, false });
    g.fillEllipse (cx - 0.7f * r2, cy - 0.8f * r2, 1.4f * r2, 0.8f * r2);
    g.setColour (p.centreRing);
    g.drawEllipse (cx - 0.35f * r, cy - 0.35f * r, 0.7f * r, 0.7f * r, 1.5f);
}

void EngineAmountKnob::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    const auto& p = palette;
    const auto cx = geo.cx, cy = geo.cy, r = geo.r;
    const auto level = getLevel();

    // The lambda captures nothing, so it converts to the function pointer. t = 0.25 gives the
    // colour halfway from scaleLow to scaleMid.
    drawTicks (g, geo, level, p, [] (float t, const Palette& q)
    {
        return t < 0.5f ? q.scaleLow.interpolatedWith (q.scaleMid, 2.0f * t)
                        : q.scaleMid.interpolatedWith (q.scaleHigh, 2.0f * (t - 0.5f));
    });
    drawBody (g, geo, p, juce::Colours::transparentBlack);

    drawPointer (g, geo, steppedValue / 100.0f, p.pointer, p.pointerHighlight);

    g.setColour (p.lampHousing);
    g.fillEllipse (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    if (steppedValue <= 0.0f)
    {
        g.setColour (p.lampOff);
        g.fillEllipse (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
    }
    else
    {
        // The pulse swings between 0 and the amount fraction, so at 50% it peaks at 0.5. The
        // lamp's alpha then runs from 0.5 to 1.
        const auto pulse = (std::sin (juce::MathConstants<float>::twoPi * pulsePhase) * 0.5f + 0.5f) * steppedValue / 100.0f;
        g.setColour (withAlpha (p.lampGlow, 0.4f * pulse));
        g.fillEllipse (cx - 11.0f, cy - 11.0f, 22.0f, 22.0f);
        const auto lampAlpha = 0.5f * pulse + 0.5f;
        g.setGradientFill ({ withAlpha (p.lampTop, lampAlpha), cx, cy - 2.5f, withAlpha (p.lampBottom, lampAlpha), cx, cy + 2.5f, false });
        g.fillEllipse (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
        g.setColour (withAlpha (p.hotSpot, pulse));
        g.fillEllipse (cx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
    }

    // An empty isActive counts as off, so the caption is grey and gets " [OFF]".
    drawShadowAndCaption (g, geo, caption, p.captionOn, isActive && isActive());

    if (hovered || drag.dragging)
    {
        // The box is 52 x 30, centred on the dial. Its top is 52 pixels above the dial's top edge,
        // and its lower 14-pixel rows hold the percentage and the level.
        const juce::Rectangle<float> box (cx - 26.0f, cy - r - 24.0f - 28.0f, 52.0f, 30.0f);
        drawBubbleBox (g, box, p.bubbleFill, p.bubbleOutline);
        g.setColour (p.bubbleFirst);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (juce::String ((int) steppedValue) + "%", box.withHeight (14.0f), juce::Justification::centred, false);
        g.setColour (p.bubbleSecond);
        g.setFont (juce::Font (8.0f));
        g.drawText ("LVL " + juce::String (level), box.withTrimmedTop (14.0f).withHeight (14.0f),
                    juce::Justification::centred, false);
    }
}
