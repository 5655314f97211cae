/*
 * Volume knob whose value runs 0..200 and maps to a gain of 0..4. The value is drawn as a metallic
 * dial with a coloured scale, a pointer and a centre lamp, and the bubble shows the value and its
 * decibel level. setValue only stores and clamps the value; changeByUser also notifies the owner.
 * The 33 ms timer blinks the lamp while the value is above 100, faster the higher it goes, and
 * keeps it lit at 200. Every paint step rebuilds the same geometry from the component's size, so
 * the layers agree on centre and radius.
 */
#include "knobs/VolumeKnob.h"

#include "controls/OnScreen.h"
#include "knobs/SimpleKnobDesign.h"

#include <cmath>

namespace
{
    using simpleknob::Geometry;

    void fillCircleOfDiameter (juce::Graphics& g, float cx, float cy, float diameter)
    {
        // The point (cx, cy) is the circle's centre, not its corner.
        g.fillEllipse (cx - diameter * 0.5f, cy - diameter * 0.5f, diameter, diameter);
    }

    void fillCircleGradient (juce::Graphics& g, float cx, float cy, float radius, juce::ColourGradient gradient)
    {
        g.setGradientFill (gradient);
        fillCircleOfDiameter (g, cx, cy, radius * 2.0f);
    }
}

VolumeKnob::VolumeKnob()
    : BubbleValueKnob ({ 0.8f, 8.0f, 100.0f }, true)
{
    repaint();
    startTimer (33);
    setRepaintsOnMouseActivity (true);
}

VolumeKnob::~VolumeKnob()
{
    stopTimer();
}

void VolumeKnob::setValue (float newValue)
{
    // A NaN or infinite value is dropped and the old value kept; jlimit could not clamp a NaN.
    if (! std::isfinite (newValue))
        return;

    value = juce::jlimit (0.0f, 200.0f, newValue);
    repaint();
    refreshBubble();
}

void VolumeKnob::changeByUser (float newValue)
{
    // Only user changes reach onValueChange, and they pass the clamped value: 250 arrives as 200.
    // setValue itself never calls back.
    setValue (newValue);
    if (onValueChange)
        onValueChange (value);
}

float VolumeKnob::gainFor (float knobValue) noexcept
{
    // The gain is linear in two pieces: 0..100 maps to 0..1 and 100..200 maps to 1..4. For
    // example, 150 gives 1 + 3 * 0.5 = 2.5.
    return knobValue <= 100.0f ? knobValue / 100.0f : 1.0f + 3.0f * (knobValue - 100.0f) / 100.0f;
}

juce::String VolumeKnob::valueText (float knobValue)
{
    return juce::String ((int) knobValue);
}

juce::String VolumeKnob::decibelText (float knobValue)
{
    const auto gain = gainFor (knobValue);
    // A gain at or below 0.0001, which includes value 0, shows -80 dB instead of the log of zero.
    // The value 200 gives 20 log10(4), shown as "12.0 dB", and 50 gives "-6.0 dB".
    const auto db = gain <= 0.0001f ? -80.0f : 20.0f * std::log10 (gain);
    return juce::String (db, 1) + " dB";
}

juce::Rectangle<float> VolumeKnob::bubbleBox() const
{
    // Anchored 20 px above the dial: the box's bottom edge stays clear of the scale.
    const auto geo = Geometry::of (getWidth(), getHeight());
    // The box is 48 by 30 px and centred on the dial's x.
    return { geo.cx - 24.0f, geo.cy - geo.r - 48.0f, 48.0f, 30.0f };
}

void VolumeKnob::timerCallback()
{
    // Repaints happen on every tick only while the value is above 100. At or below 100, the timer
    // repaints only on the tick that turns the lamp off.
    if (value > 100.0f)
    {
        if (value >= 200.0f)
        {
            blinkOn = true;
        }
        else
        {
            // The blink rate grows with the excess over 100. At 150 the step is 0.125, so the lamp
            // toggles every 8 ticks, about 264 ms; at 101 it takes 400 ticks.
            blinkPhase += (value - 100.0f) / 100.0f * 0.25f;

            if (blinkPhase >= 1.0f)
            {
                blinkPhase = 0.0f;
                blinkOn = ! blinkOn;
            }
        }

        repaint();
    }
    else if (blinkOn)
    {
        blinkOn = false;
        repaint();
    }
}

void VolumeKnob::paint (juce::Graphics& g)
{
    // The layers are painted back to front: the scale, the body, then the pointer and lamp on top
    // of the face, and the caption last.
    paintScale (g);
    paintBody (g);
    paintPointer (g);
    paintLamp (g);
    simpleknob::drawCaption (g, Geometry::of (getWidth(), getHeight()), "VOL");
}

void VolumeKnob::paintScale (juce::Graphics& g) const
{
    const auto geo = Geometry::of (getWidth(), getHeight());
    const juce::Colour grey (0xff888888), gold (0xffccaa44), red (0xffcc4444);

    // There are 21 ticks over the dial's range. The colour runs grey to gold up to the middle (t =
    // 0.5 is pure gold), then gold to red.
    for (int i = 0; i <= 20; ++i)
    {
        const auto t = (float) i / 20.0f;
        const auto colour = t < 0.5f ? grey.interpolatedWith (gold, 2.0f * t)
                                     : gold.interpolatedWith (red, 2.0f * (t - 0.5f));
        g.setColour (colour.withAlpha ((juce::uint8) 0x99));
        simpleknob::drawRadialLine (g, geo, Geometry::angleFor (t), geo.r + 6.0f, geo.r + 9.0f, 1.2f);
    }
}

void VolumeKnob::paintBody (juce::Graphics& g) const
{
    const auto geo = Geometry::of (getWidth(), getHeight());
    const auto cx = geo.cx, cy = geo.cy, r = geo.r, r2 = 0.92f * r;

    // The drop shadow falls to the lower right but hardly lower than the knob itself: the
    // caption stands just under the dial, and a shadow hanging into it covered the word.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    fillCircleOfDiameter (g, cx + 3.0f, cy + 2.0f, 2.0f * r - 3.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    fillCircleOfDiameter (g, cx + 2.0f, cy + 1.5f, 2.0f * r - 2.0f);

    // The dark bezel fills the full radius r. The lighter face at 0.92 r leaves a rim of it
    // visible.
    fillCircleGradient (g, cx, cy, r, juce::ColourGradient (juce::Colour (0xff555555), cx - r, cy - r,
                                                            juce::Colour (0xff222222), cx + r, cy + r, false));

    juce::ColourGradient face (juce::Colour (0xfffafafa), cx - 0.6f * r2, cy - 0.6f * r2,
                               juce::Colour (0xff707070), cx + 0.8f * r2, cy + 0.8f * r2, false);
    face.addColour (0.2, juce::Colour (0xffe8e8e8));
    face.addColour (0.4, juce::Colour (0xffc0c0c0));
    face.addColour (0.6, juce::Colour (0xffa0a0a0));
    face.addColour (0.85, juce::Colour (0xff808080));
    fillCircleGradient (g, cx, cy, r2, face);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0xb2), cx, cy - 0.7f * r2,
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), cx, cy - 0.2f * r2, false));
    g.fillEllipse (cx - 0.75f * r2, cy - 0.9f * r2, 1.5f * r2, 0.7f * r2);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0), cx, cy + 0.3f * r2,
                                             juce::Colours::black.withAlpha ((juce::uint8) 0x33), cx, cy + 0.8f * r2, false));
    g.fillEllipse (cx - 0.8f * r2, cy + 0.2f * r2, 1.6f * r2, 0.7f * r2);

    const auto pi = juce::MathConstants<float>::pi;
    juce::Path light, shade;
    light.addCentredArc (cx, cy, r2, r2, 0.0f, -0.9f * pi, -0.4f * pi, true);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    g.strokePath (light, juce::PathStrokeType (1.5f));
    shade.addCentredArc (cx, cy, r2, r2, 0.0f, 0.1f * pi, 0.6f * pi, true);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.strokePath (shade, juce::PathStrokeType (1.0f));

    {
        // The clip is limited to this block, so the later cap rings are drawn unclipped.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (juce::roundToInt (cx - r2), juce::roundToInt (cy - r2),
                            juce::roundToInt (2.0f * r2), juce::roundToInt (2.0f * r2));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));

        // There are 48 spokes, 7.5 degrees apart, at an alpha of only 6/255, giving a faint
        // brushed texture on the face.
        for (int i = 0; i < 48; ++i)
        {
            const auto angle = (float) i * 2.0f * pi / 48.0f;
            g.drawLine (cx, cy, cx + r2 * std::cos (angle), cy + r2 * std::sin (angle), 0.5f);
        }
    }

    const auto cap = 0.35f * r;
    g.setColour (juce::Colour (0xff444444));
    g.drawEllipse (cx - cap, cy - cap, 2.0f * cap, 2.0f * cap, 1.2f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
    g.drawEllipse (cx - cap + 0.5f, cy - cap + 0.5f, 2.0f * cap - 1.0f, 2.0f * cap - 1.0f, 0.5f);
}

void VolumeKnob::paintPointer (juce::Graphics& g) const
{
    const auto geo = Geometry::of (getWidth(), getHeight());
    // The pointer uses the full 0..200 range, so value 100 points to the middle of the scale,
    // where the ticks turn gold.
    const auto angle = Geometry::angleFor (value / 200.0f);

    g.setColour (juce::Colour (0xff333333));
    simpleknob::drawRadialLine (g, geo, angle, 0.55f * geo.r, 0.88f * geo.r, 2.5f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    // The thin highlight is turned 0.05 rad from the dark line, so it reads as a lit edge rather
    // than covering it.
    simpleknob::drawRadialLine (g, geo, angle + 0.05f, 0.55f * geo.r, 0.88f * geo.r, 0.8f);
}

void VolumeKnob::paintLamp (juce::Graphics& g) const
{
    const auto geo = Geometry::of (getWidth(), getHeight());
    const auto cx = geo.cx, cy = geo.cy;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1a1a), cx, cy - 4.0f,
                                             juce::Colour (0xff333333), cx, cy + 4.0f, false));
    fillCircleOfDiameter (g, cx, cy, 11.0f);
    g.setColour (juce::Colour (0xff0a0a0a));
    g.drawEllipse (cx - 4.5f, cy - 4.5f, 9.0f, 9.0f, 1.0f);

    // The value test also covers a lamp left on after the value falls to 100 or below, until the
    // next tick clears it.
    if (blinkOn && value > 100.0f)
    {
        g.setColour (juce::Colour (0x44ff0000));
        fillCircleOfDiameter (g, cx, cy, 16.0f);
        g.setColour (juce::Colour (0x22ff0000));
        fillCircleOfDiameter (g, cx, cy, 20.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff5555), cx, cy - 2.0f,
                                                 juce::Colour (0xffcc0000), cx, cy + 2.0f, false));
        fillCircleOfDiameter (g, cx, cy, 8.0f);
        g.setColour (juce::Colour (0xffffaaaa));
        fillCircleOfDiameter (g, cx, cy, 3.2f);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff331111), cx, cy - 4.0f,
                                                 juce::Colour (0xff220000), cx, cy + 4.0f, false));
        fillCircleOfDiameter (g, cx, cy, 8.0f);
    }

    // The reflection on the lamp is stronger while the lamp is lit: alpha 102 against 31.
    simpleknob::drawDotReflection (g, geo, (juce::uint8) juce::roundToInt ((blinkOn ? 0.4f : 0.12f) * 255.0f));
}

void VolumeKnob::paintBubble (juce::Graphics& g, juce::Rectangle<float> box) const
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillRoundedRectangle (box.translated (1.0f, 1.0f), 4.0f);
    g.setColour (juce::Colour (0xee222222));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (0xff555555));
    g.drawRoundedRectangle (box, 4.0f, 0.5f);

    auto lines = box;
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    // Two 14 px lines fill 28 of the box's 30 px, with the value in whole numbers above its
    // decibel level.
    g.drawText (valueText (value), lines.removeFromTop (14.0f), juce::Justification::centred, false);
    g.setColour (juce::Colour (0xffaaaaaa));
    g.setFont (juce::Font (8.0f, juce::Font::plain));
    g.drawText (decibelText (value), lines.removeFromTop (14.0f), juce::Justification::centred, false);
}
