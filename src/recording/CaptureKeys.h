#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/** The keys the recording panel answers itself while it has the keyboard, in one table, so the
    panel and what the user is told about it cannot drift apart. Every key here is unmodified: a
    key held with Shift, Ctrl or Alt belongs to the main window. */
namespace capturekeys
{
    enum class Action
    {
        close, record, play, exportTake, displayMenu, monitor,
        zoomIn, zoomOut, zoomFit, appAudio, externalInput, externalWithEffects,
        gainUp, gainDown, scrollLeft, scrollRight,
        count
    };

    struct KeyRow
    {
        int keyCode;       // a key code, or for a character key the lower-case character
        bool character;    // matched by the character typed as well as by the key code
        Action action;
    };

    const std::vector<KeyRow>& rows();

    /** The panel's action for a key, or nothing when the key is not the panel's. */
    std::optional<Action> find (const juce::KeyPress& key);
}
