/*
 * Renders the imager panel's own paint into images and samples pixel colours to check the ANALYSIS
 * box, its eight bar rows, the six bottom meters and the FRAZZLE glow. Panel sizes the panel to
 * 600 by 231 and drains pending messages. It can also load a picture whose features are all zero
 * with panX at −1. Tests then change single features, redraw, and count or probe pixels in
 * rectangles worked out from the panel's analysisArea and the fixed size.
 */
#include <gtest/gtest.h>

#include "effects/imager/MultiEffectImagerPro.h"
#include "platform/Fonts.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

namespace imager_drawing_test
{

// The imager panel's face rendered into images: the ANALYSIS box, its bars, the bottom meters
// and the FRAZZLE glow. Colours are sampled; nothing is compared against a stored picture.

namespace
{
    using pixel_probe::nearRgb;

    struct Panel
    {
        Panel()
        {
            panel.setSize (600, 231);
            // Runs pending messages after the resize, before any paint; the call must report
            // success.
            EXPECT_TRUE (test_support::runPendingMessages());
        }

        void picture()
        {
            panel.imageLoaded = true;
            auto& f = panel.features;
            // With all features at zero and panX at −1, every bar shows zero, because PAN X shows
            // (panX + 1) / 2.
            f.brightness = f.contrast = f.saturation = f.edgeDensity = f.depth = f.complexity = f.warmth = 0.0f;
            f.panX = -1.0f;
        }

        /** Only the panel's own paint, without its children on top. */
        juce::Image face()
        {
            return pixel_probe::draw (panel.getWidth(), panel.getHeight(), [this] (juce::Graphics& g) { panel.paint (g); });
        }

        /** Row i's bar track inside the ANALYSIS box. */
        juce::Rectangle<int> track (int row) const
        {
            // Rows split the box below its header into eight. For example, a 150-high box gives rh
            // = 17, so row 0 starts 15 below the box top and is 13 high, inset 40 on the left and
            // 32 on the right.
            const auto a = panel.analysisArea;
            const float rh = (float) (a.getHeight() - 14) / 8.0f;
            const int top = (int) ((float) a.getY() + 13.0f + (float) row * rh + 2.0f);
            return { a.getX() + 40, top, a.getWidth() - 72, (int) (rh - 4.0f) };
        }

        MultiEffectImagerPro panel { nullptr };
    };

    int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        // Counts the pixels in area that nearRgb judges within tolerance of colour.
        return pixel_probe::count (image, area, [=] (juce::Colour c) { return nearRgb (c, colour, tolerance); });
    }
}

TEST (ImagerDrawing, WithoutAPictureTheBoxSaysSoAndNoMetersAreDrawn)
{
    Panel p;
    const auto image = p.face();
    const auto box = p.panel.analysisArea;
    ASSERT_FALSE (box.isEmpty());

    // Without a picture, the box holds grey text and no dark bar tracks, and the meter strip from
    // row 210 to 217 holds no meter colour.
    EXPECT_GT (countNear (image, box.reduced (5).withTrimmedTop (10), juce::Colour (0xff808080), 24), 5) << "grey text";
    EXPECT_EQ (countNear (image, box.withTrimmedTop (13), juce::Colour (0xff1a1a1a), 4), 0) << "no bar tracks";
    EXPECT_EQ (countNear (image, { 0, 231 - 21, 600, 8 }, juce::Colour (0xff303030), 2), 0) << "no meters";

    p.picture();
    const auto withPicture = p.face();
    EXPECT_GT (countNear (withPicture, p.track (0), juce::Colour (0xff1a1a1a), 4), 20);
    // Once a picture is loaded, the six empty meters must cover more than 480 pixels of their
    // track colour.
    EXPECT_GT (countNear (withPicture, { 0, 231 - 21, 600, 8 }, juce::Colour (0xff303030), 2), 6 * 80);
}

TEST (ImagerDrawing, BarsShowTheirValueInTheirColour)
{
    struct Case { int row; float value; juce::Colour colour; };
    const Case cases[] = {
        { 0, 1.0f, juce::Colour (0xff00ccff) }, { 1, 0.5f, juce::Colour (0xffff6600) }, { 3, 0.9f, juce::Colour (0xff00ff66) },
        { 6, 0.0f, juce::Colour (0xff00ffff) }, { 7, 0.01f, juce::Colour (0xffff3333) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        Panel p;
        p.picture();
        auto& f = p.panel.features;
        float* fields[] = { &f.brightness, &f.contrast, &f.saturation, &f.edgeDensity, &f.depth, &f.complexity, &f.panX, &f.warmth };
        *fields[c.row] = c.row == 6 ? c.value * 2.0f - 1.0f : c.value;   // PAN X shows (panX + 1) / 2

        const auto image = p.face();
        const auto track = p.track (c.row);
        // Gives the bar length in pixels; for example, 0.5 on a 200-wide track gives 100.
        const int length = (int) (c.value * (float) track.getWidth());
        // The lowest line of the body, left of the tip, has the row's own hue (the bar is a few
        // pixels high, so its gradient and shine tint every line a little).
        const auto body = juce::Rectangle<int> (track.getX() + 2, track.getBottom() - 1, juce::jmax (0, length - 14), 1);
        // Hue is circular in [0, 1), so the distance wraps: 0.99 and 0.01 are 0.02 apart. The
        // saturation floor rules out greyish pixels.
        const auto sameHue = [&c] (juce::Colour k)
        {
            const float d = std::abs (k.getHue() - c.colour.getHue());
            return juce::jmin (d, 1.0f - d) < 0.03f && k.getSaturation() > 0.4f;
        };
        const int coloured = countNear (image, track.expanded (4, 2), c.colour, 40);

        // A bar of 2 pixels or fewer counts as not drawn, so no pixel near the track may match its
        // colour.
        if (length > 2)
        {
            EXPECT_GE (pixel_probe::count (image, body, sameHue), body.getWidth() * 3 / 4);
            // The dark probe sits 6 pixels past the tip and needs room beyond it, so a bar near
            // full length skips it.
            if (length + 10 < track.getWidth())
            {
                EXPECT_TRUE (nearRgb (image.getPixelAt (track.getX() + length + 6, track.getCentreY()), juce::Colour (0xff1a1a1a), 6))
                    << "the track beyond the bar stays dark";
            }
        }
        else
        {
            EXPECT_EQ (coloured, 0) << "only the track is drawn";
        }
    }
}

TEST (ImagerDrawing, MeterColourFollowsTheValueBand)
{
    struct Case { float value; juce::Colour colour; };
    // Includes 0.33 and 0.66 to show that each band edge already takes the next band's colour.
    const Case cases[] = {
        { 0.2f, juce::Colour (0xff40c040) }, { 0.33f, juce::Colour (0xffc0c040) },
        { 0.5f, juce::Colour (0xffc0c040) }, { 0.66f, juce::Colour (0xffc04040) }, { 1.0f, juce::Colour (0xffc04040) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        Panel p;
        p.picture();
        p.panel.features.brightness = c.value;   // meter 0
        p.panel.features.depth = c.value;        // meter 4
        const auto image = p.face();
        // The six meters share the width less 16 pixels: cw is 97, and the probe row is 214.
        const int cw = (600 - 16) / 6, y = 231 - 21 + 4;

        for (int meter : { 0, 4 })
        {
            // Meter 0 starts at x 10, and meter 4 at 10 + 4 × 97 = 398.
            const int x = 10 + meter * cw;
            EXPECT_TRUE (nearRgb (image.getPixelAt (x + 1, y), c.colour, 2)) << meter;
            // Gives the fill length; for example, 0.5 fills (97 − 4) × 0.5 = 46 pixels, so the
            // pixel just past it shows the empty colour.
            const int level = (int) ((float) (cw - 4) * c.value);
            // A value of 1.0 fills 93 pixels, which is not below 92, so full meters have no empty
            // pixel to probe.
            if (level < cw - 5)
            {
                EXPECT_TRUE (nearRgb (image.getPixelAt (x + level + 1, y), juce::Colour (0xff303030), 2)) << meter;
            }
        }
        EXPECT_TRUE (nearRgb (image.getPixelAt (10 + cw + 1, y), juce::Colour (0xff303030), 2)) << "contrast 0: empty";
    }
}

TEST (ImagerDrawing, FrazzleGlowSurroundsTheButtonWhileFlashing)
{
    Panel p;
    const auto button = p.panel.frazzleButton.getBounds();
    const auto plain = p.face();
    // Only frazzleFlash changes between the two renders.
    p.panel.frazzleFlash = true;
    const auto glowing = p.face();

    // The ring reaches 9 pixels beyond the button on every side. More of its pixels must change
    // than the button's 2 × (width + height).
    const auto ring = button.expanded (9);
    const int changed = pixel_probe::differences (plain, glowing, ring);
    EXPECT_GT (changed, 2 * (button.getWidth() + button.getHeight()));
    // Everything from the top down to 12 pixels above the button must stay identical.
    EXPECT_EQ (pixel_probe::differences (plain, glowing, { 0, 0, 600, button.getY() - 12 }), 0) << "nothing outside the glow";

    const auto reddish = [] (juce::Colour c) { return c.getRed() > c.getGreen() + 30 && c.getRed() > c.getBlue() + 30; };
    // The ring's top 9 rows, above the button, must hold more than 20 clearly red pixels.
    EXPECT_GT (pixel_probe::count (glowing, ring.withHeight (9), reddish), 20);
}

TEST (ImagerDrawing, NamedFontsMapToInstalledFamilies)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    // Each named family must resolve to a name found in the system's installed list.
    for (auto family : { "Consolas", "Times New Roman" })
    {
        const auto resolved = platform::resolveFontFamily (family);
        EXPECT_TRUE (installed.contains (resolved)) << family << " -> " << resolved;
    }
}
}  // namespace imager_drawing_test
