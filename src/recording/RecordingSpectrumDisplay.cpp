/*
 * Paints the recording panel's spectrum from the owner's analysis arrays and display options.
 * paint lays out the plot and lets paintGridAndHold draw the grid and age the peak hold. It then
 * picks a view by spectrumDisplayMode, and finishes with the hold line, scales, title and mouse
 * readout. The x axis is linear from 0 Hz to nyquist(), and -80..0 dB maps onto the plot's height.
 * Mouse handlers store the pointer and the frequency and level under it for the next paint.
 * tickPassed counts clock ticks so that the hold falls at a rate set by the clock, not by how
 * often paint runs.
 */
#include "recording/RecordingSpectrumDisplay.h"

#include <algorithm>
#include <utility>

#include "recording/RecordingWindow.h"

#include <cmath>

namespace
{
    // The number of spectrum points in each analysis array; buildPath spreads them evenly across
    // the plot's width.
    constexpr int bins = RecordingAnalysis::numBins;
    // Grid frequencies, matching gridLabels entry for entry. Marks above nyquist() are skipped
    // wherever these are used.
    const int gridHz[] = { 100, 500, 1000, 2000, 5000, 10000, 15000, 20000 };
    const char* const gridLabels[] = { "100", "500", "1k", "2k", "5k", "10k", "15k", "20k" };

    juce::Font displayFont (float height, int style = juce::Font::plain)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, style);
    }

    // Maps dB onto 0..1 of the plot's height: -80 dB or lower gives 0, 0 dB or higher gives 1, and
    // -20 dB gives 0.75.
    float level (float db) { return juce::jlimit (0.0f, 1.0f, (db + 80.0f) / 80.0f); }

    juce::Colour blend (juce::uint32 a, juce::uint32 b, float p)
    {
        // p is clamped, so the piecewise formulas that call this may pass values slightly past a
        // segment's ends.
        return juce::Colour (a).interpolatedWith (juce::Colour (b), juce::jlimit (0.0f, 1.0f, p));
    }
}

juce::Rectangle<int> RecordingSpectrumDisplay::plotArea() const
{
    auto area = getLocalBounds();
    // Without an owner, both the left and bottom margins take their narrow 4 px size.
    const bool scale = owner != nullptr && owner->displayOptions.showDbScale;
    const bool labels = owner != nullptr && owner->displayOptions.showFrequencyLabels;
    // A 300x200 component with both the dB scale and frequency labels gets a 264x180 plot at (32,
    // 4).
    area.removeFromLeft (scale ? 32 : 4);
    area.removeFromBottom (labels ? 16 : 4);
    area.removeFromTop (4);
    area.removeFromRight (4);
    return area;
}

float RecordingSpectrumDisplay::nyquist() const
{
    const int rate = owner != nullptr ? owner->sampleRate : 44100;
    // Without an owner the rate is 44100, giving 22050. Any rate below 8000, zero included, also
    // gives 22050, and 48000 gives 24000.
    return rate < 8000 ? 22050.0f : 0.5f * (float) rate;
}

juce::String RecordingSpectrumDisplay::titleText() const
{
    static const char* titles[] = { "SPECTRUM", "SPECTRUM (BANDS)", "SPECTRUM (AVG)", "SPECTRUM (PEAK)",
                                    "STEREO FIELD", "L/R SPECTRUM", "3D SPECTRUM" };
    const int mode = owner != nullptr ? owner->displayOptions.spectrumDisplayMode : 0;
    // Modes outside 0..6 fall back to the plain title rather than reading past the array.
    return mode >= 0 && mode < 7 ? titles[mode] : "SPECTRUM";
}

juce::String RecordingSpectrumDisplay::frequencyText (float hz)
{
    // From 1000 Hz up the text is in kHz with two decimals; below that the value is truncated to
    // whole Hz. So 999.9 gives "999 Hz" and 1500 gives "1.50 kHz".
    return hz >= 1000.0f ? juce::String (hz / 1000.0f, 2) + " kHz" : juce::String ((int) hz) + " Hz";
}

juce::Colour RecordingSpectrumDisplay::schemeColour (float v, int firstBin) const
{
    const int scheme = owner != nullptr ? owner->displayOptions.spectrumColourScheme : 0;
    // Schemes 0 and 1 colour by level alone, through three and four blend segments. Any other
    // scheme colours by the bar's place across the spectrum and lets v set only the brightness.
    if (scheme == 0)
    {
        if (v < 0.3f) return blend (0xff0066ff, 0xff00ffff, v / 0.3f);
        if (v < 0.7f) return blend (0xff00ffff, 0xff88ffff, (v - 0.3f) / 0.4f);
        return blend (0xff88ffff, 0xffffffff, (v - 0.7f) / 0.3f);
    }
    if (scheme == 1)
    {
        if (v < 0.4f) return blend (0xff00ff44, 0xff88ff00, v / 0.4f);
        if (v < 0.7f) return blend (0xff88ff00, 0xffffff00, (v - 0.4f) / 0.3f);
        if (v < 0.9f) return blend (0xffffff00, 0xffff6600, (v - 0.7f) / 0.2f);
        return blend (0xffff6600, 0xffff0044, (v - 0.9f) / 0.1f);
    }

    // f is the bar's position as a fraction of all bins. The first bar starts the first blend, and
    // past 0.5 the last blend runs on towards f = 1.
    const float f = (float) firstBin / (float) bins;
    const auto c = f < 0.15f ? blend (0xffff3300, 0xffff0088, f / 0.15f)
                 : f < 0.5f  ? blend (0xff00ff66, 0xff00ffcc, (f - 0.15f) / 0.35f)
                             : blend (0xff00ccff, 0xff8866ff, (f - 0.5f) * 2.0f);
    // A silent bar keeps 60% brightness and a full one reaches 100%.
    return c.withBrightness (0.6f + 0.4f * v);
}

//==============================================================================
void RecordingSpectrumDisplay::mouseMove (const juce::MouseEvent& e)
{
    mouseOver = true;
    mouseX = e.x;
    mouseY = e.y;
    const auto plot = plotArea();
    // Outside the plot, or without an owner, the hover values keep their last reading. The repaint
    // still runs so the crosshair and readout follow the mouse.
    if (owner != nullptr && plot.contains (mouseX, mouseY))
    {
        // A linear mapping: halfway across with nyquist 24000 reads 12000 Hz. The plot's top edge
        // reads 0 dB, and the values approach -80 dB at the bottom.
        hoverFrequencyHz = (float) (mouseX - plot.getX()) / (float) plot.getWidth() * nyquist();
        hoverLevelDb = -80.0f * (float) (mouseY - plot.getY()) / (float) plot.getHeight();
    }
    repaint();
}

void RecordingSpectrumDisplay::mouseEnter (const juce::MouseEvent&)
{
    // Only the flag is set here; the position and the repaint come from mouseMove.
    mouseOver = true;
}

void RecordingSpectrumDisplay::mouseExit (const juce::MouseEvent&)
{
    // The repaint removes the readout, which paint draws only while mouseOver is set.
    mouseOver = false;
    repaint();
}

//==============================================================================
void RecordingSpectrumDisplay::buildPath (juce::Path& path, const float* db, juce::Rectangle<int> plot, bool area) const
{
    const float x0 = (float) plot.getX(), bottom = (float) plot.getBottom();
    const float w = (float) plot.getWidth(), h = (float) plot.getHeight();
    path.clear();
    // An area path starts at the bottom-left corner, so the curve rises from the baseline. A line
    // path instead starts at bin 0.
    if (area)
        path.startNewSubPath (x0, bottom);
    for (int k = 0; k < bins; ++k)
    {
        // Bin k sits at k/bins of the width, and its height is level() of its dB value. With 1024
        // bins on a 512 px plot, bin 512 lands at x0 + 256.
        const juce::Point<float> point (x0 + (float) k / (float) bins * w, bottom - level (db[k]) * h);
        if (k == 0 && ! area)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    if (area)
    {
        // Dropping to the bottom-right corner and closing turns the curve into a fillable region
        // under the spectrum.
        path.lineTo (x0 + w, bottom);
        path.closeSubPath();
    }
}

RecordingSpectrumDisplay::RecordingSpectrumDisplay()
{
    // Its margins and the plot's corners are painted in the panel's colour, so the panel is not
    // drawn under it at each frame.
    setOpaque (true);
}

void RecordingSpectrumDisplay::paint (juce::Graphics& g)
{
    // Without an owner there are no options or analysis to read. The opaque component must still
    // cover its whole area, so it fills with the panel colour.
    if (owner == nullptr)
        return g.fillAll (juce::Colour (RecordingWindow::backgroundArgb));

    const auto plot = plotArea();
    const int mode = owner->displayOptions.spectrumDisplayMode;

    // Reduced by 3 px so that the panel colour runs under the plot's 3 px rounded corners, which
    // the black fill below leaves open.
    RecordingWindow::paintPanelAround (g, plot.reduced (3));
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (plot.toFloat(), 3.0f);
    g.setColour (juce::Colour (0xff00ffff).withAlpha (0.2f));
    g.drawRoundedRectangle (plot.toFloat().reduced (1.0f), 2.0f, 1.0f);

    // Called on every paint, so holdStepsDue is drained even while the hold line is off and ticks
    // do not pile up. The grid goes under whichever view follows.
    paintGridAndHold (g, plot);

    // Mode 2 draws the same line view as mode 0; here only the title tells them apart.
    if (mode == 0 || mode == 2)
        paintLineView (g, plot, false);
    else if (mode == 1)
        paintBarView (g, plot);
    else if (mode == 3)
        paintLineView (g, plot, true);
    else if (mode == 4)
        paintStereoField (g, plot);
    else if (mode == 5)
        paintBands (g, plot);
    else if (mode == 6)
        paintWaterfall (g, plot);

    // Modes below 4 or above 6 count as spectrum views for the hold line, the scales and the
    // readout.
    const bool spectrumView = mode < 4 || mode > 6;
    // The peak view (mode 3) strokes its own hold line in paintLineView, so it is skipped here.
    if (owner->displayOptions.showPeakHoldLine && spectrumView && mode != 3)
    {
        buildPath (linePath, owner->analysis->peakHoldDb.data(), plot, false);
        g.setColour (juce::Colour (0xaaffffff));
        outlines.strokePath (g, linePath, juce::PathStrokeType (1.0f));
    }

    // Scales and frames come after the view, so they sit on top of it.
    paintScales (g, plot, mode);

    if (mouseOver)
    {
        if (spectrumView)
            paintReadout (g, plot);
        else
            paintStereoReadout (g, plot, mode);
    }
}

void RecordingSpectrumDisplay::paintGridAndHold (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& options = owner->displayOptions;
    const float x0 = (float) plot.getX(), y0 = (float) plot.getY(), w = (float) plot.getWidth(), h = (float) plot.getHeight();
    if (options.showSpectrumGrid)
    {
        g.setColour (juce::Colour (0xff1a1a1a));
        // Seven lines split the plot into eighths, one every 10 dB of the 80 dB range.
        for (int k = 1; k <= 7; ++k)
            g.fillRect (plot.getX(), (int) (y0 + (float) k * h / 8.0f), plot.getWidth(), 1);
        for (int f : gridHz)
            if ((float) f <= nyquist())
                g.fillRect ((int) (x0 + (float) f / nyquist() * w), plot.getY(), 1, plot.getHeight());
    }

    // One step for each tick of the panel's clock since the last paint, so that the hold falls
    // as fast however often the display is drawn; a paint between ticks moves it one step.
    const int steps = std::max (1, std::exchange (holdStepsDue, 0));

    // The hold moves only while its line is shown; holdStepsDue was cleared above either way.
    if (options.showPeakHoldLine)
    {
        auto& analysis = *owner->analysis;
        for (int k = 0; k < bins; ++k)
        {
            auto& hold = analysis.peakHoldDb[(size_t) k];
            const float now = analysis.monoSpectrumDb[(size_t) k];

            // Each step jumps to the current level if that is higher, and otherwise falls 0.5 dB.
            // Three steps from a hold of -20 over a spectrum at -40 give -21.5.
            for (int step = 0; step < steps; ++step)
                hold = now > hold ? now : hold - 0.5f;
        }
    }
}

void RecordingSpectrumDisplay::tickPassed() noexcept
{
    // Capped so a long gap between paints catches up at most maxHoldSteps steps, 80 dB.
    holdStepsDue = std::min (holdStepsDue + 1, maxHoldSteps);
}

bool RecordingSpectrumDisplay::holdIsFalling() const
{
    if (owner == nullptr)
        return false;

    const auto& analysis = *owner->analysis;

    // Returns true at the first bin whose hold is above its current level; an equal value does not
    // count.
    for (size_t k = 0; k < (size_t) bins; ++k)
        if (analysis.peakHoldDb[k] > analysis.monoSpectrumDb[k])
            return true;

    return false;
}

void RecordingSpectrumDisplay::paintLineView (juce::Graphics& g, juce::Rectangle<int> plot, bool peakView)
{
    const float y0 = (float) plot.getY(), bottom = (float) plot.getBottom(), w = (float) plot.getWidth();
    // Both variants fill the mono spectrum's area; the peak view adds the hold line over it.
    buildPath (areaPath, owner->analysis->monoSpectrumDb.data(), plot, true);

    if (peakView)
    {
        // Both ends have x = 0, so the gradient runs vertically from the plot's bottom to its top.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff00aaaa), 0.0f, bottom, juce::Colour (0xff004466), 0.0f, y0, false));
        g.fillPath (areaPath);
        buildPath (linePath, owner->analysis->peakHoldDb.data(), plot, false);
        g.setColour (juce::Colour (0xffffff00));
        g.strokePath (linePath, juce::PathStrokeType (1.5f));
        // Returning here skips the scheme fill and the glow strokes, which belong only to the
        // plain line view.
        return;
    }

    auto c = [] (juce::uint32 argb, float alpha) { return juce::Colour (argb).withAlpha (alpha); };
    const int scheme = owner->displayOptions.spectrumColourScheme;
    // Schemes 0 and 1 grade from the bottom up, by level. Any other scheme grades across from x =
    // 0 to x = w, by position, like schemeColour's third case.
    juce::ColourGradient fill;
    if (scheme == 0)
    {
        fill = juce::ColourGradient (c (0xff00ffff, 0.7f), 0.0f, bottom, c (0xff0066ff, 0.2f), 0.0f, y0, false);
        fill.addColour (0.3, c (0xff00ccff, 0.5f));
        fill.addColour (0.7, c (0xff88ffff, 0.4f));
    }
    else if (scheme == 1)
    {
        fill = juce::ColourGradient (c (0xff00ff44, 0.7f), 0.0f, bottom, c (0xffff0044, 0.3f), 0.0f, y0, false);
        fill.addColour (0.4, c (0xff88ff00, 0.5f));
        fill.addColour (0.7, c (0xffffff00, 0.5f));
        fill.addColour (0.9, c (0xffff6600, 0.4f));
    }
    else
    {
        fill = juce::ColourGradient (c (0xffff3300, 0.6f), 0.0f, 0.0f, c (0xff8866ff, 0.4f), w, 0.0f, false);
        fill.addColour (0.2, c (0xffff0088, 0.5f));
        fill.addColour (0.4, c (0xff00ff66, 0.5f));
        fill.addColour (0.7, c (0xff00ccff, 0.5f));
    }
    g.setGradientFill (fill);
    outlines.fillPath (g, areaPath);

    // Three strokes go from widest and faintest to narrowest and opaque, so a soft glow lies under
    // a white core line.
    const struct { juce::Colour colour; float width; } strokes[] = {
        { c (0xff00ffff, 0.2f), 5.0f }, { juce::Colours::white.withAlpha (0.4f), 2.5f }, { juce::Colours::white, 1.2f },
    };
    for (const auto& stroke : strokes)
    {
        g.setColour (stroke.colour);
        outlines.strokePath (g, areaPath, juce::PathStrokeType (stroke.width));
    }
}

void RecordingSpectrumDisplay::paintBarView (juce::Graphics& g, juce::Rectangle<int> plot)
{
    const auto& db = owner->analysis->monoSpectrumDb;
    const float x0 = (float) plot.getX(), bottom = (float) plot.getBottom(), w = (float) plot.getWidth(), h = (float) plot.getHeight();
    // 32 bars share the width. Each takes one step and draws 2 px narrower, so neighbours are
    // separated by a gap.
    const float step = w / 32.0f, bw = step - 2.0f;

    for (int i = 0; i < 32; ++i)
    {
        float d = -80.0f;
        // Each bar shows the loudest of its 32 bins, floored at -80 dB. Bar i covers bins 32i to
        // 32i + 31, so bar 1 covers bins 32..63.
        for (int k = 32 * i; k < 32 * i + 32; ++k)
            d = juce::jmax (d, db[(size_t) k]);
        const float v = level (d), bh = v * h, bx = x0 + (float) i * step, t = bottom - bh;
        const auto colour = schemeColour (v, 32 * i);

        g.setColour (colour.withAlpha (0.3f));
        // A faint halo, one pixel larger on each side, is drawn behind the solid bar.
        g.fillRoundedRectangle (bx - 1.0f, t - 1.0f, step, bh + 2.0f, 2.0f);
        g.setColour (colour);
        g.fillRoundedRectangle (bx, t, bw, bh, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        // A 2 px highlight runs along the bar's top, inset by a pixel at each side.
        g.fillRect (bx + 1.0f, t, bw - 2.0f, 2.0f);
    }
}

void RecordingSpectrumDisplay::paintScales (juce::Graphics& g, juce::Rectangle<int> plot, int mode)
{
    const auto& options = owner->displayOptions;
    const bool spectrumView = mode < 4 || mode > 6;
    const float x0 = (float) plot.getX(), y0 = (float) plot.getY(), w = (float) plot.getWidth(), h = (float) plot.getHeight();

    if (options.showDbScale && spectrumView)
    {
        g.setColour (juce::Colour (0xffaaccee));
        g.setFont (displayFont (8.0f));
        // Nine labels, 0 to -80, sit on the grid's eighths. Each is shifted up 4 px so its 10 px
        // box straddles the line.
        for (int k = 0; k <= 8; ++k)
            g.drawText (juce::String (-10 * k), 2, (int) (y0 + (float) k * h / 8.0f - 4.0f), 28, 10, juce::Justification::centredRight, true);
        g.setFont (juce::Font ("Times New Roman", 8.0f, juce::Font::italic));
        g.drawText ("dB", 2, 2, 28, 10, juce::Justification::centredLeft, true);
    }

    if (options.showFrequencyLabels && spectrumView)
    {
        const auto font = displayFont (7.0f);
        g.setFont (font);
        // On the linear axis the low marks crowd together: a label that would touch the one
        // before it is left out, its tick stays.
        float lastLabelRight = -1.0e9f;
        for (size_t i = 0; i < std::size (gridHz); ++i)
        {
            if ((float) gridHz[i] > nyquist())
                continue;
            // Uses the same mapping as the grid: 1000 Hz with nyquist 24000 on a 480 px plot at x0
            // = 32 lands at x = 52.
            const int xi = (int) ((float) gridHz[i] / nyquist() * w + x0);
            g.setColour (juce::Colour (0xff3a5a7a));
            g.fillRect (xi, plot.getBottom() - 3, 1, 3);

            const float half = 0.5f * font.getStringWidthFloat (gridLabels[i]);
            // A label is skipped if its left edge would come within 3 px of the last drawn label's
            // right edge. The first label is never skipped, because of the -1e9 start.
            if ((float) xi - half < lastLabelRight + 3.0f)
                continue;
            lastLabelRight = (float) xi + half;
            g.setColour (juce::Colour (0xffaaccee));
            g.drawText (gridLabels[i], xi - 15, plot.getBottom() + 1, 30, 12, juce::Justification::centred, true);
        }
        g.setFont (juce::Font ("Times New Roman", 8.0f, juce::Font::italic));
        g.drawText ("Hz", plot.getRight() - 14, plot.getBottom() + 1, 16, 12, juce::Justification::centredLeft, true);
    }

    // The title keeps the same margin on both sides, wider when the dB scale takes the left.
    const int m = options.showDbScale ? 36 : 8;
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.setFont (juce::Font ("Times New Roman", 10.0f, juce::Font::italic));
    // The clamps keep the title box non-negative, and at most 12 px high, on very small
    // components.
    g.drawText (titleText(), m, 4, juce::jmax (0, getWidth() - 2 * m), juce::jmin (12, juce::jmax (0, getHeight() - 8)),
                juce::Justification::topRight, true);

    g.setColour (juce::Colours::white);
    // The plot frame is drawn after the view so it covers the spectrum's edges.
    g.drawRoundedRectangle (x0 + 0.5f, y0 + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 3.0f, 1.5f);
    g.setColour (juce::Colour (0xff5a8aaa));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1.0f), juce::jmax (0.0f, (float) getHeight() - 1.0f), 4.0f, 1.0f);
}

void RecordingSpectrumDisplay::paintReadout (juce::Graphics& g, juce::Rectangle<int> plot)
{
    // A 90x42 box sits 6 px in from the plot's bottom-left corner.
    const juce::Rectangle<float> box ((float) plot.getX() + 6.0f, (float) plot.getBottom() - 48.0f, 90.0f, 42.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xdd2a3a4a), 0.0f, box.getY(), juce::Colour (0xdd1a2a3a), 0.0f, box.getBottom(), false));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (0xffccaa55));
    g.drawRoundedRectangle (box, 4.0f, 1.5f);
    g.setColour (juce::Colour (0x20ffdd88));
    g.fillRoundedRectangle (box.reduced (2.0f), 3.0f);

    g.setColour (juce::Colour (0xffffdd88));
    g.setFont (juce::Font ("Consolas", 11.0f, juce::Font::bold));
    // Shows the values mouseMove last stored inside the plot. Between leaving the plot and leaving
    // the component, the last reading stays.
    g.drawText (frequencyText (hoverFrequencyHz), plot.getX() + 10, plot.getBottom() - 44, 82, 14, juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffaaccee));
    g.setFont (juce::Font ("Consolas", 10.0f, juce::Font::plain));
    g.drawText (juce::String (hoverLevelDb, 1) + " dB", plot.getX() + 10, plot.getBottom() - 28, 82, 14, juce::Justification::centred, true);

    // The crosshair is drawn only while the pointer is inside the plot; the box shows regardless.
    if (plot.contains (mouseX, mouseY))
    {
        g.setColour (juce::Colour (0x60ffffff));
        g.fillRect (mouseX, plot.getY(), 1, plot.getHeight());
        g.fillRect (plot.getX(), mouseY, plot.getWidth(), 1);
        g.setColour (juce::Colour (0xffffff88));
        g.fillEllipse ((float) mouseX - 3.0f, (float) mouseY - 3.0f, 6.0f, 6.0f);
    }
}
