/*
 * STUTTER knob face and the maths behind it: the slider value 0..100 picks one of eight division
 * rows, which give a name, a length in beats and, at the atomic tempo, a note length in
 * milliseconds. The transparent slider takes the drag gestures over the dial, and each change
 * rewrites the value label before the value is passed to the owner. A 33 ms timer advances a phase
 * that turns the segment ring and pulses its colours. The segment count and the lit count both
 * grow with the value.
 */
#include "knobs/StutterKnob.h"

#include "controls/OnScreen.h"

namespace
{
    // Each threshold is exclusive, so a value on a boundary falls into the higher row: 10 gives
    // row 1 and 90 gives row 7. Anything below 10, negatives included, gives row 0.
    int divisionIndex (float value)
    {
        if (value < 10.0f) return 0;
        if (value < 20.0f) return 1;
        if (value < 35.0f) return 2;
        if (value < 50.0f) return 3;
        if (value < 65.0f) return 4;
        if (value < 80.0f) return 5;
        if (value < 90.0f) return 6;
        return 7;
    }
}

StutterKnob::StutterKnob()
{
    addAndMakeVisible (slider);
    // The slider's three colours are made transparent so nothing of its own drawing shows; paint()
    // draws the whole dial underneath it.
    knobface::setupSlider (slider, juce::Slider::RotaryHorizontalVerticalDrag, 0.1);
    for (auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId,
                     juce::Slider::thumbColourId })
        slider.setColour (id, juce::Colours::transparentBlack);
    // The label is rewritten before the owner hears of the change, so a callback that reads the
    // label sees the new note length.
    slider.onValueChange = [this]
    {
        updateTitle();
        if (onValueChange)
            onValueChange ((float) slider.getValue());
    };

    addAndMakeVisible (titleLabel);
    titleLabel.setText ("STUTTER", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff00ff88));
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (valueLabel);
    knobface::styleValue (valueLabel, juce::Colour (0xff88ffaa), 12.0f, false);
    updateTitle();

    // Roughly thirty ticks a second; each one moves the phase and repaints.
    startTimer (33);
}

StutterKnob::~StutterKnob()
{
    stopTimer();
}

int StutterKnob::divisionIndexFor (float value) noexcept
{
    return divisionIndex (value);
}

juce::String StutterKnob::divisionName (float value)
{
    static const char* const names[] = { "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/32", "MICRO" };
    // The index is always 0..7, so this lookup cannot leave the table; the same holds for
    // divisionBeats.
    return names[divisionIndex (value)];
}

double StutterKnob::divisionBeats (float value) noexcept
{
    // The triplet rows are these constants as the knob has always shown them, not 1/3 and 1/6.
    static const double beats[] = { 1.0, 0.5, 0.25, 0.125, 0.333, 0.1666, 0.125, 0.0625 };
    return beats[divisionIndex (value)];
}

int StutterKnob::getDivisionIndex() const noexcept   { return divisionIndex ((float) slider.getValue()); }
juce::String StutterKnob::getDivisionName() const    { return divisionName ((float) slider.getValue()); }

double StutterKnob::getNoteTimeMs() const noexcept
{
    const auto tempo = tempoBpm.load (std::memory_order_relaxed);
    // A tempo of zero or below gives 0 rather than dividing by it. At 120 BPM the quarter row
    // gives 60000 / 120 * 1 = 500 ms.
    return tempo > 0.0f ? 60000.0 / tempo * divisionBeats ((float) slider.getValue()) : 0.0;
}

int StutterKnob::getSegmentCount() const noexcept
{
    // The value 0 gives 8 segments, 50 gives 8 + 12 = 20 and 100 gives 32. The cast truncates.
    return 8 + (int) (24.0 * slider.getValue() / 100.0);
}

int StutterKnob::getLitSegmentCount() const noexcept
{
    const auto t = slider.getValue() / 100.0;
    const auto count = getSegmentCount();
    int lit = 0;
    // This uses the same test as paint(): at value 50 with 20 segments, i = 0..9 pass, so 10 are
    // lit. At value 0 none are lit.
    for (int i = 0; i < count; ++i)
        if (t > (double) i / count)
            ++lit;
    return lit;
}

void StutterKnob::updateTitle()
{
    const auto n = (int) slider.getValue();
    const auto ms = getNoteTimeMs();
    // Lengths of 100 ms and over are shown as whole numbers, shorter ones with one decimal. At 120
    // BPM and value 50 (row 4, 0.333 beats) the label reads "50% 166ms".
    const auto shown = ms >= 100.0 ? juce::String ((int) ms) : juce::String (ms, 1);
    valueLabel.setText (juce::String (n) + "% " + shown + "ms", juce::dontSendNotification);
}

void StutterKnob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && onRightClick)
        onRightClick();
}

void StutterKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto t = (float) (slider.getValue() / 100.0);
    // The dial's diameter keeps 40 px below for the two labels (18 + 22 in resized) and 2 px of
    // margin on each side. It is clamped at zero for tiny bounds.
    const auto e = juce::jmax (0.0f, juce::jmin (h - 40.0f, w) - 4.0f);
    const auto x0 = (w - e) / 2.0f, gr = e / 2.0f, cx = x0 + gr, cy = gr + 2.0f;
    const auto pi = juce::MathConstants<float>::pi;

    g.setGradientFill ({ juce::Colour (0xff0a1a0a), 0.0f, cy - gr, juce::Colour (0xff1a2a1a), 0.0f, cy + gr, false });
    g.fillEllipse (x0, 2.0f, e, e);

    const auto count = getSegmentCount();
    const auto span = 2.0f * pi / (float) count;
    for (int i = 0; i < count; ++i)
    {
        const bool lit = t > (float) i / (float) count;
        const auto hue = 0.35f + 0.15f * std::sin (0.5f * (float) i + phase);
        const auto colour = lit ? juce::Colour::fromHSV (hue, 0.8f, juce::jlimit (0.0f, 1.0f, 0.7f + 0.3f * std::sin (3.0f * phase + (float) i)), 0.9f)
                                : juce::Colour::fromHSV (hue, 0.8f, 0.5f + 0.5f * t, 0.3f);
        // Each arc starts a quarter turn back and turns with the phase; it covers 85% of its span,
        // which leaves a gap between segments.
        const auto from = (float) i * span - 0.5f * pi + phase;
        juce::Path arc;
        arc.addCentredArc (cx, cy, gr - 6.0f, gr - 6.0f, 0.0f, from, from + 0.85f * span, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (3.0f));
    }

    const auto side = juce::jmax (0.0f, e - 0.7f * gr);
    const juce::Rectangle<float> inner (x0 + 0.35f * gr, 2.0f + 0.35f * gr, side, side);
    g.setGradientFill ({ juce::Colour (0xff1a2a1a), 0.0f, inner.getY(), juce::Colour (0xff0a1510), 0.0f, inner.getBottom(), false });
    g.fillEllipse (inner);
    g.setColour (juce::Colour::fromRGBA (0, 170, 102, 128));
    g.drawEllipse (inner.reduced (juce::jmin (2.0f, side / 2.0f)), 1.5f);

    // The pointer sweeps 270 degrees. t = 0 gives -135 degrees and t = 1 gives +135; angle 0
    // points straight up, since y uses minus cos.
    const auto alpha = 4.712389f * t - 2.3561945f;
    const juce::Point<float> tip (cx + 0.55f * gr * std::sin (alpha), cy - 0.55f * gr * std::cos (alpha));
    g.setColour (juce::Colour::fromFloatRGBA (0.0f, 1.0f, 136.0f / 255.0f, 0.8f + 0.2f * std::sin (2.0f * phase)));
    g.drawLine ({ { cx, cy }, tip }, 3.0f);
    g.setColour (juce::Colour (0xffaaffcc));
    g.fillEllipse (tip.x - 4.0f, tip.y - 4.0f, 8.0f, 8.0f);
    g.setColour (juce::Colour (0xff003322));
    g.fillEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f);
    g.setColour (juce::Colour (0x9900ff88));
    g.fillEllipse (cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);

    g.setColour (juce::Colour (0xff00ff88));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    // The division name is drawn in the bottom 16 px of the dial's square.
    g.drawText (getDivisionName(), juce::Rectangle<int> ((int) x0, (int) (e - 16.0f), (int) e, 16),
                juce::Justification::centred, true);
}

void StutterKnob::resized()
{
    // The slider lies over the dial and takes its gestures itself; the labels sit below it.
    const auto w = getWidth();
    // This is the same square as paint()'s dial, without paint()'s 2 px inset, so the slider
    // covers the whole dial.
    const auto m = juce::jmax (0, juce::jmin (getHeight() - 40, w));
    slider.setBounds ((w - m) / 2, 0, m, m);
    valueLabel.setBounds (0, m, w, 18);
    titleLabel.setBounds (0, m + 18, w, 22);
}

void StutterKnob::timerCallback()
{
    const auto a = (float) (slider.getValue() / 100.0);
    // The phase step runs from 0.015 per tick at value 0 to 0.06 at value 100, so the ring turns
    // four times as fast at the top.
    phase += 0.03f * (1.5f * a + 0.5f);
    if (phase > juce::MathConstants<float>::twoPi)
        phase -= juce::MathConstants<float>::twoPi;
    repaint();
}
