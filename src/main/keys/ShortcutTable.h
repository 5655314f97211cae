#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The main window's keyboard shortcuts: which key does what, in the order the keys are tried,
// and the actions the window wires to them. Message thread only.
namespace shortcuts
{
    /** What a shortcut does. Several keys may share one action. */
    enum class Action
    {
        toggleFreeze,
        masterProUp, masterProDown, toneMaxUp, toneMaxDown,
        muteToneMax, muteSpatialMax, muteTexturePro, muteMasterPro, muteMetaControl,
        glideDown, glideUp, pitchReset,
        play, stop, toggleLoop, togglePlayRev, load,
        quickSave, saveDialog, quickLoad, loadDialog,
        panel1, panel2, panel3, panel4, panel5, panel6, panel7, panel8, panel9,
        midiLearn, automationRecord, automationPlayback,
        toggleMeter, toggleKeys, bpmDetection, routingMenu,
        volumeUp, volumeDown, panLeft, panRight, panCentre,
        semitoneUp, semitoneDown, octaveUp, octaveDown,
        closeRecording,
        count
    };

    /** The action of the first row that matches the key; nothing when no row does.

        A row written with modifiers (Ctrl+Q) or as a bare key (L) matches by the framework's
        key equality, so the modifiers must be exactly those and letters match in either case.
        The space bar, the function, arrow and number-pad keys and Escape match by key code
        with none of Shift, Ctrl and Alt held. */
    std::optional<Action> find (const juce::KeyPress& key);

    /** A row of the table, for whatever lists the keys (the user guide's table is made from
        these). `byCode`: the key code alone, with none of Shift, Ctrl and Alt held. */
    struct KeyRow
    {
        Action action;
        bool byCode;
        int keyCode;
        int modifiers;
        juce::juce_wchar text;
    };

    /** Every row, in the order the keys are tried. */
    std::vector<KeyRow> keyRows();

    /** Holds what each action does and runs the one a key asks for. */
    class Dispatcher
    {
    public:
        enum class Outcome
        {
            noShortcut,   // no row matched: the key is free for the note keys
            handled,
            declined      // a row matched but its action let the key go
        };

        /** An action that always takes its key. */
        void on (Action action, std::function<void()> fn);

        /** An action that decides: false leaves the key unhandled. */
        void onIf (Action action, std::function<bool()> fn);

        /** Runs the action of the key's row. A row with nothing wired takes its key and does
            nothing else. */
        Outcome dispatch (const juce::KeyPress& key) const;

    private:
        std::array<std::function<bool()>, (size_t) Action::count> actions;
    };
}
