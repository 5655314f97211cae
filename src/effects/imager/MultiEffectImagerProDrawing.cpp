// The imager panel's face: title, the ANALYSIS box with its eight feature bars, the six level
// meters along the bottom and the glow around FRAZZLE.
#include "effects/imager/MultiEffectImagerPro.h"

namespace
{
    /** Each channel moved towards white, keeping `fraction` of its distance: the light end of a
        bar's gradient. */
    juce::Colour lighter (juce::Colour c, float fraction, juce::uint8 alpha)
    {
        // Keeps `fraction` of each channel's distance to 255: with 2/3, a channel of 0 becomes 85
        // and one of 204 becomes 221.
        auto towardsWhite = [fraction] (juce::uint8 ch) { return (juce::uint8) (255.0f - (255.0f - (float) ch) * fraction); };
        return juce::Colour (towardsWhite (c.getRed()), towardsWhite (c.getGreen()), towardsWhite (c.getBlue()), alpha);
    }
}

// Draws back to front: panel face, bevel, title, ANALYSIS box, meters, then the FRAZZLE glow, so
// the glow lies over everything else.
void MultiEffectImagerPro::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8e8e8), 0.0f, 0.0f, juce::Colour (0xffb8b8b8), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (juce::Colour (0xffffffff).withAlpha (0.8f));
    // The white edge and the grey one inside it form a bevel; jmax keeps the sizes at zero rather
    // than negative on a panel under 4 px.
    g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 6.0f, 1.0f);
    g.setColour (juce::Colour (0xff808080));
    g.drawRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f), 5.0f, 1.0f);

    g.setColour (juce::Colour (0xff000000));
    g.setFont (juce::Font ("Times New Roman", 12.0f, juce::Font::bold | juce::Font::italic));
    g.drawFittedText ("MULTI EFFECT IMAGER", titleArea, juce::Justification::centredLeft, 1, 0.8f);

    if (analysisArea.getWidth() > 0 && analysisArea.getHeight() > 0)
        paintAnalysis (g);
    // The meters appear only while a picture is loaded; without one the bottom strip stays bare.
    if (imageLoaded.load())
        paintMeters (g);
    if (frazzleFlash)
        paintFrazzleGlow (g);
}

void MultiEffectImagerPro::paintAnalysis (juce::Graphics& g) const
{
    const auto area = analysisArea.toFloat();
    const float ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd0d0d8), ax, ay, juce::Colour (0xff909098), ax, ay + ah, false));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colour (0xff606068));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    g.setColour (juce::Colour (0xffffffff).withAlpha (0.4f));
    g.drawLine (ax + 3.0f, ay + 2.0f, ax + aw - 3.0f, ay + 2.0f, 1.0f);

    g.setColour (juce::Colour (0xff000000));
    g.setFont (juce::Font ("Times New Roman", 9.0f, juce::Font::bold | juce::Font::italic));
    g.drawText ("ANALYSIS", juce::Rectangle<int> (analysisArea.getX() + 4, analysisArea.getY() + 2, analysisArea.getWidth() - 8, 10),
                juce::Justification::centred, false);

    if (! imageLoaded.load())
    {
        g.setColour (juce::Colour (0xff1a1a1a));
        g.setFont (juce::Font ("Times New Roman", 10.0f, juce::Font::italic));
        g.drawText ("No image loaded", analysisArea.reduced (5), juce::Justification::centred, true);
        return;
    }

    const auto& f = features;
    // Eight of the ten features get a bar; panAmount and rateFactor are not shown. PAN X runs
    // -1..1, so it is mapped to 0..1: -0.5 shows as 0.25.
    const struct { const char* label; float value; juce::uint32 colour; } rows[] = {
        { "BRIGHT", f.brightness, 0xff00ccff }, { "CONTR", f.contrast, 0xffff6600 }, { "SATUR", f.saturation, 0xffff00ff },
        { "EDGES", f.edgeDensity, 0xff00ff66 }, { "DEPTH", f.depth, 0xffaa00ff },   { "CMPLX", f.complexity, 0xffffff00 },
        { "PAN X", (f.panX + 1.0f) * 0.5f, 0xff00ffff }, { "WARMTH", f.warmth, 0xffff3333 },
    };

    g.setFont (juce::Font ("Consolas", 8.0f, juce::Font::plain));
    for (int i = 0; i < 8; ++i)
        paintFeatureRow (g, i, rows[i].label, rows[i].value, juce::Colour (rows[i].colour));
}

void MultiEffectImagerPro::paintFeatureRow (juce::Graphics& g, int row, const juce::String& label, float value,
                                            juce::Colour colour) const
{
    const float ax = (float) analysisArea.getX(), ay = (float) analysisArea.getY();
    const float aw = (float) analysisArea.getWidth(), ah = (float) analysisArea.getHeight();
    // The 14 px of the caption is left out and the rest split into eight rows: a 110 px box gives
    // 12 px rows, and row 3 starts 49 px down.
    const float rh = (ah - 14.0f) / 8.0f;
    const float ry = ay + 13.0f + (float) row * rh;

    g.setColour (juce::Colour (0xff000000).withAlpha (0.9f));
    g.drawText (label, juce::Rectangle<int> ((int) ax + 3, (int) ry, 36, (int) rh), juce::Justification::centredLeft, true);

    // The track starts 40 px in, after the label, and stops 32 px short of the right edge, where
    // the percentage goes.
    const float bx = ax + 40.0f, by = ry + 2.0f, tw = aw - 72.0f, bh = rh - 4.0f;
    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRoundedRectangle (bx, by, tw, bh, 2.0f);

    // Bar length scales with the value: 0.25 on a 100 px track gives 25 px.
    const float length = value * tw;
    // Bars of 2 px or less are left as bare track, with no glow or sheen.
    if (length > 2.0f)
    {
        // Four halos, from 3 px outside the bar at 15% opacity to flush with it at 60%, build the
        // glow.
        for (int k = 1; k <= 4; ++k)
        {
            const float s = (float) (4 - k);
            g.setColour (colour.withAlpha ((float) k * 0.15f));
            g.fillRoundedRectangle (bx - s, by - s / 2.0f, length + 2.0f * s, bh + s, s + 2.0f);
        }

        g.setGradientFill (juce::ColourGradient (lighter (colour, 2.0f / 3.0f, colour.getAlpha()), bx, by, colour, bx, by + bh, false));
        g.fillRoundedRectangle (bx, by, length, bh, 2.0f);

        g.setColour (juce::Colour (0xffffffff).withAlpha ((juce::uint8) 153));
        g.fillRoundedRectangle (bx + 1.0f, by, length - 2.0f, bh * 0.35f, 1.5f);

        // The bright tip fades from 4 px before the bar's end back to 12 px before it, and needs
        // more than 5 px of bar to fit.
        if (length > 5.0f)
        {
            g.setGradientFill (juce::ColourGradient (lighter (colour, 5.0f / 9.0f, 230), bx + length - 4.0f, by,
                                                     colour.withAlpha ((juce::uint8) 0), bx + length - 12.0f, by, false));
            g.fillRoundedRectangle (bx + length - 12.0f, by, 12.0f, bh, 2.0f);
        }
    }

    // The value is truncated, so 0.999 reads 99%.
    const auto percent = juce::String ((int) (value * 100.0f)) + "%";
    // A faint copy 1 px right and down, then the white text over it, gives the figure a shadow.
    g.setColour (colour.withAlpha ((juce::uint8) 76));
    g.drawText (percent, juce::Rectangle<int> ((int) (ax + aw - 29.0f), (int) ry + 1, 25, (int) rh), juce::Justification::centredRight, true);
    g.setColour (juce::Colour (0xffffffff));
    g.drawText (percent, juce::Rectangle<int> ((int) (ax + aw - 28.0f), (int) ry, 25, (int) rh), juce::Justification::centredRight, true);
}

void MultiEffectImagerPro::paintMeters (juce::Graphics& g) const
{
    const auto inner = getLocalBounds().reduced (8);
    // The strip is 15 px high, or less on a very short panel, along the bottom of the area inside
    // an 8 px margin.
    const int stripHeight = juce::jmin (15, inner.getHeight());
    const int y = inner.getBottom() - stripHeight + 2;
    // Six equal columns: at 616 px wide the inner 600 px gives 100 px columns and 96 px meters, 4
    // px apart.
    const int cw = inner.getWidth() / 6;
    const float values[] = { features.brightness, features.contrast, features.saturation,
                             features.edgeDensity, features.depth, features.complexity };

    for (int j = 0; j < 6; ++j)
    {
        const int x = 10 + j * cw;
        const float v = values[j];
        g.setColour (juce::Colour (0xff303030));
        g.fillRect (x, y, cw - 4, 8);
        // Green below 0.33, yellow below 0.66, red above; 0.5 fills 48 of 96 px in yellow.
        g.setColour (juce::Colour (v < 0.33f ? 0xff40c040 : v < 0.66f ? 0xffc0c040 : 0xffc04040));
        g.fillRect (x, y, (int) ((float) (cw - 4) * v), 8);
    }
}

void MultiEffectImagerPro::paintFrazzleGlow (juce::Graphics& g) const
{
    const auto b = frazzleButton.getBounds().toFloat();
    // Four red outlines 8, 6, 4 and 2 px outside the button, from 15% to 60% opacity as they close
    // in, then a yellow one just inside its edge.
    for (int k = 1; k <= 4; ++k)
    {
        const float s = 2.0f * (float) (5 - k);
        g.setColour (juce::Colour (0xffff4040).withAlpha ((float) k * 0.15f));
        g.drawRoundedRectangle (b.getX() - s, b.getY() - s, b.getWidth() + 2.0f * s, b.getHeight() + 2.0f * s, 4.0f, 2.0f);
    }
    g.setColour (juce::Colour (0xffffcc00).withAlpha ((juce::uint8) 153));
    g.drawRoundedRectangle (b.getX() + 1.0f, b.getY() + 1.0f, b.getWidth() - 2.0f, b.getHeight() - 2.0f, 4.0f, 2.0f);
}
