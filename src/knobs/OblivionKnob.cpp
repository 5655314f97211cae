/*
 * Renders the ToneMax knob as a turning pixel globe. timerCallback moves the rotation and cloud
 * drift by steps that grow with the slider value, and repaints only when one of them moved or no
 * image exists yet. paint refreshes the cached image through refreshGlobe, which calls pixelAt for
 * every pixel; paintDirect draws the same pixels without the cache. pixelAt projects each pixel
 * onto a sphere, then layers the hashed ocean texture, the isLand continents with polar ice, the
 * drifting clouds, the lighting and an edge haze.
 */
#include "knobs/OblivionKnob.h"

#include <cmath>
#include <cstdint>

OblivionKnob::OblivionKnob()
    : MacroSliderKnob (Look ("ToneMax", juce::Colour (0xff2f63c0), juce::Colour (0xff88bbff), juce::Colour (0xff4488ff))
                           .withAnyLeftDrag())
{
}

void OblivionKnob::timerCallback()
{
    const auto a = (float) slider.getValue() / 100.0f;
    // Growth is quadratic in the value: a = 1 gives b = 0.05, a full turn in 20 ticks; a = 0.5
    // gives 0.0125.
    const auto b = 0.05f * a * a;

    rotation += b;
    // Clouds move even when the rotation barely does: a = 1 gives 0.095 per tick.
    cloudDrift += 0.02f * a + 1.5f * b;

    // Each step stays under one turn, so a single subtraction keeps both values in 0..1.
    if (rotation > 1.0f)   rotation -= 1.0f;
    if (cloudDrift > 1.0f) cloudDrift -= 1.0f;

    // At zero the globe stands still, and the frame would be the one already shown.
    if (globeRotation != rotation || globeDrift != cloudDrift || ! globe.isValid())
        repaintFrame();
}

int OblivionKnob::globeSize (int w, int h) noexcept
{
    // Leaves 30 px of height; if that leaves under 20, the full height is used. At 100 x 40, min
    // (10, 100) is under 20, so the side is 40.
    auto s = juce::jmin (h - 30, w);
    if (s < 20)
        s = juce::jmin (h, w);
    return juce::jmax (s, 10);
}

float OblivionKnob::texture (double p, double q, double r, int k) noexcept
{
    // Truncated to 32 bits first, so negative coordinates hash by their two's complement.
    // A coordinate with no 64-bit integer (NaN, infinite, huge) hashes as 0.
    auto low8 = [] (double x)
    {
        // The range test keeps the int64 cast defined; only the low byte of each coordinate feeds
        // the hash.
        return std::abs (x) < 9.0e18 ? (std::uint32_t) (std::int32_t) (std::int64_t) x & 0xffu : 0u;
    };

    // Unsigned arithmetic wraps modulo 2^32; the mask clears the top bit.
    const std::uint32_t h = (low8 (p) * 374761393u + low8 (q) * 668265263u - low8 (r) * 873357471u
                             + (std::uint32_t) k) & 0x7fffffffu;
    return (float) (h % 1000u) / 1000.0f;
}

bool OblivionKnob::isLand (double l, double b) noexcept
{
    auto sq = [] (double x) { return x * x; };

    // Six regions, each a box with an ellipse test inside it except the third, which is a plain
    // box; lambda is in turns and beta is latitude shifted to 0..1.
    return (l > 0.15 && l < 0.35 && b > 0.55 && b < 0.85 && 100 * sq (b - 0.7) + 100 * sq (l - 0.25) < 1.2)
        || (l > 0.22 && l < 0.38 && b > 0.25 && b < 0.55 && 72 * sq (l - 0.3) + 64 * sq (b - 0.4) < 1.0)
        || (l > 0.45 && l < 0.55 && b > 0.6 && b < 0.75)
        || (l > 0.45 && l < 0.58 && b > 0.3 && b < 0.6 && 64 * sq (b - 0.45) + 225 * sq (l - 0.51) < 1.3)
        || (l > 0.55 && l < 0.85 && b > 0.55 && b < 0.8 && 64 * sq (b - 0.67) + 36 * sq (l - 0.7) < 1.5)
        || (l > 0.75 && l < 0.88 && b > 0.28 && b < 0.42 && 196 * sq (l - 0.82) + 196 * sq (b - 0.35) < 0.8);
}

juce::PixelARGB OblivionKnob::pixelAt (int i, int j, int n, float rot, float drift) noexcept
{
    // n / 2 is integer division; e leaves a 2 px margin. With n = 64, pixels more than 30 px from
    // (32, 32) are transparent.
    const double rad = n / 2, e = rad - 2.0;
    const double Y = (i - rad) / e, X = (j - rad) / e;

    if (X * X + Y * Y > 1.0)
        return juce::PixelARGB (0, 0, 0, 0);

    // Z is the sphere's depth toward the viewer: 1 at the centre, 0 at the rim.
    const double Z = std::sqrt (1.0 - X * X - Y * Y);
    // atan2 gives -pi..pi, which maps to 0..1 turns before the rotation is added: the centre
    // column gets 0.5 + rot.
    auto lambda = std::fmod (std::atan2 (X, Z) / juce::MathConstants<double>::pi * 0.5 + 0.5 + rot, 1.0);
    if (lambda < 0.0)
        lambda += 1.0;
    // phi runs from -0.5 at the top row to 0.5 at the bottom.
    const double phi = 0.5 * Y;

    // Ocean shading in 0.5..1, which raises each channel above its base.
    const double t = 0.5 + 0.5 * texture (3000.0 * lambda, 3000.0 * phi);
    int c[3] = { (int) (20 + 30 * t), (int) (60 + 40 * t), (int) (140 + 60 * t) };

    if (isLand (lambda, phi + 0.5))
    {
        const double g = juce::jlimit (0.0, 1.0, 0.4 + 0.4 * texture (10000.0 * lambda, 10000.0 * phi, 0.0, -755470360));
        const auto aphi = std::abs (phi);

        // Land beyond 0.4 of latitude is ice.
        if (aphi > 0.4)
        {
            c[0] = 250; c[1] = 250; c[2] = 255;
        }
        else
        {
            // Between 0.35 and 0.4 the blend factor shrinks: at 0.4 it is half of g, at 0.35 it is
            // all of g.
            const double by = aphi > 0.35 ? juce::jmax (0.0, (0.45 - aphi) / 0.1) * g : g;
            const int from[3] = { 0x8b, 0x77, 0x45 }, to[3] = { 0x22, 0x8b, 0x22 };
            for (int k = 0; k < 3; ++k)
                c[k] = (int) (from[k] + (to[k] - from[k]) * by);
        }
    }

    // lambda - rot is fixed to the screen, so clouds follow the drift and not the surface; the
    // third coordinate also moves with the drift, so the cloud pattern changes as well as sliding.
    const double cloud = texture (5000.0 * std::fmod ((double) drift + lambda - rot + 1.0, 1.0), 4000.0 * phi,
                                  1000.0 * (3.0 * drift + 2.0));
    if (cloud > 0.55)
    {
        // Whitening tops out at 0.85: a cloud value of 0.9 gives 0.7.
        const double F = juce::jmin (0.85, 2.0 * (cloud - 0.55));
        for (auto& x : c)
            x = (int) (x + (255 - x) * F);
    }

    // The light factor is 0.6..1.2, so the lit side can exceed 255 before the clamp.
    const double L = 0.6 + 0.6 * juce::jlimit (0.0, 1.0, 0.5 + 0.5 * (-0.5 * X - 0.7 * Y + 0.5 * Z));
    for (auto& x : c)
        x = juce::jlimit (0, 255, (int) (x * L));

    // Haze is 0 at the centre and 0.4 at the rim, cubed so it stays near the edge.
    const double P = 0.4 * std::pow (1.0 - Z, 3.0);
    const int haze[3] = { 100, 180, 255 };
    for (int k = 0; k < 3; ++k)
        c[k] = (int) (c[k] + (haze[k] - c[k]) * P);

    return juce::PixelARGB (255, (juce::uint8) c[0], (juce::uint8) c[1], (juce::uint8) c[2]);
}

void OblivionKnob::paintDirect (juce::Graphics& g) const
{
    const auto n = globeSize (getWidth(), getHeight());
    const auto left = globeLeft (getWidth(), getHeight());

    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const auto p = pixelAt (i, j, n, rotation, cloudDrift);
            if (p.getAlpha() == 0)
                continue;
            g.setColour (juce::Colour (p.getRed(), p.getGreen(), p.getBlue(), p.getAlpha()));
            // Same placement as paint: centred horizontally, globeTop px down.
            g.fillRect (left + j, globeTop + i, 1, 1);
        }
}

void OblivionKnob::refreshGlobe()
{
    const auto n = globeSize (getWidth(), getHeight());

    // When the value is 0 nothing moves, so the same image is reused on every paint.
    if (globe.isValid() && globe.getWidth() == n && globeRotation == rotation && globeDrift == cloudDrift)
        return;

    globe = juce::Image (juce::Image::ARGB, n, n, true);
    {
        // The scope ends the bitmap access before the cached angles are updated.
        juce::Image::BitmapData data (globe, juce::Image::BitmapData::writeOnly);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                {
                const auto p = pixelAt (i, j, n, rotation, cloudDrift);
                // setPixelColour takes x first, so the column j goes before the row i.
                data.setPixelColour (j, i, juce::Colour (p.getRed(), p.getGreen(), p.getBlue(), p.getAlpha()));
            }
    }

    globeRotation = rotation;
    globeDrift = cloudDrift;
}

void OblivionKnob::paint (juce::Graphics& g)
{
    refreshGlobe();
    g.drawImageAt (globe, globeLeft (getWidth(), getHeight()), globeTop);
}
