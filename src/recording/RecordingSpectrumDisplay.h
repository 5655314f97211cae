#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "recording/OutlineFiller.h"

#include <array>
#include <cstdint>
#include <utility>

class RecordingWindow;

/** The recording panel's spectrum: line, bar, averaged and peak-hold views of the analysis
    copies with grid, scales, title and a readout that follows the mouse. Message thread only;
    the paint moves the peak hold on by one step when the hold line is shown. The filled area
    and the peak line are paths kept between paints. */
class RecordingSpectrumDisplay : public juce::Component
{
public:
    RecordingSpectrumDisplay();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The plot inside the scale margins. */
    juce::Rectangle<int> plotArea() const;
    /** Half the window's rate, or 22050 below 8000 Hz. */
    float nyquist() const;
    juce::String titleText() const;
    /** The readout's frequency line: "999 Hz", "1.00 kHz". */
    static juce::String frequencyText (float hz);
    /** The bar view's colour for level v of the bar starting at `firstBin`. */
    juce::Colour schemeColour (float v, int firstBin) const;

    /** The L/R band view's colour for level v. */
    static juce::Colour levelColour (float v);
    /** The 3D view's level ramp. */
    static juce::Colour rampColour (float v);
    /** A point of the 3D view (X across, Y up, Z back) on screen for the plot `plot`. */
    juce::Point<float> projectPoint (float x, float y, float z, juce::Rectangle<int> plot) const;
    /** The stereo readout's value and verdict for a correlation. */
    static juce::String correlationText (float correlation);
    static juce::String correlationVerdict (float correlation);
    static juce::Colour correlationColour (float correlation);
    /** The band under a mouse height in the L/R view, 0 at the bottom to 31 at the top. */
    int bandAtMouse (juce::Rectangle<int> plot) const;
    /** The newest 3D frame's loudest band (the first of equal ones) and its level. */
    std::pair<int, float> newestWaterfallPeak() const;

    /** The 3D view's frames as last drawn, at the plot's size in physical pixels. */
    const juce::Image& waterfallFramesImage() const noexcept { return waterfallImage; }

    /** A tick of the panel's clock passed: the next paint moves the peak hold one step more. */
    void tickPassed() noexcept;
    /** Some held level is above the spectrum, so the next paint lowers the hold line. (One that
        has reached the spectrum only swaps with it by half a decibel from paint to paint.) */
    bool holdIsFalling() const;

    RecordingWindow* owner = nullptr;
    bool mouseOver = false;
    int mouseX = 0, mouseY = 0;
    float hoverFrequencyHz = 0.0f;
    float hoverLevelDb = -80.0f;

private:
    void paintGridAndHold (juce::Graphics& g, juce::Rectangle<int> plot);
    void paintLineView (juce::Graphics& g, juce::Rectangle<int> plot, bool peakView);
    void paintBarView (juce::Graphics& g, juce::Rectangle<int> plot);
    void paintScales (juce::Graphics& g, juce::Rectangle<int> plot, int mode);
    void paintReadout (juce::Graphics& g, juce::Rectangle<int> plot);
    void paintStereoField (juce::Graphics& g, juce::Rectangle<int> plot);
    void paintCorrelationBar (juce::Graphics& g, juce::Rectangle<int> plot);
    void paintBands (juce::Graphics& g, juce::Rectangle<int> plot);
    void paintWaterfall (juce::Graphics& g, juce::Rectangle<int> plot);
    /** The 64 frames into `waterfallImage`, cleared, through `toPixels`. */
    void drawWaterfallFrames (const juce::AffineTransform& toPixels, juce::Rectangle<int> plot);
    void paintStereoReadout (juce::Graphics& g, juce::Rectangle<int> plot, int mode);
    /** The spectrum path through 1024 levels, closed to the bottom when `area`. */
    void buildPath (juce::Path& path, const float* db, juce::Rectangle<int> plot, bool area) const;

    juce::Path areaPath, linePath;
    OutlineFiller outlines;
    std::array<juce::Point<float>, 64> tops, bases;

    // The 64 waterfall frames are some 8,000 line segments: drawn into this image only when the
    // history, the plot, the view angles or the pixel scale change.
    struct WaterfallKey
    {
        std::uint32_t stamp = 0;
        juce::Rectangle<int> plot;
        float yaw = 0.0f, pitch = 0.0f, scale = 0.0f;
        bool operator== (const WaterfallKey& o) const
        {
            return stamp == o.stamp && plot == o.plot && yaw == o.yaw && pitch == o.pitch && scale == o.scale;
        }
    };
    juce::Image waterfallImage;
    WaterfallKey waterfallKey;

    // 80 dB in half-decibel steps: more reach the floor from anywhere.
    static constexpr int maxHoldSteps = 160;
    int holdStepsDue = 0;
};
