#include <gtest/gtest.h>

#include "controls/idle/GainMeterComponent.h"
#include "support/PixelProbe.h"

#include <limits>
#include <thread>

namespace gain_meter_component_test
{

// The two-channel gain meter: its scale, bars, peak lines and labels drawn into images, and the
// timer that smooths the levels and holds the peaks.

namespace
{
    using pixel_probe::near;

    const juce::Colour background (0xff1a1a1a);

    /** Rows of one column whose colour matches. */
    std::vector<int> rowsOf (const juce::Image& image, int x, juce::Colour colour)
    {
        std::vector<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (near (image.getPixelAt (x, y), colour, 2))
                rows.push_back (y);
        return rows;
    }

    struct Meter
    {
        Meter()  { meter.stopTimer(); meter.setSize (60, 200); }   // ticks are driven by hand
        GainMeterComponent meter;
    };
}

TEST (GainMeterComponent, ScaleHasTwentyDarkSegmentsNineHighWithTheRedEndAtTheBottom)
{
    Meter m;
    const auto image = pixel_probe::render (m.meter);

    // Segment i covers rows 10 + 9 i .. 18 + 9 i across x 5..54; the scale's colours change at 12 and 17.
    for (int i = 0; i < GainMeterComponent::numSegments; ++i)
    {
        const auto colour = GainMeterComponent::segmentColourFor (i);
        const int top = 10 + 9 * i;
        EXPECT_TRUE (near (image.getPixelAt (5, top), colour, 2)) << i;
        EXPECT_TRUE (near (image.getPixelAt (54, top + 8), colour, 2)) << i;
    }

    EXPECT_EQ (GainMeterComponent::segmentColourFor (11), juce::Colour (0xff00ff00).withBrightness (0.3f));
    EXPECT_EQ (GainMeterComponent::segmentColourFor (12), juce::Colour (0xffffff00).withBrightness (0.3f));
    EXPECT_EQ (GainMeterComponent::segmentColourFor (16), juce::Colour (0xffffff00).withBrightness (0.3f));
    EXPECT_EQ (GainMeterComponent::segmentColourFor (17), juce::Colour (0xffff0000).withBrightness (0.3f));

    EXPECT_TRUE (near (image.getPixelAt (0, 100), juce::Colour (0xff404040), 2));       // frame
    EXPECT_TRUE (near (image.getPixelAt (30, 5), background, 2));
    EXPECT_TRUE (near (image.getPixelAt (30, 191), background, 2));                     // below the scale

    // The labels start at x = 57 and run past the edge: only their first pixels show, at 182, 96 and 14.
    const auto isLabel = [] (juce::Colour c) { return c.getRed() > 0x60 && c.getRed() == c.getGreen(); };
    for (int y : { 182, 96, 14 })
        EXPECT_GT (pixel_probe::count (image, { 56, y, 3, 10 }, isLabel), 0) << y;
    EXPECT_EQ (pixel_probe::count (image, { 56, 30, 3, 60 }, isLabel), 0);
}

TEST (GainMeterComponent, BarsGrowFromTheBottomInTheColourOfTheirLevelAndPeakLinesHangFromThePeak)
{
    // Left level, right level, left peak; bars 24 wide at x 5 and 31, A = 180.
    struct Case { float left, right, peak; juce::uint32 leftColour; int leftTop, rightTop, peakRow; };
    const Case cases[] = {
        { 0.5f, 0.25f, 0.8f,  0xff00ff00, 100, 145, 45 },
        { 0.7f, 0.0f,  0.02f, 0xffffff00, 64,  -1,  185 },
        { 1.0f, 0.9f,  0.01f, 0xffff0000, 10,  28,  -1 },
        { 0.0f, 0.0f,  0.0f,  0,          -1,  -1,  -1 },
    };

    for (const auto& c : cases)
    {
        Meter m;
        m.meter.setLevels (c.left, c.right);
        m.meter.pushPeaks (c.peak, 0.0f);
        m.meter.timerCallback();
        const auto image = pixel_probe::render (m.meter);

        const auto leftRows = rowsOf (image, 16, GainMeterComponent::barColourFor (c.left));
        if (c.leftTop < 0)
        {
            EXPECT_EQ (pixel_probe::count (image, { 5, 10, 50, 180 },
                                           [] (juce::Colour p) { return p.getBrightness() > 0.5f; }), 0) << c.left;
            continue;
        }

        ASSERT_FALSE (leftRows.empty()) << c.left;
        // The bar runs to row 189; a peak line inside it breaks the run.
        EXPECT_EQ (leftRows.front(), c.peakRow >= 0 && c.peakRow < c.leftTop ? c.leftTop : leftRows.front()) << c.left;
        EXPECT_EQ (leftRows.back(), 189) << c.left;
        EXPECT_TRUE (near (image.getPixelAt (5, c.leftTop), GainMeterComponent::barColourFor (c.left), 2)) << c.left;
        EXPECT_TRUE (near (image.getPixelAt (28, c.leftTop), GainMeterComponent::barColourFor (c.left), 2)) << c.left;
        EXPECT_FALSE (near (image.getPixelAt (29, 189), GainMeterComponent::barColourFor (c.left), 2)) << c.left;
        if (c.leftTop > 10)
        {
            EXPECT_FALSE (near (image.getPixelAt (16, c.leftTop - 1), GainMeterComponent::barColourFor (c.left), 2)) << c.left;
        }

        if (c.rightTop >= 0)
        {
            EXPECT_TRUE (near (image.getPixelAt (31, c.rightTop), GainMeterComponent::barColourFor (c.right), 2)) << c.right;
            EXPECT_TRUE (near (image.getPixelAt (54, 189), GainMeterComponent::barColourFor (c.right), 2)) << c.right;
            EXPECT_FALSE (near (image.getPixelAt (42, c.rightTop - 1), GainMeterComponent::barColourFor (c.right), 2)) << c.right;
        }

        const auto whiteRows = rowsOf (image, 16, juce::Colours::white);
        if (c.peakRow >= 0)
        {
            EXPECT_EQ (whiteRows, (std::vector<int> { c.peakRow, c.peakRow + 1 })) << c.peak;
        }
        else
        {
            EXPECT_TRUE (whiteRows.empty()) << c.peak;
        }
    }
}

TEST (GainMeterComponent, LevelsRiseAtOnceFallSmoothlyAndStrayValuesStayOnTheScale)
{
    Meter m;
    m.meter.setLevels (0.5f, 0.8f);
    m.meter.timerCallback();
    EXPECT_EQ (m.meter.getDisplayLevelLeft(), 0.5f);
    EXPECT_EQ (m.meter.getDisplayLevelRight(), 0.8f);

    m.meter.setLevels (0.0f, 0.4f);
    m.meter.timerCallback();
    EXPECT_FLOAT_EQ (m.meter.getDisplayLevelLeft(), 0.5f * 0.95f);
    EXPECT_FLOAT_EQ (m.meter.getDisplayLevelRight(), 0.8f * 0.95f + 0.4f * 0.05f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    m.meter.setLevels (nan, 7.0f);
    m.meter.pushPeaks (inf, -inf);
    m.meter.timerCallback();
    EXPECT_FLOAT_EQ (m.meter.getDisplayLevelLeft(), 0.5f * 0.95f * 0.95f);
    EXPECT_EQ (m.meter.getDisplayLevelRight(), 1.0f);
    EXPECT_EQ (m.meter.getHeldPeakLeft(), 0.0f);
    EXPECT_EQ (m.meter.getHeldPeakRight(), 0.0f);

    // Nothing is drawn outside the meter whatever it was fed.
    m.meter.pushPeaks (1.0f, 1.0f);
    m.meter.timerCallback();
    const auto image = pixel_probe::render (m.meter);
    EXPECT_TRUE (near (image.getPixelAt (30, 5), background, 2));
    EXPECT_EQ (rowsOf (image, 16, juce::Colours::white), (std::vector<int> { 9, 10 }));
}

TEST (GainMeterComponent, PeaksAreHeldForTheFirstTwoSecondsAndClearedAtEveryTickAfter)
{
    Meter m;
    m.meter.pushPeaks (0.8f, 0.3f);
    m.meter.pushPeaks (0.5f, 0.6f);      // a lower peak never replaces a higher one
    m.meter.timerCallback();
    EXPECT_EQ (m.meter.getHeldPeakLeft(), 0.8f);
    EXPECT_EQ (m.meter.getHeldPeakRight(), 0.6f);

    int ticks = 1;
    while (m.meter.getHeldPeakLeft() > 0.0f && ticks < 200)
    {
        m.meter.timerCallback();
        ++ticks;
    }
    EXPECT_GE (ticks, 60);
    EXPECT_LE (ticks, 62);
    EXPECT_EQ (m.meter.getHeldPeakRight(), 0.0f);

    // The hold clock is never restarted: every later peak, higher or lower, is cleared at the
    // next tick and no line is held again.
    struct Later { int idleTicks; float left, right; };
    const Later later[] = { { 0, 0.4f, 0.1f }, { 10, 0.9f, 0.95f }, { 3, 1.0f, 0.0f }, { 200, 0.05f, 0.7f } };
    for (const auto& c : later)
    {
        for (int i = 0; i < c.idleTicks; ++i)
            m.meter.timerCallback();

        m.meter.pushPeaks (c.left, c.right);
        m.meter.timerCallback();
        EXPECT_EQ (m.meter.getHeldPeakLeft(), 0.0f) << c.left;
        EXPECT_EQ (m.meter.getHeldPeakRight(), 0.0f) << c.right;

        // The peaks themselves were taken, so a tick with no new peak has nothing to show either.
        m.meter.timerCallback();
        EXPECT_EQ (m.meter.getHeldPeakLeft(), 0.0f) << c.left;
    }
}

TEST (GainMeterComponent, AnyThreadFeedsItButOnlyTheTimerChangesWhatIsDrawn)
{
    Meter m;
    const auto before = pixel_probe::render (m.meter);

    std::thread feeder ([&]
    {
        for (int i = 0; i < 1000; ++i)
        {
            m.meter.setLevels (0.5f, 0.5f);
            m.meter.pushPeaks (0.001f * (float) i, 0.6f);
        }
    });
    std::thread second ([&] { for (int i = 0; i < 1000; ++i) m.meter.pushPeaks (0.3f, 0.2f); });
    feeder.join();
    second.join();

    EXPECT_EQ (pixel_probe::differences (before, pixel_probe::render (m.meter), { 0, 0, 60, 200 }), 0);

    m.meter.timerCallback();
    EXPECT_NEAR (m.meter.getHeldPeakLeft(), 0.999f, 1.0e-6f);      // the largest of both feeders
    EXPECT_EQ (m.meter.getHeldPeakRight(), 0.6f);
    EXPECT_GT (pixel_probe::differences (before, pixel_probe::render (m.meter), { 0, 0, 60, 200 }), 1000);
}
}  // namespace gain_meter_component_test
