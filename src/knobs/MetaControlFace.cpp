/*
 * Draws the MetaControl knob's face from the state that the knob's timer keeps: pulsePhase, swirl,
 * the nodes, waves and particles, energy and overload. paint turns the component size and the
 * slider value into a centre c, a radius r and a value v in 0..1. It then draws either the dormant
 * disc or the core followed by the value-gated layers, and finally the overload marks, the outer
 * energy ring and the readout. Painting only reads that state, except that tendrils and waves
 * rebuild the shared scratch path, and the overload layer places the cross marks if none exist
 * yet.
 */
#include "knobs/MetaControlKnob.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cmath>

// The MetaControl face. Layers go from the back to the front; each one appears above its own
// value threshold, so a knob near 0 costs a few circles and the busiest face stays within a
// few dozen short paths.

namespace
{
    using dsp::twoPi;
    using knobface::strokeCircle;
    using knobface::fillDisc;

    // A uniform float in 0..1 from the shared system generator; tendril zigzags and the overload
    // shake draw fresh values on every paint, so two paints of the same state differ.
    float faceRandom01()
    {
        return juce::Random::getSystemRandom().nextFloat();
    }

    // Clamps first, so a computed opacity outside 0..1, such as a negative one from a sine term,
    // lands on the nearest end.
    juce::Colour withOpacity (juce::Colour colour, float opacity)
    {
        return colour.withAlpha (juce::jlimit (0.0f, 1.0f, opacity));
    }
}

void MetaControlKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The face square is the smaller of width and height less 26, minus 4: an 80 x 100 component
    // gives min (74, 80) - 4 = 70, so r = 24.5.
    const float d = std::min (h - 26.0f, w) - 4.0f;

    // Too small a component draws nothing at all, not even the readout.
    if (d <= 0.0f)
        return;

    // The centre is the component's centre, not the centre of the d square.
    const juce::Point<float> c (w / 2.0f, h / 2.0f);
    const float r = 0.35f * d;
    // The slider runs 0..100, so a value of 50 gives v = 0.5.
    const float v = (float) (slider.getValue() / 100.0);

    strokeCircle (g, c, r + 2.0f, juce::Colour (0xff222233), 2.5f);

    // Dormant needs both a value under 1% and an energy under 5, so energy alone keeps the face
    // awake; frameShowsChange repeats this test and must stay in step with it.
    if (v < 0.01f && energy < 5.0f)
    {
        paintDormant (g, c, r);
    }
    else
    {
        paintCore (g, c, r, v);

        // At v = 0.2 the tendrils, waves and particles appear but the rays do not.
        if (v > 0.1f)  paintTendrils (g, c, r, v);
        if (v > 0.05f) paintWaves (g, c, r, v);
        if (v > 0.15f) paintParticles (g, c, r, v);
        if (v > 0.25f) paintRays (g, c, r, v);

        // Runs for any awake value; it tests the energy itself.
        paintOverload (g, c, r);

        if (v > 0.01f)
            strokeCircle (g, c, r + 1.0f, withOpacity (energyColour (energy), 0.4f * v), 1.5f);
    }

    // Drawn last in both branches, so the readout always sits on top.
    paintReadout (g, c);
}

void MetaControlKnob::paintDormant (juce::Graphics& g, juce::Point<float> c, float r) const
{
    // The last argument makes the gradient radial, its bright point up and to the left of centre.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff121218), c.x - 0.3f * r, c.y - 0.3f * r,
                                             juce::Colour (0xff050508), c.x + 0.5f * r, c.y + 0.5f * r, true));
    fillDisc (g, c.x, c.y, r);
    strokeCircle (g, c, r - 2.0f, juce::Colour (0xff181825), 1.0f);
    strokeCircle (g, c, r, juce::Colour (0xff2a2a35), 1.5f);
}

void MetaControlKnob::paintCore (juce::Graphics& g, juce::Point<float> c, float r, float v) const
{
    const float e = energy / 100.0f;
    // The pulse brightness: with sin = 0, energy 0 and v = 1 it is 0.15; its top is 0.5 at sin =
    // 1, energy 100 and v = 1, and v = 0 scales it down to 30%.
    const float p = (0.15f + 0.15f * std::sin (pulsePhase) + 0.2f * e) * (0.3f + 0.7f * v);

    // Towards 0 the core fades from a white-hot centre and blue rim to a dim slate.
    const auto centre = juce::Colour (0xffffffc8).interpolatedWith (juce::Colour (0xff1e1e32), 1.0f - v);
    // At v = 1 the first colour of each pair is used as is, at v = 0 the second.
    const auto edge = juce::Colour (0xff6496ff).interpolatedWith (juce::Colour (0xff141428), 1.0f - v);
    g.setGradientFill (juce::ColourGradient (withOpacity (centre, p), c.x, c.y,
                                             withOpacity (edge, 0.5f * p), c.x + 0.8f * r, c.y + 0.8f * r, true));
    fillDisc (g, c.x, c.y, r);

    if (v > 0.05f)
    {
        // 1 + floor (3v) halo rings: v = 0.5 gives 2, v = 1 gives 4, each 2.5 px further out and
        // 0.05 fainter.
        const int halos = 1 + (int) (3.0f * v);

        for (int i = 0; i < halos; ++i)
            strokeCircle (g, c, r + 2.5f * (float) i,
                        withOpacity (juce::Colour (0x64, 0xc8, 0xff), (0.2f - 0.05f * (float) i) * v * (0.5f + 0.5f * e)),
                        1.5f);
    }
}

void MetaControlKnob::paintTendrils (juce::Graphics& g, juce::Point<float> c, float r, float v)
{
    // One to eight roots, capped by the node count: v = 0.5 lights 4.
    const int count = std::min (1 + (int) (7.0f * v), (int) nodes.size());
    // Branches per root are lastBranch + 1: one below v = 0.5, two up to just under 1, three at v
    // = 1.
    const int lastBranch = (int) (2.0f * v);
    // 4 to 8 segments per bolt: v = 0.5 gives 6.
    const int segments = 4 + (int) (4.0f * v);
    const float scatter = r * (0.05f + 0.1f * v);
    const juce::PathStrokeType::JointStyle joints = juce::PathStrokeType::mitered;

    for (int i = 0; i < count; ++i)
    {
        const auto& n = nodes[(size_t) i];

        // Brightness is recomputed on every tick and can drop below zero; dim roots draw nothing.
        if (n.brightness < 0.1f)
            continue;

        const float glow = (0.3f + 0.7f * v) * n.brightness;
        // The reach mixes the node's fixed radius (0.7..1), its random-walk jitter and a sine that
        // is offset per node.
        const float wobble = (0.1f * std::sin (2.0f * pulsePhase + n.angle) + n.jitter + n.radius) * (0.5f + 0.5f * v);
        // The swirl turns every tendril slowly around the centre.
        const float theta = n.angle + 0.01f * swirl;
        const auto end = c + juce::Point<float> (std::cos (theta), std::sin (theta)) * (1.2f * r * wobble);

        for (int j = 0; j <= lastBranch; ++j)
        {
            scratch.clear();
            scratch.startNewSubPath (c);

            // Only interior points are scattered; the bolt always starts at c and ends exactly at
            // end.
            for (int k = 1; k < segments; ++k)
            {
                // One offset for both axes: the bolt zigzags along the diagonal.
                const float o = (faceRandom01() - 0.5f) * scatter;
                const auto on = c + (end - c) * ((float) k / (float) segments);
                scratch.lineTo (on.x + o, on.y + o);
            }

            scratch.lineTo (end);

            // Each further branch is tinted differently: branch 0 uses red 100 and green 200,
            // branch 1 uses red 150 and green 230.
            const auto colour = juce::Colour ((juce::uint8) ((2 + j) * 50), (juce::uint8) ((200 + 30 * j) % 256),
                                              (juce::uint8) 255);
            g.setColour (withOpacity (colour, 0.8f * (1.0f - 0.3f * (float) j) * glow));
            // Later branches are fainter and thinner: branch 0 is v + 1 px wide, branch 2 is v px.
            g.strokePath (scratch, juce::PathStrokeType (v + 1.0f - 0.5f * (float) j, joints, juce::PathStrokeType::butt));
        }
    }
}

void MetaControlKnob::paintWaves (juce::Graphics& g, juce::Point<float> c, float r, float v)
{
    // One to four rings: v = 0.7 gives 3.
    const int count = std::min (1 + (int) (3.0f * v), (int) waves.size());
    const float opacity = (0.5f + 0.5f * energy / 100.0f) * (0.2f + 0.4f * v);
    constexpr int points = 64;

    for (int i = 0; i < count; ++i)
    {
        const auto& wave = waves[(size_t) i];
        const float f = (0.3f + 0.7f * v) * wave.amplitude;
        scratch.clear();

        for (int j = 0; j < points; ++j)
        {
            const float t = (float) j * twoPi / (float) points;
            // The ring's radius swings by f around 0.6 r as it goes around the circle.
            const float radius = (0.6f + f * std::sin (t * wave.speed + wave.phase)) * r;
            const auto at = c + juce::Point<float> (std::cos (t), std::sin (t)) * radius;
            if (j == 0)
                scratch.startNewSubPath (at);
            else
                scratch.lineTo (at);
        }

        scratch.closeSubPath();
        g.setColour (withOpacity (wave.colour, opacity));
        g.strokePath (scratch, juce::PathStrokeType (1.0f + 0.5f * v));
    }
}

void MetaControlKnob::paintParticles (juce::Graphics& g, juce::Point<float> c, float r, float v) const
{
    // Two to twenty particles: v = 0.5 gives 11.
    const int count = std::min (2 + (int) (18.0f * v), (int) particles.size());
    const float rim = r * (0.8f + 0.7f * v);

    for (int i = 0; i < count; ++i)
    {
        const auto& p = particles[(size_t) i];
        // q is the fraction of life used; a particle past its life waits for the next tick's
        // reset.
        const float q = p.age / p.life;

        if (q > 1.0f)
            continue;

        const float a = twoPi * p.angle;
        // A new particle starts at the rim and reaches the centre as q reaches 1; its angle is in
        // turns, so it is scaled by twoPi.
        const auto at = c + juce::Point<float> (std::cos (a), std::sin (a)) * ((1.0f - q) * rim);
        g.setColour (withOpacity (p.colour, (0.3f + 0.7f * v) * (1.0f - q) * 0.8f));
        // A particle shrinks to half its size by the end of its life.
        fillDisc (g, at.x, at.y, 0.5f * (1.0f - 0.5f * q) * p.size * (0.5f + 0.5f * v));
    }
}

void MetaControlKnob::paintRays (juce::Graphics& g, juce::Point<float> c, float r, float v) const
{
    const float e = energy / 100.0f;
    // 4 + floor (16v) + floor (0.04 energy): v = 0.5 with energy 50 gives 4 + 8 + 2 = 14 rays.
    const int n = (int) (16.0f * v) + (int) (0.04f * std::max (0.0f, energy)) + 4;
    const float outer = (0.8f + 0.4f * v + 0.3f * e) * r;
    const auto colour = energyColour (energy);

    for (int i = 0; i < n; ++i)
    {
        // Rays are spaced evenly and turned as a group by the swirl.
        const float theta = (float) i * twoPi / (float) n + 0.02f * swirl;
        const juce::Point<float> dir (std::cos (theta), std::sin (theta));
        g.setColour (withOpacity (colour, (0.5f + 0.5f * std::sin ((float) i + pulsePhase)) * (0.15f + 0.35f * v)));
        // Each ray runs from 0.7 r out to a reach that grows with both value and energy.
        g.drawLine ({ c + dir * (0.7f * r), c + dir * outer }, 1.0f + 0.5f * v);
    }
}

void MetaControlKnob::paintOverload (juce::Graphics& g, juce::Point<float> c, float r)
{
    if (energy > 94.0f)
    {
        // Placed here only if nothing has placed them yet; stepEnergy and resized re-place them.
        if (crossPoints.empty())
            placeCrossPoints();

        g.setColour (juce::Colour (0xccff3264));

        for (const auto& p : crossPoints)
        {
            // Each mark is a 4 px plus sign.
            g.drawLine (p.x - 2.0f, p.y, p.x + 2.0f, p.y, 2.0f);
            g.drawLine (p.x, p.y - 2.0f, p.x, p.y + 2.0f, 2.0f);
        }
    }

    // Because overload = (energy - 96) * 0.25, the 0.1 floor means the rings first appear at an
    // energy of 96.4.
    if (energy > 96.0f && overload >= 0.1f)
    {
        // The shake moves up to 0.15 r overload in each axis and is drawn again on every paint.
        const float dx = (faceRandom01() - 0.5f) * r * overload * 0.3f;
        const float dy = (faceRandom01() - 0.5f) * r * overload * 0.3f;
        const auto shaken = c + juce::Point<float> (dx, dy);

        // Five rings 2 px apart, each 0.08 fainter, all scaled by the overload.
        for (int i = 0; i < 5; ++i)
            strokeCircle (g, shaken, r + 2.0f * (float) i,
                        withOpacity (juce::Colour (0xff, 0x1e, 0x32), (0.5f - 0.08f * (float) i) * overload), 1.0f);
    }
}

void MetaControlKnob::paintReadout (juce::Graphics& g, juce::Point<float> c) const
{
    g.setColour (readoutColour());
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    // A 40 x 10 box centred on c; text too long for it is shortened with an ellipsis.
    g.drawText (readoutText(), juce::Rectangle<int> ((int) (c.x - 20.0f), (int) (c.y - 5.0f), 40, 10),
                juce::Justification::centred, true);
}
