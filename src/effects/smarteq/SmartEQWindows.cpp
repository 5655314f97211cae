/*
 * Draws two kinds of SmartEQ popup window. The parametric view plots the panel's display response
 * from 20 Hz to 20 kHz on a log axis and caches the curve as a path, keyed on the view size and
 * the per-band settings. Its timer repaints often, but the curve is rebuilt only after one of
 * those inputs changes, and numbered markers for the enabled bands are drawn over it. The group
 * window shows one of six fixed pages of knobs and switches for a band, coloured from that band.
 * Both windows own their content and delete themselves from the close button, so they must be
 * created with new; their views hold SafePointers to the panel and still behave once it is
 * deleted.
 */
#include "effects/smarteq/SmartEQWindows.h"

#include "platform/ClosingWindows.h"

#include <cmath>

namespace
{
    // Log10 of the plotted range ends. X positions interpolate linearly between them, so each
    // decade gets the same width.
    const float logLow = std::log10 (20.0f), logHigh = std::log10 (20000.0f);

    // Plot geometry is recomputed from the component's current size on every use, so it never goes
    // stale after a resize.
    struct PlotFrame
    {
        // For a 900x500 view, a = 880 and b = 480 are the plot width and height inside a 10px
        // margin. p = 870 is the drawable x span starting at 15, floor = 470 is the lowest curve
        // y, and cy = 250 is the 0 dB line. Each is clamped at zero for tiny views.
        float a, b, p, floor, cy;

        explicit PlotFrame (const juce::Component& view)
            : a ((float) juce::jmax (view.getWidth() - 20, 0)),
              b ((float) juce::jmax (view.getHeight() - 20, 0)),
              p (juce::jmax (a - 10.0f, 0.0f)),
              floor (juce::jmax (b - 10.0f, 0.0f)),
              cy (10.0f + 0.5f * b)
        {
        }

        // The frequency is clamped to 20 Hz..20 kHz, so 20 Hz maps to x = 15 and 20 kHz to 15 + p.
        // With p = 870, 1 kHz lands near 508.
        float x (float f) const { return 15.0f + p * (std::log10 (juce::jlimit (20.0f, 20000.0f, f)) - logLow) / (logHigh - logLow); }
        // Linear in dB: 20 dB spans 0.4 of the plot height. With b = 480 and cy = 250, +10 dB sits
        // at y = 154 and -20 dB at 442.
        float y (float d) const { return cy - (d / 20.0f) * b * 0.4f; }
    };

    // Drops the fraction toward zero, so grid lines land on whole-pixel rows and columns.
    float trunc (float v) { return (float) (int) v; }

    // Fallback colours indexed by band, used only when the group content's panel is gone.
    const juce::uint32 defaultBandColours[SmartEQ::numBands] = {
        0xffff00ff, 0xff00ffff, 0xffffff00, 0xff00ff00, 0xff0088ff, 0xffff8800 };
}

//==============================================================================
SmartEQ::EQGraphPopup::EQGraphPopup (SmartEQ& panel)
    : juce::DocumentWindow ("SmartEQ - Parametric View", juce::Colour (0xff2a3a4a), juce::DocumentWindow::closeButton, true),
      owner (&panel)
{
    platform::returnKeysOnClose (*this);
    // The window owns the view and, with true, sizes itself to the view's 900x500.
    setContentOwned (new EQGraphView (&panel), true);
    setUsingNativeTitleBar (false);
    setResizable (true, true);
    setVisible (true);
}

SmartEQ::EQGraphPopup::~EQGraphPopup() = default;

void SmartEQ::EQGraphPopup::closeButtonPressed()
{
    // Deleting the window also destroys the owned view, so nothing may touch the window after this
    // returns.
    delete this;
}

SmartEQ::EQGraphPopup::EQGraphView& SmartEQ::EQGraphPopup::getView() const
{
    // An unchecked downcast, valid because the constructor always installs an EQGraphView as the
    // content.
    return *static_cast<EQGraphView*> (getContentComponent());
}

//==============================================================================
SmartEQ::EQGraphPopup::EQGraphView::EQGraphView (SmartEQ* panel) : owner (panel)
{
    setSize (900, 500);
    // Repaints about every 8 ms; the cache in getCurve keeps these repaints from recomputing the
    // response each time.
    startTimer (8);
}

SmartEQ::EQGraphPopup::EQGraphView::~EQGraphView()
{
    stopTimer();
}

// Both mappings build a fresh PlotFrame, so they follow the current size without any caching.
float SmartEQ::EQGraphPopup::EQGraphView::frequencyToX (float f) const { return PlotFrame (*this).x (f); }
float SmartEQ::EQGraphPopup::EQGraphView::levelToY (float d) const     { return PlotFrame (*this).y (d); }

juce::Point<float> SmartEQ::EQGraphPopup::EQGraphView::markerCentre (int b) const
{
    const PlotFrame frame (*this);
    const auto& rec = owner->getBand (b);
    // The marker height uses the mean of the left and right gains, so +6 and +2 dB plot at +4 dB.
    const float y0 = frame.y ((rec.gainLeftDb + rec.gainRightDb) / 2.0f);
    // Keeps the 20px marker inside the plot, no higher than y = 25 and no lower than 10px above
    // the floor; x follows the band frequency.
    return { frame.x (rec.frequencyHz), y0 < 25.0f ? 25.0f : juce::jmin (y0, frame.floor - 10.0f) };
}

SmartEQ::EQGraphPopup::EQGraphView::CurveKey SmartEQ::EQGraphPopup::EQGraphView::currentKey() const
{
    // Holds the size plus five floats per band, which are the inputs this view tracks for the
    // curve.
    CurveKey key;
    key.width = getWidth();
    key.height = getHeight();
    for (int b = 0; b < SmartEQ::numBands; ++b)
    {
        const auto& rec = owner->getBand (b);
        const float values[] = { rec.enabled ? 1.0f : 0.0f, rec.frequencyHz, rec.gainLeftDb, rec.gainRightDb, rec.q };
        // Band b fills slots b*5 to b*5+4 in the order enabled, frequency, left gain, right gain,
        // Q; CurveKey sizes its array as numBands*5 to match.
        std::copy (std::begin (values), std::end (values), key.values.begin() + b * 5);
    }
    return key;
}

void SmartEQ::EQGraphPopup::EQGraphView::buildCurve()
{
    const PlotFrame frame (*this);
    curve.clear();
    // Counts rebuilds, so callers can check that the cache is working.
    ++curveBuilds;

    // One vertex per pixel column, from x = 15 up to just under 15 + p. When p is zero, n is 15
    // and the loop never runs, which leaves the path empty and avoids the division by p below.
    const int n = (int) (frame.p + 15.0f);
    for (int i = 15; i < n; ++i)
    {
        // The inverse of PlotFrame::x: column 15 gives 20 Hz. With p = 870, column 450 gives
        // 10^(0.5 × 3 + 1.301), about 632 Hz.
        const float f = std::pow (10.0f, (float) (i - 15) / frame.p * (logHigh - logLow) + logLow);
        float y = frame.y (owner->getDisplayResponseDb (f));
        // Clamped between y = 15 and the floor, so steep boosts and cuts run along the plot edges
        // rather than leaving the panel.
        if (y < 15.0f)
            y = 15.0f;
        else if (y > frame.floor)
            y = frame.floor;

        // The first column starts the subpath and each later column extends it.
        if (i == 15)
            curve.startNewSubPath ((float) i, y);
        else
            curve.lineTo ((float) i, y);
    }
}

const juce::Path& SmartEQ::EQGraphPopup::EQGraphView::getCurve()
{
    // With the panel deleted there is no response to plot, and invalidating the cache stops a
    // later call from returning a stale curve.
    if (owner == nullptr)
    {
        curve.clear();
        curveValid = false;
        return curve;
    }

    const auto key = currentKey();
    // Rebuilds when nothing is cached yet or when any key field differs; band colour is not part
    // of the key.
    if (! curveValid || ! (key == curveKey))
    {
        buildCurve();
        curveKey = key;
        curveValid = true;
    }
    return curve;
}

void SmartEQ::EQGraphPopup::EQGraphView::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;

    const PlotFrame frame (*this);
    const float a = frame.a, b = frame.b;

    g.setColour (juce::Colour (0xff1a1a2e));
    g.fillRoundedRectangle (10.0f, 10.0f, a, b, 6.0f);

    g.setColour (juce::Colour (0xff2a2a3e));
    // Vertical grid lines need b above 25 so their height, b - 25, stays positive.
    if (b - 10.0f > 15.0f)
        for (float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
            g.fillRect (trunc (frame.x (f)), 15.0f, 1.0f, b - 25.0f);
    // Horizontal lines need a above 10 so their width, a - 10, stays positive.
    if (a + 5.0f > 15.0f)
    {
        for (float d : { -15.0f, -10.0f, -5.0f, 0.0f, 5.0f, 10.0f, 15.0f })
            g.fillRect (15.0f, trunc (frame.y (d)), a - 10.0f, 1.0f);
        // Draws the 0 dB line again at cy, brighter than the rest of the grid.
        g.setColour (juce::Colour (0xff4a4a6e));
        g.fillRect (15.0f, trunc (frame.cy), a - 10.0f, 1.0f);
    }

    const auto& path = getCurve();
    if (! path.isEmpty())
    {
        // Three passes, from widest and most transparent to narrowest, give the curve a glow with
        // a thin white core on top.
        const juce::PathStrokeType glow5 (5.0f), glow3 (3.0f), core (1.5f);
        g.setColour (juce::Colour (0x4000ffff));
        g.strokePath (path, glow5);
        g.setColour (juce::Colour (0x8000ffff));
        g.strokePath (path, glow3);
        g.setColour (juce::Colours::white);
        g.strokePath (path, core);
    }

    g.setFont (juce::Font ("Arial", 10.0f, juce::Font::bold));
    for (int band = 0; band < SmartEQ::numBands; ++band)
    {
        const auto& rec = owner->getBand (band);
        if (! rec.enabled)
            continue;

        // Each enabled band gets a 26px translucent halo, a 20px body in its colour, a small
        // highlight above and left of centre, and its one-based number.
        const auto c = markerCentre (band);
        g.setColour (rec.colour.withAlpha ((juce::uint8) 0x66));
        g.fillEllipse (c.x - 13.0f, c.y - 13.0f, 26.0f, 26.0f);
        g.setColour (rec.colour);
        g.fillEllipse (c.x - 10.0f, c.y - 10.0f, 20.0f, 20.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.fillEllipse (c.x - 4.0f, c.y - 6.0f, 6.0f, 4.0f);
        g.setColour (juce::Colours::black);
        g.drawText (juce::String (band + 1), juce::Rectangle<int> ((int) (c.x - 10.0f), (int) (c.y - 10.0f), 20, 20),
                    juce::Justification::centred);
    }

    g.setColour (juce::Colour (0xffaaaaaa));
    g.setFont (juce::Font ("Consolas", 9.0f, juce::Font::plain));
    // Labels sit 5px above the plot's bottom edge, so b = 480 gives y = 475.
    const int labelY = (int) (b + 10.0f) - 15;
    // Each offset is half the box width, so every label is centred on its frequency's x.
    const struct { const char* text; float f; int offset, width; } axis[] = {
        { "50", 50.0f, 12, 24 }, { "200", 200.0f, 15, 30 }, { "1k", 1000.0f, 10, 20 },
        { "5k", 5000.0f, 10, 20 }, { "20k", 20000.0f, 15, 30 } };
    for (const auto& label : axis)
        g.drawText (label.text, juce::Rectangle<int> ((int) frame.x (label.f) - label.offset, labelY, label.width, 12),
                    juce::Justification::centred);

    // Each level is the fraction of b away from cy for ±15 dB, matching PlotFrame::y: 15/20 × 0.4
    // = 0.3. The -6 centres the 12px box on that line.
    const struct { const char* text; float level; int width; } levels[] = {
        { "+15", 0.3f, 25 }, { "0", 0.0f, 15 }, { "-15", -0.3f, 25 } };
    for (const auto& label : levels)
        g.drawText (label.text, juce::Rectangle<int> (12, (int) (frame.cy - label.level * b) - 6, label.width, 12),
                    juce::Justification::centredLeft);
}

//==============================================================================
juce::String SmartEQ::GroupWindow::groupTitle (int groupIndex)
{
    static const char* const titles[] = {
        "Group 1: Overview | Design Philosophy | Stereo Architecture",
        "Group 2: EQ Band Types | Core Parameters | Per-Band Mix",
        "Group 3: Dynamic EQ | Smart Correction | Motion System",
        "Group 4: Stereo Tools | Distortion Limiter | Drive Parameters",
        "Group 5: Randomization | Global Controls | Workflow",
        "Group 6: Visual Design | Sound Design | Applications" };
    // Indices outside 0..5 give an empty title, so the window caption then ends after the dash.
    return groupIndex >= 0 && groupIndex < 6 ? juce::String (titles[groupIndex]) : juce::String();
}

SmartEQ::GroupWindow::GroupWindow (SmartEQ& panel, int band, int group)
    : juce::DocumentWindow ("Band " + juce::String (band + 1) + " - " + groupTitle (group),
                            juce::Colour (0xff87ceeb), juce::DocumentWindow::closeButton, true),
      owner (&panel), bandIndex (band), groupIndex (group)
{
    platform::returnKeysOnClose (*this);
    setUsingNativeTitleBar (false);
    setContentOwned (new GroupContent (&panel, band, group), true);
    // A fixed, centred 900x500 window that cannot be resized, matching the fixed pixel layout in
    // GroupContent::resized.
    centreWithSize (900, 500);
    setResizable (false, false);
    setVisible (true);
}

SmartEQ::GroupWindow::~GroupWindow() = default;

void SmartEQ::GroupWindow::closeButtonPressed()
{
    // The same self-deletion as EQGraphPopup; the owned content is destroyed with the window.
    delete this;
}

SmartEQ::GroupWindow::GroupContent& SmartEQ::GroupWindow::getContent() const
{
    // An unchecked downcast, valid because the constructor installs a GroupContent.
    return *static_cast<GroupContent*> (getContentComponent());
}

//==============================================================================
SmartEQ::GroupWindow::GroupContent::GroupContent (SmartEQ* panel, int band, int group)
    : owner (panel), bandIndex (band), groupIndex (group)
{
    // The widgets are created before setSize, so the resize that setSize triggers lays them out.
    buildPage();
    setSize (900, 500);
}

SmartEQ::GroupWindow::GroupContent::~GroupContent()
{
    // Destroys the widgets in reverse creation order, switches before knobs.
    toggles.clear();
    sliders.clear();
}

juce::Colour SmartEQ::GroupWindow::GroupContent::bandColour() const
{
    // Clamped, so an out-of-range band index still picks a colour instead of reading past the
    // table.
    const int b = juce::jlimit (0, SmartEQ::numBands - 1, bandIndex);
    // Read only when a widget is created, so knobs and switches keep the colour they were built
    // with; paint reads it again for the header bar.
    return owner != nullptr ? owner->getBand (b).colour : juce::Colour (defaultBandColours[b]);
}

void SmartEQ::GroupWindow::GroupContent::addKnob (const juce::String& name, double minimum, double maximum,
                                                  double defaultValue, const juce::String& suffix)
{
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
    // The 0.01 step applies to every knob, whatever its range.
    knob->setRange (minimum, maximum, 0.01);
    // The starting value is set without notification; the page connects nothing to these widgets.
    knob->setValue (defaultValue, juce::dontSendNotification);
    knob->setTextValueSuffix (suffix);
    knob->setName (name);
    knob->setColour (juce::Slider::rotarySliderFillColourId, bandColour());
    knob->setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    knob->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff333355));
    // The component pointer stays valid after the unique_ptr moves into the vector, which then
    // owns the widget.
    addAndMakeVisible (*knob);
    sliders.push_back (std::move (knob));
}

void SmartEQ::GroupWindow::GroupContent::addSwitch (const juce::String& name)
{
    auto toggle = std::make_unique<juce::ToggleButton> (name);
    toggle->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    toggle->setColour (juce::ToggleButton::tickColourId, bandColour());
    addAndMakeVisible (*toggle);
    toggles.push_back (std::move (toggle));
}

void SmartEQ::GroupWindow::GroupContent::buildPage()
{
    struct KnobRow { const char* name; double minimum, maximum, value; const char* suffix; };
    struct Page
    {
        const char* title;
        const char* subtitle;
        std::vector<KnobRow> knobs;
        std::vector<const char*> switches;
    };

    // Built once; the array index is the group index, in the same order as groupTitle.
    static const Page pages[] = {
        { "OVERVIEW & STEREO ARCHITECTURE", "Stereo routing: Linked Stereo, Dual Mono, Mid/Side, Per-band balance",
          { { "Stereo Balance", -100, 100, 0, " %" }, { "Stereo Width", 0, 200, 100, " %" },
            { "L/R Divergence", 0, 100, 0, " %" } },
          { "Linked Stereo", "Mid Mode", "Side Mode" } },
        { "CORE BAND PARAMETERS", "Filter types, frequency, gain, Q/bandwidth, and per-band mix percentage",
          { { "Q / Bandwidth", 0.1, 18, 1, "" }, { "Slope", 6, 48, 12, " dB/oct" }, { "Band Mix", 0, 100, 100, " %" },
            { "Gain Trim", -6, 6, 0, " dB" } },
          { "Band Enable", "Solo Band" } },
        { "DYNAMIC EQ & MOTION", "Threshold-based gain response, smart correction, and oscillation",
          { { "Dyn Threshold", -60, 0, -20, " dB" }, { "Dyn Range", -24, 24, 0, " dB" }, { "Attack", 0.1, 100, 10, " ms" },
            { "Release", 10, 1000, 100, " ms" }, { "Motion Rate", 0.01, 20, 1, " Hz" }, { "Motion Depth", 0, 100, 0, " %" } },
          { "Enable Dynamic", "Enable Motion", "Sync BPM" } },
        { "STEREO TOOLS & DRIVE", "Frequency-dependent panning, Haas widening, and distortion limiter",
          { { "Freq Pan", -100, 100, 0, " %" }, { "Haas Delay", 0, 30, 0, " ms" }, { "Phase Offset", -180, 180, 0, " \xc2\xb0" },
            { "Drive Thresh", -24, 0, -6, " dB" }, { "Drive Amount", 0, 100, 0, " %" }, { "Harmonics", -100, 100, 0, "" } },
          { "Enable Drive", "Soft Clip", "Tube Mode" } },
        { "RANDOMIZATION & GLOBAL", "Controlled randomization with locks, global settings, A/B snapshots",
          { { "Random Gain", 0, 100, 0, " %" }, { "Random Freq", 0, 100, 0, " %" }, { "Random Q", 0, 100, 0, " %" },
            { "Intensity", 0, 100, 50, " %" } },
          { "Lock Band", "Lock Freq", "Lock Gain" } },
        { "SOUND DESIGN & APPLICATIONS", "Bass design, vocal processing, drum enhancement, ambient textures",
          { { "Character", 0, 100, 50, " %" }, { "Warmth", 0, 100, 50, " %" }, { "Air", 0, 100, 50, " %" },
            { "Density", 0, 100, 50, " %" } },
          { "Vocal Mode", "Drum Mode", "Bass Mode" } },
    };

    // An out-of-range group leaves the title, subtitle and widgets empty.
    if (groupIndex < 0 || groupIndex >= 6)
        return;

    const auto& page = pages[groupIndex];
    title = page.title;
    subtitle = page.subtitle;
    for (const auto& k : page.knobs)
        addKnob (k.name, k.minimum, k.maximum, k.value, juce::String::fromUTF8 (k.suffix));
    for (const auto* s : page.switches)
        addSwitch (s);
}

void SmartEQ::GroupWindow::GroupContent::resized()
{
    const int n = (int) sliders.size();
    for (int i = 0; i < n; ++i)
        sliders[(size_t) i]->setBounds (40 + (i % 3) * 100, 120 + (i / 3) * 100, 80, 80);
    for (int j = 0; j < (int) toggles.size(); ++j)
        toggles[(size_t) j]->setBounds (40 + (j % 3) * 160, 140 + ((n + 2) / 3) * 100 + (j / 3) * 25, 150, 22);
}

void SmartEQ::GroupWindow::GroupContent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff1a1a2e));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Times New Roman", 18.0f, juce::Font::bold | juce::Font::italic));
    g.drawText (title, juce::Rectangle<int> (20, 10, w - 40, 30), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xffaaaaaa));
    g.setFont (juce::Font ("Times New Roman", 11.0f, juce::Font::italic));
    g.drawText (subtitle, juce::Rectangle<int> (20, 35, w - 40, 20), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xff2a2a4e));
    g.fillRoundedRectangle (20.0f, 70.0f, (float) (w - 40), (float) (h - 90), 6.0f);
    g.setColour (bandColour().withAlpha ((juce::uint8) 0x99));
    g.fillRoundedRectangle (20.0f, 70.0f, (float) (w - 40), 25.0f, 6.0f);
    g.setColour (juce::Colour (0xff2a2a4e));
    // Covers the bottom 5px of the band-coloured bar, which hides its lower rounded corners so
    // only its top stays rounded.
    g.fillRect (20, 90, w - 40, 5);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Arial", 12.0f, juce::Font::bold));
    g.drawText ("Band " + juce::String (bandIndex + 1), juce::Rectangle<int> (20, 73, w - 40, 20), juce::Justification::centred);
}
