/*
 * Paints the SmartEQ controls: grey and LED rotary knobs, two vertical fader styles, a star check
 * box and a gradient label. A shared paint clock drives the LED knob's blinking and the fader
 * LED's pulse. It is the JUCE high-resolution millisecond counter unless setPaintClock supplies a
 * function. The vertical fader keeps images between paints. keptTrackAndCap renders the well and
 * cap over the backdrop once per layout and backdrop, and keptLedRows keeps images of the LED's
 * rows keyed by colour fingerprint. A pulse frame can then be copied in from those images, and the
 * code falls back to drawing directly whenever a cache can't be used.
 */
#include "effects/smarteq/SmartEQ.h"

#include "controls/PaintInputs.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A function-local static, so every SmartEQ look shares one clock. It is built on first use
    // and stays empty until setPaintClock assigns it.
    std::function<double()>& paintClock()
    {
        static std::function<double()> clock;
        return clock;
    }

    juce::Colour white (float alpha) { return juce::Colours::white.withAlpha (alpha); }

    void fillCircle (juce::Graphics& g, float cx, float cy, float radius)
    {
        g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    }

    /** The grey knob both rotary knob looks share; returns the rotation angle. */
    float drawGreyKnob (juce::Graphics& g, int x, int y, int width, int height, float pos,
                        float start, float end, float pointerWidth)
    {
        // Insets the knob by 2 px on each side, clamped so tiny sliders give zero and not a
        // negative size. Example: 44x40 gives w=40, h=36, r=18 and a centre at (x+22, y+20).
        const float w = (float) juce::jmax (width - 4, 0), h = (float) juce::jmax (height - 4, 0);
        const float r = 0.5f * juce::jmin (w, h);
        const float cx = (float) x + 2.0f + w / 2.0f, cy = (float) y + 2.0f + h / 2.0f;
        // The angle moves linearly from start at pos 0 to end at pos 1; with start -2.4 and end
        // 2.4, pos 0.5 gives 0, straight up.
        const float angle = start + pos * (end - start);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe0e0e0), cx, cy - r,
                                                 juce::Colour (0xff909090), cx, cy + r, false));
        fillCircle (g, cx, cy, r);
        g.setColour (juce::Colour (0xff606060));
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.5f);

        juce::Path pointer;
        // The pointer is built around the origin, pointing up (negative y) from 4 px inside the
        // rim with a length of 0.6 r. It is then rotated by the angle and moved to the knob's
        // centre, so rotation happens about the centre.
        pointer.addRectangle (-pointerWidth / 2.0f, 4.0f - r, pointerWidth, 0.6f * r);
        pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
        g.setColour (juce::Colour (0xff00aaff));
        g.fillPath (pointer);
        return angle;
    }

    /** The colours the fader's LED shows now. */
    SmartEQ::FaderLedColours faderLedColoursNow (const juce::Slider& slider)
    {
        // The colour band comes from the value alone; the brightness comes from the value's place
        // in the slider's range and from the paint clock.
        const double v = slider.getValue();
        const float b = SmartEQ::faderLedBrightness (v, slider.getMinimum(), slider.getMaximum(),
                                                     SmartEQ::paintClockMs());
        return SmartEQ::faderLedColours (SmartEQ::faderLedColour (v), b);
    }

    void drawFaderLed (juce::Graphics& g, const SmartEQ::FaderLedColours& c, float lx, float ly)
    {
        // Layers go from the largest circle to the smallest, each painting over the last: shadow,
        // three glows, dark housing, lens, highlights, rim, gleam. The 12.5 px shadow radius is
        // the LED's full reach, which drawLinearSlider uses as its glow extent.
        g.setColour (juce::Colour (0x60000000));
        fillCircle (g, lx, ly, 12.5f);
        g.setColour (c.outerGlow);
        fillCircle (g, lx, ly, 11.5f);
        g.setColour (c.middleGlow);
        fillCircle (g, lx, ly, 8.05f);
        g.setColour (c.innerGlow);
        fillCircle (g, lx, ly, 5.75f);

        g.setColour (juce::Colour (0xff1a1a1a));
        fillCircle (g, lx, ly, 5.5f);
        g.setColour (juce::Colour (0x80000000));
        g.drawEllipse (lx - 5.0f, ly - 5.0f, 10.0f, 10.0f, 1.0f);

        juce::ColourGradient lens (c.lensTop, lx, ly - 1.75f, c.lensBottom, lx, ly + 1.75f, false);
        lens.addColour (0.3, c.lensMiddle);
        g.setGradientFill (lens);
        fillCircle (g, lx, ly, 3.5f);

        g.setColour (c.highlight);
        g.fillEllipse (lx - 1.4f, ly - 1.75f, 2.8f, 2.8f);
        g.setColour (c.spark);
        g.fillEllipse (lx - 0.7f, ly - 1.05f, 1.4f, 1.4f);

        g.setColour (c.rim);
        g.drawEllipse (lx - 3.5f, ly - 3.5f, 7.0f, 7.0f, 0.5f);
        g.setColour (c.gleam);
        g.drawEllipse (lx - 2.1f, ly - 2.8f, 4.2f, 2.1f, 0.3f);
    }

    // tx is the left edge of an 8 px column whose slot (tx+2 to tx+6) is centred on tx+4. The
    // outer shadow spreads 3 px further left and 3 px further right.
    void drawFaderTrack (juce::Graphics& g, float tx, float y, float height)
    {
        g.setColour (juce::Colour (0x80000000));
        g.fillRoundedRectangle (tx - 3.0f, y + 1.0f, 14.0f, height - 2.0f, 3.0f);
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillRoundedRectangle (tx - 2.0f, y + 2.0f, 12.0f, height - 4.0f, 2.5f);
        juce::ColourGradient face (juce::Colour (0xff505050), tx - 3.0f, y,
                                   juce::Colour (0xff1a1a1a), tx - 3.0f, y + height, false);
        face.addColour (0.3, juce::Colour (0xff3a3a3a));
        g.setGradientFill (face);
        g.fillRoundedRectangle (tx - 2.0f, y + 2.0f, 12.0f, height - 4.0f, 2.5f);

        g.setColour (juce::Colour (0x90000000));
        g.fillRoundedRectangle (tx + 3.0f, y + 5.0f, 4.0f, height - 8.0f, 2.0f);
        juce::ColourGradient slot (juce::Colour (0xff0f1f2f), tx + 2.0f, y + 4.0f,
                                   juce::Colour (0xff050a15), tx + 2.0f, y + height - 4.0f, false);
        slot.addColour (0.4, juce::Colour (0xff0a1520));
        slot.addColour (0.7, juce::Colour (0xff080d15));
        g.setGradientFill (slot);
        g.fillRoundedRectangle (tx + 2.0f, y + 4.0f, 4.0f, height - 8.0f, 1.5f);

        g.setColour (juce::Colour (0x40000000));
        g.drawLine (tx + 3.0f, y + 4.5f, tx + 5.0f, y + 4.5f, 0.5f);
        g.setColour (juce::Colour (0x80000000));
        g.drawLine (tx + 3.0f, y + height - 4.5f, tx + 5.0f, y + height - 4.5f, 1.0f);
        g.setColour (juce::Colour (0x30000000));
        g.drawLine (tx + 2.5f, y + 5.0f, tx + 2.5f, y + height - 5.0f, 0.5f);
        g.setColour (juce::Colour (0x80000000));
        g.drawLine (tx + 5.5f, y + 5.0f, tx + 5.5f, y + height - 5.0f, 1.0f);

        // Seven ticks, i = 0..6, are spaced evenly from y+8 to y+height-8; the fourth is the
        // longer, lighter centre mark. Example: height 200 gives a spacing of about 30.67, with
        // the centre tick at y+100. Each tick is drawn twice, and the dark copy is offset half a
        // pixel right and down as a shadow.
        for (int i = 0; i <= 6; ++i)
        {
            const float yi = y + 8.0f + (float) i * (height - 16.0f) / 6.0f;
            const bool middle = i == 3;
            const float len = middle ? 10.0f : 5.0f, t = middle ? 2.0f : 1.2f;
            g.setColour (juce::Colour (0x40000000));
            g.fillRect (tx - len - 1.5f, yi - t / 2.0f + 0.5f, len, t);
            g.setColour (juce::Colour (middle ? 0xffccccccu : 0xff707070u));
            g.fillRect (tx - len - 2.0f, yi - t / 2.0f, len, t);
        }
    }

    void drawFaderCap (juce::Graphics& g, float cxl, float ct, float cw)
    {
        g.setColour (juce::Colour (0xa0000000));
        // The cap is always 18 px tall. Three dark copies offset by 2, 1.5 and 1 px stack into a
        // soft shadow below and right, which is why the cap's rows reach ct+20.
        g.fillRoundedRectangle (cxl + 2.0f, ct + 2.0f, cw, 18.0f, 4.0f);
        g.setColour (juce::Colour (0x80000000));
        g.fillRoundedRectangle (cxl + 1.5f, ct + 1.5f, cw, 18.0f, 4.0f);
        g.setColour (juce::Colour (0x60000000));
        g.fillRoundedRectangle (cxl + 1.0f, ct + 1.0f, cw, 18.0f, 4.0f);

        juce::ColourGradient body (juce::Colours::white, cxl, ct, juce::Colour (0xff888888), cxl, ct + 18.0f, false);
        body.addColour (0.15, juce::Colour (0xfff5f5f5));
        body.addColour (0.4, juce::Colour (0xffd0d0d0));
        body.addColour (0.65, juce::Colour (0xffb0b0b0));
        body.addColour (0.85, juce::Colour (0xff707070));
        g.setGradientFill (body);
        g.fillRoundedRectangle (cxl, ct, cw, 18.0f, 4.0f);

        g.setColour (juce::Colour (0x50000000));
        g.drawRoundedRectangle (cxl + 1.0f, ct + 1.0f, cw - 2.0f, 16.0f, 3.5f, 1.0f);
        g.setColour (juce::Colour (0xff2a2a2a));
        g.drawRoundedRectangle (cxl, ct, cw, 18.0f, 4.0f, 2.0f);
        g.setColour (juce::Colour (0xff606060));
        g.drawRoundedRectangle (cxl + 0.5f, ct + 0.5f, cw - 1.0f, 17.0f, 3.5f, 0.5f);

        g.setColour (juce::Colour (0xff1a1a1a));
        // Four dark grip lines at ct+6 to ct+12, with the outer two shorter and thicker.
        g.drawLine (cxl + 5.0f, ct + 6.0f, cxl + cw - 5.0f, ct + 6.0f, 1.5f);
        g.drawLine (cxl + 4.0f, ct + 8.0f, cxl + cw - 4.0f, ct + 8.0f, 1.0f);
        g.drawLine (cxl + 4.0f, ct + 10.0f, cxl + cw - 4.0f, ct + 10.0f, 1.0f);
        g.drawLine (cxl + 5.0f, ct + 12.0f, cxl + cw - 5.0f, ct + 12.0f, 1.5f);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xccffffff), cxl, ct,
                                                 juce::Colour (0x00ffffff), cxl, ct + 5.4f, false));
        g.fillRoundedRectangle (cxl + 2.0f, ct + 1.0f, cw - 4.0f, 5.4f, 2.0f);

        g.setColour (juce::Colour (0xe6ffffff));
        g.drawLine (cxl + 3.0f, ct + 1.0f, cxl + cw - 3.0f, ct + 1.0f, 2.0f);
        g.setColour (juce::Colour (0x90000000));
        g.drawLine (cxl + 2.0f, ct + 17.0f, cxl + cw - 2.0f, ct + 17.0f, 2.0f);

        // Pale and dark gradients over the left and right fifths of the width shade the cap as if
        // rounded across.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x99ffffff), cxl, ct,
                                                 juce::Colour (0x00ffffff), cxl + 0.2f * cw, ct, false));
        g.fillRoundedRectangle (cxl + 1.0f, ct + 2.0f, 0.2f * cw, 14.0f, 2.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), cxl + 0.8f * cw, ct,
                                                 juce::Colour (0x80000000), cxl + cw, ct, false));
        g.fillRoundedRectangle (cxl + 0.8f * cw, ct + 2.0f, 0.2f * cw, 14.0f, 2.0f);
    }
}

//==============================================================================
void SmartEQ::setPaintClock (std::function<double()> clockMs)
{
    // Passing an empty function restores the millisecond counter in paintClockMs.
    paintClock() = std::move (clockMs);
}

double SmartEQ::paintClockMs()
{
    if (const auto& clock = paintClock())
        return clock();
    return juce::Time::getMillisecondCounterHiRes();
}

// Above 0.95 the LED is solidly lit at full brightness. Between 0.5 and 0.95 it blinks: q maps
// that span to 0..1, the rate is 8q+2 Hz, and the LED is lit for the first half of each period.
// Example: p = 0.75 gives q = 0.5, 6 Hz, a period of about 166.7 ms (lit while the remainder is
// under 83.3), and brightness 0.85. From 0.02 to 0.5 it is steadily lit at 0.3+0.4p, and at or
// below 0.02 it is off.
SmartEQ::LedState SmartEQ::ledKnobState (float p, double nowMs) noexcept
{
    if (p > 0.95f)
        return { true, 1.0f };

    if (p > 0.5f)
    {
        const float q = 2.0f * (p - 0.5f);
        const double period = 1000.0 / (8.0 * q + 2.0);
        return { std::fmod (nowMs, period) < period / 2.0, 0.7f + 0.3f * q };
    }

    if (p > 0.02f)
        return { true, 0.3f + 0.4f * p };

    return { false, 0.0f };
}

juce::Colour SmartEQ::faderLedColour (double v) noexcept
{
    // Bands: below -5 green, -5 to +5 inclusive yellow, above +5 red.
    if (v < -5.0)
        return juce::Colour (0xff00ff00);
    if (v <= 5.0)
        return juce::Colour (0xffffff00);
    return juce::Colour (0xffff0000);
}

float SmartEQ::faderLedBrightness (double v, double minimum, double maximum, double nowMs) noexcept
{
    // Within 0.1 of either end of the range the LED stops pulsing and stays at full brightness.
    if (std::abs (v - maximum) <= 0.1 || std::abs (v - minimum) <= 0.1)
        return 1.0f;

    // n compares |v| with the range's magnitudes, and the pulse rate runs from 0.5 Hz at n = 0 to
    // 8 Hz at n = 1. Example: range 0..24 and v = 12 give n = 0.5 and 4.25 Hz. When |maximum|
    // equals |minimum| the span is zero and n is held at 0, so the rate stays at 0.5 Hz.
    const double span = std::abs (maximum) - std::abs (minimum);
    const double n = span == 0.0 ? 0.0 : juce::jlimit (0.0, 1.0, (std::abs (v) - std::abs (minimum)) / span);
    const double rate = 0.5 + 7.5 * n;
    const double cycles = nowMs / 1000.0 * rate;

    // The pulse shows a fixed set of moments a cycle, each frame the nearest one: that is within
    // 1/256 of a cycle (8 ms at half a hertz, less than a frame), and it makes the LED's looks
    // come round from the kept ones. Frames land at other moments of every pulse, so the
    // moments they fell on themselves were new looks to draw for hundreds of pulses.
    const double phase = std::round ((cycles - std::floor (cycles)) * faderPulseMoments) / faderPulseMoments;
    // A sine over the quantised phase, scaled into 0.3..1.0. Because the phase takes only
    // faderPulseMoments+1 values, the brightness and so the colour sets repeat exactly.
    return (float) (0.3 + 0.7 * (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * phase)));
}

SmartEQ::FaderLedColours SmartEQ::faderLedColours (juce::Colour led, float b) noexcept
{
    // Brace-initialised in FaderLedColours' declared member order, so reordering its members
    // changes which colour lands in which field. The glows take 0.3, 0.5 and 0.7 of b, and the
    // lens and highlights are tints of the LED colour or white.
    return { led.withAlpha (0.3f * b), led.withAlpha (0.5f * b), led.withAlpha (0.7f * b),
             led.brighter (0.8f).withAlpha (b), led.brighter (0.4f).withAlpha (b), led.darker (0.3f).withAlpha (b),
             white (0.9f * b), white (b), led.darker (0.5f).withAlpha (0.8f * b), white (0.6f * b) };
}

std::uint64_t SmartEQ::FaderLedColours::fingerprint() const noexcept
{
    // Feeds the ten colours' ARGB values into PaintInputs in a fixed order. Equal colour sets
    // therefore give equal keys, which keptLedRows uses to find a kept LED image.
    PaintInputs inputs;
    for (const auto& c : { outerGlow, middleGlow, innerGlow, lensTop, lensMiddle, lensBottom, highlight, spark, rim, gleam })
        inputs.add (c.getARGB());
    return inputs.value();
}

float SmartEQ::faderCapTop (float sliderPos, int y, int height) noexcept
{
    // Centres the 18 px cap on sliderPos, then keeps it 4 px inside the top and 22 px inside the
    // bottom (18 plus its shadow and a margin). Example: y = 0 and height 200: sliderPos 2 gives
    // -7, raised to 4; sliderPos 199 gives 190, lowered to 178.
    float top = sliderPos - 9.0f;
    if (top < (float) y + 4.0f)
        top = (float) y + 4.0f;
    else if (top > (float) (y + height) - 22.0f)
        top = (float) (y + height) - 22.0f;
    return top;
}

//==============================================================================
void SmartEQ::EQKnobLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                           float start, float end, juce::Slider&)
{
    drawGreyKnob (g, x, y, width, height, pos, start, end, 3.0f);
}

void SmartEQ::SilverKnobLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                               float start, float end, juce::Slider& slider)
{
    // Same knob with a thinner pointer, then the slider's name in the bottom 10 px of its bounds.
    drawGreyKnob (g, x, y, width, height, pos, start, end, 2.0f);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ("Times New Roman", 8.0f, juce::Font::bold));
    g.drawText (slider.getName(), juce::Rectangle<int> (x, y + height - 10, width, 10), juce::Justification::centred);
}

void SmartEQ::ColoredLEDKnobLnF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                   float pos, float start, float end, juce::Slider&)
{
    // Works in the largest centred square; cx and cy reduce to the centre of the bounds. Example:
    // 60x50 gives s = 50, r = 21 and a centre at (x+30, y+25).
    const float s = (float) juce::jmin (width, height);
    const float r = 0.42f * s;
    const float cx = (float) x + ((float) width - s) / 2.0f + s / 2.0f;
    const float cy = (float) y + ((float) height - s) / 2.0f + s / 2.0f;

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillEllipse (cx - r + 2.0f, cy - r + 2.0f, 2.0f * r, 2.0f * r);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff87ceeb), cx - r, cy - r,
                                             juce::Colour (0xff5a8a9a), cx + r, cy + r, false));
    fillCircle (g, cx, cy, r);

    const float a = 0.85f * r;
    juce::ColourGradient cap (juce::Colours::white, cx - 0.4f * a, cy - 0.4f * a,
                              juce::Colour (0xff909098), cx + 0.6f * a, cy + 0.6f * a, false);
    cap.addColour (0.3, juce::Colour (0xfff0f0f8));
    cap.addColour (0.6, juce::Colour (0xffc0c0c8));
    g.setGradientFill (cap);
    fillCircle (g, cx, cy, a);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xb2ffffff), cx, cy - 0.6f * a,
                                             juce::Colour (0x00ffffff), cx, cy - 0.1f * a, false));
    g.fillEllipse (cx - 0.6f * a, cy - 0.85f * a, 1.2f * a, 0.5f * a);

    // The slider angles count clockwise from 12 o'clock, while cos/sin count from 3 o'clock;
    // subtracting halfPi aligns them. The line is drawn three times, as a dark outline, the LED
    // colour and a brighter core.
    const float theta = start + pos * (end - start) - juce::MathConstants<float>::halfPi;
    const float tipX = cx + 0.7f * a * std::cos (theta), tipY = cy + 0.7f * a * std::sin (theta);
    g.setColour (juce::Colour (0xff222222));
    g.drawLine (cx, cy, tipX, tipY, 3.0f);
    g.setColour (ledColour);
    g.drawLine (cx, cy, tipX, tipY, 2.0f);
    g.setColour (ledColour.brighter (0.5f));
    g.drawLine (cx, cy, tipX, tipY, 1.0f);

    // Blink state and brightness come from pos and the shared clock; glow rings are drawn only
    // while lit, and the top sheen is stronger then.
    const auto state = ledKnobState (pos, paintClockMs());
    const float n = 0.2f * r, b = state.brightness;
    g.setColour (juce::Colour (0xff1a1a22));
    fillCircle (g, cx, cy, n + 1.0f);

    float highlight = 0.1f;
    if (state.lit)
    {
        g.setColour (ledColour.withAlpha (0.5f * b));
        fillCircle (g, cx, cy, n + 6.0f);
        g.setColour (ledColour.withAlpha (0.35f * b));
        fillCircle (g, cx, cy, n + 8.0f);
        g.setColour (ledColour.withAlpha (0.2f * b));
        fillCircle (g, cx, cy, n + 10.0f);

        // The lens gradient keeps ledColour's own alpha rather than scaling with b, unlike the
        // glow rings and highlights.
        const auto alpha = ledColour.getFloatAlpha();
        g.setGradientFill (juce::ColourGradient (ledColour.brighter (0.6f).withAlpha (alpha), cx, cy - n / 2.0f,
                                                 ledColour.brighter (0.2f).withAlpha (alpha), cx, cy + n / 2.0f, false));
        fillCircle (g, cx, cy, n);
        g.setColour (white (0.85f * b));
        g.fillEllipse (cx - 0.35f * n, cy - 0.35f * n, 0.7f * n, 0.7f * n);
        g.setColour (white (0.95f * b));
        g.fillEllipse (cx - 0.15f * n, cy - 0.2f * n, 0.3f * n, 0.3f * n);
        highlight = 0.35f;
    }
    else
    {
        g.setColour (ledColour.darker (0.85f).withAlpha ((juce::uint8) 0x80));
        fillCircle (g, cx, cy, n);
    }

    g.setColour (white (highlight));
    g.fillEllipse (cx - 0.4f * n, cy - 0.6f * n, 0.8f * n, 0.4f * n);
}

//==============================================================================
void SmartEQ::VerticalFaderLnF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPos, float, float, juce::Slider::SliderStyle,
                                                  juce::Slider& slider)
{
    const float cx = (float) x + (float) width / 2.0f;
    // The cap spans 90% of the slider's width, centred.
    const float cw = 0.9f * (float) width, cxl = cx - cw / 2.0f;
    const float ct = faderCapTop (sliderPos, y, height);

    // The renderer fills each shape through an edge table with a row for every row of the
    // clip, and the cap's forty shapes cover a fraction of the fader's height: clipped to the
    // rows they cover, each table has only those, with the same coverage in each. The clip's
    // sides stay: the renderer may place the edge of a nearly level side far beyond the shape
    // and then holds it at the clip's side, which a narrower clip would move.
    constexpr int wide = 1 << 20;
    // ly is the LED's centre, 6.3 px below the cap's top, and glow is its largest radius. The rows
    // span the cap with its 2 px shadow (ct+20) and the LED's reach, plus a 3 px margin, rounded
    // outward. Example: ct = 100 gives ly = 106.3, top = 90 and bottom = 123.
    const float ly = ct + 6.3f, glow = 12.5f, margin = 3.0f;
    const int top = (int) std::floor (juce::jmin (ct, ly - glow) - margin);
    const int bottom = (int) std::ceil (juce::jmax (ct + 20.0f, ly + glow) + margin);
    const auto capRows = juce::Rectangle<int>::leftTopRightBottom (-wide, top, wide, bottom);

    // The well and the cap only change when the fader moves; the LED pulses with the clock,
    // through a few hundred sets of colours that come round again with each pulse.
    const Place place { { x, y, width, height }, cxl, ct, cw, capRows };
    const auto colours = faderLedColoursNow (slider);
    // Overwritten on every paint, so it holds the LED rows from this slider's latest paint.
    ledPlaces[&slider] = capRows;

    auto* kept = keptTrackAndCap (g, slider, place);
    // The fast path needs a kept well with no sibling under the fader and an LED image for these
    // exact colours.
    if (kept != nullptr && kept->coveredBelow.isEmpty())
    {
        if (const auto* led = keptLedRows (*kept, colours.fingerprint(), colours))
        {
            // A frame of the lights repaints the LED's rows alone: the kept well has nothing
            // to add there.
            if (! kept->ledRows.contains (g.getClipBounds()))
                g.drawImageAt (kept->pixels, 0, 0);
            // The LED image starts at the kept rows' top, in the fader's own coordinates.
            g.drawImageAt (*led, 0, kept->ledRows.getY());
            return;
        }
    }

    // Otherwise the well and cap are drawn from the kept image or directly, and the LED is always
    // drawn live, clipped to its rows. The saved state restores the clip afterwards.
    if (kept != nullptr)
        drawKept (g, *kept);
    else
        drawTrackAndCap (g, place);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (capRows);
    drawFaderLed (g, colours, cxl + cw / 2.0f, ly);
}

const juce::Image* SmartEQ::VerticalFaderLnF::keptLedRows (KeptTrack& kept, std::uint64_t shown, const FaderLedColours& colours)
{
    // Only the LED rows inside the fader's own rectangle are kept. When these rows move, every
    // kept image belongs to other rows and is dropped.
    const auto rows = kept.place.capRows.getIntersection (kept.bounds.withZeroOrigin());
    if (rows.isEmpty())
        return nullptr;

    if (rows != kept.ledRows)
    {
        kept.leds.clear();
        kept.ledRows = rows;
    }

    auto found = kept.leds.find (shown);
    if (found == kept.leds.end())
    {
        // Returning nullptr when there is no backdrop or the render fails sends the caller to the
        // direct drawing path.
        const auto source = backdrop ? backdrop() : BackdropPaintCache::Backdrop {};
        if (source.image == nullptr)
            return nullptr;

        // Drawn as the paint draws it: the fader's origin, the kept well and cap under it, and
        // the clip narrowed to the LED's rows.
        const auto& place = kept.place;
        // The region handed over is the rows moved by the fader's position in its parent. Shifting
        // the origin up by the rows' top lets the drawing inside use the fader's own coordinates.
        auto pixels = BackdropPaintCache::renderOver (source, rows + kept.bounds.getPosition(), [&] (juce::Graphics& cg)
        {
            cg.setOrigin ({ 0, -rows.getY() });
            cg.drawImageAt (kept.pixels, 0, 0);
            cg.reduceClipRegion (place.capRows);
            drawFaderLed (cg, colours, place.capLeft + place.capWidth / 2.0f, place.capTop + 6.3f);
        });
        if (! pixels.isValid())
            return nullptr;

        // At capacity, the entry with the lowest lastUse is erased. ledUses only grows and is
        // bumped on each hit or insert, so the least recently shown set of colours goes first.
        if (kept.leds.size() >= maxKeptLeds)
            kept.leds.erase (std::min_element (kept.leds.begin(), kept.leds.end(), [] (const auto& a, const auto& b)
                                               { return a.second.lastUse < b.second.lastUse; }));
        found = kept.leds.emplace (shown, KeptLed { std::move (pixels), 0 }).first;
    }

    found->second.lastUse = ++kept.ledUses;
    return &found->second.pixels;
}

SmartEQ::VerticalFaderLnF::KeptTrack* SmartEQ::VerticalFaderLnF::keptTrackAndCap (juce::Graphics& g, juce::Slider& slider, const Place& place)
{
    // Only sliders already in tracks are cached (this never inserts), and only when their entry is
    // marked clear, a backdrop source is set, the slider has a parent and an identity transform,
    // and paint runs at a pixel scale of 1. Any other case gets nullptr and direct drawing.
    const auto found = tracks.find (&slider);
    if (found == tracks.end() || ! found->second.clear || ! backdrop || slider.getParentComponent() == nullptr
        || ! slider.getTransform().isIdentity() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        return nullptr;

    const auto source = backdrop();
    if (source.image == nullptr)
        return nullptr;

    // Slider::paint draws nothing before the well, so the well and the cap over the backdrop
    // are the whole of the fader's rectangle at that point of its paint.
    auto& kept = found->second;
    const auto bounds = slider.getBoundsInParent();

    // The kept well is re-rendered when the fader moves or resizes, when the cap moves, or when
    // the backdrop's pixel data changes. The LED images were drawn over the old well, so they go
    // too.
    if (kept.bounds != bounds || kept.place != place || kept.backdropImage != source.image->getPixelData())
    {
        kept.bounds = bounds;
        kept.place = place;
        kept.backdropImage = source.image->getPixelData();
        kept.pixels = BackdropPaintCache::renderOver (source, bounds, [&place] (juce::Graphics& cg) { drawTrackAndCap (cg, place); });
        kept.leds.clear();
        kept.ledRows = {};
    }

    // A failed render leaves an invalid image, which also disables the cache.
    return kept.pixels.isValid() ? &kept : nullptr;
}

void SmartEQ::VerticalFaderLnF::drawKept (juce::Graphics& g, const KeptTrack& kept)
{
    // With nothing underneath, the kept image is the whole rectangle and is copied in one go.
    const auto& covered = kept.coveredBelow;
    if (covered.isEmpty())
    {
        g.drawImageAt (kept.pixels, 0, 0);
        return;
    }

    // Where an earlier sibling lies under the fader, the well and the cap go over its pixels,
    // not the backdrop's: there they are drawn as the paint draws them, in the same order.
    {
        juce::Graphics::ScopedSaveState state (g);
        for (const auto& r : covered)
            g.excludeClipRegion (r);
        g.drawImageAt (kept.pixels, 0, 0);
    }

    juce::Graphics::ScopedSaveState state (g);
    // reduceClipRegion returns false when no covered area is left in the clip, so nothing is
    // redrawn.
    if (g.reduceClipRegion (covered))
        drawTrackAndCap (g, kept.place);
}

void SmartEQ::VerticalFaderLnF::drawTrackAndCap (juce::Graphics& g, const Place& place)
{
    const auto& t = place.track;
    drawTrack (g, t.getX(), t.getY(), t.getWidth(), t.getHeight());
    juce::Graphics::ScopedSaveState state (g);
    // Clipping the cap to its rows matches the clip the LED is drawn under, so direct and kept
    // drawing give the same pixels.
    g.reduceClipRegion (place.capRows);
    drawFaderCap (g, place.capLeft, place.capTop, place.capWidth);
}

void SmartEQ::VerticalFaderLnF::drawTrack (juce::Graphics& g, int x, int y, int width, int height)
{
    // Passing centre minus 4 centres drawFaderTrack's 8 px column, and its slot, in the slider.
    drawFaderTrack (g, (float) x + (float) width / 2.0f - 4.0f, (float) y, (float) height);
}

void SmartEQ::VerticalFaderLnF::drawCapAndLed (juce::Graphics& g, juce::Slider& slider, float cxl, float ct, float cw)
{
    // Unlike drawLinearSlider, this draws the cap and the current LED without the capRows clip.
    drawFaderCap (g, cxl, ct, cw);
    drawFaderLed (g, faderLedColoursNow (slider), cxl + cw / 2.0f, ct + 6.3f);
}

juce::Label* SmartEQ::VerticalFaderLnF::createSliderTextBox (juce::Slider& slider)
{
    // Takes the base text box and only changes its colours and font.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setColour (juce::Label::textColourId, juce::Colours::black);
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0xffe8e8e8));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0xff808080));
    label->setFont (juce::Font ("Times New Roman", 9.0f, juce::Font::plain));
    return label;
}

void SmartEQ::FaderLnF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only vertical faders get the custom look; other styles use the V4 drawing.
    if (style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // An 8 px track is centred in the width. Eleven 2 px ticks (k = 0..10) sit at each tenth of
    // the height, truncated to whole pixels, on both sides, with a longer, lighter 4 px mark at
    // the middle.
    const float tx = (float) x + (float) (width - 8) / 2.0f;
    g.setColour (juce::Colour (0xff2a2a2a));
    g.fillRoundedRectangle (tx, (float) y, 8.0f, (float) height, 2.0f);

    g.setColour (juce::Colour (0xff4a4a4a));
    for (int k = 0; k <= 10; ++k)
    {
        const auto yk = (float) (int) ((float) y + (float) k * (float) height / 10.0f);
        g.fillRect (tx - 2.0f, yk, 2.0f, 1.0f);
        g.fillRect (tx + 8.0f, yk, 2.0f, 1.0f);
    }
    const auto yc = (float) (int) ((float) y + (float) height / 2.0f);
    g.setColour (juce::Colour (0xff808080));
    g.fillRect (tx - 4.0f, yc, 4.0f, 1.0f);
    g.fillRect (tx + 8.0f, yc, 4.0f, 1.0f);

    // The 18 px cap is centred on sliderPos with no clamping, unlike faderCapTop. Five grip lines
    // sit 3 px apart around sliderPos, each snapped to a whole pixel.
    const float t = sliderPos - 9.0f, fx = (float) x, fw = (float) width;
    g.setColour (juce::Colour (0x40000000));
    g.fillRoundedRectangle (fx + 3.0f, t + 1.0f, fw - 4.0f, 18.0f, 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8e8e8), fx + 2.0f, t,
                                             juce::Colour (0xffa0a0a0), fx + 2.0f, t + 18.0f, false));
    g.fillRoundedRectangle (fx + 2.0f, t, fw - 4.0f, 18.0f, 3.0f);
    g.setColour (juce::Colour (0xff606060));
    g.drawRoundedRectangle (fx + 2.0f, t, fw - 4.0f, 18.0f, 3.0f, 1.0f);
    g.setColour (juce::Colour (0xff808080));
    for (int i = -2; i <= 2; ++i)
        g.fillRect (fx + 6.0f, (float) (int) (sliderPos + 3.0f * (float) i), fw - 12.0f, 1.0f);
    g.setColour (juce::Colour (0x4cffffff));
    g.fillRoundedRectangle (fx + 4.0f, t + 2.0f, fw - 8.0f, 4.0f, 2.0f);
}

//==============================================================================
void SmartEQ::StarCheckboxLnF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const int width = button.getWidth(), height = button.getHeight();
    const int s = juce::jmin (width, height);
    // The box is s-4 wide but height-4 tall, each clamped at zero, so it is square only when the
    // height is the smaller side.
    const juce::Rectangle<float> box (2.0f, 2.0f, (float) juce::jmax (s - 4, 0), (float) juce::jmax (height - 4, 0));

    g.setColour (juce::Colour (0xff1a1a22));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colour (0xff444455));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    if (button.getToggleState())
    {
        // The star character has no glyph in the installed faces, so the star is drawn as a path
        // of the size the character would take (0.9 of the box height).
        const float outer = 0.9f * box.getHeight() * 0.45f;
        juce::Path star;
        star.addStar (box.getCentre(), 4, outer * 0.35f, outer);
        g.setColour (button.findColour (juce::ToggleButton::tickColourId));
        g.fillPath (star);
    }

    if (highlighted)
    {
        g.setColour (juce::Colour (0x1affffff));
        g.fillRoundedRectangle (box, 3.0f);
    }

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    // The text sits right of the box, from s+2, in width-s-4 px, at 58% of the button's height.
    g.setFont (juce::Font ("Times New Roman", 0.58f * (float) height, juce::Font::bold | juce::Font::italic));
    // Narrowed rather than cut: three switches share a band's column.
    g.drawFittedText (button.getButtonText(), juce::Rectangle<int> (s + 2, 0, juce::jmax (width - s - 4, 0), juce::jmax (height, 0)),
                      juce::Justification::centredLeft, 1, 0.6f);
}

void SmartEQ::InscriptionLabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // One pixel smaller, with shapes at half-pixel offsets so 1 px strokes land on whole pixels.
    const float w = (float) juce::jmax (label.getWidth() - 1, 0), h = (float) juce::jmax (label.getHeight() - 1, 0);

    juce::ColourGradient body (juce::Colour (0xffb0e0e6), 0.5f, 0.5f, juce::Colour (0xff5cacee), w + 0.5f, h + 0.5f, false);
    body.addColour (0.3, juce::Colour (0xff87ceeb));
    body.addColour (0.7, juce::Colour (0xff80c4df));
    g.setGradientFill (body);
    g.fillRoundedRectangle (0.5f, 0.5f, w, h, 4.0f);

    juce::Path facet;
    // A four-sided facet in the top-left corner, from 4.5 px down along the top to 40% of the
    // width, then back to 30% of the height on the left edge, drawn as a translucent white sheen.
    facet.startNewSubPath (0.5f, 4.5f);
    facet.lineTo (0.4f * w + 0.5f, 4.5f);
    facet.lineTo (0.24f * w + 0.5f, 0.4f * h + 0.5f);
    facet.lineTo (0.5f, 0.3f * h + 0.5f);
    facet.closeSubPath();
    g.setColour (juce::Colour (0x59ffffff));
    g.fillPath (facet);

    // Soft white gradients along the top edge and down the left edge add a bevel's light side.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x80ffffff), 0.5f, 0.5f, juce::Colour (0x00ffffff), 0.5f, 8.5f, false));
    g.fillRoundedRectangle (2.5f, 1.5f, w - 4.0f, 6.0f, 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x4cffffff), 0.5f, 0.5f, juce::Colour (0x00ffffff), 10.5f, 0.5f, false));
    g.fillRoundedRectangle (1.5f, 2.5f, 8.0f, h - 4.0f, 3.0f);

    // Thin darker lines inside the bottom and right edges form the bevel's shaded side.
    g.setColour (juce::Colour (0x664c8fc6));
    g.drawLine (4.5f, h - 0.5f, w - 1.5f, h - 0.5f, 1.0f);
    g.drawLine (w - 0.5f, 4.5f, w - 0.5f, h - 1.5f, 1.0f);

    g.setColour (juce::Colour (0xff539cd8));
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, 4.0f, 1.5f);

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ("Times New Roman", 12.0f, juce::Font::bold | juce::Font::italic));
    g.drawText (label.getText(), juce::Rectangle<float> (0.5f, 0.5f, w, h), juce::Justification::centred, true);
}
