/*
 * Paints the SpatialMax macro as an animated eye inside a sphere, whose size, colours and motion
 * come from the slider's 0..100 value and a phase that the timer advances. geometry() recomputes
 * every shared measure from the component size, the slider value and the phase on each call.
 * placePupils() builds on geometry(), so paint, the pupil layer and the frame gate all work from
 * the same numbers within one tick. Each tick advances the phase, recolours both labels and
 * repaints only when frameShowsChange reports a visible difference. paint draws the lightning, the
 * sphere and eye, and the pupils first, then the highlights, the eye's outline, the crease and the
 * scan line on top.
 */
#include "knobs/SpatialMaxKnob.h"
#include "dsp/CommonMath.h"

#include <cmath>

namespace
{
    using dsp::pi;
    using dsp::twoPi;

    juce::Colour alpha (juce::Colour c, float a)
    {
        return c.withAlpha (juce::jlimit (0.0f, 1.0f, a));
    }

}

struct SpatialMaxKnob::Geometry
{
    float l, cx, cy, r, pulse, I, L2, gx, tilt, breath, V, C, B, px, py, D, E;
};

SpatialMaxKnob::SpatialMaxKnob()
    : MacroSliderKnob (Look ("SpatialMax", juce::Colour (0xff424242), juce::Colour (0xffaaaaaa), juce::Colour (0xffaaaaaa))
                           .withTransparentSlider())
{
}

void SpatialMaxKnob::resized()
{
    MacroSliderKnob::resized();

    // The slider is never a child, so these bounds only keep its geometry in step with the face.
    const auto m = juce::jmax (0, juce::jmin (getHeight() - 30, getWidth()));
    // The square's side matches geometry(): the height less 30, capped by the width and never
    // negative, placed 16 px from the top.
    slider.setBounds ((getWidth() - m) / 2, 16, m, m);
}

void SpatialMaxKnob::setOverdrive (bool shouldBeOn)
{
    // A repeated setting is ignored, so onOverdriveChange fires only on a real change.
    if (shouldBeOn == overdrive)
        return;

    overdrive = shouldBeOn;
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (overdrive ? 0xffff4444 : 0xff424242));
    if (onOverdriveChange)
        onOverdriveChange (overdrive);
    repaint();
}

// A piecewise-linear ramp over six stretches of 0.15 and a last one of 0.1. In each stretch t runs
// 0..1, and the channels move linearly and meet at the joins: x = 0.15 ends the first stretch at
// (30, 40, 140), and the second starts there.
juce::Colour SpatialMaxKnob::heatColour (float x) noexcept
{
    auto rgb = [] (float r, float g, float b) { return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); };

    if (x < 0.15f) { const auto t = x / 0.15f;          return rgb (10 + 20 * t, 10 + 30 * t, 40 + 100 * t); }
    if (x < 0.3f)  { const auto t = (x - 0.15f) / 0.15f; return rgb (30 - 20 * t, 40 + 160 * t, 140 + 80 * t); }
    if (x < 0.45f) { const auto t = (x - 0.3f) / 0.15f;  return rgb (10 + 80 * t, 200 - 20 * t, 220 - 180 * t); }
    if (x < 0.6f)  { const auto t = (x - 0.45f) / 0.15f; return rgb (90 + 165 * t, 180 + 75 * t, 40 - 40 * t); }
    if (x < 0.75f) { const auto t = (x - 0.6f) / 0.15f;  return rgb (255, 255 - 120 * t, 0); }
    if (x < 0.9f)  { const auto t = (x - 0.75f) / 0.15f; return rgb (255, 135 - 100 * t, 30 * t); }
    // For x above 1, t is capped at 1, which holds the end colour.
    const auto t = juce::jmin (1.0f, (x - 0.9f) / 0.1f);
    return rgb (255, 35 + 220 * t, 30 + 225 * t);
}

// Blends across bands of 0.2 of the level, with a fixed colour near zero. In the top band the
// blend amount follows sin(16 pi phase), eight swings per phase cycle, so above 0.8 the label
// shimmers between the last two colours.
juce::Colour SpatialMaxKnob::labelColour (float a, float phase) noexcept
{
    auto blend = [] (juce::uint32 from, juce::uint32 to, float by) { return juce::Colour (from).interpolatedWith (juce::Colour (to), by); };

    if (a < 0.01f) return juce::Colour (0xff444444);
    if (a < 0.2f)  return blend (0xff222222, 0xff663300, a / 0.2f);
    if (a < 0.4f)  return blend (0xff663300, 0xffff6600, (a - 0.2f) / 0.2f);
    if (a < 0.6f)  return blend (0xffff6600, 0xffff2200, (a - 0.4f) / 0.2f);
    if (a < 0.8f)  return blend (0xffff2200, 0xffffcc00, (a - 0.6f) / 0.2f);
    return blend (0xffffcc00, 0xffffff88, (0.7f + 0.3f * std::sin (16.0f * pi * phase)) * (a - 0.8f) / 0.2f);
}

void SpatialMaxKnob::timerCallback()
{
    const auto a = (float) slider.getValue() / 100.0f;
    // The phase speed grows with the level: 0.015 per tick at 0 and 0.135 at 100, so a cycle takes
    // about 67 ticks or about 7.4 ticks.
    phase += 0.03f * (4.0f * a + 0.5f);
    if (phase > 1.0f)
        phase -= 1.0f;

    const auto colour = labelColour (a, phase);
    titleLabel.setColour (juce::Label::textColourId, colour);
    valueLabel.setColour (juce::Label::textColourId, colour);

    // At rest the eye drifts by a fraction of a pixel a tick: a whole frame is drawn only once
    // that adds up to something the eye can see.
    if (frameShowsChange())
        repaintFrame();
}

bool SpatialMaxKnob::frameShowsChange()
{
    constexpr auto pixelStep = knobface::FrameGate::quarterPixel;

    frameGate.begin (*this);
    // Each mark pairs a quantity with the step that counts as visible; the slider value gets a
    // step of 0.
    frameGate.mark ((float) slider.getValue(), 0.0f);

    // This is the same size guard as in paint: below 8 px nothing is drawn, so only the value is
    // marked.
    if (juce::jmin (getHeight() - 30, getWidth()) >= 8)
    {
        const auto k = geometry();

        // Every colour is the heat ramp at up to 1.2 I; the ramp's steepest stretch climbs 165
        // levels in 0.15 of its range, 1,100 levels a unit.
        frameGate.mark (1320.0f * k.I, 1.0f);

        // The sphere, its glow and the eye's outline all scale with the breath; the outermost
        // glow reaches 1.65 r.
        frameGate.mark (1.65f * k.r * k.breath, pixelStep);

        // The iris: its centre and its squashed width; then each pupil.
        frameGate.mark ({ k.px, k.py }, pixelStep);
        // E times D is the iris's horizontal radius, the width at which paintSphereAndEye draws
        // its ring ellipses.
        frameGate.mark (k.E * k.D, pixelStep);
        const auto pupils = placePupils();
        frameGate.mark (pupils.pupil[0], pixelStep);
        frameGate.mark (pupils.pupil[1], pixelStep);

        // From 20 % up the scan line sweeps a tenth of the radius a tick, so every tick draws
        // (the rays and the lightning above it with it).
        if (k.l > 0.2f)
            frameGate.mark (std::fmod (3 * k.r * phase, 2 * k.r), pixelStep);
    }

    return frameGate.changed();
}

SpatialMaxKnob::Geometry SpatialMaxKnob::geometry() const noexcept
{
    Geometry k;
    const auto w = getWidth(), h = getHeight();
    // m is negative when the height is under 30; paint and frameShowsChange both require it to be
    // at least 8 before drawing.
    const auto m = juce::jmin (h - 30, w);
    k.l = (float) slider.getValue() / 100.0f;
    // Integer halves put the centre in the middle of an m-wide square centred horizontally, 16 px
    // from the top, which is where resized places the slider.
    k.cx = (float) (m / 2 + (w - m) / 2);
    k.cy = (float) (m / 2 + 16);
    k.r = (float) (m / 2) - 2.0f;
    k.pulse = 0.5f + 0.5f * std::sin (4.0f * pi * phase);
    k.I = (0.85f + 0.15f * k.pulse) * k.l;
    k.L2 = k.l * k.l;
    // gamma turns 0.15 to 0.55 of a circle per phase cycle, faster at higher levels. gx swings by
    // plus or minus 0.7, tilt by about 0.247, and breath by about 1.5 % around 1.
    const auto gamma = (0.4f * k.l + 0.15f) * twoPi * phase;
    k.gx = 0.7f * std::cos (gamma);
    k.tilt = 0.25f * std::cos (0.15f) * std::sin (gamma);
    k.breath = 1.0f + 0.1f * std::sin (0.15f) * std::sin (gamma);
    k.V = 0.98f * k.r * k.breath;
    k.C = 0.95f * k.V;
    // B opens with the square of the level, from 0.15 V at zero to V at full; D then spans 0.55 B
    // to 0.75 B.
    k.B = (0.85f * k.L2 + 0.15f) * k.V;
    k.px = k.cx + 0.25f * k.V * k.gx;
    k.py = k.cy + 0.15f * k.V * k.tilt;
    k.D = (0.2f * k.L2 + 0.55f) * k.B;
    // The iris narrows as it swings sideways: E is 1 at the centre and 0.86 when the absolute
    // value of gx is 0.7.
    k.E = 1.0f - 0.2f * std::abs (k.gx);
    return k;
}

SpatialMaxKnob::PupilPlacement SpatialMaxKnob::placePupils() const noexcept
{
    const auto k = geometry();
    const auto P = (0.25f * k.L2 + 0.15f) * k.D;
    // H is how far a pupil's centre may move from the iris centre: 0.55 D less the pupil base P.
    const auto H = 0.55f * k.D - P;
    const auto T = twoPi * phase;
    const auto G = (0.6f * k.l + 0.4f) * T, G2 = (0.45f * k.l + 0.55f) * T;
    // Two Lissajous-like paths at different rates; the second path's rate depends less on the
    // level.
    const juce::Point<float> offsets[2] = { { 0.35f * k.D * std::sin (G), 0.2f * k.D * std::sin (2 * G) },
                                            { 0.3f * k.D * std::cos (G2 + pi), 0.25f * k.D * std::sin (1.5f * G2 + pi / 2) } };
    PupilPlacement out { { k.px, k.py }, {}, H, k.E };
    for (int i = 0; i < 2; ++i)
    {
        auto o = offsets[i];
        const auto rho = o.getDistanceFromOrigin();
        // Offsets longer than H are scaled back onto a circle of radius H; the 0.001 test keeps
        // the division away from a zero length.
        if (rho > H && rho > 0.001f)
            o *= H / rho;
        // E is applied after the clamp, so the pupils follow the iris's horizontal squash.
        out.pupil[i] = { k.px + o.x * k.E, k.py + o.y };
    }
    return out;
}

void SpatialMaxKnob::paint (juce::Graphics& g)
{
    if (juce::jmin (getHeight() - 30, getWidth()) < 8)
        return;

    const auto k = geometry();
    paintLightning (g, k);
    paintSphereAndEye (g, k);
    paintPupils (g, k);

    // Catch-lights appear above a level of 0.5 (L2 of 0.25), sized by q = 0.18 D L2.
    if (k.L2 > 0.25f)
    {
        const auto q = 0.18f * k.D * k.L2;
        g.setColour (alpha (juce::Colours::white, 0.35f * k.l + 0.5f));
        scratch.fillEllipse (g, { k.px - 0.35f * k.D - 0.125f * k.V * k.gx - q, k.py - 0.25f * k.B - 0.7f * q, 2 * q, 1.4f * q });
        g.setColour (alpha (juce::Colours::white, 0.2f * k.l + 0.25f));
        scratch.fillDisc (g, k.px + 0.15f * k.D, k.py - 0.1f * k.B, 0.35f * q);
    }

    // The eye path is rebuilt and stroked after the pupils, so its outline lies over them.
    juce::Path eye;
    eye.startNewSubPath (k.cx - k.C, k.cy);
    eye.quadraticTo (k.cx, k.cy - k.B, k.cx + k.C, k.cy);
    eye.quadraticTo (k.cx, k.cy + k.B, k.cx - k.C, k.cy);
    eye.closeSubPath();
    g.setColour (alpha (heatColour (0.75f * k.I), 0.7f + 0.3f * k.l));
    scratch.strokePath (g, eye, juce::PathStrokeType (0.7f + 0.3f * k.l));

    // The crease appears above a level of about 0.548 (L2 of 0.3).
    if (k.L2 > 0.3f)
    {
        juce::Path crease;
        crease.startNewSubPath (k.cx - 0.85f * k.C, k.cy - 0.3f * k.B);
        crease.quadraticTo (k.cx, k.cy - 1.15f * k.B, k.cx + 0.85f * k.C, k.cy - 0.3f * k.B);
        g.setColour (alpha (heatColour (0.5f * k.I), 0.3f * k.L2));
        scratch.strokePath (g, crease, juce::PathStrokeType (0.5f));
    }

    if (k.l > 0.2f)
    {
        g.setColour (alpha (heatColour (0.85f), 0.12f * k.l));
        // The scan line moves 3 r per phase cycle and wraps every 2 r, starting from the top of
        // the dial; frameShowsChange marks the same expression.
        g.fillRect (k.cx - k.r, k.cy - k.r + std::fmod (3 * k.r * phase, 2 * k.r), 2 * k.r, 1.0f);
    }
}

void SpatialMaxKnob::paintLightning (juce::Graphics& g, const Geometry& k) const
{
    if (k.L2 <= 0.4f)
        return;

    // Lightning starts above a level of about 0.632 (L2 of 0.4), and F rises from 0 to 1 as L2
    // goes from 0.4 to 1.
    const auto F = (k.L2 - 0.4f) / 0.6f;
    for (int c = 0; c < 3; ++c)
    {
        // Each of the three bolts runs at its own rate (3, 4.5 or 6 cycles per phase cycle) with
        // its own offset, and shows only in the first 0.08 of its cycle, where s fades from 1 to
        // 0.
        const auto gp = std::fmod ((1.5f * c + 3.0f) * phase + 0.33f * c, 1.0f);
        if (gp >= 0.08f)
            continue;

        const auto s = (0.08f - gp) / 0.08f;
        const juce::Point<float> start (k.cx + 0.4f * k.r * (c - 1) + 0.2f * k.r * std::sin (20 * phase + 7.0f * c), k.cy - 1.4f * k.r);
        const juce::Point<float> end (k.cx + 0.3f * k.r * k.gx, k.cy);

        juce::Path bolt;
        bolt.startNewSubPath (start);
        for (int i = 1; i <= 8; ++i)
        {
            // The jag size kk shrinks to 0 at the last step, so each bolt ends exactly on its end
            // point.
            const auto t = (float) i / 8.0f, kk = 0.25f * k.r * (1.0f - t);
            const auto p = start + (end - start) * t
                         + juce::Point<float> (std::sin (13.0f * i + 50 * phase + 5.0f * c) * kk,
                                               0.3f * std::cos (17.0f * i + 50 * phase + 7.0f * c) * kk);
            bolt.lineTo (p);
            // Side branches leave from the third and fifth steps.
            if (i == 3 || i == 5)
            {
                g.setColour (alpha (juce::Colours::white, 0.5f * s * F));
                scratch.drawLine (g, { p.x, p.y, p.x + 0.3f * k.r * std::sin (11.0f * i), p.y + 0.2f * k.r }, 1.0f);
            }
        }
        // A thin bright core is drawn first, then a wider, fainter heat-coloured stroke over it.
        g.setColour (alpha (juce::Colours::white, 0.9f * s * F));
        scratch.strokePath (g, bolt, juce::PathStrokeType (2.0f));
        g.setColour (alpha (heatColour (0.85f), 0.4f * s * F));
        scratch.strokePath (g, bolt, juce::PathStrokeType (5.0f));

        // In the first 0.03 of a bolt's cycle, a flash disc marks its end point.
        if (gp < 0.03f)
        {
            g.setColour (alpha (juce::Colours::white, 0.6f * s));
            scratch.fillDisc (g, end.x, end.y, 0.4f * k.r * s);
        }
    }
}

void SpatialMaxKnob::paintSphereAndEye (juce::Graphics& g, const Geometry& k) const
{
    // The glow rings appear above a level of 0.1 and are drawn largest first, so the inner rings
    // lie on top. The outermost reaches 1.55 r, plus up to 0.1 r more from the pulse, before
    // breath scales it.
    if (k.l > 0.1f)
        for (int n = 5; n >= 0; --n)
        {
            g.setColour (alpha (heatColour ((1.0f - 0.1f * n) * k.I), (0.12f - 0.018f * n) * k.l));
            scratch.fillDisc (g, k.cx, k.cy, (1.15f + 0.08f * n + 0.1f * k.l * k.pulse) * k.r * k.breath);
        }

    // Nine faint shadow discs, from 0.92 V up to V, then the solid sphere.
    for (int n = 8; n >= 0; --n)
    {
        g.setColour (alpha (juce::Colour (5, 5, 15), 0.03f * n));
        scratch.fillDisc (g, k.cx, k.cy, (1.0f - 0.01f * n) * k.V);
    }
    g.setColour (juce::Colour (0xff080814));
    scratch.fillDisc (g, k.cx, k.cy, k.V);

    // Twenty discs, shifted toward the upper left and shrinking, build up the soft shading.
    for (int i = 0; i < 20; ++i)
    {
        const auto u = (float) i / 20.0f;
        g.setColour (alpha (heatColour (0.3f * k.I), 0.02f * (1.0f - u)));
        scratch.fillDisc (g, k.cx - 0.3f * k.V * (1 - u), k.cy - 0.3f * k.V * (1 - u), (0.95f - 0.4f * u) * k.V);
    }

    g.setColour (alpha (heatColour (0.6f * k.I), 0.6f + 0.4f * k.l));
    scratch.drawEllipse (g, { k.cx - k.V, k.cy - k.V, 2 * k.V, 2 * k.V }, 0.6f);

    juce::Path eye;
    eye.startNewSubPath (k.cx - k.C, k.cy);
    eye.quadraticTo (k.cx, k.cy - k.B, k.cx + k.C, k.cy);
    eye.quadraticTo (k.cx, k.cy + k.B, k.cx - k.C, k.cy);
    eye.closeSubPath();
    g.setColour (heatColour (0.5f * k.I));
    g.fillPath (eye);

    // The lid shadow appears above a level of about 0.447 (L2 of 0.2).
    if (k.L2 > 0.2f)
    {
        juce::Path lid;
        lid.startNewSubPath (k.cx - 0.9f * k.C, k.cy - 0.3f * k.B);
        lid.quadraticTo (k.cx, k.cy - 0.9f * k.B, k.cx + 0.9f * k.C, k.cy - 0.3f * k.B);
        lid.quadraticTo (k.cx, k.cy - 0.5f * k.B, k.cx - 0.9f * k.C, k.cy - 0.3f * k.B);
        lid.closeSubPath();
        g.setColour (alpha (juce::Colours::black, 0.25f * k.L2));
        g.fillPath (lid);
    }

    // Fifteen rings run from D down to about 0.21 D, with their colour shifting along them.
    for (int j = 0; j < 15; ++j)
    {
        const auto u = (float) j / 15.0f, f = (1.0f - 0.85f * u) * k.D;
        g.setColour (heatColour ((0.45f * u + 0.55f) * k.I * (0.3f * u + 0.7f)));
        scratch.drawEllipse (g, { k.px - k.E * f, k.py - f, 2 * k.E * f, 2 * f }, 0.6f);
    }

    // Thirty-two fibres appear above a level of 0.3 and rotate with the phase; a fibre is skipped
    // when either of its ends lies 0.85 B or more from the eye's centre line.
    if (k.l > 0.3f)
        for (int n = 0; n < 32; ++n)
        {
            const auto phi = twoPi * (float) n / 32.0f + 0.2f * k.l * twoPi * phase;
            const auto x0 = k.px + 0.25f * k.D * k.E * std::cos (phi), y0 = k.py + 0.25f * k.D * std::sin (phi);
            const auto x1 = k.px + 0.92f * k.D * k.E * std::cos (phi), y1 = k.py + 0.92f * k.D * std::sin (phi);
            if (std::abs (y0 - k.cy) >= 0.85f * k.B || std::abs (y1 - k.cy) >= 0.85f * k.B)
                continue;
            g.setColour (alpha (heatColour ((0.6f + 0.4f * std::sin (4 * phi + pi * phase)) * k.I),
                                (0.5f + 0.5f * (0.5f + k.gx * std::cos (phi))) * (0.35f * k.l + 0.2f)));
            scratch.drawLine (g, { x0, y0, x1, y1 }, 0.35f);
        }
}

void SpatialMaxKnob::paintPupils (juce::Graphics& g, const Geometry& k) const
{
    const auto place = placePupils();
    const auto P = (0.25f * k.L2 + 0.15f) * k.D;
    const auto b = juce::jmin (1.0f, 1.2f * k.I);
    float lastK = 0.0f;

    for (int i = 0; i < 2; ++i)
    {
        const auto pos = place.pupil[i];
        // Dividing by E measures the pupil's distance within the iris's own circle; pupils farther
        // out are smaller, so at rho = 0.4 D, K is 0.94 P.
        const auto rho = juce::Point<float> ((pos.x - k.px) / k.E, pos.y - k.py).getDistanceFromOrigin();
        const auto K = (1.0f - 0.15f * rho / k.D) * P;
        lastK = K;

        auto ellipse = [&] (float vr) { scratch.fillEllipse (g, { pos.x - vr * k.E, pos.y - vr, 2 * vr * k.E, 2 * vr }); };

        // Four halos, drawn largest first, lie under the solid pupil.
        for (int n = 3; n >= 0; --n)
        {
            g.setColour (alpha (heatColour ((1.0f - 0.12f * n) * b), 0.3f - 0.06f * n));
            ellipse ((1.0f + 0.3f * n) * K);
        }
        g.setColour (heatColour (b));
        ellipse (K);

        // From a level of 0.75 a white core grows, reaching about 0.4 K with alpha 0.9 at full
        // level.
        if (k.l > 0.75f)
        {
            g.setColour (alpha (juce::Colours::white, 0.9f * 4 * (k.l - 0.75f)));
            ellipse (0.4f * K * 4 * (k.l - 0.75f) * (0.8f + 0.2f * k.pulse));
        }
    }

    // Above a level of 0.5, a line links the pupils and flickers eight times per phase cycle. The
    // midpoint disc is sized from the second pupil's K.
    if (k.l > 0.5f)
    {
        const auto beta = 0.5f + 0.5f * std::sin (8 * twoPi * phase);
        const auto lambda = 0.4f * (k.l - 0.5f) * beta;
        g.setColour (alpha (heatColour (0.9f * b), lambda));
        scratch.drawLine (g, { place.pupil[0], place.pupil[1] }, 0.8f + 0.5f * k.l);
        const auto mid = (place.pupil[0] + place.pupil[1]) * 0.5f;
        g.setColour (alpha (heatColour (b), 0.6f * lambda));
        scratch.fillDisc (g, mid.x, mid.y, 0.4f * lastK * beta);
    }
}
