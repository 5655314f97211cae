#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How the recording panel's waveform and spectrum displays draw, as chosen in its DISPLAY
    menu. Plain values on the message thread; every new panel starts from the defaults and
    nothing stores them. */
struct RecordingDisplayOptions
{
    int waveformDisplayMode = 0;      // 0 standard, 1 rectified, 2 peak + RMS, 3 spectrogram, 4 overview
    bool showClippingHighlight = true;
    bool showWaveformGrid = true;
    bool showTimeRuler = true;
    int stereoViewMode = 0;           // ticked only: nothing draws differently for it
    int waveformColourScheme = 0;     // 0 to 7
    int spectrumDisplayMode = 0;      // 0 line, 1 bars, 2 averaged, 3 peak-hold, 4 vectorscope, 5 L/R bands, 6 3D
    int spectrumColourScheme = 0;     // 0 to 2
    bool showPeakHoldLine = true;
    bool showSpectrumGrid = true;
    bool showDbScale = true;
    bool showFrequencyLabels = true;
    int spectrumSmoothing = 1;        // ticked only: the analysis smoothing is fixed

    /** The DISPLAY menu with its ticks. */
    juce::PopupMenu buildMenu() const;

    /** What a menu choice changes; ids that are not in the menu change nothing. */
    void apply (int itemId);

    /** "Reset to Defaults": everything but the waveform colour scheme. */
    void resetToDefaults();
};
