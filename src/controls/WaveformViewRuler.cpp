// The time ruler and the markers' names: where each text goes, so that none is cut at an edge or
// covers another, and the drawing from that layout.
#include "controls/WaveformView.h"
#include "controls/OnScreen.h"
#include "controls/PaintInputs.h"
#include "main/tempo/TempoText.h"

#include <cmath>

namespace
{
    juce::Font labelFont()   { return juce::Font (10.0f); }
    juce::Font readoutFont() { return juce::Font (11.0f); }

    // Space kept between two texts, and between a text and the view's edge and outline.
    constexpr int textGap = 6;
    constexpr int edgeInset = 2;

    int textWidth (const juce::Font& font, const juce::String& text)
    {
        return (int) std::ceil (font.getStringWidthFloat (text)) + 2;
    }

    /** Moved sideways, as little as it takes, to lie between `left` and `right`. */
    juce::Rectangle<int> keptWithin (juce::Rectangle<int> r, int left, int right)
    {
        if (r.getRight() > right)
            r.setX (right - r.getWidth());

        if (r.getX() < left)
            r.setX (left);

        return r;
    }

    /** The smallest of 1, 2, 5, 10, 20, 50... ticks per label that keeps labels `needed` apart. */
    juce::int64 labelStride (double pixelsPerTick, int needed)
    {
        if (! (pixelsPerTick > 0.0))
            return 1;

        for (juce::int64 decade = 1; decade < ((juce::int64) 1 << 40); decade *= 10)
            for (const juce::int64 m : { 1, 2, 5 })
                if ((double) (m * decade) * pixelsPerTick >= needed)
                    return m * decade;

        return (juce::int64) 1 << 40;
    }
}

WaveformView::RulerLayout WaveformView::layoutRuler() const
{
    RulerLayout layout;
    const auto ruler = getRulerArea();
    const auto s = visibleStart;
    const auto e = getVisibleEnd();

    const bool hours = juce::jmax (totalLength, getVisibleEnd()) >= 3600.0;
    layout.readout = placeReadout();

    const auto v = playbackSpeed > 0.0f ? (double) playbackSpeed : 1.0;

    if (std::abs (v - 1.0) > 0.01)
    {
        layout.badge.text = juce::String (v, 2) + "x";
        layout.badge.bounds = { ruler.getX() + 5, ruler.getY() + 6, textWidth (readoutFont(), layout.badge.text), 14 };
    }

    if (! (e > s))
        return layout;

    // The ticks and labels stand while the shown span, the size and what they give way to
    // stand: a moving play head changes only the readout's text, and the view's paints while
    // it moves reuse the rest.
    PaintInputs key;
    key.add (getWidth()).add (getHeight()).add (s).add (e).add (totalLength).add (playbackSpeed).add (layout.readout.bounds);

    if (key.value() == rulerLabelsKey && rulerLabelsKept)
    {
        layout.ticks = keptRuler.ticks;
        layout.labels = keptRuler.labels;
        return layout;
    }

    layOutRulerLabels (layout, hours);
    keptRuler.ticks = layout.ticks;
    keptRuler.labels = layout.labels;
    rulerLabelsKey = key.value();
    rulerLabelsKept = true;
    return layout;
}

void WaveformView::layOutRulerLabels (RulerLayout& layout, bool hours) const
{
    const auto ruler = getRulerArea();
    const auto left = ruler.getX() + edgeInset, right = ruler.getRight() - edgeInset;
    const auto s = visibleStart;
    const auto e = getVisibleEnd();
    const auto step = rulerTickStep (e - s, ruler.getWidth());
    const auto firstTick = (juce::int64) std::ceil (s / step);
    const auto lastTick = (juce::int64) std::floor (e / step);

    // Every label as wide as the widest, so that one stride keeps them all apart.
    int widest = 0;

    for (auto k = firstTick; k <= lastTick; ++k)
        widest = juce::jmax (widest, textWidth (labelFont(), formatTime ((double) k * step, hours, step < 1.0)));

    const auto pixelsPerTick = (double) timeToX (s + step) - (double) timeToX (s);
    const auto stride = labelStride (pixelsPerTick, widest + textGap);

    juce::Rectangle<int> previous;

    for (auto k = firstTick; k <= lastTick; ++k)
    {
        const auto t = (double) k * step;
        const auto x = timeToX (t);
        layout.ticks.push_back (x);

        if (k % stride != 0)
            continue;

        PlacedText label { formatTime (t, hours, step < 1.0), {} };
        const auto w = textWidth (labelFont(), label.text);
        label.bounds = keptWithin ({ juce::roundToInt (x) - w / 2, ruler.getY() + 6, w, 14 }, left, right);

        const auto clearOf = [&label] (juce::Rectangle<int> other)
        {
            return other.isEmpty() || ! label.bounds.intersects (other.expanded (textGap, 0));
        };

        if (clearOf (layout.readout.bounds) && clearOf (layout.badge.bounds) && clearOf (previous))
        {
            layout.labels.push_back (label);
            previous = label.bounds;
        }
    }
}

WaveformView::PlacedText WaveformView::placeReadout() const
{
    // Positions are the file's own at every speed, as the play head, the markers and a click
    // are; the badge says the speed.
    const auto ruler = getRulerArea();
    const bool hours = juce::jmax (totalLength, getVisibleEnd()) >= 3600.0;
    PlacedText readout { formatTime (playPosition, hours) + " / " + formatTime (totalLength, hours), {} };
    const auto width = textWidth (readoutFont(), readout.text);
    readout.bounds = { ruler.getRight() - edgeInset - width, ruler.getY(), width, ruler.getHeight() };
    return readout;
}

void WaveformView::repaintReadout()
{
    // The ruler's labels give way to the readout wherever it stands: while its place holds
    // from one move of the head to the next, only its text changes.
    const auto bounds = placeReadout().bounds;

    if (bounds == readoutBoundsDrawn)
    {
        controls::repaintUncovered (*this, bounds);
        return;
    }

    readoutBoundsDrawn = bounds;
    controls::repaintUncovered (*this, getRulerArea());
}

WaveformView::PlacedText WaveformView::placeBeatGridLabel() const
{
    if (! (fileLoaded && showBeatGrid && bpm > 0.0f))
        return {};

    // The tempo as the tempo box shows it.
    const auto area = getWaveformArea();
    return { tempo::tempoText (bpm) + " BPM", { area.getRight() - 60, area.getY() + 2, 55, 14 } };
}

std::vector<std::pair<int, WaveformView::PlacedText>> WaveformView::layoutMarkerNames() const
{
    std::vector<std::pair<int, PlacedText>> names;
    const auto s = visibleStart;
    const auto e = getVisibleEnd();
    const auto area = getWaveformArea();
    const auto font = markerNameFont();
    const auto gridLabel = placeBeatGridLabel().bounds;

    for (const auto& [id, marker] : markers)
    {
        if (marker.time < s || marker.time > e)
            continue;

        // Loop In sits on Start and Loop Out on End until they are dragged: a name that would
        // cover another goes a row lower.
        // A name centred on a line near an edge would be cut there, or crossed by the line once
        // pushed back in: it goes wholly to the line's inner side.
        const auto w = juce::jmax (40, textWidth (font, marker.name));
        const auto x = juce::roundToInt (timeToX (marker.time));
        juce::Rectangle<int> bounds (x - w / 2, 4, w, 14);

        if (bounds.getX() < edgeInset)
            bounds.setX (x + 3);
        else if (bounds.getRight() > getWidth() - edgeInset)
            bounds.setX (x - 3 - w);

        bounds = keptWithin (bounds, edgeInset, getWidth() - edgeInset);

        for (bool moved = true; moved && bounds.getBottom() + 14 <= area.getBottom();)
        {
            moved = false;

            if (gridLabel.intersects (bounds))
            {
                bounds.translate (0, 14);
                moved = true;
                continue;
            }

            for (const auto& [otherId, other] : names)
            {
                juce::ignoreUnused (otherId);

                if (other.bounds.intersects (bounds))
                {
                    bounds.translate (0, 14);
                    moved = true;
                    break;
                }
            }
        }

        names.push_back ({ id, { marker.name, bounds } });
    }

    return names;
}

void WaveformView::paintRuler (juce::Graphics& g, double, double)
{
    const auto ruler = getRulerArea();
    const auto dark = isDarkMode();
    const auto textColour = dark ? juce::Colour (0xffd3d3d3) : juce::Colours::black;
    const auto layout = layoutRuler();

    g.setColour (dark ? juce::Colour (0xff2a2a3a) : juce::Colour (0xffeeeeee));
    g.fillRect (ruler);
    g.setColour (textColour);

    // While playing, the frame redraws only the readout's corner of the ruler: each tick outside
    // the frame's clip would still build and scan its line before being clipped away.
    const auto clip = g.getClipBounds();

    for (const auto x : layout.ticks)
        if (x >= (float) clip.getX() - 1.0f && x <= (float) clip.getRight() + 1.0f)
            g.drawLine (x, (float) ruler.getY(), x, (float) ruler.getY() + 5.0f, 1.0f);

    g.setFont (labelFont());

    for (const auto& label : layout.labels)
        g.drawText (label.text, label.bounds, juce::Justification::centred, false);

    g.setFont (readoutFont());
    g.drawText (layout.readout.text, layout.readout.bounds, juce::Justification::centredRight, false);

    if (layout.badge.text.isNotEmpty())
    {
        g.setColour (juce::Colour (playbackSpeed < 1.0f ? 0xffffa500 : 0xff00ffff));
        g.drawText (layout.badge.text, layout.badge.bounds, juce::Justification::centredLeft, false);
    }
}
