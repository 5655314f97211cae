/*
 * Keeps the shortcut table as one list of rows, built on the first call to rows() and shared after
 * that. find walks the rows in order and returns the first row's action, keyRows copies the rows
 * out for display, and Dispatcher holds one callable per action, indexed by the enum's value.
 * dispatch runs find and then calls whatever is wired to that action. Because the first match
 * wins, the order of the rows decides which action a key gets.
 */
#include "main/keys/ShortcutTable.h"

namespace shortcuts
{
    namespace
    {
        enum class Match
        {
            press,    // the framework's key equality: exact modifiers, letters in either case
            codeOnly  // the key code, with none of Shift, Ctrl and Alt held
        };

        // One table entry. keyCode, modifiers and text build the KeyPress that press rows compare
        // against; codeOnly rows use only keyCode.
        struct Row
        {
            Action action;
            Match match;
            int keyCode;
            int modifiers;
            juce::juce_wchar text;
        };

        constexpr int none = 0;
        constexpr int shift = juce::ModifierKeys::shiftModifier;
        constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
        constexpr int ctrlShift = ctrl | shift;

        // text defaults to 0; only the Shift+8 row passes one, so that the comparison sees '*' as
        // the character typed.
        constexpr Row press (Action a, int code, int mods, juce::juce_wchar text = 0) { return { a, Match::press, code, mods, text }; }
        // Stores no modifiers and no text, because matches ignores both for codeOnly rows.
        Row code (Action a, int keyCode) { return { a, Match::codeOnly, keyCode, none, 0 }; }

        constexpr int numberPadMinusFromX11 = 0xad;

        // In the order the keys are tried; the first match wins. X11 reports a key by the
        // character it types, so the number-pad operators arrive as '+', '*' and '/' without
        // modifiers and Shift+8 as '*' with Shift; those forms sit next to the framework's
        // number-pad codes. The framework's X11 layer gives the number pad's minus the code of
        // the soft hyphen (U+00AD), not of '-'.
        const std::vector<Row>& rows()
        {
            using A = Action;
            using K = juce::KeyPress;

            // Ctrl+Space shows why the order matters: the play row refuses it because Ctrl is
            // held, so the stop row after it takes the key. Shift+Space fails both rows and leaves
            // the key free. Letters with different exact modifiers, such as 'l', Ctrl+L and
            // Ctrl+Shift+L, are separate rows that do not shadow one another.
            static const std::vector<Row> table {
                press (A::toggleFreeze, 'z', shift),
                press (A::masterProUp, 'a', shift),
                press (A::masterProDown, 's', shift),
                press (A::toneMaxUp, 'q', shift),
                press (A::toneMaxDown, 'w', shift),
                press (A::muteToneMax, 'q', ctrl),
                press (A::muteSpatialMax, 'w', ctrl),
                press (A::muteTexturePro, 'e', ctrl),
                press (A::muteMasterPro, 'r', ctrl),
                press (A::muteMetaControl, 't', ctrl),
                press (A::glideDown, '1', ctrl),
                press (A::glideUp, '2', ctrl),
                press (A::pitchReset, '`', ctrl),
                press (A::pitchReset, '~', ctrl),
                code (A::play, K::spaceKey),
                press (A::stop, K::spaceKey, ctrl),
                press (A::toggleLoop, 'l', none),
                press (A::togglePlayRev, 'r', none),
                press (A::load, 'o', ctrl),
                press (A::quickSave, 's', ctrl),
                press (A::saveDialog, 's', ctrlShift),
                press (A::quickLoad, 'l', ctrl),
                press (A::loadDialog, 'l', ctrlShift),
                code (A::panel1, K::F1Key),
                code (A::panel2, K::F2Key),
                code (A::panel3, K::F3Key),
                code (A::panel4, K::F4Key),
                code (A::panel5, K::F5Key),
                code (A::panel6, K::F6Key),
                code (A::panel7, K::F7Key),
                code (A::panel8, K::F8Key),
                code (A::panel9, K::F9Key),
                press (A::midiLearn, 'm', ctrl),
                press (A::automationRecord, 'a', ctrl),
                press (A::automationPlayback, 'a', ctrlShift),
                press (A::toggleMeter, 'm', none),
                press (A::toggleFreeze, 'f', none),
                press (A::toggleKeys, 'k', none),
                press (A::bpmDetection, 'b', none),
                press (A::routingMenu, 'p', ctrl),
                code (A::volumeUp, K::upKey),
                code (A::volumeDown, K::downKey),
                code (A::panLeft, K::leftKey),
                code (A::panRight, K::rightKey),
                press (A::panCentre, '0', none),
                code (A::semitoneUp, K::numberPadAdd),
                code (A::semitoneUp, '+'),
                press (A::semitoneUp, '=', none),
                code (A::semitoneDown, K::numberPadSubtract),
                code (A::semitoneDown, numberPadMinusFromX11),
                press (A::semitoneDown, '-', none),
                code (A::octaveUp, K::numberPadMultiply),
                code (A::octaveUp, '*'),
                press (A::octaveUp, '8', shift, '*'),
                press (A::octaveUp, '*', shift),
                code (A::octaveDown, K::numberPadDivide),
                press (A::octaveDown, '/', none),
                code (A::closeRecording, K::escapeKey),
            };

            return table;
        }

        bool matches (const Row& row, const juce::KeyPress& key)
        {
            // The KeyPress built here carries the row's text, so the framework's equality compares
            // the whole key.
            if (row.match == Match::press)
                return key == juce::KeyPress (row.keyCode, juce::ModifierKeys (row.modifiers), row.text);

            // Only Shift, Ctrl and Alt block a code match; other modifier flags are not checked.
            const auto held = key.getModifiers();
            return key.getKeyCode() == row.keyCode
                && ! (held.isShiftDown() || held.isCtrlDown() || held.isAltDown());
        }
    }

    // Linear scan; returns nothing when no row matches.
    std::optional<Action> find (const juce::KeyPress& key)
    {
        for (const auto& row : rows())
            if (matches (row, key))
                return row.action;

        return std::nullopt;
    }

    // Builds a fresh vector on each call. byCode is true for codeOnly rows.
    std::vector<KeyRow> keyRows()
    {
        std::vector<KeyRow> out;
        for (const auto& row : rows())
            out.push_back ({ row.action, row.match == Match::codeOnly, row.keyCode, row.modifiers, row.text });
        return out;
    }

    // Wraps a void function so that it always reports the key as taken, even when fn is empty.
    // Wiring an action again replaces the earlier callable.
    void Dispatcher::on (Action action, std::function<void()> fn)
    {
        actions[(size_t) action] = [fn = std::move (fn)]
        {
            if (fn)
                fn();
            return true;
        };
    }

    // Stored as given. An empty fn counts as nothing wired, so dispatch reports the key as
    // handled.
    void Dispatcher::onIf (Action action, std::function<bool()> fn)
    {
        actions[(size_t) action] = std::move (fn);
    }

    Dispatcher::Outcome Dispatcher::dispatch (const juce::KeyPress& key) const
    {
        const auto action = find (key);

        if (! action)
            return Outcome::noShortcut;

        // find only returns actions from the table, and all of those are below count, so the index
        // stays inside the array.
        const auto& fn = actions[(size_t) *action];
        // An empty slot takes the key; otherwise the callable's result chooses between handled and
        // declined.
        return (! fn || fn()) ? Outcome::handled : Outcome::declined;
    }
}
