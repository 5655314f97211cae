/*
 * Drives the capture panel's RecordingSpectrumDisplay through a SpectrumRig, which sizes it to 400
 * by 200 so that the plot sits at (32, 4, 364, 180). Each test writes levels straight into the
 * rig's RecordingAnalysis arrays and display options, renders, and samples pixels at coordinates
 * worked out from that plot. The waterfall's cached frame image and the OutlineFiller are checked
 * by drawing the same content a second way with plain Graphics calls and requiring zero differing
 * pixels. Most tests build a fresh rig for each case; the peak-hold test reuses one because
 * painting itself moves the hold.
 */
#include <gtest/gtest.h>

#include "RecordingWindowRig.h"
#include "recording/OutlineFiller.h"
#include "support/PixelProbe.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace recording_spectrum_display_test
{

// The capture panel's spectrum display: margins, grid, the line, bar and peak views, the hold and
// the readout, drawn into images.
namespace
{
    using pixel_probe::count;

    // Cases that need clean options and arrays build their own rig. w, display and analysis are
    // references into the window reached through the base's window member, so they are valid only
    // while the rig lives.
    struct SpectrumRig : RecordingWindowRig
    {
        RecordingWindow& w = *window;
        RecordingSpectrumDisplay& display = window->spectrumDisplay;
        RecordingAnalysis& analysis = *window->analysis;

        SpectrumRig()
        {
            // The plot geometry hard-coded in the pixel checks below assumes this size with both
            // scales shown.
            display.setSize (400, 200);   // scales on: plot (32, 4, 364, 180)
            analysis.resetDisplays();
        }

        juce::Image image() { return pixel_probe::render (display); }

        // Builds a synthetic event at (x, y) and calls mouseMove directly, so the hover fields
        // update without a real window or desktop input.
        void move (int x, int y)
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            const juce::Point<float> p ((float) x, (float) y);
            display.mouseMove (juce::MouseEvent (source, p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &display, &display, now, p, now, 1, false));
        }
    };
}

TEST (RecordingSpectrumDisplay, MarginsFollowTheScaleSwitches)
{
    SpectrumRig rig;
    // Each row pairs the two switches with the plot they must give. The dB scale costs 28 px on
    // the left (x 32 against 4), and the frequency labels cost 12 px at the bottom (height 180
    // against 192).
    const struct { bool db, labels; juce::Rectangle<int> plot; } cases[] = {
        { true, true, { 32, 4, 364, 180 } }, { false, false, { 4, 4, 392, 192 } },
        { true, false, { 32, 4, 364, 192 } }, { false, true, { 4, 4, 392, 180 } },
    };
    for (const auto& row : cases)
    {
        rig.w.displayOptions.showDbScale = row.db;
        rig.w.displayOptions.showFrequencyLabels = row.labels;
        EXPECT_EQ (rig.display.plotArea(), row.plot);
    }
}

TEST (RecordingSpectrumDisplay, GridLinesStopAtNyquist)
{
    const struct { int rate; bool line20k; } cases[] = { { 44100, true }, { 32000, false } };
    for (const auto& row : cases)
    {
        SpectrumRig rig;
        rig.w.sampleRate = row.rate;
        rig.w.displayOptions.showPeakHoldLine = false;
        const auto image = rig.image();
        const float nyquist = 0.5f * (float) row.rate;
        auto gridAt = [&] (float f)
        {
            // The frequency axis is linear up to Nyquist. At 44100 Hz, 15 kHz lands at 32 + 15000
            // / 22050 * 364 ≈ 279.
            const int x = (int) (32.0f + f / nyquist * 364.0f);
            return pixel_probe::nearRgb (image.getPixelAt (x, 60), juce::Colour (0xff1a1a1a), 4);
        };
        EXPECT_TRUE (gridAt (15000.0f)) << row.rate;
        // The short-circuit skips sampling 20 kHz at 32000 Hz, where x would be 32 + 20000 / 16000
        // * 364 = 487, outside the 400-wide image.
        EXPECT_EQ (nyquist >= 20000.0f && gridAt (20000.0f), row.line20k) << row.rate;
        EXPECT_FLOAT_EQ (rig.display.nyquist(), nyquist);
    }
}

TEST (RecordingSpectrumDisplay, LineAndAveragedViewsMatchApartFromTheTitle)
{
    SpectrumRig rig;
    // Gives each bin a fixed level between -70 and -10.6 dB, so both views draw a busy, repeatable
    // line.
    for (int k = 0; k < RecordingAnalysis::numBins; ++k)
        rig.analysis.monoSpectrumDb[(size_t) k] = -70.0f + 60.0f * (float) ((k * 37) % 100) / 100.0f;
    rig.w.displayOptions.showPeakHoldLine = false;

    rig.w.displayOptions.spectrumDisplayMode = 0;
    const auto line = rig.image();
    rig.w.displayOptions.spectrumDisplayMode = 2;
    const auto averaged = rig.image();
    // Rows 16 and below must match exactly; only the top 16 rows, where the title sits, may differ
    // between mode 0 and mode 2.
    EXPECT_EQ (pixel_probe::differences (line, averaged, { 0, 16, 400, 184 }), 0);
    EXPECT_GT (pixel_probe::differences (line, averaged, { 0, 0, 400, 16 }), 0);
    EXPECT_EQ (rig.display.titleText(), "SPECTRUM (AVG)");
}

TEST (RecordingSpectrumDisplay, LastBarCoversTheTopThirtyTwoBins)
{
    const struct { int bin; bool lastBar; bool previousBar; } cases[] = {
        { 992, true, false }, { 1023, true, false }, { 991, false, true },
    };
    for (const auto& row : cases)
    {
        SpectrumRig rig;
        rig.w.displayOptions.spectrumDisplayMode = 1;
        rig.w.displayOptions.showPeakHoldLine = false;
        // Only this bin is made loud. A bar is expected lit at mid-height only if it contains this
        // bin, so the cases show that bins 992 to 1023 belong to bar 31 and bin 991 to bar 30.
        rig.analysis.monoSpectrumDb[(size_t) row.bin] = 0.0f;
        const auto image = rig.image();
        // 32 bars share the 364 px plot, each 11.375 px wide. Bar 31's centre is at 32 + 31 *
        // 11.375 + 5.69 ≈ 390, and bar 30's is at about 379.
        const float step = 364.0f / 32.0f;
        auto barLit = [&] (int bar)
        {
            const int x = (int) (32.0f + (float) bar * step + step / 2.0f);
            return image.getPixelAt (x, 94).getBrightness() > 0.5f;
        };
        EXPECT_EQ (barLit (31), row.lastBar) << row.bin;
        EXPECT_EQ (barLit (30), row.previousBar) << row.bin;
        EXPECT_FALSE (barLit (10)) << row.bin;
    }
}

TEST (RecordingSpectrumDisplay, PeakHoldFallsPerPaintOnlyWhileShown)
{
    SpectrumRig rig;
    rig.analysis.monoSpectrumDb.fill (-20.0f);
    rig.image();
    // The first paint raises the hold to the current -20 dB level.
    EXPECT_FLOAT_EQ (rig.analysis.peakHoldDb[5], -20.0f);
    rig.analysis.monoSpectrumDb.fill (-80.0f);
    rig.image();
    rig.image();
    // Two further paints with the level far below bring the hold down by 1 dB in all.
    EXPECT_FLOAT_EQ (rig.analysis.peakHoldDb[5], -21.0f);

    rig.w.displayOptions.showPeakHoldLine = false;
    rig.w.displayOptions.spectrumDisplayMode = 3;
    const auto peak = rig.image();
    // The paint in peak view (mode 3) with the hold line switched off leaves the hold where it
    // was.
    EXPECT_FLOAT_EQ (rig.analysis.peakHoldDb[5], -21.0f);
    // The peak view still draws the held line in yellow, at -21 dB: y = 184 - 59/80 * 180.
    const int y = (int) (184.0f - 59.0f / 80.0f * 180.0f);
    // Samples a 40 by 5 window around the held level's row and needs at least 20 yellowish pixels
    // there.
    EXPECT_GT (count (peak, { 100, y - 2, 40, 5 }, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 100; }), 20);
}

TEST (RecordingSpectrumDisplay, ReadoutFollowsTheMouseInsideThePlot)
{
    SpectrumRig rig;
    // Below 1 kHz the value is cut to whole hertz (999.9 gives 999). From 1 kHz up it is shown in
    // kHz with two decimals.
    EXPECT_EQ (RecordingSpectrumDisplay::frequencyText (999.9f), "999 Hz");
    EXPECT_EQ (RecordingSpectrumDisplay::frequencyText (1000.0f), "1.00 kHz");
    EXPECT_EQ (RecordingSpectrumDisplay::frequencyText (0.0f), "0 Hz");

    rig.move (32 + 182, 4 + 179);   // one pixel above the bottom edge, mid-plot
    EXPECT_TRUE (rig.display.mouseOver);
    // The cursor sits 179 of 180 px down the plot, and the plot spans 0 to -80 dB, giving about
    // -79.56 dB.
    EXPECT_FLOAT_EQ (rig.display.hoverLevelDb, -80.0f * 179.0f / 180.0f);
    // 182 of 364 px across is half of the default rate's 22050 Hz Nyquist, about 11025 Hz.
    EXPECT_FLOAT_EQ (rig.display.hoverFrequencyHz, 182.0f / 364.0f * 22050.0f);

    const auto inside = rig.image();
    // Bright pixels in a 5 px column around the cursor's x, along most of the plot height, count
    // as the crosshair.
    EXPECT_GT (count (inside, { 32 + 180, 4, 5, 170 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 100) << "crosshair";

    // y 190 lies below the plot's bottom edge at 184. The hover values stay unchanged there, and
    // no crosshair is drawn at the new x.
    rig.move (100, 190);   // the label strip: values kept, no crosshair
    EXPECT_FLOAT_EQ (rig.display.hoverLevelDb, -80.0f * 179.0f / 180.0f);
    const auto strip = rig.image();
    EXPECT_EQ (count (strip, { 99, 10, 3, 120 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 0);
    // The box still shows in the plot's lower left with its gold outline.
    EXPECT_GT (count (strip, { 36, 134, 92, 44 }, [] (juce::Colour c) { return pixel_probe::nearRgb (c, juce::Colour (0xffccaa55), 30); }), 20);

    // An exit event with empty positions is enough to clear the hover flag.
    rig.display.mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                             0.0f, 0.0f, &rig.display, &rig.display, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_FALSE (rig.display.mouseOver);
}

TEST (RecordingSpectrumDisplay, SchemeColoursAndEveryViewPaints)
{
    SpectrumRig rig;
    // Scheme 0 runs from a fixed colour at level 0 to white at level 1. The other schemes are
    // checked at the same end points, and scheme 2's brightness also depends on the second
    // argument.
    EXPECT_EQ (rig.display.schemeColour (0.0f, 0), juce::Colour (0xff0066ff));
    EXPECT_EQ (rig.display.schemeColour (1.0f, 0), juce::Colours::white);
    rig.w.displayOptions.spectrumColourScheme = 1;
    EXPECT_EQ (rig.display.schemeColour (0.0f, 0), juce::Colour (0xff00ff44));
    rig.w.displayOptions.spectrumColourScheme = 2;
    EXPECT_NEAR (rig.display.schemeColour (1.0f, 0).getBrightness(), 1.0f, 0.01f);
    EXPECT_NEAR (rig.display.schemeColour (0.0f, 600).getBrightness(), 0.6f, 0.01f);

    rig.analysis.monoSpectrumDb.fill (-30.0f);
    for (int scheme = 0; scheme < 3; ++scheme)
        for (int mode = 0; mode < 8; ++mode)
        {
            rig.w.displayOptions.spectrumColourScheme = scheme;
            rig.w.displayOptions.spectrumDisplayMode = mode;
            // Renders the whole window so each view paints inside its real parent. Bright pixels
            // are then counted within the display's bounds only, needing more than 50 for every
            // scheme and mode pair.
            const auto image = pixel_probe::render (*rig.window);
            EXPECT_GT (count (image, rig.display.getBounds(), [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 50);
        }
}

//==============================================================================
namespace
{
    // Plot (32, 4, 364, 180): centre (214, 94), scope radius 81.
    constexpr int scopeX = 214, scopeY = 94;

    /** Near-white pixels of the newest trace inside the scope, away from the frame and the bar. */
    std::vector<juce::Point<int>> tracePixels (const juce::Image& image)
    {
        // The scan covers rows 18 to 167 and columns 36 to 391, inside the plot and clear of the
        // title and the correlation bar below.
        std::vector<juce::Point<int>> points;
        for (int y = 18; y < 168; ++y)   // below the title
            for (int x = 36; x < 392; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (c.getRed() > 100)   // the green and cyan traces carry no red
                    points.push_back ({ x, y });
            }
        return points;
    }
}

TEST (RecordingStereoViews, VectorscopeTracesTheAxesOfItsSignals)
{
    enum Kind { mono, leftOnly, opposite };
    const Kind kinds[] = { mono, leftOnly, opposite };
    for (auto kind : kinds)
    {
        SpectrumRig rig;
        rig.w.displayOptions.spectrumDisplayMode = 4;
        for (int n = 0; n < RecordingAnalysis::stereoScopeSize; ++n)
        {
            // A 0.9 amplitude sine advancing 0.05 radians per sample fills the scope buffer. The
            // right channel copies it, is silent, or is negated, depending on the case.
            const float s = 0.9f * std::sin ((float) n * 0.05f);
            rig.analysis.stereoScopeLeft[(size_t) n] = s;
            rig.analysis.stereoScopeRight[(size_t) n] = kind == mono ? s : kind == leftOnly ? 0.0f : -s;
        }
        const auto points = tracePixels (rig.image());
        // Requiring more than 20 pixels keeps the per-pixel check from passing on an empty image.
        ASSERT_GT (points.size(), 20u) << kind;
        for (const auto& p : points)
        {
            const int dx = p.x - scopeX, dy = p.y - scopeY;
            // A mono signal must lie on the vertical axis (dx near 0) and an opposite one on the
            // horizontal axis (dy near 0). A left-only signal must lie on the diagonal where dy is
            // minus dx. Every pixel must stay within 3 px of its line.
            const int off = kind == mono ? std::abs (dx) : kind == opposite ? std::abs (dy) : std::abs (dx + dy);
            ASSERT_LE (off, 3) << kind << " at " << p.x << "," << p.y;
        }
    }
}

TEST (RecordingStereoViews, CorrelationBarAndReadout)
{
    // Bar: left 104.8, width 218.4, top 172.
    const struct { float correlation; bool green, red; const char* text; const char* verdict; juce::uint32 colour; } cases[] = {
        { 0.0f, false, false, "+0.00", "WIDE STEREO", 0xffffff66 },
        { 1.0f, true, false, "+1.00", "MONO", 0xff66ff66 },
        { -1.0f, false, true, "-1.00", "OUT OF PHASE", 0xffff6666 },
        { 0.3f, false, false, "+0.30", "STEREO", 0xffffff66 },
        { 0.7f, true, false, "+0.70", "MONO", 0xff66ff66 },
    };
    for (const auto& row : cases)
    {
        SpectrumRig rig;
        rig.w.displayOptions.spectrumDisplayMode = 4;
        rig.analysis.stereoCorrelation = row.correlation;
        const auto image = rig.image();
        // Both sample points are 54 px either side of the bar's centre at 214. x 268 is about 0.75
        // of the way along the bar, so a correlation of 0.7 fills past it and 0.3 does not.
        const auto right = image.getPixelAt (104 + 164, 176), left = image.getPixelAt (104 + 54, 176);
        EXPECT_EQ (right.getGreen() > 100 && right.getRed() < 100, row.green) << row.correlation;
        EXPECT_EQ (left.getRed() > 100 && left.getGreen() < 80, row.red) << row.correlation;
        EXPECT_EQ (RecordingSpectrumDisplay::correlationText (row.correlation), row.text);
        // The verdict depends only on the value: 0 gives WIDE STEREO, 0.3 gives STEREO, 0.7 and 1
        // give MONO, and -1 gives OUT OF PHASE.
        EXPECT_EQ (RecordingSpectrumDisplay::correlationVerdict (row.correlation), row.verdict);
        EXPECT_EQ (RecordingSpectrumDisplay::correlationColour (row.correlation), juce::Colour (row.colour));
    }
}

TEST (RecordingStereoViews, BandViewReadoutFollowsTheMouseHeight)
{
    SpectrumRig rig;
    rig.w.displayOptions.spectrumDisplayMode = 5;
    // 32 bands of 5.625 px stack up from the plot bottom at y 184. y 94 is 90 px up, which is band
    // 16. y 4 would give band 32, so it is clamped to 31, as are points above the plot; points
    // below the plot clamp to 0.
    const struct { int y; int band; } cases[] = { { 4 + 180, 0 }, { 4, 31 }, { 4 + 90, 16 }, { 300, 0 }, { -50, 31 } };
    for (const auto& row : cases)
    {
        rig.display.mouseY = row.y;
        EXPECT_EQ (rig.display.bandAtMouse (rig.display.plotArea()), row.band) << row.y;
    }

    // A loud left band 0 and a quiet right one: only the left bar is drawn at the bottom.
    rig.analysis.leftSpectrumDb.fill (-80.0f);
    rig.analysis.rightSpectrumDb.fill (-80.0f);
    // Bin 3 falls in band 0, assuming 32 bins per band as the band-bar test's band * 32 + 5
    // indexing does.
    rig.analysis.leftSpectrumDb[3] = -10.0f;
    const auto image = rig.image();
    const int y = 4 + 180 - 3;
    // Row 181 sits in band 0. -10 dB gives a bar of about 0.875 * 174 ≈ 152 px leftward from the
    // centre at 214, so the 100 px strip from x 94 is covered, while the right side stays dark.
    EXPECT_GT (count (image, { 214 - 120, y - 1, 100, 3 }, [] (juce::Colour c) { return c.getBrightness() > 0.5f; }), 100);
    EXPECT_EQ (count (image, { 220, y - 1, 100, 3 }, [] (juce::Colour c) { return c.getBrightness() > 0.5f; }), 0);
}

TEST (RecordingStereoViews, NewestWaterfallFrameIsDrawnInFront)
{
    SpectrumRig rig;
    rig.w.displayOptions.spectrumDisplayMode = 6;
    auto& a = rig.analysis;
    // Straight after the reset, the newest frame's peak reads band 0 at the -80 dB floor.
    EXPECT_EQ (rig.display.newestWaterfallPeak(), (std::pair<int, float> (0, -80.0f)));

    for (auto& row : a.waterfallHistory)
        std::fill (std::begin (row), std::end (row), 0.0f);
    // The newest frame is the slot just behind the write index in the ring of frames.
    auto* newest = a.waterfallHistory[(a.waterfallWriteIndex + 63) % RecordingAnalysis::waterfallFrames];
    std::fill (newest, newest + RecordingAnalysis::waterfallBands, -40.0f);
    newest[40] = -30.0f;
    newest[41] = -30.0f;
    // Bands 40 and 41 tie at -30 dB, and the lower band is the one reported.
    EXPECT_EQ (rig.display.newestWaterfallPeak(), (std::pair<int, float> (40, -30.0f)));

    const auto image = rig.image();
    const auto plot = rig.display.plotArea();
    // A band position of 20.5 of 63, centred on 0, at height 0.8 * level, where -40 dB gives level
    // 0.5 and so height 0.4. Depth 0 is the front, where the newest frame is drawn.
    const auto front = rig.display.projectPoint (20.5f / 63.0f - 0.5f, 0.4f, 0.0f, plot).toInt();
    const auto expected = RecordingSpectrumDisplay::rampColour (0.5f);
    EXPECT_TRUE (pixel_probe::nearRgb (image.getPixelAt (front.x, front.y), expected, 40))
        << image.getPixelAt (front.x, front.y).toDisplayString (true).toStdString();
}

// The frames are drawn into an image that is kept until the history moves: a change the
// analysis has not stamped does not show, a stamped one does.
TEST (RecordingStereoViews, WaterfallIsRedrawnWhenItsHistoryMoves)
{
    SpectrumRig rig;
    rig.w.displayOptions.spectrumDisplayMode = 6;
    auto& a = rig.analysis;
    auto* newest = a.waterfallHistory[(a.waterfallWriteIndex + 63) % RecordingAnalysis::waterfallFrames];
    std::fill (newest, newest + RecordingAnalysis::waterfallBands, -40.0f);

    const auto plot = rig.display.plotArea();
    const auto front = rig.display.projectPoint (20.5f / 63.0f - 0.5f, 0.4f, 0.0f, plot).toInt();
    const auto lit = rig.image().getPixelAt (front.x, front.y);
    EXPECT_TRUE (pixel_probe::nearRgb (lit, RecordingSpectrumDisplay::rampColour (0.5f), 40));

    std::fill (newest, newest + RecordingAnalysis::waterfallBands, -80.0f);
    // The frame levels were changed but historyStamp was not, so the cached image is reused and
    // the pixel is identical.
    EXPECT_EQ (rig.image().getPixelAt (front.x, front.y), lit) << "kept until the history moves";

    ++a.historyStamp;
    EXPECT_FALSE (pixel_probe::nearRgb (rig.image().getPixelAt (front.x, front.y), lit, 40)) << "redrawn once it moves";
}

TEST (RecordingStereoViews, BandBarsGrowFromTheCentreByLevelInTheirLevelColour)
{
    // Plot (32, 4, 364, 180): centre x 214, 32 bands of 5.625 px from the bottom, a full bar
    // 174 px long. One loud bin per case; the bar is measured along its band's middle row,
    // walking out from the centre line until the row turns dark.
    struct Row { bool left; int band; float db; };
    const Row rows[] = { { true, 2, -10.0f }, { false, 12, -40.0f }, { false, 20, -70.0f }, { true, 27, 0.0f } };
    const auto lit = [] (juce::Colour c) { return c.getBrightness() > 0.2f; };

    for (const auto& row : rows)
    {
        SpectrumRig rig;
        rig.w.displayOptions.spectrumDisplayMode = 5;
        rig.analysis.leftSpectrumDb.fill (-80.0f);
        rig.analysis.rightSpectrumDb.fill (-80.0f);
        (row.left ? rig.analysis.leftSpectrumDb : rig.analysis.rightSpectrumDb)[(size_t) row.band * 32 + 5] = row.db;
        const auto image = rig.image();

        // For example, -40 dB gives v = 0.5 and a bar of 87 px, while -70 dB gives v = 0.125 and
        // 21.75 px.
        const float v = (row.db + 80.0f) / 80.0f, length = v * 174.0f;
        // Takes the band's top edge and steps 3.8 px down into it. For band 2 that is 184 - 16.875
        // + 3.8, which truncates to row 170.
        const int y = (int) (184.0f - (float) (row.band + 1) * 5.625f + 3.8f);
        const int outward = row.left ? -1 : 1;
        const auto at = [&] (int offset) { return image.getPixelAt (214 + outward * offset, y); };

        // The walk starts 3 px out so that the centre line itself is not counted as part of the
        // bar.
        int extent = 3;
        while (extent < 200 && lit (at (extent + 1)))
            ++extent;
        const auto where = juce::String (row.left ? "L" : "R") + " band " + juce::String (row.band) + " at " + juce::String (row.db) + " dB";
        EXPECT_NEAR ((float) extent, length, 3.0f) << where;
        EXPECT_TRUE (pixel_probe::nearRgb (at (4), RecordingSpectrumDisplay::levelColour (v), 40))
            << where << ": " << at (4).toDisplayString (false) << " against "
            << RecordingSpectrumDisplay::levelColour (v).toDisplayString (false);

        // Nothing on the other side of the same band.
        const juce::Rectangle<int> otherSide (row.left ? 218 : 150, y, 60, 1);
        // Checks a 60 px stretch on the opposite side of the centre on the same row, for example x
        // 218 to 277 for a left bar.
        EXPECT_EQ (pixel_probe::count (image, otherSide, lit), 0) << where;
    }
}

namespace
{
    /** The 3D view's frames as Graphics::drawLine draws them, each line through the whole image. */
    juce::Image waterfallDrawnByLines (RecordingSpectrumDisplay& display, const RecordingAnalysis& a, juce::Rectangle<int> plot,
                                       int w, int h)
    {
        // Maps the plot rectangle onto the w by h image, so the reference lines land on the same
        // pixels as the display's own frame image of that size.
        return pixel_probe::draw (w, h, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::translation ((float) -plot.getX(), (float) -plot.getY())
                                .scaled ((float) w / (float) plot.getWidth(), (float) h / (float) plot.getHeight()));
            const auto line = [&g] (juce::Point<float> p, juce::Point<float> q, float width) { g.drawLine ({ p, q }, width); };
            // Treats any non-finite level as -80 dB and clamps the result to 0 to 1, so the NaN
            // planted by the test draws at the floor.
            const auto level = [] (float db) { return juce::jlimit (0.0f, 1.0f, ((std::isfinite (db) ? db : -80.0f) + 80.0f) / 80.0f); };
            // Walks from the oldest frame at the write index (k 0, depth 63/64) to the newest (k
            // 63, depth 0), so newer frames are painted over older ones.
            for (int k = 0; k < 64; ++k)
            {
                const auto* frame = a.waterfallHistory[(a.waterfallWriteIndex + k) % 64];
                const float z = (float) (63 - k) / 64.0f;
                const auto top = [&] (int j) { return display.projectPoint ((float) j / 63.0f - 0.5f, 0.8f * level (frame[j]), z, plot); };
                const auto colour = [&] (int j) { return RecordingSpectrumDisplay::rampColour (level (frame[j])); };
                for (int j = 0; j < 64; j += 2)
                {
                    // A stem rises from the floor for every other band. Its alpha runs from about
                    // 0.31 at the back to 0.8 at the front.
                    g.setColour (colour (j).withAlpha ((1.0f - z) * 0.5f + 0.3f));
                    line (display.projectPoint ((float) j / 63.0f - 0.5f, 0.0f, z, plot), top (j), 1.0f);
                }
                const float alpha = (1.0f - z) * 0.6f + 0.4f;
                for (int j = 0; j < 63; ++j)
                {
                    g.setColour (colour (j).withAlpha (alpha).interpolatedWith (colour (j + 1).withAlpha (alpha), 0.5f));
                    // Each segment joining two bands takes the mix of their colours, and its width
                    // grows from about 1 px at the back to 2.5 px at the front.
                    line (top (j), top (j + 1), (1.0f - z) * 1.5f + 1.0f);
                }
                // Only the newest frame gets a wide, faint stroke on top of its outline.
                if (k == 63)
                    for (int j = 0; j < 63; ++j)
                    {
                        g.setColour (colour (j).withAlpha (0.3f));
                        line (top (j), top (j + 1), 4.0f);
                    }
            }
        });
    }
}

// The frames go into their image line by line, each clipped to its own box: the same pixels as
// every line drawn through the whole image, at the window's scale and at a display's 1.5. Random
// levels give steep sides and rows of a few points. A flat spectrum seen square-on gives level
// sides, which add no points. A gentle slope drawn large gives nearly level sides, each putting
// dozens of points into a row, so that rows outgrow the filler's table partway through a side.
TEST (RecordingStereoViews, WaterfallFramesMatchLinesDrawnUnclipped)
{
    // At least `lit` pixels drawn: the frames of a flat spectrum cover one another more.
    struct Case { const char* name; float scale, yaw, pitch; bool random; float dbPerBand; int lit; };
    const Case cases[] = {
        { "random levels", 1.0f, 25.0f, 15.0f, true, 0.0f, 5000 },
        { "random levels at 1.5", 1.5f, 25.0f, 15.0f, true, 0.0f, 5000 },
        { "flat, square-on", 1.0f, 0.0f, 15.0f, false, 0.0f, 4000 },
        { "gentle slope at 4", 4.0f, 0.0f, 15.0f, false, 0.08f, 5000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumRig rig;
        rig.w.displayOptions.spectrumDisplayMode = 6;
        auto& a = rig.analysis;
        a.waterfallYawDegrees = c.yaw;
        a.waterfallPitchDegrees = c.pitch;
        // A fixed seed keeps the frames the same on every run. The random range of -90 to 10 dB
        // goes past both ends of the clamp.
        juce::Random random (67);
        for (auto& row : a.waterfallHistory)
            for (int band = 0; band < 64; ++band)
                row[band] = c.random ? -90.0f + 100.0f * random.nextFloat() : -60.0f + c.dbPerBand * (float) band;
        // One NaN level exercises the non-finite path in a frame that is not the newest.
        a.waterfallHistory[5][7] = std::numeric_limits<float>::quiet_NaN();
        // Putting the write index mid-ring means that the oldest frame is not slot 0, which
        // exercises the wrap in the frame order.
        a.waterfallWriteIndex = 17;
        // Bumping the stamp forces the frame image to be drawn from these levels rather than taken
        // from the cache.
        ++a.historyStamp;

        juce::Image screen (juce::Image::ARGB, (int) (400 * c.scale), (int) (200 * c.scale), true);
        {
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            rig.display.paintEntireComponent (g, true);
        }

        const auto& frames = rig.display.waterfallFramesImage();
        const auto plot = rig.display.plotArea();
        // The frame image is the plot's size scaled by the paint's transform, for example 364 *
        // 1.5 = 546 px wide.
        ASSERT_EQ (frames.getWidth(), juce::roundToInt ((float) plot.getWidth() * c.scale));
        const auto expected = waterfallDrawnByLines (rig.display, a, plot, frames.getWidth(), frames.getHeight());
        // Requires a minimum number of drawn pixels, so that an empty result on both sides cannot
        // pass the comparison.
        EXPECT_GT (pixel_probe::count (expected, [] (juce::Colour colour) { return colour.getAlpha() > 0; }), c.lit);
        EXPECT_EQ (pixel_probe::differences (frames, expected, frames.getBounds()), 0);
    }
}

namespace
{
    // Each shape maps a bin index and a seeded random source to a level in dB.
    struct SpectrumShape { const char* name; std::function<float (int bin, juce::Random&)> db; };

    // Flat, noise-like, quiet noise (nearly level sides crowding a few rows), a few steep peaks
    // on the floor, and levels far below it (clamped to the bottom edge, so the outline runs
    // along it).
    const SpectrumShape spectrumShapes[] = {
        { "flat", [] (int, juce::Random&) { return -40.0f; } },
        { "noise", [] (int, juce::Random& r) { return -75.0f + 70.0f * r.nextFloat(); } },
        { "quiet noise", [] (int, juce::Random& r) { return -40.0f + 0.6f * r.nextFloat(); } },
        { "peaks", [] (int bin, juce::Random&) { return bin % 97 == 13 || bin == 1023 ? 0.0f : -80.0f; } },
        { "below the floor", [] (int bin, juce::Random&) { return bin % 3 == 0 ? -std::numeric_limits<float>::infinity() : -130.0f + (float) (bin % 50); } },
    };

    // Restarts the random source from the seed on each call, so the same shape and seed always
    // give the same levels.
    void fillSpectrum (const SpectrumShape& shape, float* db, int seed)
    {
        juce::Random random (seed);
        for (int k = 0; k < RecordingAnalysis::numBins; ++k)
            db[k] = shape.db (k, random);
    }
}

// The line view's filled area, its three strokes and the hold line, each drawn through the
// outline filler and with Graphics' own calls: the same pixels, at a shifted origin, at a 1.5
// scale and inside a clip smaller than the image. A self-crossing even-odd star covers the other
// winding rule, and a scribble crossing its rows hundreds of times out of order the rows too
// crowded to sort by runs. One filler draws everything, so its storage is reused and grown
// between paths.
TEST (RecordingSpectrumDisplay, OutlineFillerMatchesGraphicsPathCalls)
{
    constexpr int bins = RecordingAnalysis::numBins;
    const juce::Rectangle<float> plot (20.0f, 10.0f, 460.0f, 230.0f);
    const auto level = [] (float db) { return juce::jlimit (0.0f, 1.0f, (db + 80.0f) / 80.0f); };
    // With area set, the path starts at the bottom-left corner, runs through every bin, and closes
    // along the bottom edge. Without it, the path is an open line starting at bin 0.
    const auto spectrumPath = [&] (const float* db, bool area)
    {
        juce::Path p;
        if (area)
            p.startNewSubPath (plot.getX(), plot.getBottom());
        for (int k = 0; k < bins; ++k)
        {
            const juce::Point<float> point (plot.getX() + (float) k / (float) bins * plot.getWidth(), plot.getBottom() - level (db[k]) * plot.getHeight());
            if (k == 0 && ! area)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }
        if (area)
        {
            p.lineTo (plot.getRight(), plot.getBottom());
            p.closeSubPath();
        }
        return p;
    };

    // Schemes 0 and 1 run bottom to top across the plot; scheme 2 runs left to right across its
    // width.
    juce::ColourGradient schemes[3];
    schemes[0] = juce::ColourGradient (juce::Colour (0xb300ffff), 0.0f, plot.getBottom(), juce::Colour (0x330066ff), 0.0f, plot.getY(), false);
    schemes[0].addColour (0.3, juce::Colour (0x8000ccff));
    schemes[1] = juce::ColourGradient (juce::Colour (0xb300ff44), 0.0f, plot.getBottom(), juce::Colour (0x4cff0044), 0.0f, plot.getY(), false);
    schemes[1].addColour (0.7, juce::Colour (0x80ffff00));
    schemes[2] = juce::ColourGradient (juce::Colour (0x99ff3300), 0.0f, 0.0f, juce::Colour (0x668866ff), plot.getWidth(), 0.0f, false);
    schemes[2].addColour (0.4, juce::Colour (0x8000ff66));

    juce::Path star;
    // With even-odd filling, the star's overlapping parts are left unfilled. This exercises the
    // winding rule that the spectrum paths do not use.
    star.addStar ({ 250.0f, 120.0f }, 7, 30.0f, 110.0f, 0.3f);
    star.setUsingNonZeroWinding (false);
    juce::Path scribble;
    {
        juce::Random random (9);
        // The 800 random segments stay in a 6 by 60 px box at x 600, so each row in it is crossed
        // many times and in no order.
        scribble.startNewSubPath (600.0f, 60.0f);
        for (int k = 0; k < 800; ++k)
            scribble.lineTo (600.0f + 6.0f * random.nextFloat(), 60.0f + 60.0f * random.nextFloat());
    }

    const struct { const char* name; std::function<void (juce::Graphics&)> setUp; } contexts[] = {
        { "plain", [] (juce::Graphics&) {} },
        { "shifted", [] (juce::Graphics& g) { g.setOrigin (3, -2); } },
        { "scaled", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); } },
        { "clipped", [] (juce::Graphics& g) { g.reduceClipRegion (37, 21, 300, 150); } },
        // A frame's region cut into bands that together fill a rectangle, as the window hands a
        // display when something beside it is drawn in the same frame.
        { "clipped in bands", [] (juce::Graphics& g)
          {
              juce::RectangleList<int> bands;
              bands.addWithoutMerging ({ 37, 21, 300, 70 });
              bands.addWithoutMerging ({ 37, 91, 300, 80 });
              g.reduceClipRegion (bands);
          } },
    };

    // A single filler is shared by every context, shape and scheme.
    OutlineFiller filler;
    std::vector<float> db ((size_t) bins), hold ((size_t) bins);
    for (const auto& context : contexts)
        for (const auto& shape : spectrumShapes)
            for (int scheme = 0; scheme < 3; ++scheme)
            {
                SCOPED_TRACE (juce::String (context.name) + ", " + shape.name + ", scheme " + juce::String (scheme));
                fillSpectrum (shape, db.data(), 5 + scheme);
                fillSpectrum (shape, hold.data(), 50 + scheme);
                for (auto& h : hold)
                    h = juce::jmax (h, -79.0f) + 3.0f;
                const auto area = spectrumPath (db.data(), true), holdLine = spectrumPath (hold.data(), false);

                const auto paint = [&] (bool throughFiller)
                {
                    return pixel_probe::draw (750, 380, [&] (juce::Graphics& g)
                    {
                        g.fillAll (juce::Colour (0xff101418));
                        context.setUp (g);
                        const auto fillPath = [&] (const juce::Path& p) { throughFiller ? filler.fillPath (g, p) : g.fillPath (p); };
                        const auto stroke = [&] (const juce::Path& p, float width)
                        {
                            throughFiller ? filler.strokePath (g, p, juce::PathStrokeType (width)) : g.strokePath (p, juce::PathStrokeType (width));
                        };
                        // The drawing order is the same on both sides. The gradient area comes
                        // first, then three strokes from wide and faint to thin and opaque, then
                        // the hold line, the star and the scribble.
                        g.setGradientFill (schemes[scheme]);
                        fillPath (area);
                        const struct { juce::uint32 argb; float width; } strokes[] = { { 0x3300ffff, 5.0f }, { 0x66ffffff, 2.5f }, { 0xffffffff, 1.2f } };
                        for (const auto& s : strokes)
                        {
                            g.setColour (juce::Colour (s.argb));
                            stroke (area, s.width);
                        }
                        g.setColour (juce::Colour (0xaaffffff));
                        stroke (holdLine, 1.0f);
                        g.setColour (juce::Colour (0x80ff8800));
                        fillPath (star);
                        fillPath (scribble);
                    });
                };

                const auto expected = paint (false);
                // Requiring over 400 bright pixels keeps a blank reference from matching a blank
                // result.
                EXPECT_GT (pixel_probe::count (expected, [] (juce::Colour c) { return c.getBrightness() > 0.5f; }), 400);
                EXPECT_EQ (pixel_probe::differences (paint (true), expected, expected.getBounds()), 0);
            }
}

// The whole display in its line and averaged views, hold line shown, in every colour scheme:
// drawn as the panel draws it and under a clip of two rectangles that leave a corner out, where
// the outline filler leaves every path to Graphics' own calls.
TEST (RecordingSpectrumDisplay, LineViewsMatchTheirDrawingThroughGraphicsPaths)
{
    SpectrumRig rig;
    // A larger size than the rig's usual one gives the paths more rows to cover.
    rig.display.setSize (900, 500);
    rig.w.displayOptions.showPeakHoldLine = true;

    juce::RectangleList<int> clip;
    clip.addWithoutMerging ({ 0, 0, 900, 250 });
    // The two rectangles cover the top half and the lower left quarter. The lower right quarter is
    // left out of the clip, so only the pixels inside each rectangle are compared.
    clip.addWithoutMerging ({ 0, 250, 450, 250 });
    const auto render = [&] (bool split)
    {
        juce::Image image (juce::Image::ARGB, 900, 500, true);
        juce::Graphics g (image);
        if (split)
        {
            g.reduceClipRegion (clip);
        }
        rig.display.paintEntireComponent (g, true);
        return image;
    };

    for (const auto& shape : spectrumShapes)
        for (int mode : { 0, 2 })
            for (int scheme = 0; scheme < 3; ++scheme)
            {
                SCOPED_TRACE (juce::String (shape.name) + ", mode " + juce::String (mode) + ", scheme " + juce::String (scheme));
                rig.w.displayOptions.spectrumDisplayMode = mode;
                rig.w.displayOptions.spectrumColourScheme = scheme;
                const auto paint = [&] (bool split)
                {
                    // The paint moves the hold on, so both start from the same levels.
                    fillSpectrum (shape, rig.analysis.monoSpectrumDb.data(), 11 + scheme);
                    fillSpectrum (shape, rig.analysis.peakHoldDb.data(), 3 + scheme);
                    return render (split);
                };
                // Each render starts from levels freshly refilled with the same seeds, so the two
                // paints see identical spectra and the same starting hold.
                const auto direct = paint (false), throughGraphics = paint (true);
                for (const auto& part : clip)
                    EXPECT_EQ (pixel_probe::differences (direct, throughGraphics, part), 0);
            }
}
}  // namespace recording_spectrum_display_test
