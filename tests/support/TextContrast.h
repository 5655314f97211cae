#pragma once

#include "support/TextSweep.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

// Finds text drawn in a colour too close to what lies behind it. The tree is painted once with
// every glyph recorded but none drawn, so the picture holds exactly what each text stands on;
// each run of letters is then measured against the pixels under its letters, by the contrast
// of relative luminances that the web's accessibility guidelines use (4.5:1 for their AA level).
namespace text_contrast
{
    /** Relative luminance of an sRGB colour (alpha ignored). */
    inline double luminance (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }

    inline double ratio (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }

    /** `top` laid over `under` with its own alpha; what is see-through in the picture stands on
        the window's white. */
    inline juce::Colour over (juce::Colour under, juce::Colour top)
    {
        return juce::Colours::white.overlaidWith (under).overlaidWith (top);
    }

    /** The nearest colour of the same hue that reaches `minimum` against `background`: moved
        toward black or white, whichever needs the smaller step. */
    inline juce::Colour nearestPassing (juce::Colour text, juce::Colour background, double minimum)
    {
        for (int step = 1; step <= 100; ++step)
        {
            const auto t = (float) step / 100.0f;
            for (const auto target : { juce::Colours::black, juce::Colours::white })
            {
                const auto moved = text.withAlpha (1.0f).interpolatedWith (target, t);
                if (ratio (moved, background) >= minimum)
                    return moved;
            }
        }
        return juce::Colours::black;
    }

    struct Run
    {
        std::vector<const text_sweep::Glyph*> glyphs;
        juce::String text;
        juce::Colour colour, background;
        double contrast = 0.0;
    };

    /** The characters a font's glyph numbers stand for, for naming a run in a finding. */
    inline juce::juce_wchar characterOf (const juce::Font& font, int glyph)
    {
        static std::map<juce::String, std::map<int, juce::juce_wchar>> known;
        const auto key = font.getTypefaceName() + "/" + font.getTypefaceStyle();
        auto& map = known[key];
        if (map.empty())
        {
            juce::String all;
            for (juce::juce_wchar c = 33; c < 127; ++c)
                all += juce::String::charToString (c);
            all += juce::String::fromUTF8 ("\xc2\xb0\xc2\xb5\xe2\x80\xa6\xe2\x80\x94\xe2\x80\x93");
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getGlyphPositions (all, glyphs, offsets);
            for (int i = 0; i < juce::jmin (glyphs.size(), all.length()); ++i)
                map.emplace (glyphs[i], all[i]);
        }
        const auto it = map.find (glyph);
        return it != map.end() ? it->second : (juce::juce_wchar) '?';
    }

    /** The colour a glyph was filled with at its place (a gradient's colour where the glyph stands). */
    inline juce::Colour fillColourAt (const text_sweep::Glyph& g)
    {
        const auto& fill = g.fill;
        if (fill.isColour())
            return fill.colour;

        if (fill.isGradient())
        {
            const auto& grad = *fill.gradient;
            const auto centre = (g.ink.getCentre() - g.origin).transformedBy (fill.transform.inverted());
            double proportion = 0.0;
            if (grad.isRadial)
            {
                const auto radius = grad.point1.getDistanceFrom (grad.point2);
                proportion = radius > 0.0f ? centre.getDistanceFrom (grad.point1) / radius : 0.0;
            }
            else
            {
                const auto axis = grad.point2 - grad.point1;
                const auto length = axis.getDotProduct (axis);
                proportion = length > 0.0f ? (centre - grad.point1).getDotProduct (axis) / length : 0.0;
            }
            return grad.getColourAtPosition (juce::jlimit (0.0, 1.0, proportion)).withMultipliedAlpha (fill.getOpacity());
        }

        return juce::Colours::transparentBlack;
    }

    /** Letters one paint drew in a row, in one colour, on one line. */
    inline std::vector<Run> runsOf (const std::vector<text_sweep::Glyph>& glyphs)
    {
        std::vector<Run> runs;
        for (const auto& g : glyphs)
        {
            const auto colour = fillColourAt (g);
            if (! runs.empty())
            {
                auto& last = runs.back();
                const auto& prev = *last.glyphs.back();
                if (prev.painter == g.painter && colour == last.colour && std::abs ((prev.origin.y + prev.pen.y) - (g.origin.y + g.pen.y)) < 0.5f
                    && g.pen.x >= prev.pen.x - 0.5f && g.ink.getX() - prev.ink.getRight() < g.font.getHeight())
                {
                    last.glyphs.push_back (&g);
                    continue;
                }
            }
            runs.push_back ({ { &g }, {}, colour, {}, 0.0 });
        }

        for (auto& run : runs)
        {
            for (size_t i = 0; i < run.glyphs.size(); ++i)
            {
                if (i > 0 && run.glyphs[i]->ink.getX() - run.glyphs[i - 1]->ink.getRight() > 0.25f * run.glyphs[i]->font.getHeight())
                    run.text << " ";
                run.text << juce::String::charToString (characterOf (run.glyphs[i]->font, run.glyphs[i]->glyphNumber));
            }
        }
        return runs;
    }

    /** A run that the same paint draws again a few pixels off is its shadow or engraving: the
        letters read are the ones drawn last. */
    inline bool isShadowOfLater (const std::vector<Run>& runs, size_t index)
    {
        const auto& run = runs[index];
        for (size_t j = index + 1; j < runs.size(); ++j)
        {
            const auto& other = runs[j];
            if (other.glyphs.front()->painter != run.glyphs.front()->painter || other.glyphs.size() != run.glyphs.size())
                continue;

            bool same = true;
            for (size_t k = 0; k < run.glyphs.size() && same; ++k)
                same = run.glyphs[k]->glyphNumber == other.glyphs[k]->glyphNumber
                    && std::abs (run.glyphs[k]->ink.getX() - other.glyphs[k]->ink.getX()) <= 4.5f
                    && std::abs (run.glyphs[k]->ink.getY() - other.glyphs[k]->ink.getY()) <= 4.5f;
            if (same)
                return true;
        }
        return false;
    }

    /** Every run of letters `root` paints whose contrast with what lies behind it is below
        `minimum`; each with its colour, its background and the nearest colour that passes. */
    inline std::vector<text_sweep::Finding> check (juce::Component& root, double minimum = 4.5)
    {
        text_sweep::dropKeptImages (root);

        juce::Image behind (juce::Image::ARGB, juce::jmax (1, root.getWidth()), juce::jmax (1, root.getHeight()), true);
        text_sweep::Recorder recorder (behind, root, false);
        {
            juce::Graphics g (recorder);
            root.paintEntireComponent (g, true);
        }

        auto runs = runsOf (recorder.glyphs);
        const juce::Image::BitmapData pixels (behind, juce::Image::BitmapData::readOnly);
        std::vector<text_sweep::Finding> findings;

        for (size_t r = 0; r < runs.size(); ++r)
        {
            // A disabled control's words are drawn faint on purpose: they say it cannot be used now.
            auto& run = runs[r];
            if (run.colour.getAlpha() == 0 || isShadowOfLater (runs, r) || ! run.glyphs.front()->painter->isEnabled())
                continue;

            // What each letter stands on, within what its clip lets through; the middle of those
            // pixels by brightness is the background, so a thin line behind a word does not
            // decide it and neither does the edge of a plate it sits on.
            std::vector<juce::Colour> under;
            for (const auto* g : run.glyphs)
            {
                const auto seen = g->ink.getIntersection (g->clip).getSmallestIntegerContainer()
                                      .getIntersection (behind.getBounds());
                for (int y = seen.getY(); y < seen.getBottom(); ++y)
                    for (int x = seen.getX(); x < seen.getRight(); ++x)
                        under.push_back (over (juce::Colours::transparentBlack, pixels.getPixelColour (x, y)));
            }
            if (under.empty())
                continue;

            std::nth_element (under.begin(), under.begin() + (long) under.size() / 2, under.end(),
                              [] (juce::Colour a, juce::Colour b) { return luminance (a) < luminance (b); });
            run.background = under[under.size() / 2];
            const auto shown = over (run.background, run.colour);
            run.contrast = ratio (shown, run.background);

            if (run.contrast < minimum)
                findings.push_back ({ "\"" + run.text + "\" by " + text_sweep::describe (run.glyphs.front()->painter)
                                        + ": " + run.colour.toDisplayString (true) + " on "
                                        + run.background.toDisplayString (false) + " is "
                                        + juce::String (run.contrast, 2) + ":1; the nearest passing colour is "
                                        + nearestPassing (run.colour, run.background, minimum).toDisplayString (false),
                                      run.glyphs.front()->painter });
        }

        return findings;
    }
}
