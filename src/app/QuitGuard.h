#pragma once

#include "app/Recovery.h"

#include <juce_core/juce_core.h>

#include <functional>

/** A window content that may hold work the user made and never saved. Every quit request (the
    close button, the window manager's close, the quit key, a signal) asks it first. */
class QuitGuard
{
public:
    virtual ~QuitGuard() = default;

    /** Calls `quit` at once when nothing would be lost; otherwise asks the user and calls it
        only if they choose to discard. Returns at once either way; a cancelled question leaves
        the app running with everything as it was. */
    virtual void askBeforeQuit (std::function<void()> quit) = 0;

    /** The files saves the user asked for are still writing (a stalled disk holds them): a quit
        waits for them, or says which are lost, before it asks anything else. */
    virtual juce::Array<juce::File> savesInFlight() { return {}; }

    /** What a quit would lose, where it lies in memory, for a process that must end at once (its
        display went away): a running recording stops here. Runs on the thread that found the
        display gone, which is the window's unless another thread of the window system found it
        first; nothing is asked of the user. */
    virtual recovery::Work unsavedWork() { return {}; }
};
