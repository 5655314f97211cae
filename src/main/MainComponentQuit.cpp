#include "main/MainComponent.h"

#include "main/automation/AutomationFile.h"

// The quit question: a quit (the close button, the window manager's close, the quit key, a
// signal) never throws away a take or knob automation that the user recorded and never saved
// without asking. The question returns at once; the app quits only on "Discard and Quit".

namespace
{
    platform::Question quitQuestion (bool take, bool knobs)
    {
        juce::String lost;

        if (take)
            lost << "The last recording has not been saved to a file yet.\n";
        if (knobs)
            lost << "The recorded knob automation has not been saved to a file yet.\n";

        return { take ? "Keep This Recording?" : "Keep This Automation?",
                 lost + "Quitting now loses " + (take && knobs ? "both" : "it") + ".\n\n"
                     + "Save it first, discard and quit, or cancel.",
                 { take ? "Save Take..." : "Save Automation...", "Discard and Quit", "Cancel" } };
    }
}

juce::Array<juce::File> MainComponent::savesInFlight()
{
    // A save whose file is still being looked for (a stalled disk) is one the user asked for too.
    auto files = fileSaves.pendingTargets();

    for (const auto& file : platform::filesAwaitingReplaceCheck())
        files.addIfNotAlreadyThere (file);

    for (const auto& take : recordingWindow.savesRunning())
        files.addIfNotAlreadyThere (take);

    return files;
}

recovery::Work MainComponent::unsavedWork()
{
    recovery::Work work;
    const auto take = recordingWindow.unsavedTake();
    work.left = take.left;
    work.right = take.right;
    work.frames = take.frames;
    work.sampleRate = take.sampleRate;

    if (automationIsUnsaved())
    {
        work.automation = automationfile::toText (automationEvents).toStdString();
        work.automationEvents = automationEvents.size();
    }

    return work;
}

bool MainComponent::automationIsUnsaved()
{
    // What the audio thread recorded since the last tick counts too.
    automation.collectRecorded();
    return ! automationEvents.empty() && automationEvents != savedAutomation;
}

void MainComponent::askBeforeQuit (std::function<void()> quit)
{
    // A second close while the question is open changes nothing.
    if (quitQuestionOpen)
        return;

    const bool take = recordingWindow.hasUnsavedRecording();
    const bool knobs = automationIsUnsaved();

    if (! take && ! knobs)
        return quit();

    quitQuestionOpen = true;
    juce::Component::SafePointer<MainComponent> safe (this);

    askQuestion (quitQuestion (take, knobs), [safe, take, quit = std::move (quit)] (int button)
    {
        if (safe == nullptr)
            return;

        safe->quitQuestionOpen = false;

        if (button == 1)
            return quit();

        if (button != 0)
            return;

        // Saved one at a time: the next quit asks about whatever is still unsaved.
        if (! take)
            return safe->showSaveAutomationDialog();

        if (! safe->recordingWindow.isVisible())
            safe->captureButtonClicked();

        safe->recordingWindow.saveBeforeQuit();
    });
}
