/*
 * Registers a name, a range text and a description for the finalizer's controls in helpTexts,
 * keyed by each control's address. addHelpTexts runs the player group first and then the input,
 * equaliser, dynamics, stereo, saturation, header, output and dither groups. Since each key is an
 * address, registering the same control again replaces its earlier entry rather than adding a
 * second one. The range strings are only stored text; nothing here applies them to the controls'
 * limits.
 */
#include "effects/finalizer/TavroFinalizer.h"

void TavroFinalizer::addHelp (juce::Component& control, const juce::String& name, const juce::String& range,
                              const juce::String& description)
{
    // operator[] adds the entry on first use and overwrites it on a repeat, so the last call for a
    // control wins.
    helpTexts[&control] = { name, range, description };
}

void TavroFinalizer::addPlayerHelpTexts()
{
    // The transport and zoom controls have their own method, so these four can be registered
    // without the processing ones; addHelpTexts calls it first.
    addHelp (playButton, "Play", "Toggle", "Start/pause audio playback through the finalizer chain.");
    addHelp (stopButton, "Stop", "Button", "Stop playback and return to beginning.");
    addHelp (loopButton, "Loop", "Toggle", "Loop playback continuously.");
    addHelp (zoomSlider, "Zoom", "1-32x", "Zoom into waveform for detailed view.");
}

void TavroFinalizer::addHelpTexts()
{
    // None of the later calls names these four controls, so no entry made here is overwritten.
    addPlayerHelpTexts();

    // Input and filters
    addHelp (inputGainSlider, "Input Gain", "-18 to +18 dB", "Adjusts input level before processing. Use to optimize headroom.");
    addHelp (dcFilterButton, "DC Filter", "On/Off", "Removes DC offset from signal. Essential for accurate metering.");
    addHelp (subsonicBox, "Subsonic Filter", "Off/20/30/40 Hz", "High-pass filter to remove inaudible rumble and free up headroom.");
    addHelp (filterSlopeBox, "Filter Slope", "6-48 dB/oct", "Steepness of subsonic filter. Higher = more aggressive.");
    addHelp (phaseInvertLeftButton, "Phase Invert L", "On/Off", "Flips polarity of left channel. Use to fix phase issues.");
    addHelp (phaseInvertRightButton, "Phase Invert R", "On/Off", "Flips polarity of right channel. Use to fix phase issues.");
    // For combo boxes the range text lists the choices by name; for sliders it gives a span with
    // units. Either way it is only stored as text.
    addHelp (channelRoutingBox, "Channel Routing", "Stereo/Mono/Swap/M-S", "Changes channel configuration. M-S for mid-side processing.");

    // Equaliser curve
    addHelp (eqSmoothingSlider, "EQ Smoothing", "0-100%", "Smooths drawn EQ curve. Higher = gentler transitions.");
    addHelp (resetEqButton, "Reset EQ", "Button", "Flattens all 96 EQ bands to 0 dB.");
    addHelp (linearPhaseButton, "Linear Phase", "On/Off", "Zero phase distortion. Adds latency but preserves transients.");
    addHelp (matchEqButton, "Match EQ", "Button", "Applies captured reference spectrum to current audio.");
    addHelp (captureButton, "Capture", "Button", "Captures current spectrum as reference for matching.");
    addHelp (editModeBox, "Edit Mode", "Draw/Point/Sculpt", "How you interact with the EQ curve.");
    addHelp (brushSizeSlider, "Brush Size", "1-16 bands", "Width of drawing tool for EQ curve editing.");

    // Dynamics
    for (size_t k = 0; k < dynamicsStrips.size(); ++k)
    {
        // Each strip gets the same ten texts; only the name prefix differs by band.
        auto& strip = dynamicsStrips[k];
        // Bands count from 1, and the prefix ends in a space: strip k = 0 gives names such as
        // "Band 1 Threshold", and k = 2 gives "Band 3 Mute".
        const auto band = "Band " + juce::String ((int) k + 1) + " ";
        addHelp (strip.threshold, band + "Threshold", "-60 to 0 dB", "Level where compression begins. Lower = more compression.");
        addHelp (strip.ratio, band + "Ratio", "1:1 to 20:1", "Compression ratio. Higher = more aggressive limiting.");
        addHelp (strip.attack, band + "Attack", "0.1-100 ms", "How fast compressor responds. Faster = catches transients.");
        addHelp (strip.release, band + "Release", "10-1000 ms", "Recovery time after compression. Match to material tempo.");
        addHelp (strip.makeup, band + "Makeup", "-12 to +12 dB", "Gain compensation after compression.");
        addHelp (strip.solo, band + "Solo", "On/Off", "Solo this frequency band for focused listening.");
        addHelp (strip.mute, band + "Mute", "On/Off", "Bypass this band's dynamics processing.");
        addHelp (strip.expander, band + "Expander", "On/Off", "Switch to expansion mode (opposite of compression).");
        addHelp (strip.transientAttack, band + "Transient Attack", "-100 to +100%", "Enhance or soften attack transients.");
        addHelp (strip.transientSustain, band + "Transient Sustain", "-100 to +100%", "Enhance or reduce sustain/body.");
    }
    // Crossovers are numbered from 1 on their own count, so three sliders would be named
    // "Crossover 1" to "Crossover 3" whatever the number of strips.
    for (size_t k = 0; k < crossoverSliders.size(); ++k)
        addHelp (crossoverSliders[k], "Crossover " + juce::String ((int) k + 1), "20-20k Hz", "Frequency split point between bands.");

    // Stereo
    addHelp (stereoWidthSlider, "Stereo Width", "0-200%", "Overall stereo spread. 0=mono, 100=normal, 200=wide.");
    addHelp (msBalanceSlider, "M/S Balance", "-100 to +100%", "Mid vs Side balance. Positive = more sides, Negative = more mid.");
    addHelp (lrBalanceSlider, "L/R Balance", "-100 to +100%", "Left/Right pan balance.");
    addHelp (monoLowButton, "Mono Low", "On/Off", "Collapses bass frequencies to mono. Tightens low end.");
    addHelp (lowWidthSlider, "Low Width", "0-200%", "Stereo width for low frequencies.");
    addHelp (midWidthSlider, "Mid Width", "0-200%", "Stereo width for mid frequencies.");
    addHelp (highWidthSlider, "High Width", "0-200%", "Stereo width for high frequencies.");
    addHelp (lowCrossoverSlider, "Low Crossover", "20-500 Hz", "Frequency below which 'Low Width' applies.");
    addHelp (highCrossoverSlider, "High Crossover", "1-16 kHz", "Frequency above which 'High Width' applies.");

    // Saturation
    addHelp (driveSlider, "Drive", "0-100%", "Amount of harmonic saturation. Adds warmth and presence.");
    addHelp (satMixSlider, "Sat Mix", "0-100%", "Blend of saturated signal. 100% = full saturation.");
    addHelp (secondHarmonicSlider, "2nd Harmonic", "0-100%", "Even harmonic content. Warm, tube-like character.");
    addHelp (thirdHarmonicSlider, "3rd Harmonic", "0-100%", "Odd harmonic content. Edgier, more aggressive.");
    addHelp (upperHarmonicsSlider, "4th+ Harmonics", "0-100%", "Higher harmonics. Adds air and brightness.");
    addHelp (multibandSatButton, "Multiband Sat", "On/Off", "Apply saturation per frequency band.");
    addHelp (satLowCutSlider, "Sat Low Cut", "20-500 Hz", "Don't saturate frequencies below this.");
    addHelp (satHighCutSlider, "Sat High Cut", "1-20 kHz", "Don't saturate frequencies above this.");
    // The type buttons are addressed by index, so satTypeButtons needs at least three entries, and
    // the texts match the buttons only while the order stays tape, tube, transistor.
    addHelp (satTypeButtons[0], "Tape Saturation", "Type", "Soft, warm compression. Classic analog warmth.");
    addHelp (satTypeButtons[1], "Tube Saturation", "Type", "Asymmetric clipping. Rich even harmonics.");
    addHelp (satTypeButtons[2], "Transistor Sat", "Type", "Hard, aggressive clipping. Modern edge.");

    // Header
    addHelp (bypassButton, "Bypass", "On/Off", "Bypass all Finalizer processing.");
    addHelp (hudButton, "HUD", "Button", "Toggle heads-up display visibility.");
    addHelp (loadButton, "Load", "Button", "Load audio file for mastering.");
    addHelp (exportButton, "Export", "Button", "Export processed audio with quality settings.");
    addHelp (presetsButton, "Presets", "Menu", "Save, load, or apply factory presets.");
    addHelp (undoButton, "Undo", "Button", "Revert to previous parameter state.");
    addHelp (redoButton, "Redo", "Button", "Restore undone parameter changes.");
    addHelp (copyButton, "Copy", "Button", "Save current settings to active A/B/C/D slot.");
    addHelp (morphSlider, "Morph", "0-100%", "Blend between compare slots.");
    // The name is built from the button's text at this moment, so the slot buttons' texts must be
    // set before this runs: a button reading "B" gets "Slot B", and an empty one just "Slot ".
    for (size_t i = 0; i < slotButtons.size(); ++i)
        addHelp (slotButtons[i], "Slot " + slotButtons[i].getButtonText(), "Compare", "Switch to this settings slot for A/B comparison.");

    // Output and limiter
    addHelp (ceilingSlider, "Ceiling", "-6 to 0 dB", "Maximum output level. Set to -1 dBTP for streaming.");
    // This control is named plain "Release"; the strips' release controls carry a "Band n "
    // prefix, which is what tells the two apart by name.
    addHelp (limiterReleaseSlider, "Release", "10-1000 ms", "Limiter recovery time. Faster = more pumping.");
    addHelp (lookaheadSlider, "Lookahead", "0-10 ms", "Anticipates peaks. More = cleaner limiting, adds latency.");
    addHelp (outputGainSlider, "Output Gain", "-18 to +18 dB", "Final output level adjustment.");
    addHelp (characterBox, "Character", "Transparent/Punchy/Aggressive/Loud", "Limiter behavior style.");
    addHelp (linkButton, "Link Channels", "On/Off", "Link L/R limiting. On = preserves stereo image.");
    addHelp (truePeakButton, "True Peak", "On/Off", "Detects inter-sample peaks. Essential for streaming.");

    // Dither and quality
    addHelp (ditherTypeBox, "Dither Type", "None/TPDF/POW-R 1-3", "Noise type for bit reduction. TPDF is standard.");
    addHelp (bitDepthBox, "Bit Depth", "16/24/32-bit", "Target bit depth. Use 16 for CD, 24 for hi-res.");
    addHelp (noiseShapingSlider, "Noise Shaping", "0-100%", "Moves dither noise to less audible frequencies.");
    addHelp (autoBlankButton, "Auto Blank", "On/Off", "Mutes dither during silence.");
    addHelp (oversamplingBox, "Oversampling", "Off/2x/4x/8x", "Processing quality. Higher = cleaner, more CPU.");
}
