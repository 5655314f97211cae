#include <gtest/gtest.h>

#include "controls/WaveformView.h"
#include "support/AudioFixtures.h"
#include "support/PixelProbe.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace waveform_ruler_test
{

// The ruler reads the file's own time at every speed, as the play head, the markers and a click
// do, and stays readable on every length: hours as h:mm:ss, no label cut at an edge, and no text
// over another (labels, the position readout, the speed badge, the markers' names).

namespace waveform_ruler
{
    // Files of any length at a low rate: the ruler needs only the length.
    SharedDecodedAudio silentFile (double seconds)
    {
        constexpr double rate = 100.0;
        return audiofixtures::decoded (1, (int) std::llround (seconds * rate), rate, [] (int, int) { return 0.0f; });
    }

    struct View
    {
        View (double seconds, int width)
        {
            view.setSize (width, 150);
            view.loadFile (juce::File ("/nonexistent/ruler.wav"), silentFile (seconds));
            view.setPlayPosition (0.0, seconds);
        }

        juce::Image render()
        {
            juce::Image image (juce::Image::RGB, view.getWidth(), view.getHeight(), true);
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
            return image;
        }

        WaveformView view;
    };

    std::vector<juce::Rectangle<int>> textBoxes (const WaveformView::RulerLayout& layout)
    {
        std::vector<juce::Rectangle<int>> boxes { layout.readout.bounds };

        if (layout.badge.text.isNotEmpty())
            boxes.push_back (layout.badge.bounds);

        for (const auto& label : layout.labels)
            boxes.push_back (label.bounds);

        return boxes;
    }

    /** Ink in the ruler's text band that lies outside every placed text: a text drawn where
        the layout did not put it, cut, or spilling over a neighbour. */
    int strayInk (const juce::Image& image, juce::Rectangle<int> ruler, const std::vector<juce::Rectangle<int>>& boxes)
    {
        const juce::Colour fill (0xffeeeeee);
        int stray = 0;

        for (int y = ruler.getY() + 6; y < ruler.getBottom(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (pixel_probe::nearRgb (image.getPixelAt (x, y), fill, 40) || x == 0 || x == image.getWidth() - 1
                    || y == ruler.getBottom() - 1)
                    continue;

                bool inside = false;
                for (const auto& box : boxes)
                    inside = inside || box.expanded (1).contains (x, y);

                stray += inside ? 0 : 1;
            }

        return stray;
    }

TEST (WaveformRuler, TimesFromAnHourOnReadHoursMinutesAndSeconds)
{
    const struct { double seconds; const char* text; } times[] = {
        { 3599.5, "59:59.50" }, { 3600.0, "1:00:00" }, { 9600.0, "2:40:00" }, { 3725.9, "1:02:05" }, { 36000.0, "10:00:00" },
    };

    for (const auto& c : times)
        EXPECT_EQ (WaveformView::formatTime (c.seconds), c.text) << c.seconds;
}

TEST (WaveformRuler, TimesRoundOnceSoNoFieldReadsSixty)
{
    // Each text is rounded to its last digit before it is split into fields: the hundredths
    // that round up carry into the seconds, minutes and hours.
    const struct { double seconds; bool hours, hundredths; const char* text; } times[] = {
        { 59.995, false, false, "1:00.00" },     { 59.994, false, false, "59.99" },
        { 419.995, false, false, "7:00.00" },    { 419.994, false, false, "6:59.99" },
        { 119.999, false, false, "2:00.00" },    { 3599.995, false, false, "1:00:00.00" },
        { 3599.995, true, true, "1:00:00.00" },  { 3659.995, true, true, "1:01:00.00" },
        { 7259.996, true, true, "2:01:00.00" },  { 3725.91, true, true, "1:02:05.91" },
        { 3599.995, true, false, "0:59:59" },    { 3659.999, true, false, "1:00:59" },
        { -0.5, false, false, "-0.50" },         { -59.995, false, false, "-1:00.00" },
    };

    for (const auto& c : times)
        EXPECT_EQ (WaveformView::formatTime (c.seconds, c.hours, c.hundredths), c.text) << c.seconds;

    // The readout at the end of a seven-minute file and of one just under an hour.
    waveform_ruler::View seven (420.0, 1192);
    seven.view.setPlayPosition (419.996, 420.0);
    EXPECT_EQ (seven.view.layoutRuler().readout.text, "7:00.00 / 7:00.00");

    waveform_ruler::View hour (3599.99, 1192);
    hour.view.setPlayPosition (3599.985, 3599.99);
    EXPECT_EQ (hour.view.layoutRuler().readout.text, "59:59.99 / 59:59.99");
}

TEST (WaveformRuler, LabelsOnEveryLengthAndWidthAreWholeAndApart)
{
    struct Case { double seconds; int width; float speed; double position; };
    const Case cases[] = {
        { 2.0, 1192, 1.0f, 1.99 },    { 2.0, 408, 2.0f, 0.0 },     { 2.0, 300, 0.5f, 2.0 },
        { 30.0, 1192, 1.0f, 29.0 },   { 30.0, 1192, 2.0f, 15.0 },  { 30.0, 408, 0.5f, 0.0 },
        { 3600.0, 1192, 1.0f, 3599.0 }, { 3600.0, 600, 2.0f, 1800.0 },
        { 9600.0, 1192, 1.0f, 9599.0 }, { 9600.0, 1192, 0.5f, 4800.5 }, { 9600.0, 408, 2.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.seconds) + " s on " + juce::String (c.width) + " px at " + juce::String (c.speed) + "x");
        View v (c.seconds, c.width);
        v.view.setPlayPosition (c.position, c.seconds);
        v.view.setPlaybackSpeed (c.speed);

        const auto layout = v.view.layoutRuler();
        const auto ruler = v.view.getRulerArea();
        const auto boxes = textBoxes (layout);
        ASSERT_GE (layout.labels.size(), 2u);

        // The readout in the file's own time, whatever the speed; hours as h:mm:ss.
        const bool hours = c.seconds >= 3600.0;
        EXPECT_EQ (layout.readout.text, WaveformView::formatTime (c.position, hours) + " / " + WaveformView::formatTime (c.seconds, hours));
        EXPECT_EQ (layout.badge.text.isNotEmpty(), c.speed != 1.0f);

        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_GE (boxes[i].getX(), 1) << boxes[i].toString().toStdString();
            EXPECT_LE (boxes[i].getRight(), c.width - 1) << boxes[i].toString().toStdString();

            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE (boxes[i].intersects (boxes[j]))
                    << boxes[i].toString().toStdString() << " and " << boxes[j].toString().toStdString();
        }

        for (const auto& label : layout.labels)
        {
            EXPECT_GE (label.bounds.getWidth(), juce::Font (10.0f).getStringWidth (label.text)) << label.text;

            if (c.seconds >= 3600.0)
            {
                EXPECT_FALSE (label.text.contains (".")) << label.text;
            }
        }

        // Without a badge the first label is the start of the file, whole at the left edge.
        if (c.speed == 1.0f)
        {
            EXPECT_EQ (layout.labels.front().text, c.seconds >= 3600.0 ? "0:00:00" : "0.00");
        }

        // Drawn where laid out: no ink outside the placed texts, and ink in each.
        const auto image = v.render();
        EXPECT_EQ (strayInk (image, ruler, boxes), 0);

        for (const auto& box : boxes)
            EXPECT_GT (pixel_probe::count (image, box, [] (juce::Colour p) { return ! pixel_probe::nearRgb (p, juce::Colour (0xffeeeeee), 40); }), 0)
                << box.toString().toStdString();
    }
}

TEST (WaveformRuler, OneViewTakenThroughChangesLaysOutAsAFreshViewDoes)
{
    // A view keeps its ruler's labels between paints: every change that moves them must show.
    struct Step
    {
        const char* what;
        double position;
        int zoomIns;
        float speed;
        int width;
    };

    const Step steps[] = {
        { "at the start", 0.0, 0, 1.0f, 1192 },
        { "the head moved", 12.5, 0, 1.0f, 1192 },
        { "a wider readout", 125.0, 0, 1.0f, 1192 },
        { "zoomed in", 125.0, 2, 1.0f, 1192 },
        { "zoomed in further", 125.0, 4, 1.0f, 1192 },
        { "at double speed", 125.0, 4, 2.0f, 1192 },
        { "narrower", 125.0, 4, 2.0f, 500 },
    };

    View walked (600.0, 1192);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        View fresh (600.0, step.width);

        for (auto* v : { &walked.view, &fresh.view })
        {
            v->setSize (step.width, 150);
            v->setPlaybackSpeed (step.speed);
            v->zoomToFit();
            for (int i = 0; i < step.zoomIns; ++i)
                v->zoomIn();
            v->setPlayPosition (step.position, 600.0);
        }

        const auto kept = walked.view.layoutRuler(), made = fresh.view.layoutRuler();
        EXPECT_EQ (kept.readout.text, made.readout.text);
        EXPECT_EQ (kept.ticks, made.ticks);
        ASSERT_EQ (kept.labels.size(), made.labels.size());

        for (size_t i = 0; i < made.labels.size(); ++i)
        {
            EXPECT_EQ (kept.labels[i].text, made.labels[i].text);
            EXPECT_EQ (kept.labels[i].bounds, made.labels[i].bounds);
        }
    }
}

TEST (WaveformRuler, ReadoutLabelsPlayHeadAndClicksStayInFileTimeAtEverySpeed)
{
    constexpr double length = 60.0, position = 45.0;
    View reference (length, 1192);
    reference.view.setPlayPosition (position, length);
    const auto atNormal = reference.view.layoutRuler();
    const auto normalImage = reference.render();
    const auto head = reference.view.timeToX (position);

    std::map<juce::String, juce::Rectangle<int>> normalLabels;
    for (const auto& label : atNormal.labels)
        normalLabels[label.text] = label.bounds;

    EXPECT_EQ (atNormal.readout.text, "45.00 / 1:00.00");
    ASSERT_EQ (normalLabels.count ("40.00"), 1u);

    for (const float speed : { 0.5f, 2.0f })
    {
        SCOPED_TRACE (speed);
        View v (length, 1192);
        v.view.setPlayPosition (position, length);
        v.view.setPlaybackSpeed (speed);
        const auto layout = v.view.layoutRuler();

        EXPECT_EQ (layout.readout.text, atNormal.readout.text);
        EXPECT_EQ (layout.badge.text, speed < 1.0f ? "0.50x" : "2.00x");
        EXPECT_FLOAT_EQ (v.view.timeToX (position), head);

        // The same labels at the same places, but for those the badge stands on.
        for (const auto& label : layout.labels)
        {
            ASSERT_EQ (normalLabels.count (label.text), 1u) << label.text;
            EXPECT_EQ (normalLabels[label.text], label.bounds) << label.text;
        }

        EXPECT_GE (layout.labels.size() + 1, atNormal.labels.size());

        // Pixels: the whole view as at normal speed, outside the badge.
        const auto image = v.render();
        auto badge = layout.badge.bounds.expanded (8, 0);
        int differing = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! badge.contains (x, y) && image.getPixelAt (x, y) != normalImage.getPixelAt (x, y))
                    ++differing;

        EXPECT_EQ (differing, 0);

        // A click under the label "40.00" seeks to 40 s of the file.
        double sought = -1.0;
        v.view.onSeek = [&sought] (double t) { sought = t; };
        const auto x = (float) normalLabels["40.00"].getCentreX();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (x, 60.0f);
        v.view.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                            &v.view, &v.view, now, at, now, 1, false));
        EXPECT_NEAR (sought, 40.0, length / 1184.0);
    }
}

TEST (WaveformRuler, MarkerNamesNeverCoverEachOtherOrLeaveTheView)
{
    for (const double seconds : { 2.0, 30.0, 9600.0 })
    {
        SCOPED_TRACE (seconds);
        View v (seconds, 408);
        const auto names = v.view.layoutMarkerNames();
        ASSERT_EQ (names.size(), 4u);   // Start and Loop In at 0, Loop Out and End at the end

        for (size_t i = 0; i < names.size(); ++i)
        {
            const auto& [id, name] = names[i];
            EXPECT_EQ (name.text, v.view.getMarker (id).name);
            EXPECT_GE (name.bounds.getX(), 1);
            EXPECT_LE (name.bounds.getRight(), v.view.getWidth() - 1);
            EXPECT_LE (name.bounds.getBottom(), v.view.getWaveformArea().getBottom());
            EXPECT_GE (name.bounds.getWidth(), juce::Font (10.0f).getStringWidth (name.text));

            for (size_t j = i + 1; j < names.size(); ++j)
                EXPECT_FALSE (name.bounds.intersects (names[j].second.bounds)) << name.text << " and " << names[j].second.text;
        }
    }
}

// A name stands on its line like a flag, and the tempo stands clear of the grid: no line, the
// marker's own, a neighbour's or the grid's, runs through a word.
TEST (WaveformRuler, NoLineRunsThroughAMarkerNameOrTheTempo)
{
    View v (16.0, 408);
    auto& view = v.view;
    view.setMarkerTime (WaveformView::loopInMarker, 6.0);            // its name centred on its own line
    view.setMarkerTime (WaveformView::loopOutMarker, 6.4);           // a neighbour's line through the name

    // A tempo whose eighth bar falls in the middle of the tempo's place.
    const auto area = view.getWaveformArea();
    const auto labelMiddle = (float) (area.getRight() - 30);
    const auto secondsPerPixel = 16.0 / (double) (view.timeToX (16.0) - view.timeToX (0.0));
    const auto barTime = (labelMiddle - view.timeToX (0.0)) * secondsPerPixel;
    view.bpm = (float) (8.0 * 4.0 * 60.0 / barTime);
    view.showBeatGrid = true;
    const auto label = view.placeBeatGridLabel();
    ASSERT_TRUE (label.text.endsWith (" BPM"));
    ASSERT_TRUE (label.bounds.contains (juce::roundToInt (view.timeToX (8.0 * 4.0 * 60.0 / view.bpm)), label.bounds.getCentreY()));

    const auto image = v.render();

    // The bar's red stops at the tempo's box.
    const auto red = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 150 && c.getBlue() < 150; };
    EXPECT_EQ (pixel_probe::count (image, label.bounds, red), 0) << label.text;

    // In the columns of Loop In's line and Loop Out's, inside Loop In's name, the marker colours
    // run no further down than a letter's stroke.
    const auto names = view.layoutMarkerNames();
    const auto loopIn = std::find_if (names.begin(), names.end(), [] (const auto& n) { return n.first == WaveformView::loopInMarker; });
    ASSERT_NE (loopIn, names.end());
    const auto box = loopIn->second.bounds;
    for (const auto marker : { WaveformView::loopInMarker, WaveformView::loopOutMarker })
    {
        const auto colour = view.getMarker (marker).colour;
        const auto x = juce::roundToInt (view.timeToX (view.getMarker (marker).time));
        ASSERT_TRUE (box.contains (x, box.getCentreY())) << marker;
        for (int column = x - 1; column <= x; ++column)
        {
            int run = 0, longest = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
            {
                run = pixel_probe::nearRgb (image.getPixelAt (column, y), colour, 60) ? run + 1 : 0;
                longest = juce::jmax (longest, run);
            }
            EXPECT_LT (longest, 9) << "marker " << marker << " column " << column;
        }
    }
}
}
}  // namespace waveform_ruler_test

namespace waveform_ruler_test
{
// A frame that redraws only a strip of the view (the readout's corner while playing, a play
// head's column) must draw in the ruler what a whole paint draws, ticks cut by the strip's edge
// included. The renderer itself may round an edge cut by a clip one level apart; a tick left out
// is the text's colour against the ruler's.
TEST (WaveformRuler, AStripRedrawnAloneMatchesTheWholePaint)
{
    waveform_ruler::View v (95.0, 700);
    const auto whole = v.render();
    const auto layout = v.view.layoutRuler();
    const auto& ticks = layout.ticks;
    ASSERT_GT (ticks.size(), 4u);

    const auto ruler = v.view.getRulerArea();

    for (const auto strip : { juce::Rectangle<int> ((int) ticks[2] - 3, 0, 5, 150),
                              juce::Rectangle<int> ((int) ticks[3], 0, 1, 150),
                              layout.readout.bounds.toNearestInt().expanded (4) })
    {
        auto part = whole.createCopy();
        {
            juce::Graphics g (part);
            g.reduceClipRegion (strip);
            g.setColour (juce::Colours::magenta);
            g.fillRect (strip);
            v.view.paintEntireComponent (g, false);
        }

        const auto checked = strip.getIntersection (ruler);
        ASSERT_FALSE (checked.isEmpty());

        for (int y = checked.getY(); y < checked.getBottom(); ++y)
            for (int x = checked.getX(); x < checked.getRight(); ++x)
            {
                const auto a = part.getPixelAt (x, y), b = whole.getPixelAt (x, y);
                const auto apart = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                               std::abs (a.getBlue() - b.getBlue()) });
                ASSERT_LE (apart, 2) << "at " << x << "," << y << " in " << strip.toString();
            }
    }
}
}
