#pragma once

#include "main/PresetFile.h"
#include "main/macros/MainComponentMacroAccess.h"
#include "platform/OffWindow.h"
#include "support/MessagePump.h"

// Reaches the preset handlers of MainComponent, on top of the knobs and state the macro access
// already reaches (with the main timer stopped, so the success colours stay until read).
// Warnings are caught here instead of opening a box.
class MainComponentPresetAccess : public MainComponentMacroAccess
{
public:
    explicit MainComponentPresetAccess (MainComponent& c) : MainComponentMacroAccess (c)
    {
        mc.presetWarningSink = [this] (const juce::String& title, const juce::String& message)
        {
            warnings.push_back ({ title, message });
        };
    }

    std::vector<presetfile::Alert> warnings;

    juce::var createPresetJson() const                { return mc.createPresetJson(); }
    bool applyPreset (const juce::var& preset)        { return mc.applyPreset (preset); }
    void saveToFile (const juce::File& chosen, bool dialogAsked = false) { mc.savePresetToFile (chosen, dialogAsked); }
    // Loads are read off the window's thread: each of these waits until what it began has landed.
    void loadFromFile (const juce::File& chosen)      { mc.loadPresetFromFile (chosen); waitForLoads(); }
    void menu (int id)                                { mc.handlePresetMenuResult (id); waitForLoads(); }
    bool key (const juce::KeyPress& press)            { const bool used = mc.keyPressed (press, nullptr); waitForLoads(); return used; }
    static void waitForLoads()                        { test_support::pumpUntil ([] { return platform::offWindowPending() == 0; }); }
    float circuitBendAmount() const                   { return mc.circuitBendAmount.load(); }

    juce::Colour presetColour() const       { return mc.presetButton.findColour (juce::TextButton::buttonColourId); }
    juce::TextButton& presetButton()        { return mc.presetButton; }
    void resetPresetColour()
    {
        mc.presetButton.setColour (juce::TextButton::buttonColourId, juce::Colour (MainTimerSteps::presetNormalColour));
    }
};
