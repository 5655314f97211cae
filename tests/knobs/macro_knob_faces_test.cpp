#include <gtest/gtest.h>

#include "knobs/KnobFace.h"
#include "knobs/MasterControlKnob.h"
#include "knobs/OblivionKnob.h"
#include "knobs/SpatialMaxKnob.h"
#include "knobs/StrokeReach.h"
#include "knobs/TextureProKnob.h"

#include "support/PixelProbe.h"

#include <cmath>

namespace macro_knob_faces_test
{

// The animated faces of the ToneMax, SpatialMax, TexturePro and MasterPro knobs: what one timer
// tick advances, what each value shows, and that every face renders at any value.

namespace
{
    juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    int opaquePixels (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    }

    juce::Colour titleColour (MacroSliderKnob& k) { return k.titleLabel.findColour (juce::Label::textColourId); }
}

TEST (MacroKnobFaces, ToneMaxTurnsWithItsValue)
{
    struct Case { double value; float rotation, drift; };
    const Case cases[] = { { 0, 0.0f, 0.0f }, { 50, 0.0125f, 0.02875f }, { 100, 0.05f, 0.095f } };

    for (const auto& c : cases)
    {
        OblivionKnob knob;
        knob.stopTimer();
        knob.slider.setValue (c.value, juce::dontSendNotification);
        knob.timerCallback();
        EXPECT_NEAR (knob.getRotation(), c.rotation, 1e-6f) << c.value;
        EXPECT_NEAR (knob.getCloudDrift(), c.drift, 1e-6f) << c.value;

        // Both wrap once a turn is complete.
        for (int i = 0; i < 30; ++i)
            knob.timerCallback();
        EXPECT_LE (knob.getRotation(), 1.0f);
        EXPECT_LE (knob.getCloudDrift(), 1.0f);
    }
}

TEST (MacroKnobFaces, ToneMaxGlobeSizeAndHash)
{
    // Size rule: below 20 the label strip is given up; never below 10, centred even if that
    // pushes it past the left edge.
    struct Size { int w, h, n, left; };
    const Size sizes[] = { { 65, 95, 65, 0 }, { 80, 60, 30, 25 }, { 40, 45, 40, 0 }, { 8, 100, 10, -1 }, { 5, 5, 10, -2 } };
    for (const auto& s : sizes)
    {
        EXPECT_EQ (OblivionKnob::globeSize (s.w, s.h), s.n) << s.w << "x" << s.h;
        EXPECT_EQ (OblivionKnob::globeLeft (s.w, s.h), s.left) << s.w << "x" << s.h;
    }

    // Only the low 8 bits of each truncated number count; negative numbers wrap like unsigned.
    EXPECT_EQ (OblivionKnob::texture (0, 0), 0.0f);
    EXPECT_EQ (OblivionKnob::texture (1, 0), OblivionKnob::texture (257.9, 0));
    EXPECT_EQ (OblivionKnob::texture (-1, 0), OblivionKnob::texture (255, 0));
    EXPECT_NEAR (OblivionKnob::texture (1, 0), (374761393u % 1000u) / 1000.0f, 1e-6f);
    EXPECT_NEAR (OblivionKnob::texture (0, 0, 1), ((0u - 873357471u) & 0x7fffffffu) % 1000u / 1000.0f, 1e-6f);

    // A narrow knob still draws a 10-pixel globe, clipped at its left edge.
    OblivionKnob knob;
    knob.stopTimer();
    knob.setSize (8, 100);
    EXPECT_GT (opaquePixels (render (knob)), 0);

    // Pixels outside the disc are transparent; inside they are opaque.
    EXPECT_EQ (OblivionKnob::pixelAt (0, 0, 40, 0, 0).getAlpha(), 0);
    EXPECT_EQ (OblivionKnob::pixelAt (20, 20, 40, 0, 0).getAlpha(), 255);
}

TEST (MacroKnobFaces, ToneMaxCachedGlobeMatchesDirectPaint)
{
    for (const double value : { 0.0, 37.0, 100.0 })
    {
        OblivionKnob knob;
        knob.stopTimer();
        knob.setSize (70, 100);
        knob.slider.setValue (value, juce::dontSendNotification);
        for (int i = 0; i < 7; ++i)
            knob.timerCallback();

        // Twice through the cache (the second reuses the image) against the direct paint.
        for (int pass = 0; pass < 2; ++pass)
        {
            juce::Image cached (juce::Image::ARGB, 70, 100, true), direct (juce::Image::ARGB, 70, 100, true);
            { juce::Graphics g (cached); knob.paint (g); }
            { juce::Graphics g (direct); knob.paintDirect (g); }

            int differing = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 70; ++x)
                    differing += cached.getPixelAt (x, y) != direct.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << value << " pass " << pass;
        }
    }
}

TEST (MacroKnobFaces, SpatialMaxOverdriveLabelsAndPupils)
{
    SpatialMaxKnob knob;
    knob.stopTimer();
    knob.setSize (65, 95);

    int calls = 0;
    bool last = false;
    knob.onOverdriveChange = [&] (bool on) { ++calls; last = on; };
    knob.setOverdrive (true);
    knob.setOverdrive (true);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (last);
    EXPECT_EQ (titleColour (knob), juce::Colour (0xffff4444));

    // The next tick takes the title back to the value's ramp.
    knob.timerCallback();
    EXPECT_EQ (titleColour (knob), juce::Colour (0xff444444));
    EXPECT_EQ (knob.valueLabel.findColour (juce::Label::textColourId), juce::Colour (0xff444444));
    knob.setOverdrive (false);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (titleColour (knob), juce::Colour (0xff424242));

    // The ramp's band edges.
    EXPECT_EQ (SpatialMaxKnob::labelColour (0.2f, 0), juce::Colour (0xff663300));
    EXPECT_EQ (SpatialMaxKnob::labelColour (0.4f, 0), juce::Colour (0xffff6600));
    EXPECT_EQ (SpatialMaxKnob::labelColour (0.6f, 0), juce::Colour (0xffff2200));
    EXPECT_EQ (SpatialMaxKnob::labelColour (0.8f, 0), juce::Colour (0xffffcc00));

    // Heat ramp: dark blue at 0, white at the top, each band continuing the last.
    struct Heat { float x; juce::uint8 r, g, b; };
    const Heat heats[] = { { 0.0f, 10, 10, 40 }, { 0.15f, 30, 40, 140 }, { 0.45f, 90, 180, 40 }, { 0.6f, 255, 255, 0 },
                           { 0.9f, 255, 35, 30 }, { 1.0f, 255, 255, 255 } };
    for (const auto& h : heats)
    {
        const auto c = SpatialMaxKnob::heatColour (h.x);
        EXPECT_EQ (c.getRed(), h.r) << h.x;
        EXPECT_EQ (c.getGreen(), h.g) << h.x;
        EXPECT_EQ (c.getBlue(), h.b) << h.x;
    }

    // The pupils stay inside their circle (scaled horizontally by the squash) at every phase.
    for (const double value : { 0.0, 40.0, 80.0, 100.0 })
    {
        knob.slider.setValue (value, juce::dontSendNotification);
        for (int i = 0; i <= 200; ++i)
        {
            knob.setPhase ((float) i / 200.0f);
            const auto p = knob.placePupils();
            for (const auto& q : p.pupil)
            {
                const auto dx = (q.x - p.centre.x) / p.squash, dy = q.y - p.centre.y;
                EXPECT_LE (std::hypot (dx, dy), p.limit + 1e-3f) << value << " " << i;
            }
        }
    }
}

TEST (MacroKnobFaces, TextureProBeatsAndRests)
{
    // The pulse: 1 at the start, its peaks, and exactly 1 through the second half of the cycle.
    struct Pulse { float f, p; };
    const Pulse pulses[] = { { 0.0f, 1.0f }, { 0.1f, 1.15f }, { 0.2f, 1.05f }, { 0.3f, 1.15f }, { 0.5f, 1.0f }, { 0.75f, 1.0f }, { 0.999f, 1.0f } };
    for (const auto& p : pulses)
        EXPECT_NEAR (TextureProKnob::pulseAt (p.f), p.p, 1e-5f) << p.f;

    TextureProKnob knob;
    knob.stopTimer();
    knob.timerCallback();
    // At 0 the heart still beats and sways.
    EXPECT_FLOAT_EQ (knob.getBeatPhase(), 0.02f);
    EXPECT_FLOAT_EQ (knob.getSwayPhase(), 0.05f);
    EXPECT_FLOAT_EQ (knob.getSparkPhase(), 0.03f);
    EXPECT_NEAR (knob.beatCycle(), 3.0f * 0.02f / juce::MathConstants<float>::twoPi, 1e-6f);

    // Phases wrap below 2 pi.
    knob.slider.setValue (100.0, juce::dontSendNotification);
    for (int i = 0; i < 200; ++i)
        knob.timerCallback();
    EXPECT_LE (knob.getSwayPhase(), juce::MathConstants<float>::twoPi);

    ASSERT_EQ (knob.getSparks().size(), 40u);
    for (const auto& s : knob.getSparks())
    {
        EXPECT_TRUE (s.angle >= 0 && s.angle < 1 && s.height >= 0 && s.height < 1);
        EXPECT_TRUE (s.speed >= 0.3f && s.speed < 1.0f && s.size >= 1 && s.size < 4 && s.brightness >= 0.3f && s.brightness < 1.0f);
    }
}

TEST (MacroKnobFaces, StrokesInsideTheirReachKeepEveryPixel)
{
    // The paths that push a stroke furthest from its points: a zigzag whose turns sharpen until
    // the stroker blunts its mitres, a nearly level wave like a thread running off the left
    // edge, open stitches and a curve; each stroked in place and moved, over a clear and an
    // opaque backdrop. Narrowing the clip to the reach must not lose a single pixel.
    juce::Path zigzag, wave, stitches, curve;
    zigzag.startNewSubPath (20.0f, 60.0f);
    for (float x = 20.0f, step = 14.0f; step > 0.3f; step *= 0.8f)
        zigzag.lineTo (x += step, zigzag.getCurrentPosition().y > 50.0f ? 40.3f : 60.0f);
    wave.startNewSubPath (-12.0f, 55.0f);
    for (int i = 1; i <= 20; ++i)
        wave.lineTo (-12.0f + 9.1f * (float) i, 55.0f + 4.5f * std::sin (0.6f * (float) i) - (i > 6 && i < 14 ? 3.2f : 0.0f));
    for (float x = 30.5f; x < 160.0f; x += 16.3f)
    {
        stitches.startNewSubPath (x - 1.0f, 50.2f); stitches.lineTo (x + 4.0f, 46.2f);
        stitches.startNewSubPath (x + 1.0f, 50.2f); stitches.lineTo (x - 4.0f, 54.2f);
    }
    curve.startNewSubPath (40.0f, 70.0f);
    curve.cubicTo (60.0f, 10.0f, 100.0f, 110.0f, 150.0f, 42.7f);

    struct Case { const char* name; const juce::Path& path; float thickness, offset; };
    const Case cases[] = {
        { "zigzag", zigzag, 6.0f, 0.0f }, { "zigzag moved", zigzag, 2.5f, 1.5f }, { "wave", wave, 2.5f, 1.5f },
        { "thin wave", wave, 0.8f, 0.0f }, { "stitches", stitches, 2.0f, 1.0f }, { "curve", curve, 4.0f, -2.0f },
    };

    for (const auto& c : cases)
        for (const auto backdrop : { juce::Colours::transparentBlack, juce::Colour (0xff203040) })
        {
            SCOPED_TRACE (c.name);
            const auto stroke = [&] (bool confined)
            {
                return pixel_probe::draw (180, 120, [&] (juce::Graphics& g)
                {
                    g.fillAll (backdrop);
                    if (confined)
                        g.reduceClipRegion (knobface::strokeReach (c.path, c.thickness, c.offset));
                    g.setColour (juce::Colour (0xb0c8c8d2));
                    g.strokePath (c.path, juce::PathStrokeType (c.thickness),
                                  juce::AffineTransform::translation (c.offset, c.offset));
                });
            };
            const auto plain = stroke (false);
            ASSERT_GT (pixel_probe::count (plain, [backdrop] (juce::Colour p) { return p != backdrop; }), 100);
            EXPECT_EQ (pixel_probe::differences (plain, stroke (true), plain.getBounds()), 0);
        }
}

TEST (MacroKnobFaces, MasterProGeneratorNoiseAndLabels)
{
    MasterControlKnob knob;
    knob.stopTimer();

    const float phases[] = { 3.8838f, 4.1105f, 0.1835f, 1.0715f, 2.3104f, 2.5675f };
    ASSERT_EQ (knob.getWorlds().size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (knob.getWorlds()[i].phase, phases[i], 1e-4f) << i;
    EXPECT_TRUE (knob.getWorlds()[5].hasRing);

    ASSERT_EQ (knob.getStars().size(), 150u);
    for (const auto& s : knob.getStars())
        EXPECT_LE (std::hypot (s.posX, s.posY), 0.95f + 1e-5f);

    // The generator's first state and draw, worked by hand.
    MasterControlKnob::Generator gen;
    const auto d = gen.next();
    EXPECT_EQ (gen.state, (42ull * 0x5DEECE66Dull + 11ull) & ((1ull << 48) - 1));
    EXPECT_DOUBLE_EQ (d, (double) (std::uint32_t) (gen.state >> 16) / 4294967296.0);

    // Noise stays in 0..1 and meets the lattice hash at whole coordinates.
    for (float x = -3.0f; x < 3.0f; x += 0.37f)
    {
        const auto n = MasterControlKnob::noise3 (x, 1.3f * x, 0.5f);
        EXPECT_TRUE (n >= 0.0f && n <= 1.0f) << x;
    }
    EXPECT_FLOAT_EQ (MasterControlKnob::noise3 (2.0f, 3.0f, 4.0f), MasterControlKnob::noise3 (2.0f, 3.0f, 4.0f));

    // Level 0: grey labels, phases at their slowest; the top level pulses violet.
    knob.timerCallback();
    EXPECT_NEAR (knob.getTimePhase(), 0.01f, 1e-6f);
    EXPECT_EQ (knob.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xff5a5a5a));
    EXPECT_EQ (knob.valueLabel.findColour (juce::Label::textColourId), juce::Colour (0xff888888));
    knob.setLevel (25);
    EXPECT_EQ (knob.getLevel(), 19);
    knob.timerCallback();
    EXPECT_NE (knob.titleLabel.findColour (juce::Label::textColourId), juce::Colour (0xff5a5a5a));
}

TEST (MacroKnobFaces, MasterProLevelsShowTheirLayers)
{
    // At 0 the disc is black and empty (every star's visibility is negative); from level 1 on
    // something lights inside it, and more as the level rises.
    MasterControlKnob knob;
    knob.stopTimer();
    knob.setSize (80, 110);
    const float cx = 40.0f, cy = 55.0f, inner = 28.0f;   // disc radius 31 at this size

    auto lightInside = [&] (int level)
    {
        knob.setLevel (level);
        const auto image = render (knob);
        long sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (std::hypot (x + 0.5f - cx, y + 0.5f - cy) < inner)
                {
                    const auto c = image.getPixelAt (x, y);
                    sum += c.getRed() + c.getGreen() + c.getBlue();
                }
        return sum;
    };

    EXPECT_EQ (lightInside (0), 0);
    long previous = 0;
    for (const int level : { 1, 3, 13, 14, 17, 19 })
    {
        const auto light = lightInside (level);
        EXPECT_GT (light, previous) << level;
        previous = light;
    }
}

TEST (MacroKnobFaces, EveryFaceRendersAtAnyValue)
{
    OblivionKnob toneMax;
    SpatialMaxKnob spatialMax;
    TextureProKnob texturePro;
    MasterControlKnob masterPro;
    MacroSliderKnob* sliders[] = { &toneMax, &spatialMax, &texturePro };

    for (const double value : { 0.0, 50.0, 100.0 })
    {
        for (auto* k : sliders)
        {
            k->stopTimer();
            k->setSize (65, 95);
            k->slider.setValue (value, juce::dontSendNotification);
            for (int i = 0; i < 5; ++i)
                k->timerCallback();
            EXPECT_GT (opaquePixels (render (*k)), 100) << k->titleLabel.getText();
        }

        masterPro.stopTimer();
        masterPro.setSize (65, 95);
        masterPro.setLevel ((int) (value / 100.0 * 19.0));
        masterPro.timerCallback();
        EXPECT_GT (opaquePixels (render (masterPro)), 100) << value;
    }

    // Too small for a face: nothing is drawn, nothing fails.
    for (auto* k : sliders)
    {
        k->setSize (10, 12);
        render (*k);
    }
    masterPro.setSize (10, 12);
    render (masterPro);
}
TEST (MacroKnobFaces, ShapesDrawnThroughKeptPathsAreThoseGraphicsDraws)
{
    // One set of paths serves every shape of a frame, and the next frame's: each shape must come
    // out as Graphics' own call draws it, whatever the shape before it left in those paths (a
    // ring fills between two outlines, a stroke is built on another path).
    const juce::Path wave = [] {
        juce::Path p;
        p.startNewSubPath (4.3f, 30.2f);
        for (int i = 1; i <= 20; ++i)
            p.lineTo (4.3f + 3.1f * (float) i, 30.2f + 4.0f * std::sin (0.6f * (float) i));
        return p;
    }();

    auto drawAll = [&wave] (juce::Graphics& g, knobface::ShapeScratch* scratch)
    {
        for (int frame = 0; frame < 2; ++frame)
        {
            const auto d = 0.37f * (float) frame;
            g.setColour (juce::Colour (0x80ff6040));
            if (scratch != nullptr) scratch->drawEllipse (g, { 10.2f + d, 8.7f, 40.0f, 40.0f }, 2.0f);
            else                    g.drawEllipse (10.2f + d, 8.7f, 40.0f, 40.0f, 2.0f);
            g.setColour (juce::Colour (0x9040a0ff));
            if (scratch != nullptr) scratch->fillEllipse (g, { 20.6f, 15.1f + d, 23.5f, 23.5f });
            else                    g.fillEllipse (20.6f, 15.1f + d, 23.5f, 23.5f);
            g.setColour (juce::Colour (0xc0e0e0e0));
            if (scratch != nullptr) scratch->drawEllipse (g, { 30.1f, 40.4f, 30.0f + d, 12.0f }, 0.6f);
            else                    g.drawEllipse (30.1f, 40.4f, 30.0f + d, 12.0f, 0.6f);
            if (scratch != nullptr) scratch->strokePath (g, wave, juce::PathStrokeType (2.5f), juce::AffineTransform::translation (1.5f, 1.5f + d));
            else                    g.strokePath (wave, juce::PathStrokeType (2.5f), juce::AffineTransform::translation (1.5f, 1.5f + d));
            g.setColour (juce::Colour (0xff20c060));
            if (scratch != nullptr) scratch->drawLine (g, { 5.5f, 60.2f, 70.3f + d, 48.9f }, 0.35f);
            else                    g.drawLine (5.5f, 60.2f, 70.3f + d, 48.9f, 0.35f);
            if (scratch != nullptr) scratch->fillDisc (g, 60.3f, 20.8f + d, 6.2f);
            else                    knobface::fillDisc (g, 60.3f, 20.8f + d, 6.2f);
        }
    };

    juce::Image kept (juce::Image::ARGB, 80, 70, true), direct (juce::Image::ARGB, 80, 70, true);
    knobface::ShapeScratch scratch;
    {
        juce::Graphics g (kept);
        drawAll (g, &scratch);
    }
    {
        juce::Graphics g (direct);
        drawAll (g, nullptr);
    }

    int differing = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 80; ++x)
            differing += kept.getPixelAt (x, y) == direct.getPixelAt (x, y) ? 0 : 1;
    EXPECT_EQ (differing, 0);
    EXPECT_GT (opaquePixels (direct), 1000);
}

TEST (MacroKnobFaces, MasterProsTitleFollowsItsPulsingColour)
{
    // The title is drawn once per change and copied in at each frame: at the top level its
    // colour pulses from tick to tick, and every frame shows the colour of that tick.
    MasterControlKnob knob;
    knob.stopTimer();
    knob.setSize (90, 90);
    knob.setLevel (MasterControlKnob::maxLevel);

    auto titleStrip = [&knob]
    {
        auto image = render (knob);
        return image.getClippedImage (knob.titleLabel.getBounds()).createCopy();
    };

    for (int tick = 0; tick < 6; ++tick)
    {
        knob.timerCallback();
        titleStrip();                 // the copy is made at this colour
        const auto before = knob.titleLabel.findColour (juce::Label::textColourId);
        knob.timerCallback();
        ASSERT_NE (knob.titleLabel.findColour (juce::Label::textColourId), before) << tick;
        const auto copied = titleStrip();

        knob.titleLabel.setBufferedToImage (false);
        const auto drawn = titleStrip();
        knob.titleLabel.setBufferedToImage (true);

        int differing = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                differing += copied.getPixelAt (x, y) == drawn.getPixelAt (x, y) ? 0 : 1;
        EXPECT_EQ (differing, 0) << tick;
    }
}

}  // namespace macro_knob_faces_test
