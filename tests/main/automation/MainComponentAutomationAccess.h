#pragma once

#include "main/MainComponentTestAccess.h"
#include "platform/OffWindow.h"
#include "support/MessagePump.h"

// Reaches the knob automation of MainComponent: the model in the audio road, the handlers of
// REC's menu, AUTO and the file dialogs, and the main timer's automation step. The audio
// device is shut and the main timer stopped, so the test is the only one running blocks and
// collecting what they leave.
class MainComponentAutomationAccess : public MainComponentTestAccess
{
public:
    explicit MainComponentAutomationAccess (MainComponent& c) : MainComponentTestAccess (c)
    {
        mc.stopTimer();
        mc.shutdownAudio();
    }

    KnobAutomation& automation()                     { return mc.automation; }
    const std::vector<AutomationEvent>& events()     { return mc.automationEvents; }
    bool recording() const                           { return mc.automationRecording.load(); }
    bool playing() const                             { return mc.automationPlaying.load(); }
    juce::TextButton& recButton()                    { return mc.recButton; }
    juce::TextButton& autoButton()                   { return mc.autoButton; }

    void startRecording()                            { mc.startAutomationRecording(); }
    void stopRecording()                             { mc.stopAutomationRecording(); }
    void togglePlayback()                            { mc.toggleAutomationPlayback(); }
    void clear()                                     { mc.clearAutomation(); }
    void menu (int id)                               { mc.handleAutomationMenuResult (id); }
    void save (const juce::File& chosen, bool dialogAsked = false) { mc.saveAutomationToFile (chosen, dialogAsked); }
    /** The load's read runs off the window's thread: this waits until it has landed. */
    void load (const juce::File& chosen)
    {
        mc.loadAutomationFromFile (chosen);
        test_support::pumpUntil ([] { return platform::offWindowPending() == 0; });
    }
    void service()                                   { mc.serviceAutomation(); }

    static juce::PopupMenu menuFor (bool recording, bool playing, std::size_t count)
    {
        return MainComponent::buildAutomationMenu (recording, playing, count);
    }

    /** One block of the road's automation step, as the audio callback runs it first. */
    void block (int numSamples)                      { mc.automation.process (numSamples); }
};
