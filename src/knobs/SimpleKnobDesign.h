#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** Geometry and small drawing pieces that the self-drawn simple knobs (volume, pan, pitch and
    the engine knobs) share. Each knob still paints its own face; these keep the dial's place,
    its angle convention and the caption strip identical between them. */
namespace simpleknob
{
    /** The dial inside a component of the given size: a square of side min(W, H) - 4, centred,
        with the dial's centre 2 px above the square's and a radius of 0.32 of the side. */
    struct Geometry
    {
        float size = 0.0f, x0 = 0.0f, y0 = 0.0f, cx = 0.0f, cy = 0.0f, r = 0.0f;

        static Geometry of (int width, int height) noexcept
        {
            Geometry g;
            g.size = (float) juce::jmin (width, height) - 4.0f;
            g.x0 = ((float) width - g.size) * 0.5f;
            g.y0 = ((float) height - g.size) * 0.5f;
            g.cx = g.x0 + g.size * 0.5f;
            g.cy = g.y0 + g.size * 0.5f - 2.0f;
            g.r = 0.32f * g.size;
            return g;
        }

        /** Screen angle of a dial position t (0 lower left, 0.5 straight up, 1 lower right). */
        static float angleFor (float t) noexcept
        {
            return juce::MathConstants<float>::pi * (0.75f + 1.5f * t);
        }

        juce::Point<float> pointAt (float angle, float radius) const noexcept
        {
            return { cx + radius * std::cos (angle), cy + radius * std::sin (angle) };
        }

        /** The strip at the bottom of the square that holds the caption. */
        juce::Rectangle<float> captionStrip() const noexcept
        {
            const auto h = juce::jmin (size, 12.0f);
            return { x0, y0 + size - h, size, h };
        }
    };

    inline void drawRadialLine (juce::Graphics& g, const Geometry& geo, float angle,
                                float fromRadius, float toRadius, float thickness)
    {
        g.drawLine ({ geo.pointAt (angle, fromRadius), geo.pointAt (angle, toRadius) }, thickness);
    }

    inline void drawCaption (juce::Graphics& g, const Geometry& geo, const juce::String& caption)
    {
        g.setColour (juce::Colour (0xff444444));
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (caption, geo.captionStrip(), juce::Justification::centred, true);
    }

    /** A knob's round body: a radial gradient from `light` over `mid` to `dark`, a `rim` outline and
        a soft highlight at the upper left. */
    inline void drawRoundBody (juce::Graphics& g, const Geometry& geo, juce::Colour light, juce::Colour mid,
                               juce::Colour dark, juce::Colour rim)
    {
        const auto cx = geo.cx, cy = geo.cy, r = geo.r;
        juce::ColourGradient body (light, cx - 0.3f * r, cy - 0.3f * r, dark, cx + 0.5f * r, cy + 0.5f * r, true);
        body.addColour (0.5, mid);
        g.setGradientFill (body);
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        g.setColour (rim);
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.5f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (cx - 0.6f * r, cy - 0.7f * r, 0.5f * r, 0.3f * r);
    }

    /** The specular spot on a knob's centre dot. */
    inline void drawDotReflection (juce::Graphics& g, const Geometry& geo, juce::uint8 alpha)
    {
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillEllipse (geo.cx - 2.0f, geo.cy - 2.8f, 4.0f, 2.0f);
    }

    /** The pan and pitch knobs' scale track: a 270-degree arc `radius` from the centre, from the
        dial's first position to its last, open at the bottom where the caption stands. A path's
        arc counts its angles from 12 o'clock, a quarter turn behind Geometry's screen angles. */
    inline void drawTrack (juce::Graphics& g, const Geometry& geo, float radius)
    {
        const auto quarter = 0.5f * juce::MathConstants<float>::pi;
        juce::Path track;
        track.addCentredArc (geo.cx, geo.cy, radius, radius, 0.0f, Geometry::angleFor (0.0f) + quarter,
                             Geometry::angleFor (1.0f) + quarter, true);
        g.setColour (juce::Colour (0xff333344));
        g.strokePath (track, juce::PathStrokeType (2.0f));
    }

    /** The pan and pitch knobs' pointer from the centre at `angle` (a `glow` line under a thinner
        `line`) and the centre dot over it in `dot`, with its reflection. */
    inline void drawPointerAndDot (juce::Graphics& g, const Geometry& geo, float angle, juce::Colour glow,
                                   juce::Colour line, juce::Colour dot)
    {
        g.setColour (glow);
        drawRadialLine (g, geo, angle, 0.0f, 0.75f * geo.r, 4.0f);
        g.setColour (line);
        drawRadialLine (g, geo, angle, 0.0f, 0.75f * geo.r, 2.0f);

        g.setColour (dot);
        g.fillEllipse (geo.cx - 4.0f, geo.cy - 4.0f, 8.0f, 8.0f);
        drawDotReflection (g, geo, 0x99);
    }

    /** The pan and pitch knobs' value bubble: `text` on a dark box with an `outline`. */
    inline void drawValueBox (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour outline, const juce::String& text)
    {
        g.setColour (juce::Colour (0xee1a1a2e));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (outline);
        g.drawRoundedRectangle (box, 4.0f, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText (text, box, juce::Justification::centred, false);
    }

    /** Text for a pan position: "Center" (or the given short form) near the middle, else the
        whole percentage and the side, e.g. "25% R" or "40% L". */
    inline juce::String panText (float pan, const juce::String& centre = "Center")
    {
        if (std::abs (pan) < 0.02f)
            return centre;

        return pan >= 0.0f ? juce::String ((int) (pan * 100.0f)) + "% R"
                           : juce::String ((int) (-pan * 100.0f)) + "% L";
    }
}
