#pragma once

#include "support/TextSweep.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

// Finds text that does not stand out from what lies behind it as the renderer draws it. The tree
// is painted once with every glyph recorded but none drawn, so the picture holds exactly what
// each text stands on, and once with the texts, each glyph keeping the pixels it changed; each
// run of letters is then measured pixel by pixel against the same pixels without it, by the
// contrast of relative luminances that the web's accessibility guidelines use (4.5:1 for their
// AA level). Smoothed thin strokes that never reach their colour are measured at what they reach.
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

    struct Run
    {
        std::vector<const text_sweep::Glyph*> glyphs;
        juce::String text;
        juce::Colour colour;   // what it was filled with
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
            runs.push_back ({ { &g }, {}, colour });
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

    /** How strongly a run's letters stand out as drawn: from every pixel its glyphs changed that
        still shows in the finished picture, the contrast of that pixel against the same pixel
        painted without any text; the run reads at the contrast its strongest tenth of pixels
        reach (the 95th percentile). Thin or small letters whose smoothed strokes never reach their
        colour read at what they reach; one stray pixel neither makes nor breaks a word. */
    struct Measure
    {
        double contrast = 0.0;
        juce::Colour ink, background;   // the pixel the contrast is taken at; the middle of what lies under the run
        int pixels = 0;
    };

    inline Measure measureDrawn (const Run& run, const juce::Image& drawn, const juce::Image& behind, double strongest = 0.95)
    {
        const juce::Image::BitmapData ink (drawn, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData under (behind, juce::Image::BitmapData::readOnly);

        struct Pixel { double contrast; juce::Colour ink, background; };
        std::vector<Pixel> pixels;
        std::set<std::pair<int, int>> seen;
        const auto bounds = drawn.getBounds().getIntersection (behind.getBounds());

        const auto take = [&] (juce::Point<int> p)
        {
            if (! bounds.contains (p) || ! seen.insert ({ p.x, p.y }).second)
                return;
            const auto a = ink.getPixelColour (p.x, p.y), b = under.getPixelColour (p.x, p.y);
            if (a == b)
                return;    // covered since, or never touched
            const auto shown = over (juce::Colours::transparentBlack, a), behindIt = over (juce::Colours::transparentBlack, b);
            pixels.push_back ({ ratio (shown, behindIt), shown, behindIt });
        };

        for (const auto* g : run.glyphs)
        {
            if (! g->marked.empty())
            {
                for (const auto p : g->marked)
                    take (p);
                continue;
            }

            // Drawn into a layer the picture took in whole later: whatever differs in its box.
            const auto area = g->ink.expanded (1.0f).getSmallestIntegerContainer().getIntersection (g->clip.getSmallestIntegerContainer());
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    take ({ x, y });
        }

        Measure m;
        m.pixels = (int) pixels.size();
        if (pixels.empty())
            return m;

        std::sort (pixels.begin(), pixels.end(), [] (const Pixel& a, const Pixel& b) { return a.contrast < b.contrast; });
        const auto& at = pixels[(size_t) std::floor (strongest * (double) (pixels.size() - 1))];
        m.contrast = at.contrast;
        m.ink = at.ink;

        std::vector<juce::Colour> backgrounds;
        for (const auto& p : pixels)
            backgrounds.push_back (p.background);
        std::nth_element (backgrounds.begin(), backgrounds.begin() + (long) backgrounds.size() / 2, backgrounds.end(),
                          [] (juce::Colour a, juce::Colour b) { return luminance (a) < luminance (b); });
        m.background = backgrounds[backgrounds.size() / 2];
        return m;
    }

    /** The nearest colour of the same hue that, smoothed as the run's strongest pixels are,
        would reach `minimum` on `m.background`: moved toward black or white, whichever needs
        the smaller step. Transparent when no colour does: the letters need more weight or size. */
    inline juce::Colour nearestPassing (juce::Colour fill, const Measure& m, double minimum)
    {
        // How much of the fill the strongest pixels carry, from the channel that tells it best.
        const auto channel = [] (juce::Colour c, int i) { return (double) (i == 0 ? c.getRed() : i == 1 ? c.getGreen() : c.getBlue()); };
        const auto solid = over (m.background, fill);
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (std::abs (channel (solid, i) - channel (m.background, i)) > std::abs (channel (solid, best) - channel (m.background, best)))
                best = i;
        const auto span = channel (solid, best) - channel (m.background, best);
        const auto share = std::abs (span) < 8.0 ? 1.0 : juce::jlimit (0.05, 1.0, (channel (m.ink, best) - channel (m.background, best)) / span);

        for (int step = 1; step <= 100; ++step)
            for (const auto target : { juce::Colours::black, juce::Colours::white })
            {
                const auto moved = solid.interpolatedWith (target, (float) step / 100.0f);
                if (ratio (m.background.interpolatedWith (moved, (float) share), m.background) >= minimum)
                    return moved;
            }
        return juce::Colours::transparentBlack;
    }

    /** Paints `root` twice, without its texts and with them, and keeps each run of letters with
        the pixels it drew. */
    struct Rendering
    {
        explicit Rendering (juce::Component& root)
            : behind (juce::Image::ARGB, juce::jmax (1, root.getWidth()), juce::jmax (1, root.getHeight()), true),
              drawn (juce::Image::ARGB, juce::jmax (1, root.getWidth()), juce::jmax (1, root.getHeight()), true)
        {
            text_sweep::dropKeptImages (root);
            {
                text_sweep::Recorder recorder (behind, root, false);
                juce::Graphics g (recorder);
                root.paintEntireComponent (g, true);
            }
            text_sweep::Recorder recorder (drawn, root, true, true);
            {
                juce::Graphics g (recorder);
                root.paintEntireComponent (g, true);
            }
            glyphs = std::move (recorder.glyphs);
            runs = runsOf (glyphs);
        }

        juce::Image behind, drawn;
        std::vector<text_sweep::Glyph> glyphs;   // the runs point into these
        std::vector<Run> runs;
    };

    /** Every run of letters `root` paints that reads below `minimum` as drawn, each with its text,
        its painter, the contrast its pixels reach, its fill colour and what lies under it. */
    inline std::vector<text_sweep::Finding> check (juce::Component& root, double minimum = 4.5)
    {
        const Rendering rendering (root);
        std::vector<text_sweep::Finding> findings;

        for (size_t r = 0; r < rendering.runs.size(); ++r)
        {
            // A disabled control's words are drawn faint on purpose: they say it cannot be used now.
            const auto& run = rendering.runs[r];
            if (run.colour.getAlpha() == 0 || isShadowOfLater (rendering.runs, r) || ! run.glyphs.front()->painter->isEnabled())
                continue;

            // A run none of whose pixels shows is covered, which the text sweep reports.
            const auto m = measureDrawn (run, rendering.drawn, rendering.behind);
            if (m.pixels == 0 || m.contrast >= minimum)
                continue;

            const auto nearest = nearestPassing (run.colour, m, minimum);
            const auto passing = nearest.isTransparent() ? juce::String ("no colour reads at this weight and size")
                                                          : "the nearest colour that reads is " + nearest.toDisplayString (false);
            findings.push_back ({ "\"" + run.text + "\" by " + text_sweep::describe (run.glyphs.front()->painter)
                                    + ": reads " + juce::String (m.contrast, 2) + ":1 as drawn, its strongest pixels "
                                    + m.ink.toDisplayString (false) + " on " + m.background.toDisplayString (false)
                                    + " (filled with " + run.colour.toDisplayString (true) + ", "
                                    + juce::String (ratio (over (m.background, run.colour), m.background), 2)
                                    + ":1 as a flat colour); " + passing,
                                  run.glyphs.front()->painter });
        }

        return findings;
    }
}
