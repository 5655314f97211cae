#include "knobs/TextureProKnob.h"

#include "knobs/StrokeReach.h"
#include "dsp/CommonMath.h"

#include <cmath>
#include <random>

namespace
{
    using dsp::twoPi;

    juce::Colour faded (juce::Colour c, float a)
    {
        return c.withAlpha (juce::jlimit (0.0f, 1.0f, a));
    }
}

TextureProKnob::TextureProKnob()
    : MacroSliderKnob (Look ("TexturePro", juce::Colour (0xffb82846), juce::Colour (0xffff6688), juce::Colour (0xffdd3355))
                           .withDoubleClickReset())
{
    // The sparks differ from one run to the next; only their ranges matter.
    std::random_device device;
    std::mt19937 generator (device());
    auto unit = [&generator] { return (float) (generator() >> 8) * (1.0f / 16777216.0f); };

    for (int i = 0; i < 40; ++i)
    {
        Spark s;
        s.angle = unit();
        s.height = unit();
        s.speed = 0.3f + 0.7f * unit();
        s.size = 1.0f + 3.0f * unit();
        s.brightness = 0.3f + 0.7f * unit();
        sparks.push_back (s);
    }
}

void TextureProKnob::timerCallback()
{
    const auto v = (float) slider.getValue() / 100.0f;

    auto advance = [] (float& p, float by)
    {
        p += by;
        if (p > twoPi)
            p -= twoPi;
    };
    advance (beatPhase, 0.02f + 0.03f * v);
    advance (swayPhase, 0.05f + 0.1f * v);
    advance (sparkPhase, 0.03f + 0.05f * v);

    // At rest the heart swells and the threads sway by a tenth of a pixel a tick: a whole
    // frame is drawn only once that adds up to something the eye can see.
    if (frameShowsChange (v))
        repaintFrame();
}

TextureProKnob::Heart TextureProKnob::heartNow (float v) const noexcept
{
    Heart k;
    const auto w = getWidth(), h = getHeight();
    k.cx = (float) w / 2.0f;
    const auto m = juce::jmin (h - 30, w);
    k.cy = (float) m / 2.0f + 16.0f;
    k.R = (float) m / 2.0f - 6.0f;
    k.s = 1.0f + (pulseAt (beatCycle()) - 1.0f) * (v + 0.5f);
    k.S = k.s * k.R;
    k.q = juce::jlimit (0.0f, 1.0f, 4.0f * (k.s - 1.0f));
    const auto a = (25.0f * v + 15.0f) * swayPhase;
    k.hx = k.cx + 3.0f * v * std::sin (a);
    k.hy = k.cy + 2.1f * v * std::cos (1.3f * a);
    return k;
}

bool TextureProKnob::frameShowsChange (float v)
{
    constexpr auto pixelStep = knobface::FrameGate::quarterPixel;

    frameGate.begin (*this);
    frameGate.mark (v, 0.0f);

    const auto k = heartNow (v);
    if (k.R > 0.0f)
    {
        frameGate.mark ({ k.hx, k.hy }, pixelStep);

        // The threads' ends lie 1.1 S beside the heart's centre and their lowest line 0.45 S
        // below its top one: no point of heart or thread moves more than 1.22 times S does.
        frameGate.mark (1.22f * k.S, pixelStep);

        // q tints the body and the rings; the fastest of those colours, the light shade's
        // green, moves about 65 levels over q's range.
        frameGate.mark (65.0f * k.q, 1.0f);

        // Each thread's wave at a point is A sin (x + 0.5 sway + c): between two frames no
        // point moves further than the two waves' phasors lie apart.
        for (int c = 0; c < 3; ++c)
        {
            const auto A = 3.0f + 1.5f * std::sin (2.0f * swayPhase + (float) c);
            const auto phi = 0.5f * swayPhase;
            frameGate.mark ({ A * std::cos (phi), A * std::sin (phi) }, pixelStep);
        }

        if (v > 0.1f)
        {
            // A spark strays at most 0.7 R per radian of its phase, and one that reaches the
            // top starts again at the bottom.
            frameGate.mark (0.7f * k.R * sparkPhase, pixelStep);
            int restarted = 0;
            for (const auto& s : sparks)
                restarted += s.height - 0.1f * s.speed * sparkPhase < 0.0f ? 1 : 0;
            frameGate.mark ((float) restarted, 0.0f);
        }
    }

    return frameGate.changed();
}

float TextureProKnob::pulseAt (float f) noexcept
{
    if (f < 0.1f) return 1.0f + 0.15f * f / 0.1f;
    if (f < 0.2f) return 1.15f - 0.1f * (f - 0.1f) / 0.1f;
    if (f < 0.3f) return 1.05f + 0.1f * (f - 0.2f) / 0.1f;
    if (f < 0.5f) return 1.15f - 0.15f * (f - 0.3f) / 0.2f;
    return 1.0f;
}

float TextureProKnob::beatCycle() const noexcept
{
    const auto v = (float) slider.getValue() / 100.0f;
    return std::fmod ((8.0f * v + 3.0f) * beatPhase, twoPi) / twoPi;
}

juce::Path TextureProKnob::heart (float x, float y, float k)
{
    juce::Path p;
    p.startNewSubPath (x, y + 0.45f * k);
    p.cubicTo (x - 0.55f * k, y + 0.1f * k, x - 0.605f * k, y - 0.35f * k, x, y - 0.15f * k);
    p.cubicTo (x + 0.605f * k, y - 0.35f * k, x + 0.55f * k, y + 0.1f * k, x, y + 0.45f * k);
    p.closeSubPath();
    return p;
}

void TextureProKnob::paint (juce::Graphics& g)
{
    const auto v = (float) slider.getValue() / 100.0f;
    const auto k = heartNow (v);
    const auto cx = k.cx, cy = k.cy, R = k.R;

    // Too small to hold the heart: the radius would be negative.
    if (R <= 0.0f)
        return;

    const auto S = k.S, q = k.q, hx = k.hx, hy = k.hy;

    const int base[3] = { (int) (180 + 50 * v + 25 * q), (int) (20 + 30 * q), (int) (30 + 20 * q) };
    auto channelColour = [&base] (auto f) { return juce::Colour ((juce::uint8) f (base[0]), (juce::uint8) f (base[1]), (juce::uint8) f (base[2])); };
    const auto baseColour = channelColour ([] (int c) { return c; });
    const auto light = channelColour ([q] (int c) { return (int) (255.0f - (255.0f - c) / (1.3f + 0.3f * q)); });
    const auto dark = channelColour ([] (int c) { return (int) (c * 0.7142857f); });

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillPath (heart (hx + 2.0f, hy + 3.0f, S));

    const auto body = heart (hx, hy, S);
    juce::ColourGradient bodyFill (light, hx - 0.3f * S, hy - 0.3f * S, dark, hx + 0.4f * S, hy + 0.5f * S, true);
    bodyFill.addColour (0.5, baseColour);
    g.setGradientFill (bodyFill);
    g.fillPath (body);

    g.setGradientFill (juce::ColourGradient (faded (juce::Colours::white, 0.6f + 0.2f * q), hx - 0.25f * S, hy - 0.3f * S,
                                             juce::Colours::white.withAlpha (0.0f), hx, hy, true));
    g.fillPath (heart (hx - 0.1f * S, hy - 0.05f * S, 0.5f * S));

    g.setColour (light.withAlpha ((juce::uint8) 0x66));
    scratch.strokePath (g, body, juce::PathStrokeType (1.5f));

    paintThreads (g, hx, hy, S);
    paintSparks (g, cx, cy, R, v);

    for (int n = 3; n >= 0; --n)
    {
        const auto rr = R + 4.0f + 3.0f * n;
        g.setColour (faded (juce::Colour (255, 50, 80), (0.1f + 0.15f * v + 0.1f * q) / (n + 1)));
        scratch.drawEllipse (g, { cx - rr, cy - rr, 2 * rr, 2 * rr }, 2.0f);
    }

    g.setColour (juce::Colour (0xff3c281e));
    scratch.drawEllipse (g, { cx - R, cy - R, 2 * R, 2 * R }, 2.0f);
}

void TextureProKnob::paintThreads (juce::Graphics& g, float hx, float hy, float S) const
{
    for (int c = 0; c < 3; ++c)
    {
        const auto y0 = hy - 0.25f * S + 0.35f * c * S;
        const auto xL = hx - 1.1f * S;
        const auto A = 3.0f + 1.5f * std::sin (2.0f * swayPhase + c);

        auto pointAt = [&] (float u)
        {
            const auto x = xL + 2.2f * S * u;
            auto y = y0 + A * std::sin (12.0f * u + 0.5f * swayPhase + 2.0f * c);
            const auto d = std::abs (x - hx) / S;
            if (d < 0.9f)
            {
                const auto b = 0.15f * S * std::sqrt (1.0f - d * d);
                y += hy > y0 ? -0.5f * b : 0.3f * b;
            }
            return juce::Point<float> (x, y);
        };

        thread.clear();
        thread.startNewSubPath (xL, y0);
        for (int i = 1; i <= 20; ++i)
            thread.lineTo (pointAt ((float) i / 20.0f));

        stitches.clear();
        for (int k = 0; k < 8; ++k)
        {
            const auto p = pointAt (((float) k + 0.5f) / 8.0f);
            if (std::abs (p.x - hx) > 0.95f * S)
                continue;
            stitches.startNewSubPath (p.x - 1, p.y); stitches.lineTo (p.x + 4, p.y - 4);
            stitches.startNewSubPath (p.x - 1, p.y); stitches.lineTo (p.x + 4, p.y + 2);
            stitches.startNewSubPath (p.x + 1, p.y); stitches.lineTo (p.x - 4, p.y + 4);
            stitches.startNewSubPath (p.x + 1, p.y); stitches.lineTo (p.x - 4, p.y - 2);
        }

        // On a large face the threads' nearly level strokes made the renderer allocate and copy
        // scan tables of several hundred kilobytes per stroke (see strokeReach): they are drawn
        // inside the band they can reach, which keeps the same pixels.
        juce::Graphics::ScopedSaveState band (g);
        auto reach = knobface::strokeReach (thread, 2.5f, 1.5f);
        if (! stitches.isEmpty())
            reach = reach.getUnion (knobface::strokeReach (stitches, 2.0f, 1.0f));
        g.reduceClipRegion (reach);

        g.setColour (juce::Colour (0x661e1e1e));
        scratch.strokePath (g, thread, juce::PathStrokeType (2.5f), juce::AffineTransform::translation (1.5f, 1.5f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb4b4be), 0.0f, y0 - 5.0f, juce::Colour (0xff64646e), 0.0f, y0 + 5.0f, false));
        scratch.strokePath (g, thread, juce::PathStrokeType (2.0f));
        g.setColour (juce::Colour (0x99dcdce6));
        scratch.strokePath (g, thread, juce::PathStrokeType (0.8f));

        g.setColour (juce::Colour (0x80282828));
        scratch.strokePath (g, stitches, juce::PathStrokeType (2.0f), juce::AffineTransform::translation (1.0f, 1.0f));
        g.setColour (juce::Colour (0xffa0a0aa));
        scratch.strokePath (g, stitches, juce::PathStrokeType (1.5f));
        g.setColour (juce::Colour (0xb2c8c8d2));
        scratch.strokePath (g, stitches, juce::PathStrokeType (0.7f));
    }
}

void TextureProKnob::paintSparks (juce::Graphics& g, float cx, float cy, float R, float v) const
{
    if (v <= 0.1f)
        return;

    for (const auto& s : sparks)
    {
        auto D = s.height - 0.1f * s.speed * sparkPhase;
        if (D < 0.0f)
            D += 1.0f;
        const auto x = cx + std::cos (twoPi * s.angle + 0.5f * sparkPhase) * (0.3f + 0.9f * D) * R;
        const auto y = cy - 1.2f * D * R;
        const auto F = (0.5f * v + 0.5f) * s.brightness;
        const auto colour = juce::Colour ((juce::uint8) (200 + 55 * F), (juce::uint8) (50 + 100 * F), (juce::uint8) (80 + 80 * F));
        g.setColour (faded (colour, ((1.0f - D) * 0.7f + 0.3f) * juce::jmin (1.0f, 2.0f * (v - 0.1f)) * s.brightness));
        const auto d = (v + 1.0f) * s.size;
        scratch.fillEllipse (g, { x - d / 2, y - d / 2, d, d });
    }
}
