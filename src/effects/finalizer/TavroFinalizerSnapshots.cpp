/*
 * Keeps the finalizer's panel settings in numbered slots, an undo history, a captured reference
 * spectrum and eight factory presets, and writes them back into the curve points, gains, width,
 * ceiling and drive. storeSlot copies the live settings into a slot, and applySlot copies a slot
 * back and moves the sliders to match. selectSlot stores the slot being left before switching.
 * undo and redo step undoIndex through undoHistory. The presets menu opens asynchronously and
 * hands its result id to applyPreset, which starts every preset from flattenSettings.
 */
#include "effects/finalizer/TavroFinalizer.h"

// The slots, presets and history write the heard values (input, output, ceiling) through the
// finalizer's atomics, which the next block reads; everything else they touch is panel state.

void TavroFinalizer::storeSlot (int slot)
{
    // Out-of-range slot numbers, negative ones included, are ignored.
    if (slot < 0 || slot >= (int) slots.size())
        return;

    auto& s = slots[(size_t) slot];
    // s.curveGains is indexed with the curve's size, so a snapshot must hold at least as many
    // gains as there are curve points.
    for (size_t i = 0; i < curvePoints.size(); ++i)
        s.curveGains[i] = curvePoints[i].gainDb;
    s.inputGainDb = inputGainDb.load();
    s.outputGainDb = outputGainDb.load();
    s.stereoWidthAmount = stereoWidthAmount;
    s.ceilingDb = ceilingDb.load();
    s.saturationDrive = saturationDrive;
    // selectSlot applies only slots with this flag set.
    s.stored = true;
}

void TavroFinalizer::applySlot (const FinalizerSnapshot& s)
{
    for (size_t i = 0; i < curvePoints.size(); ++i)
        curvePoints[i].gainDb = s.curveGains[i];
    inputGainDb = s.inputGainDb;
    outputGainDb = s.outputGainDb;
    stereoWidthAmount = s.stereoWidthAmount;
    ceilingDb = s.ceilingDb;
    saturationDrive = s.saturationDrive;

    // dontSendNotification keeps the sliders' change handlers from running, so moving the sliders
    // here does not feed the values back a second time.
    inputGainSlider.setValue (s.inputGainDb, juce::dontSendNotification);
    outputGainSlider.setValue (s.outputGainDb, juce::dontSendNotification);
    // Width and drive are held as fractions but shown as percentages; for example, a width of 1.2
    // puts the slider at 120.
    stereoWidthSlider.setValue (s.stereoWidthAmount * 100.0f, juce::dontSendNotification);
    ceilingSlider.setValue (s.ceilingDb, juce::dontSendNotification);
    driveSlider.setValue (s.saturationDrive * 100.0f, juce::dontSendNotification);
    repaint();
}

void TavroFinalizer::selectSlot (int slot)
{
    if (slot < 0 || slot >= (int) slots.size())
        return;

    // The slot being left is saved first, so switching away and back returns to its latest edits.
    storeSlot (currentSlot);
    if (slots[(size_t) slot].stored)
        applySlot (slots[(size_t) slot]);

    // An empty slot takes the current settings when it is next stored.
    currentSlot = slot;
}

// Only the curve gains and the input and output gains are restored; width, ceiling and drive keep
// their current values.
void TavroFinalizer::restoreUndoState (const FinalizerUndoState& state)
{
    for (size_t i = 0; i < curvePoints.size(); ++i)
        curvePoints[i].gainDb = state.curveGains[i];
    inputGainDb = state.inputGainDb;
    outputGainDb = state.outputGainDb;
    repaint();
}

void TavroFinalizer::undo()
{
    // With an index of 0 there is no earlier entry to step back to.
    if (undoIndex < 1 || undoIndex > (int) undoHistory.size())
        return;

    --undoIndex;
    restoreUndoState (undoHistory[(size_t) undoIndex]);
}

void TavroFinalizer::redo()
{
    // Stops at the last entry; with an empty history the limit is -1, so every index from -1
    // upward returns here.
    if (undoIndex >= (int) undoHistory.size() - 1)
        return;

    ++undoIndex;
    restoreUndoState (undoHistory[(size_t) undoIndex]);
}

void TavroFinalizer::captureSpectrum()
{
    // The copy is the reference that matchSpectrum steers toward.
    capturedSpectrum = analysisSpectrum;
    hasCapture = true;
}

void TavroFinalizer::matchSpectrum()
{
    if (! hasCapture)
        return;

    // Each point gets three quarters of the gap between reference and current level, limited to
    // ±18 dB. A reference 10 dB above the current band gives +7.5 dB; a 30 dB gap gives 18.
    for (size_t i = 0; i < curvePoints.size(); ++i)
        curvePoints[i].gainDb = juce::jlimit (-18.0f, 18.0f, 0.75f * (capturedSpectrum[i] - analysisSpectrum[i]));
    repaint();
}

//==============================================================================
juce::PopupMenu TavroFinalizer::buildPresetsMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Factory Presets");
    const char* names[] = { "Flat (Reset)", "Gentle Master", "Loud & Punchy", "Warm Analog",
                            "Bright & Airy", "Bass Heavy", "Broadcast Ready", "Streaming Optimized" };
    // Preset ids start at 1, so the 0 that showMenuAsync passes when the menu is dismissed falls
    // outside applyPreset's range.
    for (int i = 0; i < 8; ++i)
        menu.addItem (i + 1, names[i]);
    menu.addSeparator();
    menu.addItem (100, "Save Preset...");
    menu.addItem (101, "Load Preset...");
    return menu;
}

void TavroFinalizer::showPresetsMenu()
{
    // The SafePointer becomes null if the panel is deleted before the menu closes, so the callback
    // never calls into a destroyed component.
    juce::Component::SafePointer<TavroFinalizer> safe (this);
    buildPresetsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetsButton), [safe] (int result)
    {
        if (safe != nullptr)
            safe->applyPreset (result);
    });
}

void TavroFinalizer::flattenSettings()
{
    for (auto& point : curvePoints)
        point.gainDb = 0.0f;
    inputGainDb = 0.0f;
    outputGainDb = 0.0f;
    stereoWidthAmount = 1.0f;
    saturationDrive = 0.0f;
    // Even the flat state keeps a -1 dB ceiling rather than 0.
    ceilingDb = -1.0f;
    repaint();
}

void TavroFinalizer::applyPreset (int id)
{
    if (id < 1 || id > 8)
        return;

    // Gains, width, drive and ceiling that a case does not set go back to their flat values.
    // Limiter character, saturation type and dynamics bands are not reset here.
    flattenSettings();

    // Both ends of the range are inclusive, so last must stay below the curve's size; the presets
    // reach up to point 95.
    auto setPoints = [this] (int first, int last, float db)
    {
        for (int i = first; i <= last; ++i)
            curvePoints[(size_t) i].gainDb = db;
    };

    switch (id)
    {
        case 2:
            setPoints (0, 9, 1.5f);
            setPoints (80, 95, 1.0f);
            saturationDrive = 0.1f;
            ceilingDb = -1.0f;
            break;
        case 3:
            // Rising low boost: point 0 gets 2.0 dB and point 14 gets 3.4 dB.
            for (int i = 0; i <= 14; ++i)
                curvePoints[(size_t) i].gainDb = 2.0f + 0.1f * (float) i;
            setPoints (75, 95, 2.5f);
            ceilingDb = -0.3f;
            saturationDrive = 0.25f;
            limiterCharacter = 2;
            break;
        case 4:
            setPoints (85, 95, -2.0f);
            setPoints (20, 39, 1.5f);
            saturationDrive = 0.2f;
            saturationType = 0;
            break;
        case 5:
            setPoints (70, 95, 3.0f);
            stereoWidthAmount = 1.2f;
            break;
        case 6:
            setPoints (0, 19, 4.0f);
            setPoints (20, 29, 2.0f);
            break;
        case 7:
            ceilingDb = -1.0f;
            for (auto& band : dynamicsBands)
            {
                band.thresholdDb = -18.0f;
                band.ratio = 4.0f;
            }
            break;
        case 8:
            ceilingDb = -1.0f;
            break;
        default:
            break;
    }
    repaint();
}
