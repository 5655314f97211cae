/*
 * Draws the recording window's waveform panel: a background, then one of five views picked by the
 * owner's display mode (waveform, envelope, peak/RMS, spectrogram, whole-take overview), then the
 * ruler and overlays. All it reads lives in the owner: options, take, zoom, scroll and analysis
 * data. With no owner, paint only fills a plain colour and the mouse handlers do nothing. paint
 * works out the Plot once and hands it to every stage; computeColumns fills highs, lows and
 * columns, which the trace painters then read, so it must run first. Two images cache the
 * background and a take's line, and each is redrawn only when its inputs compare unequal.
 */
#include "recording/RecordingWaveformDisplay.h"

#include "recording/RecordingWindow.h"

#include <cmath>

namespace
{
    // Builds a font from the platform's default sans-serif face at the given height and style, for
    // the small labels.
    juce::Font defaultFont (float height, int style = juce::Font::plain)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, style);
    }

    // Maps a level in dB onto a ramp of six colour stops, blending between the two stops on either
    // side.
    juce::Colour spectrogramColour (float db)
    {
        static const juce::uint32 stops[] = { 0xff0a0a30, 0xff400060, 0xffaa0000, 0xffff6600, 0xffffff00, 0xffffffff };
        // -80 dB and below give t = 0; 0 dB and above give t = 1.
        const float t = juce::jlimit (0.0f, 1.0f, (db + 80.0f) / 80.0f);
        // t falls into one of five segments, each 0.2 wide; the clamp to 4 keeps t = 1 on the last
        // segment so stops[segment + 1] stays in the table. For example, db = -40 gives t = 0.5,
        // so segment 2 and a blend fraction of (0.5 - 0.4) / 0.2 = 0.5, halfway between stops 2
        // and 3.
        const int segment = juce::jmin (4, (int) (t / 0.2f));
        return juce::Colour (stops[segment]).interpolatedWith (juce::Colour (stops[segment + 1]), (t - 0.2f * (float) segment) / 0.2f);
    }

    // Shorthands for the joint and cap styles that every stroke in this file uses.
    const juce::PathStrokeType::JointStyle mitered = juce::PathStrokeType::mitered;
    const juce::PathStrokeType::EndCapStyle butt = juce::PathStrokeType::butt;
}

RecordingWaveformDisplay::RecordingWaveformDisplay()
{
    // Its background paints every pixel, corners included, so the panel is not drawn under it
    // at each frame.
    setOpaque (true);
}

// There are eight schemes of three colours each, returned by value.
RecordingWaveformDisplay::WaveformColours RecordingWaveformDisplay::getSchemeColours (int scheme)
{
    static const WaveformColours schemes[] = {
        { juce::Colour (0xffffffff), juce::Colour (0xff00ccff), juce::Colour (0xff00ffff) },
        { juce::Colour (0xffff4400), juce::Colour (0xffffff00), juce::Colour (0xff00ff00) },
        { juce::Colour (0xffffaaff), juce::Colour (0xffff00ff), juce::Colour (0xffaa00ff) },
        { juce::Colour (0xffffffaa), juce::Colour (0xffffcc00), juce::Colour (0xffff8800) },
        { juce::Colour (0xff0088ff), juce::Colour (0xff00ff00), juce::Colour (0xffff0000) },
        { juce::Colour (0xffffffff), juce::Colour (0xff88ccff), juce::Colour (0xff4488ff) },
        { juce::Colour (0xffccff88), juce::Colour (0xff88ff00), juce::Colour (0xff00ff00) },
        { juce::Colour (0xffffaacc), juce::Colour (0xffff4488), juce::Colour (0xffff0066) },
    };
    // Any index outside 0..7 falls back to scheme 0, so a stored scheme can never read past the
    // table.
    return schemes[scheme >= 0 && scheme < 8 ? scheme : 0];
}

// Both forms truncate rather than round. In minute form t = 125.7 gives "2:05"; otherwise it keeps
// one decimal, so 12.34 gives "12.3s".
juce::String RecordingWaveformDisplay::formatOverviewTime (double t, bool minutes)
{
    if (minutes)
        return juce::String ((int) (t / 60.0)) + ":" + juce::String ((int) t % 60).paddedLeft ('0', 2);
    return juce::String (t, 1) + "s";
}

// Counts eight bytes for each frame and divides by 2^20. For example, 131072 frames give "1.0 MB".
juce::String RecordingWaveformDisplay::takeSizeText (std::size_t frames)
{
    return juce::String ((double) frames * 8.0 / 1048576.0, 1) + " MB";
}

juce::String RecordingWaveformDisplay::takeSamplesText (std::size_t frames)
{
    // Integer division truncates, so 12999 frames read "12k samples" and fewer than 1000 read "0k
    // samples".
    return juce::String ((juce::int64) (frames / 1000)) + "k samples";
}

// Derives the drawing rectangle from the component's size. The margins are 30 px on the left and
// 16 px at the bottom when the time ruler is shown, or 4 px otherwise, and they are clamped to the
// size. For example, 400x200 with the ruler gives x0 = 32, pw = 366, ph = 180, cy = 92 and
// amplitude = 81.
RecordingWaveformDisplay::Plot RecordingWaveformDisplay::plot() const
{
    const int w = getWidth(), h = getHeight();
    const bool ruler = owner != nullptr && owner->displayOptions.showTimeRuler;
    const int left = juce::jmin (w, ruler ? 30 : 4), bottom = juce::jmin (h, ruler ? 16 : 4);

    Plot p;
    p.x0 = left + 2;
    p.pw = juce::jmax (0, w - left - 4);
    p.ph = juce::jmax (0, h - bottom - 4);
    p.cy = p.ph / 2 + 2;
    // A sample of ±1 reaches 0.45 of the plot's height from the centre line, which leaves a margin
    // above and below the trace.
    p.amplitude = 0.45f * (float) p.ph;
    return p;
}

bool RecordingWaveformDisplay::takeShown() const noexcept
{
    // True only when the owner holds a take with at least one frame. This decides whether columns
    // come from the capture or from the live ring.
    return owner != nullptr && owner->hasTake && owner->takeFrames > 0;
}

juce::String RecordingWaveformDisplay::titleText() const
{
    static const char* titles[] = { "WAVEFORM", "ENVELOPE", "PEAK/RMS", "SPECTROGRAM", "FULL RECORDING" };
    // A mode outside 0..4 gives an empty title; once a take exists, the three trace modes read
    // "RECORDED".
    const int mode = owner != nullptr ? owner->displayOptions.waveformDisplayMode : -1;
    if (mode < 0 || mode > 4)
        return {};
    return mode <= 2 && owner->hasTake ? juce::String ("RECORDED") : juce::String (titles[mode]);
}

std::array<juce::String, 6> RecordingWaveformDisplay::timeLabels() const
{
    // Returns six labels at 0, 20, ..., 100 % of the visible window. With no owner, all six are
    // empty.
    std::array<juce::String, 6> labels;
    if (owner == nullptr)
        return labels;

    // The span follows the take when there is one, else the live trace's width at 44100 Hz.
    const auto p = plot();
    const double span = takeShown() ? (double) owner->takeFrames / juce::jmax (1, owner->sampleRate) : p.pw / 44100.0;
    // For example, 441000 frames at 44100 Hz give a 10 s span; at zoom 2 and scroll 0.25 the
    // visible window is 5 s starting at 2.5 s, so the labels run 2.50s, 3.50s, ..., 7.50s. The
    // jmax guards against a sample rate of zero.
    const double visible = span / owner->waveformZoom, start = span * owner->waveformScroll;
    // l steps through even tenths, so l / 2 indexes the six labels.
    for (int l = 0; l <= 10; l += 2)
        labels[(size_t) (l / 2)] = juce::String (start + l * visible / 10.0, 2) + "s";
    return labels;
}

//==============================================================================
void RecordingWaveformDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Acts only when the owner holds a take or has frames.
    if (owner == nullptr || (! owner->hasTake && owner->takeFrames == 0))
        return;

    auto& zoom = owner->waveformZoom;
    auto& scroll = owner->waveformScroll;
    const float old = zoom;
    // Each wheel step scales the zoom by 1.2, kept within 1..64; a zero deltaY leaves the zoom
    // unchanged.
    if (wheel.deltaY > 0.0f)
        zoom = juce::jmin (64.0f, zoom * 1.2f);
    else if (wheel.deltaY < 0.0f)
        zoom = juce::jmax (1.0f, zoom / 1.2f);

    if (zoom != old)
    {
        // The sample under the mouse stays under it.
        const float f = e.position.x / (float) juce::jmax (1, getWidth());
        // scroll is the fraction of the take before the window's left edge, and the window covers
        // 1 / zoom of the take, so scroll can be at most 1 - 1/zoom. With f as the mouse's
        // fraction of the width, the sample under it sits at scroll + f/zoom. For example, zooming
        // from 1 to 1.2 at f = 0.5 moves scroll from 0 to 0.0833.
        scroll = juce::jlimit (0.0f, 1.0f - 1.0f / zoom, scroll + f / old - f / zoom);
    }
    repaint();
}

void RecordingWaveformDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Panning by drag only makes sense when zoomed in; at zoom 1 the whole take is already
    // visible.
    if (owner == nullptr || owner->waveformZoom <= 1.0f)
        return;

    isDraggingView = true;
    // The start scroll and x are kept so each drag event is measured from the press, not added up
    // step by step.
    dragStartScroll = owner->waveformScroll;
    dragStartX = e.x;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void RecordingWaveformDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDraggingView || owner == nullptr)
        return;

    const float zoom = owner->waveformZoom;
    // Dragging a full width moves one visible window, so the content follows the pointer. For
    // example, a width of 400, zoom 4 and a 100 px drag to the left add 100 / 400 / 4 = 0.0625 to
    // scroll; it is clamped as in mouseWheelMove.
    owner->waveformScroll = juce::jlimit (0.0f, 1.0f - 1.0f / zoom,
                                          dragStartScroll + (float) (dragStartX - e.x) / (float) juce::jmax (1, getWidth()) / zoom);
    repaint();
}

void RecordingWaveformDisplay::mouseUp (const juce::MouseEvent&)
{
    // Ends any drag and restores the cursor, even when no drag was in progress.
    isDraggingView = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

//==============================================================================
void RecordingWaveformDisplay::paint (juce::Graphics& g)
{
    // Without an owner there is nothing to plot, so only the window's background colour is filled.
    if (owner == nullptr)
        return g.fillAll (juce::Colour (RecordingWindow::backgroundArgb));

    const auto& options = owner->displayOptions;
    const auto p = plot();

    // Kept only where the layer's pixels are the screen's: a scaled context draws it afresh.
    if (keepsBackground && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        // The cached layer is reused only while the size, the grid option and the plot all match
        // the ones it was drawn with.
        const bool same = backgroundLayer.getWidth() == getWidth() && backgroundLayer.getHeight() == getHeight()
                       && backgroundGrid == options.showWaveformGrid && backgroundPlot == p;
        if (! same)
        {
            // An RGB image with no alpha is enough because the background covers every pixel; the
            // jmax keeps the image at least 1x1 when the component has no size.
            backgroundLayer = juce::Image (juce::Image::RGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), false);
            juce::Graphics layer (backgroundLayer);
            paintBackground (layer, p);
            backgroundGrid = options.showWaveformGrid;
            backgroundPlot = p;
        }
        g.setOpacity (1.0f);
        g.drawImageAt (backgroundLayer, 0, 0);
    }
    else
    {
        // Drawn straight to the context on every frame when caching is off or the context is
        // scaled.
        paintBackground (g, p);
    }

    const int mode = options.waveformDisplayMode;
    bool clipped = false;
    // Only the three trace modes compute columns, so clipped stays false for the spectrogram and
    // the overview.
    if (mode >= 0 && mode <= 2)
    {
        clipped = computeColumns (p);
        paintTrace (g, p, mode);
    }
    else if (mode == 3)
    {
        paintSpectrogram (g, p);
    }
    else if (mode == 4)
    {
        paintOverview (g, p);
    }

    // Overlays come last so they sit above every mode's drawing.
    paintRulerAndOverlays (g, p, mode, clipped);
}

void RecordingWaveformDisplay::paintBackground (juce::Graphics& g, const Plot& p) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The panel is painted around the area inset by 4 px before this component's own gradient and
    // rim are drawn over it.
    RecordingWindow::paintPanelAround (g, getLocalBounds().reduced (4));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0a0a0a), 0.0f, 0.0f, juce::Colours::black, 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (juce::Colour (0xff00ffff).withAlpha (0.15f));
    g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 3.0f, 1.0f);

    if (owner->displayOptions.showWaveformGrid)
    {
        g.setColour (juce::Colour (0xff1a1a1a));
        // The grid has ten columns and six rows at integer steps. For pw = 366 the step is 36,
        // which gives ten vertical lines up to x0 + 360. The sx > 0 and sy > 0 tests stop a loop
        // whose step is zero from running forever on a tiny plot.
        const int sx = p.pw / 10, sy = p.ph / 6;
        for (int k = 1; sx > 0 && k * sx < p.pw; ++k)
            g.fillRect (p.x0 + k * sx, 2, 1, p.ph);
        for (int k = 1; sy > 0 && k * sy < p.ph; ++k)
            g.fillRect (p.x0, k * sy + 2, p.pw, 1);
    }

    // The centre line is a wide, faint stroke under a crisp 1 px line.
    g.setColour (juce::Colour (0xff00ffff).withAlpha (0.25f));
    g.drawLine ((float) p.x0, (float) p.cy, (float) (p.x0 + p.pw), (float) p.cy, 3.0f);
    g.setColour (juce::Colour (0xff00ffff).withAlpha (0.6f));
    g.fillRect (p.x0, p.cy, p.pw, 1);
}

bool RecordingWaveformDisplay::computeColumns (const Plot& p)
{
    // All three vectors are resized to exactly one entry for each pixel column, and the painters
    // index them by column.
    const auto width = (size_t) p.pw;
    highs.resize (width);
    lows.resize (width);
    columns.resize (width);
    bool clip = false;

    if (takeShown())
    {
        // Each column gets the span of the samples it covers, from the capture's overview: a
        // column whose samples swing both ways is drawn from its lowest to its highest, and a
        // paint costs the same for a take of any length.
        const int n = (int) owner->takeFrames;
        // visible is the take's frame count divided by the zoom, and start is clamped so the
        // window never runs past the take's end.
        const int visible = (int) ((1.0f / owner->waveformZoom) * (float) n);
        const int start = juce::jmax (0, juce::jmin ((int) ((float) n * owner->waveformScroll), n - visible));
        // spp is the number of samples for each column. For example, 441000 frames at zoom 1 over
        // 366 columns give about 1204.9, so column 0 covers samples [0, 1204).
        const float spp = (float) visible / (float) juce::jmax (1, p.pw);

        for (size_t c = 0; c < width; ++c)
        {
            const int a = start + (int) ((float) c * spp);
            // b is at least a + 1, so every column covers a sample even below one sample a column.
            // Neighbouring columns then repeat one sample, so highs equals lows, which is the test
            // in drawTakeBand.
            const int b = juce::jmax (juce::jmin (start + (int) ((float) (c + 1) * spp), n), a + 1);
            // A column that starts at or past the end gets an empty Span and is drawn at zero.
            const auto span = a < n ? owner->capture.monoSpan ((size_t) a, (size_t) juce::jmin (b, n)) : TakeOverview::Span();
            highs[c] = span.empty ? 0.0f : span.hi;
            lows[c] = span.empty ? 0.0f : span.lo;
            columns[c] = span.peak();
            clip |= columns[c] >= 0.99f;
        }
        return clip;
    }

    // Live branch: it reads the last pw values before the ring's write index, oldest first, left
    // to right. The double modulo wraps negative indices; for example, size 1024, write 10 and pw
    // 366 give index 668 for column 0.
    const auto& ring = owner->analysis->monoScopeRing;
    const int size = (int) ring.size(), write = owner->analysis->monoScopeWriteIndex;
    for (int c = 0; c < p.pw; ++c)
    {
        const float v = ring[(size_t) ((((write - p.pw + c) % size) + size) % size)];
        // A single value for each column makes highs equal lows, so the live trace is a plain
        // line.
        highs[(size_t) c] = lows[(size_t) c] = v;
        columns[(size_t) c] = std::abs (v);
        clip |= std::abs (v) >= 0.99f;
    }
    return clip;
}

// Builds a closed path that leaves the centre line, rises to each column's peak magnitude, and
// returns to the centre. Modes 1 and 2 fill and stroke it.
void RecordingWaveformDisplay::buildEnvelope (const Plot& p)
{
    trace.clear();
    trace.startNewSubPath ((float) p.x0, (float) p.cy);
    for (int i = 0; i < p.pw; ++i)
        trace.lineTo ((float) (p.x0 + i), (float) p.cy - p.amplitude * std::abs (columns[(size_t) i]));
    trace.lineTo ((float) (p.x0 + p.pw), (float) p.cy);
    trace.closeSubPath();
}

// Builds an open path through each column's high value; with pw = 0 the path stays empty.
void RecordingWaveformDisplay::traceHighs (const Plot& p)
{
    trace.clear();
    for (int i = 0; i < p.pw; ++i)
    {
        const juce::Point<float> point ((float) (p.x0 + i), (float) p.cy - p.amplitude * highs[(size_t) i]);
        if (i == 0)
            trace.startNewSubPath (point);
        else
            trace.lineTo (point);
    }
}

// Rebuilds the trace from highs and strokes it; used for the live line and for takes zoomed to a
// sample a column.
void RecordingWaveformDisplay::strokeLine (juce::Graphics& g, const Plot& p, const WaveformColours& colours)
{
    traceHighs (p);
    strokeTrace (g, colours);
}

void RecordingWaveformDisplay::strokeTrace (juce::Graphics& g, const WaveformColours& colours)
{
    // Four strokes, widest and faintest first, so the glow lies under the body and the thin core
    // goes on top.
    const struct { juce::Colour colour; float thickness; } strokes[] = {
        { colours.glow.withAlpha (0.15f), 6.0f }, { colours.glow.withAlpha (0.3f), 3.5f },
        { colours.body.withAlpha (0.8f), 1.5f }, { colours.core, 0.8f },
    };
    for (const auto& stroke : strokes)
    {
        g.setColour (stroke.colour);
        outlines.strokePath (g, trace, juce::PathStrokeType (stroke.thickness, mitered, butt));
    }
}

void RecordingWaveformDisplay::drawTakeBand (juce::Graphics& g, const Plot& p, const WaveformColours& colours)
{
    // Zoomed in to a sample or less a column: the samples' own line.
    if (std::equal (highs.begin(), highs.end(), lows.begin()))
        return strokeLine (g, p, colours);

    // Otherwise the band from each column's lowest sample to its highest, filled and outlined
    // with the line's strokes, so a chirp or noise shows its envelope and a tone its swing.
    traceHighs (p);
    // Walks back from right to left along the lows, so the path closes into a band instead of
    // returning along the top.
    for (int i = p.pw - 1; i >= 0; --i)
        trace.lineTo ((float) (p.x0 + i), (float) p.cy - p.amplitude * lows[(size_t) i]);
    trace.closeSubPath();

    g.setColour (colours.body.withAlpha (0.6f));
    g.fillPath (trace);
    strokeTrace (g, colours);
}

void RecordingWaveformDisplay::paintTrace (juce::Graphics& g, const Plot& p, int mode)
{
    // The colour scheme is read on every paint, so a change of scheme shows on the next frame.
    const auto colours = getSchemeColours (owner->displayOptions.waveformColourScheme);
    const float cy = (float) p.cy;

    if (mode == 0)
    {
        // A take's line turns at every column and its four strokes cross every row there, so the
        // renderer's edge tables grow to megabytes: a pure tone's take cost 3 ms a frame, and
        // over 100 ms while such blocks were mapped afresh each time, when the window stopped
        // answering. A take does not change between frames, so its line is drawn once into a
        // layer until what it shows changes; the live trace changes every frame and is drawn as
        // it comes.
        if (! takeShown())
            return strokeLine (g, p, colours);

        // Comparing highs and lows costs a pass over pw floats, far less than stroking the band
        // again. Any change of zoom, scroll, size or scheme fails this test.
        const bool same = lineLayer.getWidth() == getWidth() && lineLayer.getHeight() == getHeight()
                           && lineLayerHighs == highs && lineLayerLows == lows && lineLayerScheme == owner->displayOptions.waveformColourScheme
                           && lineLayerPlot == p;

        if (! same)
        {
            // An ARGB image cleared to transparent, so the cached background shows through around
            // the band.
            lineLayer = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);
            juce::Graphics layer (lineLayer);
            drawTakeBand (layer, p, colours);
            lineLayerHighs = highs;
            lineLayerLows = lows;
            lineLayerScheme = owner->displayOptions.waveformColourScheme;
            lineLayerPlot = p;
        }

        g.setOpacity (1.0f);
        g.drawImageAt (lineLayer, 0, 0);
        g.setColour (colours.core);   // as the last stroke leaves it for what follows
        return;
    }

    // Modes 1 and 2 both start from the same envelope path.
    buildEnvelope (p);
    if (mode == 1)
    {
        // The gradient runs from the centre line up to the plot's top.
        g.setGradientFill (juce::ColourGradient (colours.glow.withAlpha (0.6f), 0.0f, cy, colours.body.withAlpha (0.3f), 0.0f, 2.0f, false));
        g.fillPath (trace);
        g.setColour (colours.glow.withAlpha (0.3f));
        g.strokePath (trace, juce::PathStrokeType (3.0f, mitered, butt));
        g.setColour (colours.core);
        g.strokePath (trace, juce::PathStrokeType (1.2f, mitered, butt));
        return;
    }

    // Peak/RMS mode: a translucent fill of the peaks, an RMS line over it, then a thin peak
    // outline.
    g.setColour (juce::Colour (0x4066aadd));
    g.fillPath (trace);

    rmsLine.clear();
    // The RMS is taken over windows of about a hundredth of the width. For example, pw = 366 gives
    // a window of 3 and 122 points.
    const int window = juce::jmax (1, p.pw / 100);
    for (int k = 0; k < p.pw; k += window)
    {
        const int end = juce::jmin (p.pw, k + window);
        double sum = 0.0;
        for (int c = k; c < end; ++c)
            sum += (double) columns[(size_t) c] * columns[(size_t) c];
        // Each point sits at its window's left edge and holds the root mean square of the column
        // peaks in it; end - k is never zero because k < pw.
        const juce::Point<float> point ((float) (p.x0 + k), cy - p.amplitude * (float) std::sqrt (sum / (end - k)));
        if (k == 0)
            rmsLine.startNewSubPath (point);
        else
            rmsLine.lineTo (point);
    }
    g.setColour (juce::Colour (0xffffff00));
    g.strokePath (rmsLine, juce::PathStrokeType (2.0f, mitered, butt));
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.strokePath (trace, juce::PathStrokeType (1.0f, mitered, butt));
}

void RecordingWaveformDisplay::paintSpectrogram (juce::Graphics& g, const Plot& p)
{
    // Needs the owner's analysis object, and reads its spectrogram history ring.
    const auto& analysis = *owner->analysis;
    constexpr int frames = RecordingAnalysis::spectrogramFrames, bands = RecordingAnalysis::spectrogramBands;

    // One image pixel per cell, redrawn only when the history has moved.
    if (! spectrogramImage.isValid())
        spectrogramImage = juce::Image (juce::Image::RGB, frames, bands, false);
    // The image is rebuilt only on the first paint or when the analysis history stamp has changed
    // since the last rebuild.
    if (! spectrogramDrawn || spectrogramStamp != analysis.historyStamp)
    {
        juce::Image::BitmapData pixels (spectrogramImage, juce::Image::BitmapData::writeOnly);
        for (int c = 0; c < frames; ++c)
        {
            // Starting at the write index puts the oldest frame in column 0, so time runs from
            // left to right.
            const auto* frame = analysis.spectrogramHistory[(analysis.spectrogramWriteIndex + c) % frames];
            for (int j = 0; j < bands; ++j)
                pixels.setPixelColour (c, bands - 1 - j, spectrogramColour (frame[j]));
        }
        spectrogramStamp = analysis.historyStamp;
        spectrogramDrawn = true;
    }

    {
        // The saved state confines low-quality resampling to this draw. Low quality gives
        // nearest-neighbour scaling, which keeps each cell as a solid block when stretched.
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.setOpacity (1.0f);
        g.drawImage (spectrogramImage, p.x0, 2, p.pw, p.ph, 0, 0, frames, bands);
    }

    // A rate below 8000 is treated as 44100 Hz for the axis labels.
    const float nyquist = owner->sampleRate < 8000 ? 22050.0f : 0.5f * (float) owner->sampleRate;
    g.setColour (juce::Colour (0xccffffff));
    g.setFont (defaultFont (8.0f));
    for (int f : { 100, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        if ((float) f > nyquist)
            continue;
        // The axis is linear from the bottom. For example, with a Nyquist frequency of 22050 and
        // ph = 180, 1000 Hz lands at y = 173. Frequencies above the Nyquist frequency are skipped.
        const int y = (int) ((float) (p.ph + 2) - (float) f / nyquist * (float) p.ph);
        const auto text = f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f);
        g.drawText (text, p.x0 + p.pw - 25, y - 5, 24, 10, juce::Justification::centredRight, true);
    }
}

void RecordingWaveformDisplay::overviewPeaks (const Plot& p, std::size_t count)
{
    columns.resize ((size_t) p.pw);
    // The whole take is squeezed into pw columns. With fewer samples than columns, some columns
    // get from == to and stay at 0. For example, 100 samples over 366 columns leave column 0
    // empty, and column 3 shows sample 0.
    const float spc = (float) count / (float) juce::jmax (1, p.pw);
    for (int c = 0; c < p.pw; ++c)
    {
        const auto from = (std::size_t) ((float) c * spc);
        const auto to = juce::jmin ((std::size_t) ((float) (c + 1) * spc), count);
        columns[(size_t) c] = from < to ? owner->capture.monoSpan (from, to).peak() : 0.0f;
    }
}

void RecordingWaveformDisplay::paintOverview (juce::Graphics& g, const Plot& p)
{
    // The length is read once; the audio thread only appends beyond it.
    const std::size_t count = owner->capture.takeLength();
    // An empty take shows a prompt in place of the overview.
    if (count == 0)
    {
        g.setColour (juce::Colour (0xff88aacc));
        g.setFont (juce::Font ("Times New Roman", 14.0f, juce::Font::italic));
        g.drawText ("Start recording to see the full waveform overview", p.x0, 2, p.pw, p.ph, juce::Justification::centred, true);
        return;
    }

    // The outline runs across the tops, then back along the mirrored bottoms, so the shape is
    // symmetric about the centre line.
    overviewPeaks (p, count);
    const float cy = (float) p.cy, a = p.amplitude;
    trace.clear();
    trace.startNewSubPath ((float) p.x0, cy);
    for (int c = 0; c < p.pw; ++c)
        trace.lineTo ((float) (p.x0 + c), cy - a * columns[(size_t) c]);
    for (int c = p.pw - 1; c >= 0; --c)
        trace.lineTo ((float) (p.x0 + c), cy + a * columns[(size_t) c]);
    trace.closeSubPath();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff44aaff), 0.0f, cy - a, juce::Colour (0xff2266aa), 0.0f, cy, false));
    g.fillPath (trace);
    // Three white strokes, widest and faintest first, as in strokeTrace.
    const struct { float alpha, thickness; } strokes[] = { { 0.2f, 3.0f }, { 0.6f, 1.5f }, { 1.0f, 0.75f } };
    for (const auto& stroke : strokes)
    {
        g.setColour (juce::Colours::white.withAlpha (stroke.alpha));
        g.strokePath (trace, juce::PathStrokeType (stroke.thickness, mitered, butt));
    }

    // While recording, a red marker sits at the right edge, where the newest samples are drawn.
    if (owner->isRecording.load())
    {
        const float x = (float) (p.x0 + p.pw - 2);
        g.setColour (juce::Colour (0xffff4444));
        g.fillRect ((int) x, 2, 1, p.ph);
        g.fillRect (x - 1.0f, 2.0f, 3.0f, 6.0f);
    }

    // The duration in seconds picks the format: minutes and seconds from 60 s up.
    const double d = (double) count / (double) juce::jmax (1, owner->sampleRate);
    const bool minutes = d >= 60.0;
    // There is one tick a second, up to ten intervals. For example, d = 3.5 gives marks = 4 and
    // ticks at 0, 0.875, 1.75, 2.625 and 3.5 s; a take under a second still gets a tick at each
    // end.
    const int marks = juce::jmin (10, (int) d + 1);
    g.setFont (defaultFont (8.0f));
    for (int i = 0; i <= marks; ++i)
    {
        const double t = i * d / marks;
        const int x = (int) (t / d * p.pw + p.x0);
        g.setColour (juce::Colour (0xff5a8aaa));
        g.fillRect (x, p.ph - 2, 1, 4);
        g.setColour (juce::Colour (0xffaaccee));
        // The label is clamped so the last one stays inside the component.
        g.drawText (formatOverviewTime (t, minutes), juce::jmin (x - 15, getWidth() - 30), p.ph + 3, 30, 12,
                    juce::Justification::centred, true);
    }

    // An info box, 80 px wide, whose right edge sits 5 px inside the plot's right edge; the text
    // inside is inset a further 2 px.
    const int bx = p.x0 + p.pw - 85;
    g.setColour (juce::Colour (0xcc1a2a3a));
    g.fillRoundedRectangle ((float) bx, 6.0f, 80.0f, 36.0f, 3.0f);
    g.setColour (juce::Colour (0xffccaa55));
    g.drawRoundedRectangle ((float) bx, 6.0f, 80.0f, 36.0f, 3.0f, 1.0f);

    const int tx = p.x0 + p.pw - 83;
    g.setColour (juce::Colour (0xffffdd88));
    g.setFont (juce::Font ("Consolas", 9.0f, juce::Font::bold));
    g.drawText (formatOverviewTime (d, minutes), tx, 8, 76, 12, juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffaaccee));
    g.setFont (juce::Font ("Consolas", 8.0f, juce::Font::plain));
    g.drawText (takeSizeText (count), tx, 22, 76, 10, juce::Justification::centred, true);
    g.drawText (takeSamplesText (count), tx, 32, 76, 10, juce::Justification::centred, true);
}

void RecordingWaveformDisplay::paintRulerAndOverlays (juce::Graphics& g, const Plot& p, int mode, bool clipped)
{
    const auto& options = owner->displayOptions;
    const bool takeShown = this->takeShown();
    const float zoom = owner->waveformZoom, scroll = owner->waveformScroll;

    // The highlight needs the option, a clipped column, and one of the trace modes that computed
    // columns.
    if (options.showClippingHighlight && clipped && mode >= 0 && mode <= 2)
    {
        g.setColour (juce::Colour (0x40ff0000));
        g.fillRoundedRectangle ((float) p.x0, 2.0f, (float) p.pw, (float) p.ph, 2.0f);
        g.setColour (juce::Colour (0xffff4444));
        g.setFont (juce::Font ("Times New Roman", 10.0f, juce::Font::bold));
        g.drawText ("CLIPPING!", p.x0 + 4, 6, juce::jmax (0, p.pw - 8), juce::jmax (0, p.ph - 8), juce::Justification::topRight, true);
    }

    if (options.showTimeRuler)
    {
        g.setColour (juce::Colour (0xffaaccee));
        g.setFont (defaultFont (8.0f));
        // Amplitude labels for +1, 0 and -1 at the top, middle and bottom of the plot's left
        // margin.
        g.drawText ("+1", 2, -2, 24, 10, juce::Justification::centredLeft, true);
        g.drawText ("0", 2, p.ph / 2 - 3, 24, 10, juce::Justification::centredLeft, true);
        g.drawText ("-1", 2, p.ph - 4, 24, 10, juce::Justification::centredLeft, true);

        const auto labels = timeLabels();
        for (int l = 0; l <= 10; l += 2)
        {
            // Each label is centred under its sixth of the plot, at 0, 20, ..., 100 % of pw.
            const int x = (int) ((float) p.x0 + (float) (l * p.pw) / 10.0f);
            // The last label ends at the display's edge rather than past it.
            g.drawText (labels[(size_t) (l / 2)], juce::jmin (x - 15, getWidth() - 30), p.ph + 4, 30, 12,
                        juce::Justification::centred, true);
        }
    }

    // A scroll indicator for a zoomed take. The track is 40 % of the plot's width at the bottom
    // right; the thumb starts at bw * scroll and is bw / zoom wide. For example, pw = 366, zoom 4
    // and scroll 0.5 give a 146.4 px track with a 36.6 px thumb at 73.2.
    if (takeShown && zoom > 1.0f)
    {
        const float bw = 0.4f * (float) p.pw, x = (float) (p.x0 + p.pw) - bw - 4.0f, y = (float) (p.ph - 8);
        g.setColour (juce::Colour (0x40000000));
        g.fillRoundedRectangle (x, y, bw, 8.0f, 2.0f);
        g.setColour (juce::Colour (0xff00ffff).withAlpha (0.6f));
        g.fillRoundedRectangle (x + bw * scroll, y, bw / zoom, 8.0f, 2.0f);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.drawRoundedRectangle (x + bw * scroll, y, bw / zoom, 8.0f, 2.0f, 1.0f);
        g.setColour (juce::Colour (0xffaaccee));
        g.setFont (juce::Font ("Consolas", 9.0f, juce::Font::plain));
        // The zoom factor is written just left of the track.
        g.drawText (juce::String (zoom, 1) + "x", (int) x - 30, (int) y, 28, 10, juce::Justification::centredRight, true);
    }

    // The title is limited to 14 px high and shrinks with a very short plot.
    if (mode >= 0 && mode <= 4)
    {
        g.setColour (juce::Colour (0xe6ffffff));
        g.setFont (juce::Font ("Times New Roman", 11.0f, juce::Font::italic));
        g.drawText (titleText(), p.x0 + 4, 6, juce::jmax (0, p.pw - 8),
                    juce::jmin (14, juce::jmax (0, p.ph - 8)), juce::Justification::topLeft, true);
    }

    // The REC badge shows in every mode, in addition to the overview's edge marker.
    if (owner->isRecording.load())
    {
        g.setColour (juce::Colour (0xffff4444));
        g.fillEllipse ((float) (p.x0 + p.pw - 14), 6.0f, 10.0f, 10.0f);
        g.setColour (juce::Colours::white);
        g.setFont (defaultFont (9.0f, juce::Font::bold));
        g.drawText ("REC", p.x0 + p.pw - 40, 4, 24, 12, juce::Justification::centredRight, true);
    }

    // The outline is drawn last, over everything else, with a 0.5 px offset so the 1 px line falls
    // on whole pixels.
    g.setColour (juce::Colour (0xff5a8aaa));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f), juce::jmax (0.0f, (float) getHeight() - 1.0f), 4.0f, 1.0f);
}

