/*
 * Draws a level knob as an animated night sky whose detail grows with the level. setLevel clamps
 * the level to 0..maxLevel, publishes it to levelMirror, rewrites the labels, calls onLevelChange
 * and repaints; vertical drags and wheel events both go through it. paint derives a = level /
 * maxLevel and passes it to helpers that each start at their own threshold: nebula above 0.1,
 * worlds above 0.15, shooting stars above 0.7 and a spiral above 0.85. The timer advances three
 * phases at rates that grow with a, tints the labels and redraws only when frameGate reports a
 * change while the knob is on screen.
 */
#include "knobs/MasterControlKnob.h"

#include "controls/OnScreen.h"
#include "dsp/CommonMath.h"

#include <cmath>

namespace
{
    using dsp::twoPi;
    using knobface::fillDisc;

    // Clamps a computed alpha to 0..1 before applying it to the colour.
    juce::Colour withAlphaClamped (juce::Colour c, double alpha)
    {
        return c.withAlpha ((float) juce::jlimit (0.0, 1.0, alpha));
    }

    // Applies f to the red, green and blue channels and keeps the alpha; used to lighten and
    // darken the worlds' colours.
    juce::Colour mapChannels (juce::Colour c, float (*f) (float))
    {
        return juce::Colour ((juce::uint8) f (c.getRed()), (juce::uint8) f (c.getGreen()),
                             (juce::uint8) f (c.getBlue()), c.getAlpha());
    }
}

double MasterControlKnob::Generator::next() noexcept
{
    // A 48-bit linear congruential step: multiply, add 11, then keep the low 48 bits.
    constexpr std::uint64_t mask = (std::uint64_t (1) << 48) - 1;
    state = (state * 0x5DEECE66Dull + 11u) & mask;
    // The top 32 of the 48 bits divided by 2^32 give a value in [0, 1). The cap keeps the result
    // at or below 0.9999999, since the largest raw value, (2^32 - 1) / 2^32, is above that.
    const auto d = (double) (std::uint32_t) (state >> 16) * (1.0 / 4294967296.0);
    return juce::jmin (d, 0.9999999);
}

// Smooth value noise: pseudo-random values at the eight integer lattice corners around the point
// are blended with the smoothstep 3t² - 2t³ along each axis. The blend is then moved from the
// hash's range (-1, 1] into (0, 1]. At integer coordinates every weight is 0, so the result is
// that corner's hash × 0.5 + 0.5.
float MasterControlKnob::noise3 (float x, float y, float z) noexcept
{
    auto hash = [] (std::uint32_t n)
    {
        n = (n << 13) ^ n;
        // Unsigned arithmetic wraps, and the mask keeps 31 bits, so m lies in 0..2^31 - 1 and 1 -
        // m / 2^30 lies in (-1, 1].
        const auto m = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
        return 1.0f - (float) m * (1.0f / 1073741824.0f);
    };

    const auto fx0 = std::floor (x), fy0 = std::floor (y), fz0 = std::floor (z);
    // One integer per corner: a step in x adds 1, in y 57 and in z 113, so the corners are n, n+1,
    // n+57, n+58, n+113, n+114, n+170 and n+171. Negative coordinates wrap as unsigned.
    const auto n = (std::uint32_t) ((int) fx0 + 57 * (int) fy0 + 113 * (int) fz0);
    const auto fx = x - fx0, fy = y - fy0, fz = z - fz0;
    const auto sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy), sz = fz * fz * (3 - 2 * fz);
    auto mix = [] (float p, float q, float t) { return p + (q - p) * t; };

    const auto a = mix (hash (n), hash (n + 1), sx),         b = mix (hash (n + 57), hash (n + 58), sx);
    const auto c = mix (hash (n + 113), hash (n + 114), sx), d = mix (hash (n + 170), hash (n + 171), sx);
    return mix (mix (a, b, sy), mix (c, d, sy), sz) * 0.5f + 0.5f;
}

MasterControlKnob::MasterControlKnob()
{
    Generator gen;
    // 150 stars are spread evenly over a disc of radius 0.95: the square root of a uniform draw
    // makes the radius follow area rather than distance.
    for (int i = 0; i < 150; ++i)
    {
        const auto angle = twoPi * (float) gen.next();
        const auto radius = 0.95f * std::sqrt ((float) gen.next());
        Star s;
        s.posX = std::cos (angle) * radius;
        s.posY = std::sin (angle) * radius;
        // Sizes run 0.5..2.5, brightness 0.3..1 and twinkle rates 2..10. The stars are only read
        // after construction, so the star field stays fixed for the knob's life.
        s.size = 0.5f + 2.0f * (float) gen.next();
        s.brightness = 0.3f + 0.7f * (float) gen.next();
        s.twinkleRate = 2.0f + 8.0f * (float) gen.next();
        stars.push_back (s);
    }

    const World table[] = {
        { 0.18f, 4.5f, 0.03f,  0, juce::Colour (0xffb4a08c), juce::Colour (0xff786450), false },
        { 0.28f, 3.2f, 0.045f, 0, juce::Colour (0xffe6c896), juce::Colour (0xffc8aa64), false },
        { 0.40f, 2.5f, 0.05f,  0, juce::Colour (0xff508cc8), juce::Colour (0xff3c7850), false },
        { 0.52f, 2.0f, 0.04f,  0, juce::Colour (0xffc86446), juce::Colour (0xff964632), false },
        { 0.68f, 1.2f, 0.09f,  0, juce::Colour (0xffdcb48c), juce::Colour (0xffb48c64), false },
        { 0.82f, 0.8f, 0.075f, 0, juce::Colour (0xffe6d2aa), juce::Colour (0xffc8b48c), true },
    };
    for (auto w : table)
    {
        // Only the phase comes from the generator, replacing the table's 0 so the worlds start
        // spread around their orbits.
        w.phase = 6.28f * (float) gen.next();
        worlds.push_back (w);
    }

    addAndMakeVisible (titleLabel);
    knobface::styleTitle (titleLabel, "MasterPro", juce::Colour (0xff5a5a5a));
    // Every animation frame repaints the knob, title strip included: the title's text is laid
    // out and drawn once per change (of text or colour), and copied in at each frame.
    titleLabel.setBufferedToImage (true);
    addAndMakeVisible (valueLabel);
    knobface::styleValue (valueLabel, juce::Colour (0xff888888), 10.0f, false);
    updateTitle();
    // The value label is written but kept hidden.
    valueLabel.setVisible (false);

    startTimer (25);
}

MasterControlKnob::~MasterControlKnob()
{
    stopTimer();
}

void MasterControlKnob::updateTitle()
{
    titleLabel.setText ("MasterPro (" + juce::String (level) + ")", juce::dontSendNotification);
    valueLabel.setText (juce::String (level), juce::dontSendNotification);
}

void MasterControlKnob::setLevel (int newLevel)
{
    // Example: a request of -3 becomes 0. onLevelChange fires on every call, including when
    // clamping leaves the level unchanged.
    level = juce::jlimit (0, maxLevel, newLevel);
    // Relaxed order: a reader of levelMirror gets the number only, with no ordering of other
    // memory.
    levelMirror.store (level, std::memory_order_relaxed);
    updateTitle();
    if (onLevelChange)
        onLevelChange (level);
    repaint();
}

void MasterControlKnob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();
        return;
    }

    dragging = true;
    lastY = (float) e.position.y;
}

void MasterControlKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // One level per 10 pixels; a small wobble while clicking changes nothing, and movement
    // short of a whole level is kept until it adds up to one.
    const auto moved = lastY - (float) e.position.y;
    if (std::abs (moved) <= 5.0f)
        return;

    // Example: starting from y 100, dragging to 93 moves 7 pixels, which gives 0 steps and keeps
    // the start. At 88 the drag has moved 12 pixels, which raises the level by one and makes 88
    // the new start. Dragging downward gives negative steps.
    const auto steps = (int) (moved / 10.0f);
    if (steps != 0)
    {
        setLevel (level + steps);
        lastY = (float) e.position.y;
    }
}

void MasterControlKnob::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void MasterControlKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One level per wheel event whatever its size; a deltaY of zero changes nothing.
    if (wheel.deltaY > 0.0f)
        setLevel (level + 1);
    else if (wheel.deltaY < 0.0f)
        setLevel (level - 1);
}

void MasterControlKnob::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // Example: a 100 x 140 knob gives min(104, 100) = 100, so r0 = 48, the centre at (50, 68)
    // under the 14-pixel title, and R = 44; the dial ends at y 112.
    const auto r0 = (float) (juce::jmin (h - 36, w) - 4) / 2.0f;
    const auto cx = (float) w / 2.0f, cy = r0 + 20.0f, R = r0 - 4.0f;
    const auto a = (float) level / (float) maxLevel;

    // A knob too small to hold a dial draws nothing.
    if (R <= 0.0f)
        return;

    // Above the halfway level the background moves toward a deep blue, by up to half the way at
    // full level.
    g.setColour (a > 0.5f ? juce::Colours::black.interpolatedWith (juce::Colour (0xff05050f), a - 0.5f)
                          : juce::Colours::black);
    fillDisc (g, cx, cy, R);

    {
        // Everything in this block is clipped to the dial. The saved state is restored when the
        // block ends, so the halo rings drawn after it can lie outside.
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path disc;
        disc.addEllipse (cx - R, cy - R, 2 * R, 2 * R);
        g.reduceClipRegion (disc);

        paintNebula (g, cx, cy, R, a);
        paintStars (g, cx, cy, R, a);

        if (a > 0.05f)
        {
            // The sun grows with a, and P pulses it between 0.8 and 1.0 of that size. Five glow
            // discs run from the widest and faintest (n = 4, alpha 0.03 × a) inward to alpha 0.15
            // × a, with a small bright core on top.
            const auto H = 0.08f * R * a, P = 0.9f + 0.1f * std::sin (3.0f * timePhase);
            const auto glow = juce::Colour (a < 0.5f ? 0xffffc864 : 0xffffffc8);
            for (int n = 4; n >= 0; --n)
            {
                g.setColour (withAlphaClamped (glow, 0.15 * a / (n + 1)));
                fillDisc (g, cx, cy, (0.8f * n + 1.0f) * H * P);
            }
            g.setColour (juce::Colour (0xfffffff0));
            fillDisc (g, cx, cy, H / 2.0f);
        }

        paintWorlds (g, cx, cy, R, a);
        paintShootingStarsAndSpiral (g, cx, cy, R, a);
    }

    if (a > 0.3f)
    {
        const auto P2 = 0.8f + 0.2f * std::sin (2.0f * timePhase);
        // A reaches 0.1 × P2 at full level. Four rings lie 2, 4, 6 and 8 pixels outside the rim,
        // the outermost faintest, and their colour steps through three bands split at 0.6 and
        // 0.85.
        const auto A = 0.1f * P2 * (a - 0.3f) / 0.7f;
        const auto colour = juce::Colour (a < 0.6f ? 0xff6496ff : a < 0.85f ? 0xff9664ff : 0xffc896ff);
        for (int n = 3; n >= 0; --n)
        {
            const auto rr = R + 2.0f + 2.0f * n;
            g.setColour (withAlphaClamped (colour, A / (n + 1)));
            g.drawEllipse (cx - rr, cy - rr, 2 * rr, 2 * rr, 2.0f);
        }
    }

    g.setColour (juce::Colour (0xff14141e));
    // The rim is drawn last, over the glow and the halo.
    g.drawEllipse (cx - R, cy - R, 2 * R, 2 * R, 2.0f);
}

void MasterControlKnob::paintNebula (juce::Graphics& g, float cx, float cy, float R, float a) const
{
    if (a <= 0.1f)
        return;

    // n ramps from 0 at a = 0.1 to 1 at full level and scales both the blobs' size and their
    // opacity.
    const auto n = (a - 0.1f) / 0.9f;
    const juce::uint32 layerColours[] = { 0xff502878, 0xff28508c, 0xff8c3c50 };

    for (int i = 0; i < 3; ++i)
    {
        auto colour = juce::Colour (layerColours[i]);
        if (a > 0.7f)
        {
            const auto e = (a - 0.7f) / 0.3f;
            // Above a = 0.7 the saturation grows by up to 1.5 times and each channel moves toward
            // white: k = 1.3 at full level turns a channel of 80 into 255 - 175 / 1.3 ≈ 120.
            colour = colour.withSaturation (juce::jmin (1.0f, colour.getSaturation() * (1.0f + 0.5f * e)));
            const auto k = 1.0f + 0.3f * e;
            colour = juce::Colour ((juce::uint8) (255.0f - (255.0f - colour.getRed()) / k),
                                   (juce::uint8) (255.0f - (255.0f - colour.getGreen()) / k),
                                   (juce::uint8) (255.0f - (255.0f - colour.getBlue()) / k));
        }

        // driftPhase enters through b, so the blobs slide slowly as the timer advances it.
        const auto b = 33.3f * i + driftPhase;
        for (int k = 0; k < 8; ++k)
        {
            const auto u = 2.0f * std::cos (0.8f * k + i) + 0.3f * b;
            const auto t = 2.0f * std::sin (1.1f * k + 0.5f * i);
            const auto K = noise3 (u, t, 0.5f * i);
            // Blobs whose noise is 0.4 or less are skipped; above that, their radius and centre
            // alpha grow with K - 0.4.
            if (K <= 0.4f)
                continue;

            const auto px = cx + 0.3f * R * std::cos (k + 0.1f * b) + 1.5f * R * (K - 0.5f);
            const auto py = cy + R * noise3 (u + 5.0f, t, (float) i) - 0.5f * R;
            const auto z = 1.2f * R * (K - 0.4f) * n;
            g.setGradientFill (juce::ColourGradient (withAlphaClamped (colour, 0.08 * n * (K - 0.4f)), px, py,
                                                     colour.withAlpha (0.0f), px + z, py + z, true));
            fillDisc (g, px, py, z);
        }
    }
}

void MasterControlKnob::paintStars (juce::Graphics& g, float cx, float cy, float R, float a) const
{
    for (const auto& s : stars)
    {
        // Example: a star of brightness 0.3 is hidden at a = 0.1 (0.25 - 0.35 < 0) and shows with
        // a factor of 0.15 at a = 0.2. A star of brightness 1 shows at any level above 0.
        const auto visibility = juce::jmin (1.0f, 2.5f * a - 0.5f * (1.0f - s.brightness));
        if (visibility <= 0.0f)
            continue;

        const auto sx = cx + s.posX * R, sy = cy + s.posY * R;
        // Each star swings between 0 and 1 at its own rate, and the posX offset keeps stars of
        // equal rate out of step.
        const auto twinkle = 0.5f + 0.5f * std::sin (s.twinkleRate * twinklePhase + 10.0f * s.posX);
        const auto alpha = s.brightness * twinkle * visibility;

        auto colour = juce::Colours::white;
        if (a > 0.5f && s.brightness > 0.7f)
        {
            // Noise at the star's fixed position gives a fixed tint: one colour above 0.85,
            // another above 0.7, white otherwise.
            const auto m = noise3 (10.0f * s.posX, 10.0f * s.posY, 0.0f);
            if (m > 0.85f)      colour = juce::Colour (255, 200, 150);
            else if (m > 0.7f)  colour = juce::Colour (180, 200, 255);
        }

        const auto L = (0.8f + 0.4f * a) * s.size;
        // From a = 0.4, bright stars get a faint wider glow that strengthens toward full level.
        if (a > 0.4f && s.brightness > 0.6f)
        {
            g.setColour (withAlphaClamped (colour, alpha * 0.15 * (a - 0.4f) / 0.6f));
            fillDisc (g, sx, sy, 1.5f * L);
        }
        g.setColour (withAlphaClamped (colour, alpha));
        fillDisc (g, sx, sy, 0.5f * L);
    }
}

void MasterControlKnob::paintWorlds (juce::Graphics& g, float cx, float cy, float R, float a) const
{
    if (a <= 0.15f)
        return;

    // D ramps from 0 at a = 0.15 to 1 at full level. It scales each world from 0.8 to 1.2 times
    // its size and fades in its highlight and ring.
    const auto D = (a - 0.15f) / 0.85f;
    for (size_t i = 0; i < worlds.size(); ++i)
    {
        // Each world from its own level on; compared in doubles so that world 6 waits for level 13.
        if (0.15 + 0.1 * (double) i > (double) level / maxLevel)
            continue;

        const auto& w = worlds[i];
        const auto rho = w.orbit * R, theta = w.speed * timePhase + w.phase;
        // Orbits are ellipses flattened to 0.4 of their width; their paths are drawn faintly from
        // a = 0.4.
        const auto px = cx + rho * std::cos (theta), py = cy + 0.4f * rho * std::sin (theta);
        const auto J = w.size * R * (0.8f + 0.4f * D);

        if (a > 0.4f)
        {
            g.setColour (withAlphaClamped (juce::Colour (100, 150, 200), (a - 0.4f) * 0.1f / 0.6f));
            g.drawEllipse (cx - rho, cy - 0.4f * rho, 2 * rho, 0.8f * rho, 0.5f);
        }

        auto ring = [&] (juce::Colour c, float alpha)
        {
            g.setColour (withAlphaClamped (c, alpha));
            g.drawEllipse (px - 2.2f * J, py - 0.66f * J, 4.4f * J, 1.32f * J, 1.5f);
        };

        // A ringed world's ring is drawn before the body over half of the orbit and after it over
        // the other half, so it passes behind the body and then in front.
        if (w.hasRing && std::sin (theta) > 0.0f)
            ring (w.darkColour, 0.4f * D);

        // Lightening moves each channel a sixth of the way to white (a channel of 180 becomes
        // about 192); darkening scales it by 0.769 (180 becomes 138).
        const auto light = mapChannels (w.lightColour, [] (float c) { return 255.0f - (255.0f - c) * 0.8333333f; });
        const auto dark = mapChannels (w.darkColour, [] (float c) { return c * 0.7692308f; });
        g.setGradientFill (juce::ColourGradient (light, px - 0.3f * J, py - 0.3f * J, dark, px + 0.5f * J, py + 0.5f * J, true));
        fillDisc (g, px, py, J);

        g.setColour (withAlphaClamped (juce::Colours::white, 0.3f * D));
        // A small highlight sits up and to the left of the world's centre.
        g.fillEllipse (px - 0.62f * J, py - 0.62f * J, 0.4f * J, 0.4f * J);

        if (w.hasRing && std::sin (theta) <= 0.0f)
            ring (w.lightColour, 0.5f * D);
    }
}

void MasterControlKnob::paintShootingStarsAndSpiral (juce::Graphics& g, float cx, float cy, float R, float a) const
{
    if (a > 0.7f)
    {
        const auto e = (a - 0.7f) / 0.3f;
        // Two to five streaks: 2 + (int) (3e), so five appear only at full level.
        const auto count = 2 + (int) (3.0f * e);
        for (int i = 0; i < count; ++i)
        {
            // Each streak repeats on its own cycle and shows during the first 30 % of it. It fades
            // in and out with sin(πu) while its end slides 0.5 R along the diagonal.
            const auto f = std::fmod ((0.7f * i + 2.0f) * timePhase + 17.3f * i, 1.0f);
            if (f >= 0.3f)
                continue;

            const auto u = f / 0.3f;
            const auto sx = cx + 0.9f * R * std::cos (1.7f * i + 0.5f), sy = cy + 0.6f * R * std::sin (1.7f * i + 0.5f);
            const auto ex = sx - 0.4f * R * u, ey = sy + 0.3f * R * u;
            g.setGradientFill (juce::ColourGradient (withAlphaClamped (juce::Colours::white, 0.8 * e * std::sin (juce::MathConstants<float>::pi * u)),
                                                     sx, sy, juce::Colour (0x00c8dcff), ex, ey, false));
            g.drawLine (sx, sy, ex, ey, 2.0f);
        }
    }

    if (a > 0.85f)
    {
        // Two arms half a turn apart, each with 14 dots from r 0.2 to 0.85 of R, fainter outward;
        // q tops out at 0.05.
        const auto q = 0.05f * (a - 0.85f) / 0.15f;
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 14; ++k)
            {
                const auto r = 0.2f + 0.05f * k;
                const auto angle = 4.0f * r + 0.5f * timePhase + (float) i * juce::MathConstants<float>::pi;
                const auto dot = 8.0f * noise3 (5.0f * r, 3.0f * i, driftPhase) + 3.0f;
                g.setColour (withAlphaClamped (juce::Colour (180, 200, 255), (1.0f - r) * q));
                fillDisc (g, cx + r * R * std::cos (angle), cy + 0.5f * r * R * std::sin (angle), dot);
            }
    }
}

void MasterControlKnob::resized()
{
    const auto w = getWidth(), h = getHeight();
    titleLabel.setBounds (0, 0, w, 14);
    // The value label sits 10 pixels below the dial's bottom: 122 for the 100 x 140 example, whose
    // dial ends at 112.
    valueLabel.setBounds (0, juce::jmin (h - 36, w) + 22, w, 12);
}

void MasterControlKnob::timerCallback()
{
    // Uses the same a as paint. The phases wrap at 100 and move faster with the level: timePhase
    // gains 0.01 per tick at level 0 and 0.04 at full level.
    const auto a = (float) level / (float) maxLevel;

    auto advance = [] (float& phase, float by)
    {
        phase += by;
        if (phase > 100.0f)
            phase -= 100.0f;
    };
    advance (timePhase, 0.01f + 0.03f * a);
    advance (twinklePhase, 0.08f + 0.15f * a);
    advance (driftPhase, 0.005f + 0.02f * a);

    if (a > 0.01f)
    {
        // The labels pulse between two colours, and the pulse is mixed into the grey by up to 0.8
        // at full level. When a is 0.01 or less they return to their plain greys.
        const auto pulse = juce::Colour (0xff6496ff).interpolatedWith (juce::Colour (0xffc864ff),
                                                                        0.5f + 0.5f * std::sin (0.5f * twinklePhase));
        const auto colour = juce::Colour (0xff5a5a5a).interpolatedWith (pulse, 0.8f * a);
        titleLabel.setColour (juce::Label::textColourId, colour);
        valueLabel.setColour (juce::Label::textColourId, colour);
    }
    else
    {
        titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff5a5a5a));
        valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xff888888));
    }

    // At level 0 the sky is empty and black: nothing on it moves, so nothing is drawn again
    // until the level or the size changes. From level 1 its stars twinkle at every tick.
    frameGate.begin (*this);
    frameGate.mark ((float) level, 0.0f);
    if (level > 0)
        frameGate.mark (timePhase, 0.0f);

    // A frame is drawn only while the knob is on screen; showing it again draws it whole.
    if (frameGate.changed() && controls::isOnScreen (*this))
        controls::repaintUncovered (*this);
}
