#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Waveforms of the pan oscillators, in the order their dialogs list them. */
enum LfoShape
{
    sineShape = 0,
    triangleShape = 1,
    squareShape = 2,
    randomShape = 3
};

/** The slow oscillator behind the pan knob's auto-pan and the pan pad's automation. It steps
    once per timer tick by rate / 60 of a cycle, so with the 16 ms timer it runs about 4 %
    faster than the rate entered; users set it by ear, so the step is kept. */
struct PanLfo
{
    float rateHz = 0.5f;
    float depth = 0.5f;
    int shape = sineShape;
    float phase = 0.0f;
    float randomHold = 0.0f;

    /** Advances one tick and returns the shape's value in -1..1 (before the depth). */
    float step();
};

/** Reading the oscillator dialogs' fields. Text that is not a number reads as 0; a number that
    does not fit a float keeps the previous value, so an infinite or NaN phase never reaches
    the output gains. Any finite rate and depth is taken as typed: a negative rate runs the
    cycle backwards, a negative depth inverts the sweep, and the pan and width are held to
    their ranges where the oscillator drives them. */
namespace panlfo
{
    float readRate (const juce::String& text, float previous);
    float readDepthPercent (const juce::String& text, float previous);

    /** An oscillator dialog: rate, depth and waveform fields and the given buttons. */
    std::unique_ptr<juce::AlertWindow> createDialog (const juce::String& title, const juce::String& message,
                                                     const PanLfo& lfo, const juce::StringArray& shapes,
                                                     bool withStop);

    /** Reads the dialog's three fields into the oscillator (shape as the list index) and
        restarts its phase. */
    void readDialog (juce::AlertWindow& window, PanLfo& lfo);
}
