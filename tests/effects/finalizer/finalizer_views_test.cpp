/*
 * Paints the full panel's player, file and meter views into images and checks colour classes in
 * given rectangles, never whole reference images. Static helpers such as formatPlayerTime,
 * levelColour and healthColour are checked directly with worked values, then the paint methods are
 * driven by writing the fields they read. The views write to those fields too: a meter paint moves
 * the peak holds and the waterfall row, so paint order matters there. The snapshot, undo, match
 * and preset tests then check that slots, history and presets change exactly the settings they
 * own.
 */
#include <gtest/gtest.h>

#include "FullPanelFixture.h"
#include "support/PixelProbe.h"

#include <cmath>

namespace finalizer_views_test
{

// The full panel's three views, drawn into images: colour classes and positions, never golden images.
namespace
{
    using pixel_probe::count;
    using pixel_probe::nearRgb;

    // Each channel must exceed 225, so tinted highlights do not count as white.
    bool nearWhite (juce::Colour c) { return c.getRed() > 225 && c.getGreen() > 225 && c.getBlue() > 225; }

    /** First quarter of the overview at full height, the rest silent. */
    std::vector<float> quarterOverview()
    {
        std::vector<float> overview ((size_t) TavroFinalizer::overviewPoints, 0.0f);
        // overviewPoints / 4 points at full height; the zoom and play-head cases rely on the wave
        // ending a quarter of the way in.
        std::fill (overview.begin(), overview.begin() + TavroFinalizer::overviewPoints / 4, 1.0f);
        return overview;
    }

    juce::Image playerView (TavroFinalizer& f, int width = 600, int height = 300)
    {
        // The view fills the whole image, so image coordinates are the view's own coordinates.
        return pixel_probe::draw (width, height, [&] (juce::Graphics& g)
                                  { f.paintPlayerView (g, { 0.0f, 0.0f, (float) width, (float) height }); });
    }

    juce::Image wavView (TavroFinalizer& f, int width, int height)
    {
        return pixel_probe::draw (width, height, [&] (juce::Graphics& g)
                                  { f.paintWavView (g, { 0.0f, 0.0f, (float) width, (float) height }); });
    }

    juce::Image meterView (TavroFinalizer& f, int width, int height)
    {
        return pixel_probe::draw (width, height, [&] (juce::Graphics& g)
                                  { f.paintMeterView (g, { 0.0f, 0.0f, (float) width, (float) height }); });
    }

    // Defaults put the marker mid-file at full severity, so callers need to give only the kind.
    IssueMarker marker (int kind, float position = 0.5f, float severity = 1.0f)
    {
        IssueMarker m;
        m.kind = kind;
        m.position = position;
        m.severity = severity;
        return m;
    }
}

//==============================================================================
TEST (FinalizerPlayerView, BadgeTextsAndLevelColours)
{
    // Minutes, then seconds with two decimals: 75.5 s is 1 minute and 15.50 s.
    EXPECT_EQ (TavroFinalizer::formatPlayerTime (75.5f), "1:15.50");
    EXPECT_EQ (TavroFinalizer::formatPlayerTime (200.0f), "3:20.00");
    EXPECT_EQ (TavroFinalizer::formatPlayerTime (0.0f), "0:00.00");
    EXPECT_EQ (TavroFinalizer::formatPlayerTime (61.25f), "1:01.25");
    // 75.5 s of a 200 s file is 37.75 %, shown to one decimal as 37.8; a total of 0 frames gives
    // 0.0% instead of a division.
    EXPECT_EQ (TavroFinalizer::progressText (75.5 * 48000.0, 200 * 48000), "37.8%");
    EXPECT_EQ (TavroFinalizer::progressText (1000.0, 0), "0.0%");
    // Rate in kHz to one decimal, then the channel count.
    EXPECT_EQ (TavroFinalizer::formatRateAndChannels (48000, 2), "48.0k/2ch");
    EXPECT_EQ (TavroFinalizer::formatRateAndChannels (44100, 1), "44.1k/1ch");

    // dB of the window peak as the badge computes it, and the colour class it falls in.
    const struct { float peak; const char* text; juce::uint32 colour; } levels[] = {
        { 0.5f, "-6.0", 0xffffaa00 }, { 0.9f, "-0.9", 0xffff4444 }, { 0.1f, "-20.0", 0xff00ff88 }, { 0.0f, "-80.0", 0xff00ff88 },
    };
    for (const auto& row : levels)
    {
        // The badge's formula: 0.5 gives 20 * log10(0.5001), about -6.0, and 0 gives 20 *
        // log10(0.0001) = -80, well above the -100 floor. The colours run from red near 0 dB
        // through amber at -6 to green at -20 and below.
        const float db = juce::jmax (-100.0f, 20.0f * std::log10 (row.peak + 0.0001f));
        EXPECT_EQ (juce::String (db, 1), row.text) << row.peak;
        EXPECT_EQ (TavroFinalizer::levelColour (db), juce::Colour (row.colour)) << row.peak;
    }
}

TEST (FinalizerPlayerView, AnalysisBoxTexts)
{
    FullPanelRig rig;
    auto& f = rig.fin;

    // The rows pin the precedence: 7 with 8 gives the combined message even with 0 present, 1 wins
    // over 4 and 5 as clipping, 4 with 5 reads as over-compression, 5 alone as phase, and 2, 3 and
    // 6 give the short 'Clean'.
    const struct { std::vector<int> kinds; const char* text; juce::uint32 colour; } mixes[] = {
        { {}, "Mix sounds clean - no major issues", 0xff00ff66 },
        { { 0, 7, 8 }, "Muddy lows + Harsh highs - needs EQ work", 0xffff4444 },
        { { 7 }, "Low end buildup detected - sounds muddy", 0xffffaa00 },
        { { 8, 1 }, "High frequencies harsh - consider de-essing", 0xffffaa00 },
        { { 1, 4, 5 }, "Clipping detected - reduce gain", 0xffff4444 },
        { { 5, 4 }, "Over-compressed - dynamics crushed", 0xffffaa00 },
        { { 5 }, "Phase issues - check stereo correlation", 0xffffaa00 },
        { { 2, 3, 6 }, "Clean", 0xff00ff66 },
    };
    for (const auto& row : mixes)
    {
        // Cleared for each row so markers do not pile up from row to row.
        f.issueMarkers.clear();
        for (int kind : row.kinds)
            f.issueMarkers.push_back (marker (kind));
        const auto mix = f.mixSummary();
        EXPECT_EQ (mix.text, row.text);
        EXPECT_EQ (mix.colour, juce::Colour (row.colour)) << row.text;
    }

    struct Window { float left, right, crest, correlation, meanAbs, meanAbsDiff; };
    // The peak follows the louder channel: 0.8 gives 20 * log10(0.8) = -1.94, and 0.52 against
    // 0.48 gives -5.68, shown as -5.7 and still centred. With both at 0 the figure sits at the
    // -100 floor.
    const struct { Window w; const char* tech; const char* fx; } summaries[] = {
        { { 0.0f, 0.0f, 20.0f, 1.0f, 0.0f, 0.0f }, "Peak: -100.0dB | Center", "Minimal processing detected" },
        { { 0.8f, 0.8f, 20.0f, 1.0f, 0.0f, 0.0f }, "Peak: -1.9dB | Center", "Limiting" },
        { { 0.1f, 0.5f, 5.0f, 0.2f, 0.4f, 0.5f }, "Peak: -6.0dB | Panned R | Bass heavy | Bright",
          "Heavy Compression, Stereo Widening, EQ Boost (highs), EQ Boost (lows)" },
        { { 0.5f, 0.1f, 8.0f, 0.9f, 0.31f, 0.36f }, "Peak: -6.0dB | Panned L | Bass heavy",
          "Light Compression, EQ Boost (highs)" },
        { { 0.52f, 0.48f, 10.0f, 0.5f, 0.0f, 0.0f }, "Peak: -5.7dB | Center", "Minimal processing detected" },
    };
    for (const auto& row : summaries)
    {
        f.peakLeft = row.w.left;
        f.peakRight = row.w.right;
        f.windowCrestDb = row.w.crest;
        f.windowCorrelation = row.w.correlation;
        f.windowMeanAbs = row.w.meanAbs;
        f.windowMeanAbsDiff = row.w.meanAbsDiff;
        EXPECT_EQ (f.techSummary(), row.tech);
        EXPECT_EQ (f.fxSummary(), row.fx);
    }
}

TEST (FinalizerPlayerView, NoOverviewDrawsOnlyFrameTextAndCentreLine)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    // In the empty state this marker must draw nothing.
    f.issueMarkers.push_back (marker (0));   // would show a badge and the box if anything but the empty state drew

    const auto image = playerView (f);
    // Nothing brighter than the placeholder text: no badges, waveform, play head or analysis box.
    EXPECT_EQ (count (image, [] (juce::Colour c) { return c.getRed() > 96 || c.getGreen() > 96 || c.getBlue() > 96; }), 0);
    // The one-pixel centre line at y 150 straddles two rows.
    EXPECT_GT (count (image, { 4, 149, 592, 2 }, [] (juce::Colour c) { return c.getBlue() > 0x22 && c.getBlue() < 0x50; }), 1000);
    // Pixels of the placeholder colour in the middle band show that the empty-state text was
    // drawn.
    EXPECT_GT (count (image, { 150, 130, 300, 40 }, [] (juce::Colour c) { return nearRgb (c, juce::Colour (0xff334455), 12); }), 20);

    // Only the overview changes, so the flood of bright pixels shows that the empty state above
    // was chosen by the missing overview alone.
    f.waveOverview = quarterOverview();
    const auto drawn = playerView (f);
    EXPECT_GT (count (drawn, [] (juce::Colour c) { return c.getRed() > 96 || c.getGreen() > 96 || c.getBlue() > 96; }), 1000);
}

TEST (FinalizerPlayerView, ZoomShowsTheFirstPartAndPlacesPlayHeadAndMarkers)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    rig.loadFrames (48000);
    f.waveOverview = quarterOverview();
    // 4800 frames is 10 % of the 48000 loaded, the position both play-head expectations use.
    f.playPosition = 4800.0;                       // 10 % of the file
    f.issueMarkers.push_back (marker (2, 0.3f));   // beyond the first quarter

    // Inner area: x 4..596, centre line 150; row 100 is inside any full-height layer.
    auto waveColumns = [] (const juce::Image& image)
    {
        int n = 0;
        for (int x = 4; x < 596; ++x)
            n += image.getPixelAt (x, 100).getBrightness() > 0.2f ? 1 : 0;
        return n;
    };
    auto markerPixels = [] (const juce::Image& image)
    { return count (image, { 165, 135, 35, 30 }, [] (juce::Colour c) { return nearRgb (c, juce::Colour (0xffff0000), 40); }); };
    auto playHeadColumn = [] (const juce::Image& image)
    {
        // Picks the column with the most near-white pixels between y 30 and 130.
        int best = -1, bestCount = 0;
        for (int x = 4; x < 596; ++x)
        {
            const int n = count (image, { x, 30, 1, 100 }, nearWhite);
            if (n > bestCount) { best = x; bestCount = n; }
        }
        return best;
    };

    // At zoom 1 the lit quarter covers about 148 of the 592 columns; at zoom 4 it fills the width.
    // The head at 10 % moves to 40 % of the width, and the marker at 0.3 goes to 1.2, off screen.
    const struct { float zoom; int minColumns, maxColumns, playHead; bool marker; } cases[] = {
        { 1.0f, 140, 160, 63, true },    // 4 + 0.1 * 592
        { 4.0f, 580, 592, 240, false },  // 4 + 0.4 * 592
    };
    for (const auto& row : cases)
    {
        f.zoom = row.zoom;
        const auto image = playerView (f);
        const int columns = waveColumns (image);
        EXPECT_GE (columns, row.minColumns) << row.zoom;
        EXPECT_LE (columns, row.maxColumns) << row.zoom;
        EXPECT_NEAR (playHeadColumn (image), row.playHead, 1) << row.zoom;
        EXPECT_EQ (markerPixels (image) > 10, row.marker) << row.zoom;
    }
}

//==============================================================================
TEST (FinalizerWavView, InfoNameAndHealthColours)
{
    // An empty name gives the placeholder; longer names are cut to their first 20 characters with
    // nothing appended.
    EXPECT_EQ (TavroFinalizer::infoBoxName (""), "No file");
    EXPECT_EQ (TavroFinalizer::infoBoxName ("short.wav"), "short.wav");
    EXPECT_EQ (TavroFinalizer::infoBoxName ("a_rather_long_file_name_for_a_mix.wav"), "a_rather_long_file_n");

    // Above 70 is green and 70 itself is already yellow, down to 55; 40 and below are red.
    const struct { float score; juce::uint32 colour; } health[] = {
        { 100.0f, 0xff00cc66 }, { 70.5f, 0xff00cc66 }, { 70.0f, 0xffcccc00 }, { 55.0f, 0xffcccc00 },
        { 40.0f, 0xffcc4444 }, { 30.0f, 0xffcc4444 },
    };
    for (const auto& row : health)
        EXPECT_EQ (TavroFinalizer::healthColour (row.score), juce::Colour (row.colour)) << row.score;
}

TEST (FinalizerWavView, HealthTextAndStatisticsRowFollowTheSectionHeight)
{
    FullPanelRig rig;
    auto& f = rig.fin;

    auto isGreen = [] (juce::Colour c) { return c.getGreen() > 100 && c.getRed() < 60; };
    auto isYellow = [] (juce::Colour c) { return c.getRed() > 100 && c.getGreen() > 100 && c.getBlue() < 60; };
    auto isRed = [] (juce::Colour c) { return c.getRed() > 100 && c.getGreen() < 90; };

    // Area heights 184 and 181 give spectrum sections of 49.2 and 48 px (the row needs more than 48).
    const struct { int height; float score; int healthTop; int green, yellow, red; } cases[] = {
        { 184, 100.0f, 168, 1, 0, 0 },
        { 184, 55.0f, 168, 0, 1, 0 },
        { 184, 30.0f, 168, 0, 0, 1 },
        { 184, 0.0f, 168, 0, 0, 0 },
        { 181, 100.0f, 167, 0, 0, 0 },
    };
    for (const auto& row : cases)
    {
        f.mixAnalyser.healthScore = row.score;
        const auto image = wavView (f, 600, row.height);
        // 80 by 12 pixels at x 286, starting at the row where the health text sits for that
        // height.
        const juce::Rectangle<int> text { 286, row.healthTop, 80, 12 };
        EXPECT_EQ (count (image, text, isGreen) > 0, row.green > 0) << row.height << " " << row.score;
        EXPECT_EQ (count (image, text, isYellow) > 0, row.yellow > 0) << row.height << " " << row.score;
        EXPECT_EQ (count (image, text, isRed) > 0, row.red > 0) << row.height << " " << row.score;
    }
}

TEST (FinalizerWavView, PlayHeadOnlyInsideTheZoomedWindow)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    rig.loadFrames (48000);
    f.zoom = 2.0f;
    f.scrollPosition = 0.5f;

    // 600 x 400: the overview spans x 2..598 with its wave area from y 68; the first palette's
    // play head is 0xff00ff88.
    const auto headColour = TavroFinalizer::colourPresets()[0].colours[4];
    // Zoom 2 at scroll 0.5 shows the second half of the file. Fraction 0.75 maps to 2 + (0.75 -
    // 0.5) * 2 * 596 = 300 and 0.9 to 478.8, read as 478, while 0.25 and 0.49 fall outside the
    // window.
    const struct { double fraction; int column; } cases[] = { { 0.25, -1 }, { 0.49, -1 }, { 0.75, 300 }, { 0.9, 478 } };
    for (const auto& row : cases)
    {
        f.playPosition = row.fraction * 48000.0;
        const auto image = wavView (f, 600, 400);
        const int inArea = count (image, { 2, 80, 596, 160 }, [&] (juce::Colour c) { return nearRgb (c, headColour, 20); });
        if (row.column < 0)
        {
            EXPECT_EQ (inArea, 0) << row.fraction;
        }
        else
        {
            EXPECT_GT (count (image, { row.column, 80, 1, 160 }, [&] (juce::Colour c) { return nearRgb (c, headColour, 20); }), 150)
                << row.fraction;
            // The 160-pixel probe may hold little more than one column of head colour, so no
            // second head is drawn elsewhere.
            EXPECT_LE (inArea, 170) << row.fraction;
        }
    }
}

TEST (FinalizerWavView, NoFileTextsAndIdleBars)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    // Two paints that differ only in animation time; both show the state with no file loaded.
    f.animationTime = 0.0f;
    const auto first = wavView (f, 600, 400);
    f.animationTime = 0.5f;
    const auto later = wavView (f, 600, 400);

    // "No file loaded" (0xff66aacc) in the strip's file box, "Load audio file" (0xff2a4a6a) in the overview.
    EXPECT_GT (count (first, { 8, 32, 198, 14 }, [] (juce::Colour c) { return nearRgb (c, juce::Colour (0xff66aacc), 40); }), 5);
    EXPECT_GT (count (first, { 200, 140, 200, 40 }, [] (juce::Colour c) { return nearRgb (c, juce::Colour (0xff2a4a6a), 12); }), 5);
    // The idle spectrum bars move with the animation time.
    EXPECT_GT (pixel_probe::differences (first, later, { 6, 262, 290, 30 }), 50);
}

//==============================================================================
TEST (FinalizerMeterView, SilenceHoldsFallAndWaterfallStaysEmpty)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    f.peakLeft = 0.0f;
    f.peakRight = 0.0f;

    for (int paint = 1; paint <= 4; ++paint)
    {
        const auto image = meterView (f, 500, 360);
        // Each paint of silence lowers both holds by 0.5 dB: -0.5 after the first paint and -2.0
        // after the fourth.
        EXPECT_FLOAT_EQ (f.peakHoldLeftDb, -0.5f * (float) paint);
        EXPECT_FLOAT_EQ (f.peakHoldRightDb, -0.5f * (float) paint);
        // The row read is the one waterfallRow points at after this paint; silence must leave
        // every value in it at 0.
        for (float v : f.waterfallHistory[(size_t) f.waterfallRow])
            ASSERT_EQ (v, 0.0f);

        // Meter L at (34, 79, 432, 18): no fill; its value in green at x 471.
        EXPECT_EQ (count (image, { 40, 84, 380, 10 }, [] (juce::Colour c) { return c.getGreen() > 120; }), 0);
        EXPECT_GT (count (image, { 471, 79, 29, 18 }, [] (juce::Colour c) { return nearRgb (c, juce::Colour (0xff00ff88), 60); }), 0);
    }
    // One row per paint, so four paints leave the index at 4.
    EXPECT_EQ (f.waterfallRow, 4);
}

TEST (FinalizerMeterView, FullScaleFillsWaterfallRowsWithinTheirBand)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    f.peakLeft = 1.0f;
    f.peakRight = 1.0f;
    for (int paint = 0; paint < 3; ++paint)
    {
        meterView (f, 500, 360);
        // The row written by this paint; full scale must keep every value inside its band.
        for (float v : f.waterfallHistory[(size_t) f.waterfallRow])
        {
            EXPECT_GE (v, 50.0f / 70.0f - 1.0e-5f);
            EXPECT_LE (v, 1.0f);
        }
    }
}

TEST (FinalizerMeterView, HotLevelsShowRedStopValueAndWarning)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    auto redStop = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 120; };
    auto hotValue = [] (juce::Colour c) { return nearRgb (c, juce::Colour (0xffff6644), 50); };
    auto warningLine = [] (juce::Colour c) { return nearRgb (c, juce::Colour (0xffff4444), 40); };

    const struct { float db; bool red; bool warning; } cases[] = {
        { -0.5f, true, true }, { -6.0f, false, false }, { -20.0f, false, false },
    };
    for (const auto& row : cases)
    {
        // -0.5 dB is a peak of about 0.944, beyond the 0.9 stop, while -6 dB gives 0.501 and stays
        // below it.
        f.peakLeft = std::pow (10.0f, row.db / 20.0f);
        f.peakRight = 0.0f;
        f.truePeakDb = row.db;   // the warning reads the true peak, here no higher than the samples
        const auto image = meterView (f, 500, 360);
        // Lower half of the L bar (the gloss covers the top), around the 0.9 stop at x 306.
        EXPECT_EQ (count (image, { 290, 90, 30, 6 }, redStop) > 0, row.red) << row.db;
        EXPECT_EQ (count (image, { 471, 79, 29, 18 }, hotValue) > 0, row.red) << row.db;
        // The warning's outline left of the correlation scale, which shares its red.
        EXPECT_EQ (count (image, { 4, 295, 16, 22 }, warningLine) > 5, row.warning) << row.db;
    }
    // Confirms that a one-decimal string keeps the -0.5 value.
    EXPECT_EQ (juce::String (-0.5f, 1), "-0.5");
}

TEST (FinalizerMeterView, ShortAreaKeepsBarsAndWaterfallAndCorrelationSitsAtOne)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    f.peakLeft = 0.1f;
    f.peakRight = 0.1f;

    // The correlation has not been set in this test, so the indicator shows its initial reading.
    const auto tall = meterView (f, 500, 360);
    // Correlation bar at y 295: the indicator at the right end (x 476), none in the middle.
    EXPECT_GT (count (tall, { 474, 300, 4, 10 }, nearWhite), 30);
    // Nothing white in the middle of the bar, so only one indicator is drawn.
    EXPECT_EQ (count (tall, { 240, 300, 20, 10 }, nearWhite), 0);

    // 120 pixels high, short enough that the correlation bar is dropped while both meter bars and
    // the waterfall still fit.
    const auto shortArea = meterView (f, 500, 120);
    auto fill = [] (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 120; };
    EXPECT_GT (count (shortArea, { 60, 86, 100, 4 }, fill), 100);    // L bar at y 79, 18 high
    EXPECT_GT (count (shortArea, { 60, 112, 100, 4 }, fill), 100);   // R bar at y 105
    // Waterfall bars stand on the bottom edge of the inner area, beyond the meters' right end.
    EXPECT_GT (count (shortArea, { 470, 100, 25, 5 }, [] (juce::Colour c) { return c.getBrightness() > 0.1f; }), 0);
    // No room for the correlation bar.
    EXPECT_EQ (count (shortArea, { 474, 100, 4, 20 }, nearWhite), 0);
}

//==============================================================================
TEST (FinalizerSnapshots, SlotsStoreAndRestore)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    // Writes the six settings a slot carries, setting every curve point to the same gain.
    auto set = [&] (float in, float out, float width, float ceiling, float drive, float curve)
    {
        f.inputGainDb = in;
        f.outputGainDb = out;
        f.stereoWidthAmount = width;
        f.ceilingDb = ceiling;
        f.saturationDrive = drive;
        for (auto& p : f.curvePoints)
            p.gainDb = curve;
    };
    // Only curve point 40 is read back, since the set lambda gives every point the same gain.
    auto expectState = [&] (float in, float out, float width, float ceiling, float drive, float curve, const char* where)
    {
        EXPECT_FLOAT_EQ (f.inputGainDb.load(), in) << where;
        EXPECT_FLOAT_EQ (f.outputGainDb.load(), out) << where;
        EXPECT_FLOAT_EQ (f.stereoWidthAmount, width) << where;
        EXPECT_FLOAT_EQ (f.ceilingDb.load(), ceiling) << where;
        EXPECT_FLOAT_EQ (f.saturationDrive, drive) << where;
        EXPECT_FLOAT_EQ (f.curvePoints[40].gainDb, curve) << where;
    };

    set (3.0f, -2.0f, 1.4f, -0.5f, 0.3f, 1.5f);
    f.selectSlot (1);   // B is empty: nothing changes, A holds the settings
    expectState (3.0f, -2.0f, 1.4f, -0.5f, 0.3f, 1.5f, "after B");
    EXPECT_EQ (f.currentSlot, 1);
    EXPECT_TRUE (f.slots[0].stored);
    EXPECT_FLOAT_EQ (f.slots[0].inputGainDb, 3.0f);

    set (-4.0f, 1.0f, 0.8f, -2.0f, 0.0f, -3.0f);
    // Slot 1 is stored before slot 0 loads, so the values set above must reappear when slot 1 is
    // selected.
    f.selectSlot (0);   // stores B, restores A with its slider values
    expectState (3.0f, -2.0f, 1.4f, -0.5f, 0.3f, 1.5f, "back to A");
    EXPECT_DOUBLE_EQ (f.inputGainSlider.getValue(), 3.0);
    // The width slider shows percent, so 1.4 reads as 140.
    EXPECT_NEAR (f.stereoWidthSlider.getValue(), 140.0, 1.0);
    EXPECT_DOUBLE_EQ (f.ceilingSlider.getValue(), -0.5);
    EXPECT_TRUE (f.slots[1].stored);

    f.selectSlot (0);   // the current slot reloads unchanged
    expectState (3.0f, -2.0f, 1.4f, -0.5f, 0.3f, 1.5f, "A again");
    f.selectSlot (1);
    expectState (-4.0f, 1.0f, 0.8f, -2.0f, 0.0f, -3.0f, "B");

    // Indices -1 and 4 fall outside the slots; both calls must leave the current slot at 1 and
    // leave slots 2 and 3 unstored.
    for (int bad : { -1, 4 })
    {
        f.selectSlot (bad);
        f.storeSlot (bad);
        EXPECT_EQ (f.currentSlot, 1);
    }
    EXPECT_FALSE (f.slots[2].stored);
    EXPECT_FALSE (f.slots[3].stored);
}

TEST (FinalizerSnapshots, UndoRedoAndCaptureMatch)
{
    FullPanelRig rig;
    auto& f = rig.fin;
    f.inputGainDb = 2.0f;
    f.curvePoints[5].gainDb = 4.0f;

    // Nothing writes the history: both buttons do nothing.
    f.undo();
    f.redo();
    EXPECT_EQ (f.undoIndex, -1);
    EXPECT_FLOAT_EQ (f.inputGainDb.load(), 2.0f);

    FinalizerUndoState a, b;
    a.inputGainDb = -1.0f;
    a.curveGains[5] = 1.0f;
    b.outputGainDb = 3.0f;
    b.curveGains[5] = -2.0f;
    // The history is written directly, because nothing in the finalizer writes it.
    f.undoHistory = { a, b };
    f.undoIndex = 1;
    f.undo();
    EXPECT_EQ (f.undoIndex, 0);
    EXPECT_FLOAT_EQ (f.inputGainDb.load(), -1.0f);
    EXPECT_FLOAT_EQ (f.curvePoints[5].gainDb, 1.0f);
    // Undo at the oldest entry and redo at the newest leave the index where it is.
    f.undo();   // at the oldest entry
    EXPECT_EQ (f.undoIndex, 0);
    f.redo();
    EXPECT_EQ (f.undoIndex, 1);
    EXPECT_FLOAT_EQ (f.outputGainDb.load(), 3.0f);
    EXPECT_FLOAT_EQ (f.curvePoints[5].gainDb, -2.0f);
    f.redo();   // at the newest entry
    EXPECT_EQ (f.undoIndex, 1);

    // MATCH before CAPTURE leaves the curve; after it, the curve is the clamped difference.
    f.matchSpectrum();
    EXPECT_FLOAT_EQ (f.curvePoints[5].gainDb, -2.0f);
    f.captureSpectrum();
    EXPECT_TRUE (f.hasCapture);
    f.matchSpectrum();
    // Captured against the same live spectrum, the difference is 0 at every point.
    for (const auto& p : f.curvePoints)
        ASSERT_FLOAT_EQ (p.gainDb, 0.0f);

    // Every point is set to 40 except point 1, so the two checks contrast a large captured level
    // with a small one.
    f.capturedSpectrum.fill (40.0f);
    f.capturedSpectrum[1] = 4.0f;
    f.matchSpectrum();
    EXPECT_FLOAT_EQ (f.curvePoints[0].gainDb, 18.0f);
    EXPECT_FLOAT_EQ (f.curvePoints[1].gainDb, 3.0f);
}

TEST (FinalizerPresets, EachPresetFlattensThenSetsItsValues)
{
    struct Expect
    {
        std::vector<std::pair<int, float>> points;   // (index, dB); unlisted points are checked 0 where given
        float ceiling, drive, width;
        // -1 means 'expect the default', which the checks below read as 0 for the character and 2
        // for the saturation type.
        int character = -1, satType = -1;
        bool dynamics = false;
    };
    // Boundary points show where each region starts and ends. Preset 3's low region ramps by 0.1
    // dB per point: 2.0 at 0, 2.7 at 7 and 3.4 at 14.
    const struct { int id; Expect e; } presets[] = {
        { 1, { { { 0, 0.0f }, { 50, 0.0f }, { 95, 0.0f } }, -1.0f, 0.0f, 1.0f } },
        { 2, { { { 0, 1.5f }, { 9, 1.5f }, { 10, 0.0f }, { 79, 0.0f }, { 80, 1.0f }, { 95, 1.0f } }, -1.0f, 0.1f, 1.0f } },
        { 3, { { { 0, 2.0f }, { 7, 2.7f }, { 14, 3.4f }, { 15, 0.0f }, { 74, 0.0f }, { 75, 2.5f }, { 95, 2.5f } },
               -0.3f, 0.25f, 1.0f, 2 } },
        { 4, { { { 19, 0.0f }, { 20, 1.5f }, { 39, 1.5f }, { 40, 0.0f }, { 85, -2.0f }, { 95, -2.0f } }, -1.0f, 0.2f, 1.0f, -1, 0 } },
        { 5, { { { 69, 0.0f }, { 70, 3.0f }, { 95, 3.0f } }, -1.0f, 0.0f, 1.2f } },
        { 6, { { { 0, 4.0f }, { 19, 4.0f }, { 20, 2.0f }, { 29, 2.0f }, { 30, 0.0f } }, -1.0f, 0.0f, 1.0f } },
        { 7, { { { 0, 0.0f } }, -1.0f, 0.0f, 1.0f, -1, -1, true } },
        { 8, { { { 0, 0.0f } }, -1.0f, 0.0f, 1.0f } },
    };
    for (const auto& row : presets)
    {
        FullPanelRig rig;
        auto& f = rig.fin;
        // Settings a preset must flatten away.
        for (auto& p : f.curvePoints)
            p.gainDb = 7.0f;
        f.inputGainDb = 5.0f;
        f.outputGainDb = -5.0f;
        f.stereoWidthAmount = 1.7f;
        f.saturationDrive = 0.9f;
        f.ceilingDb = -6.0f;
        f.saturationType = 2;
        // Recorded before the preset so the last check can show that the slider did not move.
        const double ceilingShown = f.ceilingSlider.getValue();

        f.applyPreset (row.id);
        for (const auto& [index, db] : row.e.points)
            EXPECT_NEAR (f.curvePoints[(size_t) index].gainDb, db, 1.0e-5f) << row.id << " point " << index;
        EXPECT_FLOAT_EQ (f.inputGainDb.load(), 0.0f) << row.id;
        EXPECT_FLOAT_EQ (f.outputGainDb.load(), 0.0f) << row.id;
        EXPECT_FLOAT_EQ (f.ceilingDb.load(), row.e.ceiling) << row.id;
        EXPECT_FLOAT_EQ (f.saturationDrive, row.e.drive) << row.id;
        EXPECT_FLOAT_EQ (f.stereoWidthAmount, row.e.width) << row.id;
        EXPECT_EQ (f.limiterCharacter, row.e.character >= 0 ? row.e.character : 0) << row.id;
        EXPECT_EQ (f.saturationType, row.e.satType >= 0 ? row.e.satType : 2) << row.id;
        for (const auto& band : f.dynamicsBands)
        {
            // Only preset 7 sets the bands to -18 dB and 4:1; every other preset leaves -12 dB and
            // 3:1.
            EXPECT_FLOAT_EQ (band.thresholdDb, row.e.dynamics ? -18.0f : -12.0f) << row.id;
            EXPECT_FLOAT_EQ (band.ratio, row.e.dynamics ? 4.0f : 3.0f) << row.id;
        }
        // No control is moved to show the new values.
        EXPECT_DOUBLE_EQ (f.ceilingSlider.getValue(), ceilingShown) << row.id;
    }
}

TEST (FinalizerPresets, MenuAndItemsThatChangeNothing)
{
    FullPanelRig rig;
    auto& f = rig.fin;

    juce::StringArray names;
    std::vector<int> ids;
    const auto menu = f.buildPresetsMenu();
    // Flattens the menu into one string, marking section headers in brackets and separators as
    // dashes.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            names.add ("[" + item.text + "]");
        else if (item.isSeparator)
            names.add ("-");
        else
        {
            names.add (item.text);
            ids.push_back (item.itemID);
        }
    }
    EXPECT_EQ (names.joinIntoString ("|"), "[Factory Presets]|Flat (Reset)|Gentle Master|Loud & Punchy|Warm Analog|"
                                           "Bright & Airy|Bass Heavy|Broadcast Ready|Streaming Optimized|-|"
                                           "Save Preset...|Load Preset...");
    // The factory presets carry IDs 1 to 8, and Save and Load carry 100 and 101.
    EXPECT_EQ (ids, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 100, 101 }));

    // The unused IDs 0, 9 and -1 and the save and load IDs all leave the curve, input gain and
    // ceiling as they were.
    for (int id : { 0, 100, 101, 9, -1 })
    {
        f.curvePoints[3].gainDb = 6.0f;
        f.inputGainDb = 4.0f;
        f.ceilingDb = -3.0f;
        f.applyPreset (id);
        EXPECT_FLOAT_EQ (f.curvePoints[3].gainDb, 6.0f) << id;
        EXPECT_FLOAT_EQ (f.inputGainDb.load(), 4.0f) << id;
        EXPECT_FLOAT_EQ (f.ceilingDb.load(), -3.0f) << id;
    }
}
}  // namespace finalizer_views_test
