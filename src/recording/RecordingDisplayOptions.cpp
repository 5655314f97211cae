/*
 * Builds the DISPLAY popup menu from the option values and turns a chosen item id back into a
 * value. Each group of choices owns a run of consecutive ids starting at its base constant.
 * buildMenu ticks the item whose offset from the base equals the stored value, and apply subtracts
 * the base to get that value back. So the run lengths checked in apply must match the name lists
 * in buildMenu.
 */
#include "recording/RecordingDisplayOptions.h"

namespace
{
    // The runs must not overlap: waveform modes 101–105, toggles 110–112, stereo views 113–115,
    // waveform schemes 120–127, spectrum modes 201–207, spectrum schemes 210–212, spectrum toggles
    // 220–223, smoothing 224–226. Growing a list past the next base would make its last ids land
    // in another group.
    constexpr int waveformModeIds = 101, waveformToggleIds = 110, stereoViewIds = 113, waveformSchemeIds = 120,
                  spectrumModeIds = 201, spectrumSchemeIds = 210, spectrumToggleIds = 220, smoothingIds = 224,
                  resetId = 300;

    /** Items `firstId`, `firstId` + 1, ... with the one for `value` ticked; a separator before
        the item at `separatorBefore` (-1 for none). */
    void addChoices (juce::PopupMenu& menu, int firstId, std::initializer_list<const char*> names, int value,
                     int separatorBefore = -1)
    {
        // The index is both the id offset and the value the item stands for, so a value outside
        // 0..count-1 ticks nothing.
        int index = 0;

        for (const auto* name : names)
        {
            // With separatorBefore 4 on the five waveform modes, the separator falls between
            // "Spectrogram (Waterfall)" and "Full Recording Overview".
            if (index == separatorBefore)
                menu.addSeparator();

            menu.addItem (firstId + index, name, true, value == index);
            ++index;
        }
    }

    // The range is half-open: inRange (113, 110, 3) is false, so id 113 reaches the stereo-view
    // test rather than the waveform toggles.
    bool inRange (int id, int first, int count) { return id >= first && id < first + count; }
}

juce::PopupMenu RecordingDisplayOptions::buildMenu() const
{
    juce::PopupMenu waveformMode, waveformOptions, waveformScheme, spectrumMode, spectrumScheme, spectrumOptions;

    addChoices (waveformMode, waveformModeIds, { "Standard Amplitude", "Rectified / Envelope", "Peak + RMS Overlay",
                                                 "Spectrogram (Waterfall)", "Full Recording Overview" },
                waveformDisplayMode, 4);

    // Each toggle's id is its base plus its position in the matching pointer array in apply, so
    // the two orders must stay the same.
    waveformOptions.addItem (waveformToggleIds, "Show Clipping Highlight", true, showClippingHighlight);
    waveformOptions.addItem (waveformToggleIds + 1, "Show Grid", true, showWaveformGrid);
    waveformOptions.addItem (waveformToggleIds + 2, "Show Time Ruler", true, showTimeRuler);
    waveformOptions.addSeparator();
    addChoices (waveformOptions, stereoViewIds, { "Stereo (L/R Stacked)", "Stereo (Overlaid)", "Mono (Mix)" }, stereoViewMode);
    waveformOptions.addSeparator();
    addChoices (waveformScheme, waveformSchemeIds, { "Cyan / White (Default)", "Green / Yellow / Red", "Purple / Pink / Magenta",
                                                     "Orange / Gold / Amber", "Rainbow (Amplitude)", "Ice Blue / White",
                                                     "Neon Green / Lime", "Hot Pink / Red" },
                waveformColourScheme);
    // The colour-scheme submenu sits inside the waveform Options submenu, after the stereo-view
    // choices and their separator.
    waveformOptions.addSubMenu ("Color Scheme", waveformScheme);

    addChoices (spectrumMode, spectrumModeIds, { "FFT Line Spectrum", "Bar / Band Spectrum", "Smoothed / Averaged", "Peak-Hold",
                                                 "Stereo Field (Vectorscope)", "Vertical Stereo (L/R Bands)",
                                                 "3D Spectrum (Waterfall)" },
                spectrumDisplayMode, 4);
    addChoices (spectrumScheme, spectrumSchemeIds, { "Blue -> Cyan -> White (Analysis)", "Green -> Yellow -> Red (Metering)",
                                                     "Frequency-Based (Warm/Green/Blue)" },
                spectrumColourScheme);

    spectrumOptions.addItem (spectrumToggleIds, "Show Peak Hold Line", true, showPeakHoldLine);
    spectrumOptions.addItem (spectrumToggleIds + 1, "Show Grid", true, showSpectrumGrid);
    spectrumOptions.addItem (spectrumToggleIds + 2, "Show dB Scale", true, showDbScale);
    spectrumOptions.addItem (spectrumToggleIds + 3, "Show Frequency Labels", true, showFrequencyLabels);
    spectrumOptions.addSeparator();
    addChoices (spectrumOptions, smoothingIds, { "Smoothing: Fast", "Smoothing: Medium", "Smoothing: Slow" }, spectrumSmoothing);

    juce::PopupMenu menu;
    menu.addSectionHeader ("WAVEFORM");
    menu.addSubMenu ("Display Mode", waveformMode);
    menu.addSubMenu ("Options", waveformOptions);
    menu.addSeparator();
    menu.addSectionHeader ("SPECTRUM");
    menu.addSubMenu ("Display Mode", spectrumMode);
    menu.addSubMenu ("Color Scheme", spectrumScheme);
    menu.addSubMenu ("Options", spectrumOptions);
    menu.addSeparator();
    menu.addItem (resetId, "Reset to Defaults");
    return menu;
}

void RecordingDisplayOptions::apply (int id)
{
    // Index id minus base picks the field, for example id 111 picks showWaveformGrid. XOR with
    // true flips the field in place.
    bool* const waveformToggles[] = { &showClippingHighlight, &showWaveformGrid, &showTimeRuler };
    bool* const spectrumToggles[] = { &showPeakHoldLine, &showSpectrumGrid, &showDbScale, &showFrequencyLabels };

    // The counts here equal the lengths of the name lists in buildMenu. An id outside every run
    // and not resetId, such as 0 for a dismissed menu, matches nothing and changes nothing.
    if (inRange (id, waveformModeIds, 5))             waveformDisplayMode = id - waveformModeIds;
    else if (inRange (id, waveformToggleIds, 3))      *waveformToggles[id - waveformToggleIds] ^= true;
    else if (inRange (id, stereoViewIds, 3))          stereoViewMode = id - stereoViewIds;
    else if (inRange (id, waveformSchemeIds, 8))      waveformColourScheme = id - waveformSchemeIds;
    else if (inRange (id, spectrumModeIds, 7))        spectrumDisplayMode = id - spectrumModeIds;
    else if (inRange (id, spectrumSchemeIds, 3))      spectrumColourScheme = id - spectrumSchemeIds;
    else if (inRange (id, spectrumToggleIds, 4))      *spectrumToggles[id - spectrumToggleIds] ^= true;
    else if (inRange (id, smoothingIds, 3))           spectrumSmoothing = id - smoothingIds;
    else if (id == resetId)                           resetToDefaults();
}

void RecordingDisplayOptions::resetToDefaults()
{
    // Assigning a default-built struct resets every field, and the waveform scheme is then put
    // back. For example, scheme 5 stays 5 while smoothing returns to 1 and every toggle returns to
    // true.
    const int keptScheme = waveformColourScheme;
    *this = RecordingDisplayOptions();
    waveformColourScheme = keptScheme;
}
