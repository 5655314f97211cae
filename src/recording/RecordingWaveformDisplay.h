#pragma once

#include "recording/OutlineFiller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

class RecordingWindow;

/** The recording panel's waveform: the live input as a scrolling trace until a take is
    finished, then the take with wheel zoom and drag scroll; or the envelope, peak-and-RMS,
    spectrogram and whole-take overview views. Message thread only; it reads the window's
    options, take and analysis copies and writes only the window's zoom and scroll.

    Painting does not allocate once the plot size is known: the column values, the paths and
    the spectrogram image are kept between paints, and the spectrogram image is redrawn only
    when the history has changed. The take is drawn from the overview its capture keeps while
    recording (TakeOverview): each column's lowest and highest sample come from a few dozen
    block values, so a paint costs the same for a take of any length. */
class RecordingWaveformDisplay : public juce::Component
{
public:
    RecordingWaveformDisplay();

    struct WaveformColours
    {
        juce::Colour core, body, glow;
    };

    static WaveformColours getSchemeColours (int scheme);

    /** The overview's time label: "1:05" for takes of a minute or more, else "2.5s". */
    static juce::String formatOverviewTime (double seconds, bool minutes);
    /** The overview's size lines for a take of `frames` frames: "3.4 MB" and "441k samples". */
    static juce::String takeSizeText (std::size_t frames);
    static juce::String takeSamplesText (std::size_t frames);

    /** The plot inside the rulers: left x0, top 2, width pw, height ph, centre line cy. */
    struct Plot
    {
        int x0 = 0, pw = 0, ph = 0, cy = 0;
        float amplitude = 0.0f;

        bool operator== (const Plot& o) const noexcept
        {
            return x0 == o.x0 && pw == o.pw && ph == o.ph && cy == o.cy && amplitude == o.amplitude;
        }
    };
    Plot plot() const;

    /** A finished take is there to draw. */
    bool takeShown() const noexcept;

    /** The title of the current view ("RECORDED" for the take in the trace views). */
    juce::String titleText() const;
    /** The ruler's six time labels, at 0, 2, ..., 10 tenths of the plot. */
    std::array<juce::String, 6> timeLabels() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    RecordingWindow* owner = nullptr;
    bool isDraggingView = false;
    float dragStartScroll = 0.0f;
    int dragStartX = 0;

    /** The trace views' columns as last painted: each column's highest and lowest value, and
        the larger of their magnitudes (tests compare them with the samples). */
    const std::vector<float>& columnHighs() const noexcept { return highs; }
    const std::vector<float>& columnLows() const noexcept { return lows; }
    const std::vector<float>& columnPeaks() const noexcept { return columns; }

private:
    friend struct RecordingDisplayProbe;   // the tests draw with and without the kept background

    /** What lies under every view: the panel's colour in the corners, the frame, the grid and
        the centre line. */
    void paintBackground (juce::Graphics& g, const Plot& p) const;
    /** Fills `columns` for the take or the live ring; returns the clip flag. */
    bool computeColumns (const Plot& p);
    void paintTrace (juce::Graphics& g, const Plot& p, int mode);
    void traceHighs (const Plot& p);
    void strokeLine (juce::Graphics& g, const Plot& p, const WaveformColours& colours);
    void strokeTrace (juce::Graphics& g, const WaveformColours& colours);
    void drawTakeBand (juce::Graphics& g, const Plot& p, const WaveformColours& colours);
    void paintSpectrogram (juce::Graphics& g, const Plot& p);
    void paintOverview (juce::Graphics& g, const Plot& p);
    void paintRulerAndOverlays (juce::Graphics& g, const Plot& p, int mode, bool clipped);
    void buildEnvelope (const Plot& p);
    /** Column peaks of the take's first `count` frames, from the capture's overview. */
    void overviewPeaks (const Plot& p, std::size_t count);

    std::vector<float> highs, lows, columns;   // columns: the larger magnitude of the two
    juce::Path trace, rmsLine;

    // The take's line as last drawn, and what it showed: the columns, the colours, the plot.
    juce::Image lineLayer;
    std::vector<float> lineLayerHighs, lineLayerLows;
    int lineLayerScheme = -1;
    Plot lineLayerPlot;

    // The background as last drawn, and what it was drawn for. Drawn at every frame, its
    // gradient over the whole display cost about what the live trace over it did, for the same
    // pixels each time.
    juce::Image backgroundLayer;
    Plot backgroundPlot;
    bool backgroundGrid = false, keepsBackground = true;

    OutlineFiller outlines;

    juce::Image spectrogramImage;
    std::uint32_t spectrogramStamp = 0;
    bool spectrogramDrawn = false;
};
