// Drawing of the waveform view, back to front.
#include "controls/WaveformView.h"

#include <cmath>

namespace
{
    // Modes 2 to 5 each have their own background; 0, 1 and any value outside 0..5 fall to the
    // default. Marker names are painted on plates of this same colour, so paintMarkers calls it
    // again rather than reading the filled pixels.
    juce::Colour backgroundFor (int mode)
    {
        switch (mode)
        {
            case 2:  return juce::Colour (0xff8b0000);
            case 3:  return juce::Colour (0xff1a1a2e);
            case 4:  return juce::Colour (0xff000000);
            case 5:  return juce::Colour (0xff0a0a0a);
            default: return juce::Colour (0xffffffff);
        }
    }

    void setWaveformFill (juce::Graphics& g, int mode, juce::Rectangle<int> area)
    {
        // The gradient runs from the area's top down to its height plus 4 pixels, so its far
        // colour is reached near the area's lower edge.
        const auto top = (float) area.getY();
        const auto bottom = (float) (area.getHeight() + 4);

        // Modes 0, 2, 3 and 5 draw bars in one solid colour; mode 4 and every other value, mode 1
        // among them, draw a vertical gradient.
        switch (mode)
        {
            case 0: g.setColour (juce::Colour (0xff555555)); break;
            case 2: g.setColour (juce::Colour (0xffffffff)); break;
            case 3: g.setColour (juce::Colour (0xff00aaff)); break;
            case 5: g.setColour (juce::Colour (0xffcc0000)); break;

            case 4:
                g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff00ff00), top,
                                                                   juce::Colour (0xff00aa00), bottom));
                break;

            default:
                g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff0066cc), top,
                                                                   juce::Colour (0xff003366), bottom));
                break;
        }
    }

    // Every marker, slice, grid, portion and play-head line goes through here, so each is a
    // straight vertical stroke centred on x.
    void verticalLine (juce::Graphics& g, float x, float top, float bottom, float thickness)
    {
        g.drawLine (x, top, x, bottom, thickness);
    }

    // Filled behind the waiting text while the spectrogram image is not ready yet.
    juce::Colour spectrogramFloor() { return juce::Colour (0xff000022); }

    // Relative luminance as the sRGB and WCAG formulas define it: each 8-bit channel is taken to
    // linear light, then the three are weighted green-heavy. White gives 1.0 and black gives 0.0.
    double luminance (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto s = v / 255.0;
            // The low part of the curve is a straight line; above 0.04045 it is the 2.4 power
            // curve.
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }

    /** The marker's colour, deepened (on a light view) or lightened (on a dark one) just enough
        that its name reads at 4.5:1 as drawn: yellow on white does not. The names' 10-px strokes
        are smoothed to a part of their colour, so the colour itself reaches 7.5:1. */
    juce::Colour readableOn (juce::Colour text, juce::Colour background)
    {
        // The contrast ratio is (lighter + 0.05) / (darker + 0.05). On white (lb = 1.0) that needs
        // lc ≤ 1.05 / 7.5 − 0.05 = 0.09.
        constexpr double target = 7.5;
        const auto lb = luminance (background);
        // Backgrounds brighter than 0.18 push the text towards black, darker ones towards white.
        const auto towards = lb > 0.18 ? juce::Colours::black : juce::Colours::white;
        // Step 0 tries the colour unchanged, so a colour that already reads well is kept as it is.
        // Each later step mixes in another 2% of black or white, and the first mix that reaches
        // the target is returned.
        for (int step = 0; step < 50; ++step)
        {
            const auto c = text.interpolatedWith (towards, (float) step / 50.0f);
            const auto lc = luminance (c);
            if ((juce::jmax (lc, lb) + 0.05) / (juce::jmin (lc, lb) + 0.05) >= target)
                return c;
        }
        // No mix up to 98% reached the target, so pure black or white is used.
        return towards;
    }
}

// Layers are painted back to front; each later one covers the earlier ones. The spectrogram sits
// under the waveform, and the play head comes after every other layer in the waveform area. The
// ruler is painted after all of them.
void WaveformView::paint (juce::Graphics& g)
{
    g.fillAll (backgroundFor (colourMode));

    const auto area = getWaveformArea();
    const auto s = visibleStart;
    const auto e = getVisibleEnd();

    // An overview of zero length counts as no file, so the placeholder text shows in that case as
    // well.
    if (fileLoaded && overview != nullptr && overview->getLengthSeconds() > 0.0)
    {
        if (showSpectrogram)
            paintSpectrogram (g, area, s, e);

        paintWaveform (g, area, s, e);
        paintPortionsAndSelection (g, area, s, e);
        paintMarkers (g, area, s, e);
        paintSlices (g, area, s, e);

        if (showBeatGrid && bpm > 0.0f)
            paintBeatGrid (g, area, s, e);

        paintAnalysisMarks (g, area, s, e);
        paintNoteMarkersAndPlayHead (g, area, s, e);
        paintRuler (g, s, e);
    }
    else
    {
        g.setColour (juce::Colour (isDarkMode() ? 0xff808080 : 0xff555555));
        g.setFont (juce::Font (16.0f));
        g.drawText ("Load a WAV file to see waveform", area, juce::Justification::centred);
    }

    // The border is drawn last so that no layer covers it.
    g.setColour (isDarkMode() ? juce::Colour (0xff3a3a5a) : juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

// The image spans the whole file. The visible range is mapped onto its columns in proportion to
// the total length, and those columns are stretched over the area.
void WaveformView::paintSpectrogram (juce::Graphics& g, juce::Rectangle<int> area, double s, double e)
{
    if (! (spectrogramReady && spectrogramImage.isValid()))
    {
        g.setColour (spectrogramFloor());
        g.fillRect (area);
        g.setColour (juce::Colour (0xff808080));
        g.setFont (juce::Font (12.0f));
        g.drawText ("Generating spectrogram...", area, juce::Justification::centred);
        return;
    }

    // A total length of 0 is replaced by 1 so the divisions below stay finite.
    const auto total = totalLength > 0.0 ? totalLength : 1.0;
    const auto n = spectrogramImage.getWidth();
    // Example: a 1000-column image of a 10 s file, showing 2 s to 4 s, gives first = 200, span =
    // 200, and so 200 columns are drawn.
    const auto first = juce::jlimit (0, n - 1, (int) (s / total * n));
    const auto span = (int) ((e - s) / total * n);
    // When the view is zoomed in so far that span rounds to 0, a single column is stretched across
    // the whole area. Otherwise the column count is cut so it never reads past the image's end.
    const auto columns = span > 0 ? juce::jmin (n - first, span) : 1;

    // The scaled draw is skipped when the paint's clip misses the area, as it does for a paint of
    // the ruler alone.
    if (g.clipRegionIntersects (area))
        g.drawImage (spectrogramImage, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     first, 0, columns, spectrogramImage.getHeight());

    const auto nyquist = fileSampleRate > 0.0 ? fileSampleRate / 2.0 : 22050.0;

    // Six labels run linearly from Nyquist at the top to 0 Hz at the bottom. At 44100 Hz they read
    // "22.1k", "17.6k", "13.2k", "8.8k", "4.4k" and "0".
    for (int i = 0; i <= 5; ++i)
    {
        const auto f = (1.0 - i / 5.0) * nyquist;
        const auto y = area.getY() + (int) (area.getHeight() * i / 5.0);
        const auto text = f >= 1000.0 ? juce::String (f / 1000.0, 1) + "k" : juce::String ((int) f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        g.fillRect (area.getX() + 1, y - 7, 34, 14);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (text, area.getX() + 2, y - 6, 35, 12, juce::Justification::centredLeft);
        g.drawLine ((float) area.getX(), (float) y, (float) area.getX() + 3.0f, (float) y, 1.5f);
    }
}

void WaveformView::paintWaveform (juce::Graphics& g, juce::Rectangle<int> area, double s, double e)
{
    setWaveformFill (g, colourMode, area);

    // Each channel in its own band, a one-pixel bar from its lowest to its highest sample per
    // column, as far as the overview is done. Only the columns the clip shows are looked up:
    // each is a scan of a few hundred levels at most.
    const auto clip = g.getClipBounds().getIntersection (area);
    const int channels = overview->getNumChannels();
    const double rate = overview->getSampleRate();

    // There is nothing to draw for an empty clip, an empty or reversed range, an overview with no
    // rate, or one with no channels.
    if (clip.isEmpty() || e <= s || rate <= 0.0 || channels <= 0)
        return;

    // Example: 10 s shown at 48000 Hz across 800 pixels gives 600 frames per column.
    const double framesPerPixel = (e - s) * rate / area.getWidth();
    const double firstFrame = s * rate;

    // The renderer turns a list of rectangles into an edge table whose every row has room for
    // every rectangle's edges: a whole view's bars at once would build (and fault in) megabytes
    // for one frame. The bars go in runs of columns instead; no pixel is shared between runs,
    // so the picture is the same.
    constexpr int columnsPerRun = 32;
    juce::RectangleList<float> bars;
    bars.ensureStorageAllocated (columnsPerRun * channels);

    for (int runStart = clip.getX(); runStart < clip.getRight(); runStart += columnsPerRun)
    {
        const int runEnd = juce::jmin (clip.getRight(), runStart + columnsPerRun);

        // A moving play head asks for two narrow strips and the ruler: the clip's bounds then
        // span the view, but the runs between the strips draw nothing that shows.
        if (! g.clipRegionIntersects ({ runStart, area.getY(), runEnd - runStart, area.getHeight() }))
            continue;

        bars.clear();

        for (int c = 0; c < channels; ++c)
        {
            // Channel c gets the c-th equal slice of the area's height, rounded down to whole
            // pixels.
            const auto top = (float) (area.getY() + c * area.getHeight() / channels);
            const auto bottom = (float) (area.getY() + (c + 1) * area.getHeight() / channels);
            const auto middle = 0.5f * (top + bottom);
            // 256 levels fill the band, so a full-scale 127 reaches just under half the band above
            // the middle.
            const auto scale = (bottom - top) / 256.0f;

            for (int x = runStart; x < runEnd; ++x)
            {
                const auto from = (std::int64_t) (firstFrame + framesPerPixel * (x - area.getX()));
                // Each column covers the frames from `from` up to `to`, and always at least one
                // frame. So a view zoomed in past one frame per pixel still asks the overview for
                // a range.
                const auto to = std::max (from + 1, (std::int64_t) (firstFrame + framesPerPixel * (x + 1 - area.getX())));
                const auto range = overview->getRange (c, from, to);

                // A column whose range is not finite is left blank.
                if (! (std::isfinite (range.getStart()) && std::isfinite (range.getEnd())))
                    continue;

                // Levels of 8 bits, as the picture has room for: a flat stretch draws nothing.
                const int high = juce::jlimit (-128, 127, juce::roundToInt (range.getEnd() * 127.0f));
                // Example: a peak of 0.5 gives roundToInt(63.5) = 64. In a 100-pixel band the
                // bar's top then sits 25 pixels above the middle.
                const int low = juce::jlimit (-128, 127, juce::roundToInt (range.getStart() * 127.0f));

                // A column whose high level does not exceed its low level draws no bar.
                if (high <= low)
                    continue;

                // Each end is padded by 0.3 pixels and then clamped to the channel's band, so no
                // bar bleeds into the neighbouring channel.
                const auto y1 = juce::jmax (middle - (float) high * scale - 0.3f, top);
                const auto y2 = juce::jmin (middle - (float) low * scale + 0.3f, bottom);
                bars.addWithoutMerging ({ (float) x, y1, 1.0f, y2 - y1 });
            }
        }

        if (! bars.isEmpty())
            g.fillRectList (bars);
    }
}

// Each portion is clipped to the visible range and filled in its stored ARGB colour, translucent
// if its alpha is. Its edges and its badge use the same colour made opaque.
void WaveformView::paintPortionsAndSelection (juce::Graphics& g, juce::Rectangle<int> area, double s, double e)
{
    const auto top = (float) area.getY();
    const auto bottom = (float) area.getBottom();

    for (const auto& portion : portions)
    {
        // A portion that only touches the visible range at one end still counts as visible and is
        // drawn.
        if (portion.endSeconds < s || portion.startSeconds > e)
            continue;

        const auto x1 = timeToX (juce::jmax (portion.startSeconds, s));
        const auto x2 = timeToX (juce::jmin (portion.endSeconds, e));
        const auto colour = juce::Colour (portion.colour);
        const auto opaque = colour.withAlpha (1.0f);

        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (x1, top, x2 - x1, bottom - top));

        g.setColour (opaque.brighter (0.3f));
        verticalLine (g, x1, top, bottom, 2.0f);
        verticalLine (g, x2, top, bottom, 2.0f);

        const auto mid = (x1 + x2) / 2.0f - 10.0f;
        g.setColour (opaque.darker (0.5f));
        // The badge sits at a fixed height of 8 pixels from the view's top, centred about 10
        // pixels left of the portion's middle.
        g.fillRoundedRectangle (mid - 4.0f, 8.0f, 28.0f, 16.0f, 3.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText ("P" + juce::String (portion.number), (int) mid - 2, 8, 26, 16, juce::Justification::centred);
    }

    // The selection is drawn only while selectionActive is set and it overlaps the view. Its label
    // gives the length with two decimals, for example "NEW 1.25s".
    if (! selectionActive || selectionEnd < s || selectionStart > e)
        return;

    const auto x1 = timeToX (juce::jmax (selectionStart, s));
    const auto x2 = timeToX (juce::jmin (selectionEnd, e));

    g.setColour (juce::Colour (0x55ffffff));
    g.fillRect (juce::Rectangle<float> (x1, top, x2 - x1, bottom - top));
    g.setColour (juce::Colours::white);
    verticalLine (g, x1, top, bottom, 2.0f);
    verticalLine (g, x2, top, bottom, 2.0f);

    const auto mid = (x1 + x2) / 2.0f - 25.0f;
    g.setColour (juce::Colour (0xdd333333));
    g.fillRoundedRectangle (mid - 2.0f, 6.0f, 54.0f, 14.0f, 3.0f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (10.0f));
    g.drawText ("NEW " + juce::String (selectionEnd - selectionStart, 2) + "s", (int) mid, 6, 50, 14,
                juce::Justification::centred);
}

// The visible range is not needed here: layoutMarkerNames already returns only the markers on
// view.
void WaveformView::paintMarkers (juce::Graphics& g, juce::Rectangle<int> area, double s, double e)
{
    juce::ignoreUnused (s, e);
    g.setFont (markerNameFont());

    // Each name stands on its line like a flag: no line, its own or a neighbour's, runs through
    // a name.
    const auto names = layoutMarkerNames();
    {
        // The saved state removes the name exclusions afterwards, so the plates and texts below
        // can be drawn inside those rectangles.
        juce::Graphics::ScopedSaveState state (g);
        for (const auto& [id, name] : names)
            g.excludeClipRegion (name.bounds);

        for (const auto& [id, name] : names)
        {
            g.setColour (markers.at (id).colour);
            // Only markers that have a name in the layout get a line. Each line runs from y = 4 to
            // 4 pixels below the area's height.
            verticalLine (g, timeToX (markers.at (id).time), 4.0f, (float) area.getHeight() + 4.0f, 2.0f);
        }
    }

    // A name may stand over the waveform (Loop In and End a row lower, over its loud peaks): it
    // sits on a plate of the view's own colour, so the colour chosen against that colour is the
    // one it is read on. Most paints are the play head's narrow strip: a name outside it costs
    // nothing (its readable colour is a search of its own).
    const auto background = backgroundFor (colourMode);
    for (const auto& [id, name] : names)
    {
        // A name outside the clip is skipped before readableOn, whose search can take up to 50
        // luminance tests.
        if (! g.clipRegionIntersects (name.bounds))
            continue;

        g.setColour (background);
        g.fillRoundedRectangle (name.bounds.toFloat(), 3.0f);
        g.setColour (readableOn (markers.at (id).colour, background));
        g.drawText (name.text, name.bounds, juce::Justification::centred);
    }
}

// Slices are drawn only inside the visible range: a line at about 80% opacity, with the name in a
// 20-pixel box just to its right.
void WaveformView::paintSlices (juce::Graphics& g, juce::Rectangle<int> area, double s, double e)
{
    g.setFont (juce::Font (9.0f));

    for (const auto& slice : slices)
    {
        if (slice.time < s || slice.time > e)
            continue;

        const auto x = timeToX (slice.time);
        g.setColour (slice.colour.withAlpha ((juce::uint8) 0xcc));
        verticalLine (g, x, 4.0f, (float) area.getHeight() + 4.0f, 1.5f);
        g.setColour (slice.colour);
        g.drawText (slice.name, (int) x + 2, 6, 20, 12, juce::Justification::centredLeft);
    }
}

void WaveformView::paintBeatGrid (juce::Graphics& g, juce::Rectangle<int> area, double s, double e)
{
    // While the lines are drawn, both the tempo label and the marker names are cut out of the
    // clip, so the grid never crosses their text.
    const auto label = placeBeatGridLabel();
    {
        // The tempo and the markers' names are read through the grid, never across its lines.
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (label.bounds);
        for (const auto& [id, name] : layoutMarkerNames())
            g.excludeClipRegion (name.bounds);

        paintBeatGridLines (g, area, s, e);
    }

    // The label is light only in colour modes 2 and 3; every other mode draws it dark.
    g.setColour (juce::Colour (colourMode == 2 || colourMode == 3 ? 0xaaffffff : 0xaa000000));
    g.setFont (juce::Font ("Times New Roman", 10.0f, juce::Font::bold));
    g.drawText (label.text, label.bounds, juce::Justification::centredRight);
}

void WaveformView::paintBeatGridLines (juce::Graphics& g, juce::Rectangle<int> area, double s, double e)
{
    const auto span = e - s;
    bool barsOnly = false;
    // beatGridStep picks the spacing for this span and sets barsOnly when only bars are drawn.
    const auto step = beatGridStep (bpm, span, barsOnly);

    // Grid positions are counted in whole steps, so a bar or beat is recognised exactly and
    // does not drift into the wrong class through rounding of the seconds.
    const int stepsPerBeat = barsOnly ? 0 : juce::roundToInt (60.0 / (double) bpm / step);
    // With barsOnly set, every step counts as a bar and stepsPerBeat stays 0, so no line is ever
    // drawn as a beat.
    const int stepsPerBar = barsOnly ? 1 : stepsPerBeat * 4;

    const auto top = (float) area.getY();
    const auto h = (float) area.getHeight();
    // The grid is counted from time 0, and the first line is the first whole step at or after the
    // view's start.
    const auto firstStep = (juce::int64) std::ceil (s / step);
    // Each paint draws at most 4096 lines, whatever the step.
    constexpr juce::int64 maxLines = 4096;

    for (juce::int64 k = firstStep; k * step <= e && k - firstStep < maxLines; ++k)
    {
        const auto t = (double) k * step;
        const auto x = timeToX (t);
        const bool isBar = k % stepsPerBar == 0;
        const bool isBeat = ! isBar && stepsPerBeat > 0 && k % stepsPerBeat == 0;

        if (isBar)
        {
            g.setColour (juce::Colour (0xccff3333));
            verticalLine (g, x, top, top + h, 2.0f);

            // Bar numbers are drawn only while fewer than 30 s are on view.
            if (span < 30.0)
            {
                g.setColour (juce::Colour (0xddff3333));
                g.setFont (juce::Font (9.0f, juce::Font::bold));
                g.drawText (juce::String (k / stepsPerBar + 1), (int) x + 2, area.getY(), 20, 12,
                            juce::Justification::centredLeft);
            }
        }
        else if (isBeat)
        {
            g.setColour (juce::Colour (0x99ff8800));
            verticalLine (g, x, top + h * 0.125f, top + h * 0.875f, 1.5f);
        }
        else
        {
            g.setColour (juce::Colour (0x55ffcc00));
            verticalLine (g, x, top + h * 0.25f, top + h * 0.75f, 1.0f);
        }
    }
}

void WaveformView::paintAnalysisMarks (juce::Graphics& g, juce::Rectangle<int> area, double s, double e)
{
    // A value of 1 places a mark 45% of the area's height above the centre line; a value of −1
    // places it the same distance below.
    const auto cy = (float) (area.getY() + area.getHeight() / 2);
    const auto amplitude = 0.45f * (float) area.getHeight();

    for (const auto& mark : analysisMarks)
    {
        if (mark.time < s || mark.time > e)
            continue;

        juce::Colour colour (0xffcccccc);

        // Types 0, 4 and 5 share one colour, types 2 and 3 share another, and every other type is
        // drawn grey.
        if (mark.type == 0 || mark.type == 4 || mark.type == 5)
            colour = juce::Colour (0xffffaa33);
        else if (mark.type == 2 || mark.type == 3)
            colour = juce::Colour (0xffff4444);

        // Opacity follows the life a mark has left, from 55% when fresh down to 0. A mark with no
        // maxLife is invisible.
        const auto a = mark.maxLife > 0.0f ? mark.life / mark.maxLife * 0.55f : 0.0f;
        // The radius is strength plus 2 pixels, so a mark of strength 0 is still 4 pixels wide.
        const auto r = mark.strength + 2.0f;
        const auto x = timeToX (mark.time);
        const auto y = cy - mark.value * amplitude;

        if (mark.style == 0)
        {
            g.setColour (colour.withAlpha (a));
            g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);

            // A strong type-2 dot gets a halo twice its radius, at 30% of the dot's opacity.
            if (mark.strength > 0.7f && mark.type == 2)
            {
                g.setColour (colour.withAlpha (a * 0.3f));
                g.fillEllipse (x - 2.0f * r, y - 2.0f * r, 4.0f * r, 4.0f * r);
            }
        }
        else if (mark.style == 1)
        {
            // The tick runs 5 pixels away from the centre line: upwards for values of 0 or more,
            // downwards for negative ones. The dot sits at its far end.
            const auto y2 = mark.value >= 0.0f ? y - 5.0f : y + 5.0f;
            g.setColour (colour.withAlpha (a * 0.6f));
            g.drawLine (x, y, x, y2, 1.0f);
            g.setColour (colour.withAlpha (a));
            g.fillEllipse (x - r, y2 - r, 2.0f * r, 2.0f * r);
        }
        else if (mark.style == 2)
        {
            // Later members of a group fade towards half opacity. Example: index 3 of 4 gives 1 −
            // 0.375 = 0.625. Styles other than 0, 1 and 2 draw nothing.
            const auto groupFade = 1.0f - (float) mark.groupIndex / (float) juce::jmax (1, mark.groupCount) * 0.5f;
            g.setColour (colour.withAlpha (groupFade * a));
            g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        }
    }
}

void WaveformView::paintNoteMarkersAndPlayHead (juce::Graphics& g, juce::Rectangle<int> area, double s, double e)
{
    const auto top = (float) area.getY();
    const auto h = (float) area.getHeight();

    // Only active note markers inside the visible range are drawn, each as a 5-pixel translucent
    // band with a line and a downward triangle at the top.
    if (showNoteMarkers)
    {
        for (const auto& note : noteMarkers)
        {
            if (! note.active || note.time < s || note.time > e)
                continue;

            const auto x = timeToX (note.time);
            g.setColour (note.colour.withAlpha ((juce::uint8) 0x66));
            g.fillRect (juce::Rectangle<float> (x - 2.0f, top, 5.0f, h));
            g.setColour (note.colour);
            verticalLine (g, x, top, top + h, 2.0f);

            juce::Path triangle;
            triangle.addTriangle (x - 5.0f, top, x + 5.0f, top, x, top + 7.0f);
            g.fillPath (triangle);
        }
    }

    // The play head is hidden while its position lies outside the visible range. Drawn after the
    // note markers, it covers any note marker at the same spot.
    if (playPosition < s || playPosition > e)
        return;

    const auto x = timeToX (playPosition);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.fillRect (juce::Rectangle<float> (x - 2.0f, top, 4.0f, h));
    g.setColour (juce::Colours::black);
    verticalLine (g, x, top, top + h, 2.0f);

    juce::Path triangle;
    triangle.addTriangle (x - 6.0f, top, x + 6.0f, top, x, top + 8.0f);
    g.fillPath (triangle);
}
