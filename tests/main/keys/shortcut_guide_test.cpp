/*
 * Builds the user guide's Markdown tables of main-window shortcuts, note keys and SIGNAL CAPTURE
 * keys from the app's own key tables, and checks each against the guide with expectTableHolds.
 * delivered turns a shortcut row into the KeyPress the window would receive, so the tests can
 * confirm that shortcuts::find maps it back to that row's action. keyName and captureKeyName
 * render keys as code spans, while groups and captureWords pair actions with their wording in the
 * guide's order. Further tests require every action to be listed exactly once and reached by at
 * least one key.
 */
#include <gtest/gtest.h>

#include "main/keys/MainComponentKeysAccess.h"
#include "main/keys/ShortcutTable.h"
#include "main/ui/EffectPanelSwitch.h"
#include "recording/CaptureKeys.h"
#include "support/UserGuide.h"

#include <set>

namespace shortcut_guide_test
{

// The user guide's tables of shortcuts, note keys and the recording panel's keys are made from
// the app's own tables, here: a key the guide names is a key the app answers, and a change to
// either side fails until the guide says it. TAVRO_WRITE_GUIDE=1 writes the tables into
// docs/user-guide.md instead.

namespace guidetables
{
    using shortcuts::Action;
    using K = juce::KeyPress;

    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

    /** The key as the X11 layer hands it over: letters typed with Ctrl arrive as control
        characters, with Shift as capitals. */
    K delivered (const shortcuts::KeyRow& row)
    {
        // A row matched by key code is delivered bare, with no modifiers and no character,
        // whatever its modifiers field holds.
        if (row.byCode)
            return K (row.keyCode, juce::ModifierKeys(), 0);

        auto text = row.text;
        const auto c = (juce::juce_wchar) row.keyCode;
        // A character is derived only when the row gives none and the code is printable ASCII.
        if (text == 0 && c >= ' ' && c < 0x7f)
        {
            // Ctrl turns a letter into its control character, for example 's' becomes 'S' (0x53)
            // minus '@' (0x40), giving 0x13. Otherwise Shift capitalises, so 'q' with Shift is
            // delivered as 'Q'.
            if ((row.modifiers & ctrl) != 0 && juce::CharacterFunctions::isLetter (c))
                text = (juce::juce_wchar) (juce::CharacterFunctions::toUpperCase (c) - '@');
            else
                text = (row.modifiers & shift) != 0 ? juce::CharacterFunctions::toUpperCase (c) : c;
        }
        return K (row.keyCode, juce::ModifierKeys (row.modifiers), text);
    }

    /** The key's name as the guide writes it, in a code span. The number-pad forms the X11
        layer delivers as plain characters are the number pad's keys to the user. */
    juce::String keyName (const shortcuts::KeyRow& row)
    {
        const auto code = row.keyCode;
        juce::String name;

        // The order of this chain decides the name. A byCode '+' or '*' row is named as the
        // number-pad key, and code 0xad is named number-pad - whether or not the row is byCode.
        // Any other '*' row, or a row whose text is '*', takes the Shift+8 wording and returns at
        // once, without a modifier prefix.
        if (code == K::spaceKey)                                 name = "Space";
        else if (code == K::upKey)                               name = "Up";
        else if (code == K::downKey)                             name = "Down";
        else if (code == K::leftKey)                             name = "Left";
        else if (code == K::rightKey)                            name = "Right";
        else if (code == K::escapeKey)                           name = "Escape";
        else if (code == K::numberPadAdd || (row.byCode && code == '+'))      name = "number-pad +";
        else if (code == K::numberPadSubtract || code == 0xad)   name = "number-pad -";
        else if (code == K::numberPadMultiply || (row.byCode && code == '*')) name = "number-pad *";
        else if (code == K::numberPadDivide)                     name = "number-pad /";
        else if (code == '*' || row.text == '*')                 return "`Shift+8` (`*`)";
        else if (code == '`')                                    name = "Ctrl+` ";
        else if (code >= K::F1Key && code <= K::F9Key)           name = "F" + juce::String (code - K::F1Key + 1);
        else                                                     name = juce::String::charToString ((juce::juce_wchar) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code));

        // The name holds a backtick, so it is wrapped in double backticks padded with spaces,
        // giving "`` Ctrl+` ``". Modifiers are not added again, because "Ctrl+" is already in the
        // name.
        if (code == '`')
            return "`` " + name + "``";

        // Ctrl always comes before Shift, so a Ctrl and Shift row on 'S' is written
        // "`Ctrl+Shift+S`".
        juce::String mods;
        if ((row.modifiers & ctrl) != 0)  mods << "Ctrl+";
        if ((row.modifiers & shift) != 0) mods << "Shift+";
        return "`" + mods + name + "`";
    }

    // One table row: the actions that share it, and words that use " / " to separate their parts
    // in the same order as the actions.
    struct Group
    {
        std::vector<Action> actions;
        juce::String words;
    };

    /** F1 opens the Distortion Suite's mode menu, as its button does, whether the panel is shown
        or not: the guide names the menu's items as the app builds them. */
    juce::String distortionMenuWords()
    {
        juce::StringArray names;
        // Only the items' captions are taken, skipping separators, so the guide's wording follows
        // whatever items the app's menu builder produces.
        const auto menu = EffectPanelSwitch::buildDistortionMenu (EffectPanelSwitch::hidden);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                names.add (it.getItem().text);
        return "the Distortion Suite's menu, every time, open or not (" + names.joinIntoString (", ") + ")";
    }

    /** What each action does, in the user's words, in the order the guide lists them. */
    const std::vector<Group>& groups()
    {
        using A = Action;
        // Built once, on the first call, and that is also when the Distortion Suite's menu is
        // read. The order here is the row order of the guide's table.
        static const std::vector<Group> all {
            { { A::play }, "PLAY / PAUSE" },
            { { A::stop }, "STOP" },
            { { A::toggleLoop, A::togglePlayRev }, "LOOP / PLAYREV on or off" },
            { { A::load }, "LOAD WAV" },
            { { A::quickSave, A::quickLoad }, "save / load the quick preset" },
            { { A::saveDialog, A::loadDialog }, "save / load a preset file, in a dialog" },
            { { A::panel1 }, distortionMenuWords() },
            { { A::panel2, A::panel3, A::panel4, A::panel5, A::panel6, A::panel7, A::panel8, A::panel9 },
              "open or close Stereo Utility Max / DelayVerb / Atomizer / Multi Effect Imager / TimePro / Dictionary Reader / Smart EQ / Finalizer" },
            { { A::toggleMeter, A::toggleFreeze, A::toggleKeys }, "METER / FREEZE / KEYS on or off" },
            { { A::bpmDetection }, "the BPM Detection menu" },
            { { A::routingMenu }, "the ORDER menu (routing)" },
            { { A::midiLearn }, "the MIDI learn menu" },
            { { A::automationRecord, A::automationPlayback }, "start or stop recording the macro knobs' moves / replaying them" },
            { { A::toneMaxUp, A::toneMaxDown }, "ToneMax up / down by 5" },
            { { A::masterProUp, A::masterProDown }, "MasterPro up / down 5 levels" },
            { { A::muteToneMax, A::muteSpatialMax, A::muteTexturePro, A::muteMasterPro, A::muteMetaControl },
              "mute ToneMax / SpatialMax / TexturePro / MasterPro / MetaControl, or give it back the value it had" },
            { { A::volumeUp, A::volumeDown }, "volume up / down by 5 (of 200)" },
            { { A::panLeft, A::panRight, A::panCentre }, "pan 10 % left / right / to the centre" },
            { { A::semitoneUp, A::semitoneDown }, "pitch a semitone up / down" },
            { { A::octaveUp, A::octaveDown }, "pitch an octave up / down" },
            { { A::glideDown, A::glideUp, A::pitchReset }, "glide the pitch an octave down / up; stop the glide and set the pitch to 0" },
            { { A::closeRecording }, "close the SIGNAL CAPTURE panel" },
        };
        return all;
    }

    juce::String shortcutTable()
    {
        const auto rows = shortcuts::keyRows();
        juce::String out ("| keys | what they do |\n|---|---|\n");

        for (const auto& group : groups())
        {
            juce::StringArray perAction;
            // One cell per action: all keys of rows with that action, each name once, since two
            // rows of one action can render the same name. An action with no rows leaves an empty
            // cell.
            for (const auto action : group.actions)
            {
                juce::StringArray keys;
                for (const auto& row : rows)
                    if (row.action == action)
                        keys.addIfNotAlreadyThere (keyName (row));
                perAction.add (keys.joinIntoString (", "));
            }
            // For a group of two actions this gives, for example, "| `Up` / `Down` | volume up /
            // down by 5 (of 200) |".
            out << "| " << perAction.joinIntoString (" / ") << " | " << group.words << " |\n";
        }
        return out;
    }

    juce::String noteName (int semitone, int octave)
    {
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        // The octave carries past 11 semitones, so semitone 13 at octave 4 is "C#5". Semitones are
        // expected to be zero or more, because a negative one would index before names.
        return juce::String (names[semitone % 12]) + juce::String (octave + semitone / 12);
    }

    /** The note keys at the start octave (the label reads C4), the lower row and the upper, and
        the keys a shortcut takes first. */
    juce::String noteTable (const std::map<int, int>& noteKeys, int octave)
    {
        juce::StringArray lower, upper, taken;
        std::vector<std::pair<int, int>> bySemitone;
        // The key-to-semitone map is turned around so the entries sort by semitone, with key
        // breaking ties.
        for (const auto& [key, semitone] : noteKeys)
            bySemitone.push_back ({ semitone, key });
        std::sort (bySemitone.begin(), bySemitone.end());

        for (const auto& [semitone, key] : bySemitone)
        {
            const auto entry = "`" + juce::String::charToString ((juce::juce_wchar) key) + "` " + noteName (semitone, octave);
            // The key is looked up unmodified, with its lower-case character. If a shortcut
            // answers it, the key plays no note and goes in the last row; otherwise semitones 0 to
            // 11 go in the lower row and the rest in the upper.
            if (shortcuts::find (K (key, juce::ModifierKeys(), (juce::juce_wchar) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key))))
                taken.add (entry);
            else
                (semitone < 12 ? lower : upper).add (entry);
        }

        return "| row | keys and the notes they play |\n|---|---|\n"
               "| lower (`Z` to `M`) | " + lower.joinIntoString (", ") + " |\n"
               "| upper (`Q` to `P`) | " + upper.joinIntoString (", ") + " |\n"
               "| shortcuts first: no note | " + taken.joinIntoString (", ") + " |\n";
    }

    /** What each of the recording panel's keys does, in the user's words, in the guide's order. */
    const std::vector<std::pair<capturekeys::Action, const char*>>& captureWords()
    {
        using A = capturekeys::Action;
        // Built once. Its order is the row order of the guide's SIGNAL CAPTURE table.
        static const std::vector<std::pair<A, const char*>> all {
            { A::record, "START RECORDING, or STOP while recording (each after a countdown from 5, which another press cancels); "
                           "asks first when a take not yet saved to a file would be replaced" },
            { A::play, "PLAY the take, or stop it" },
            { A::exportTake, "the EXPORT WAV menu, once there is a take" },
            { A::displayMenu, "the DISPLAY menu" },
            { A::monitor, "MONITOR on or off" },
            { A::appAudio, "INPUT: App Audio" },
            { A::externalInput, "INPUT: External Input (Mic/Line)" },
            { A::externalWithEffects, "INPUT: Ex-In w/ Fx" },
            { A::zoomIn, "zoom into the take's waveform" },
            { A::zoomOut, "zoom out" },
            { A::zoomFit, "the whole take again (FIT)" },
            { A::scrollLeft, "while zoomed in: scroll the take left (otherwise the main window's pan key)" },
            { A::scrollRight, "while zoomed in: scroll the take right (otherwise the main window's pan key)" },
            { A::gainUp, "SMART GAIN up by 5" },
            { A::gainDown, "SMART GAIN down by 5" },
            { A::close, "close the panel" },
        };
        return all;
    }

    // The name comes from the key code alone; the capture rows' modifiers are not written.
    juce::String captureKeyName (const capturekeys::KeyRow& row)
    {
        using K = juce::KeyPress;
        const auto code = row.keyCode;
        if (code == K::numberPadAdd)      return "`number-pad +`";
        if (code == K::numberPadSubtract) return "`number-pad -`";
        if (code == K::numberPad0)        return "`number-pad 0`";
        if (code == K::escapeKey)         return "`Escape`";
        if (code == K::spaceKey)          return "`Space`";
        if (code == K::upKey)             return "`Up`";
        if (code == K::downKey)           return "`Down`";
        if (code == K::leftKey)           return "`Left`";
        if (code == K::rightKey)          return "`Right`";
        return "`" + juce::String::charToString ((juce::juce_wchar) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code)) + "`";
    }

    juce::String captureKeyTable()
    {
        juce::String out ("| key in SIGNAL CAPTURE | what it does |\n|---|---|\n");
        // Rows follow captureWords' order, so an action missing from captureWords has no row here.
        // The last test checks that each capture action is listed once. Unlike the shortcut table,
        // keys are not de-duplicated.
        for (const auto& [action, words] : captureWords())
        {
            juce::StringArray keys;
            for (const auto& row : capturekeys::rows())
                if (row.action == action)
                    keys.add (captureKeyName (row));
            out << "| " << keys.joinIntoString (", ") << " | " << words << " |\n";
        }
        return out;
    }
}

// Each row's delivered key must bring back that row's own action, so a row that an earlier row
// shadows fails here.
TEST (ShortcutGuide, EveryRowIsReachedByTheKeyItNames)
{
    using namespace guidetables;
    // A row that an earlier row answers first would be listed in the guide and never act.
    for (const auto& row : shortcuts::keyRows())
    {
        SCOPED_TRACE (keyName (row));
        const auto found = shortcuts::find (delivered (row));
        ASSERT_TRUE (found.has_value());
        EXPECT_EQ ((int) *found, (int) row.action);
    }
}

TEST (ShortcutGuide, EveryActionIsInTheGuideOnce)
{
    using namespace guidetables;
    std::multiset<int> listed;
    for (const auto& group : groups())
        for (const auto action : group.actions)
            listed.insert ((int) action);

    const auto rows = shortcuts::keyRows();
    // Action values are taken as running from 0 to count - 1. Each must appear in exactly one
    // group and in at least one key row.
    for (int a = 0; a < (int) Action::count; ++a)
    {
        SCOPED_TRACE (a);
        EXPECT_EQ (listed.count (a), 1u);
        EXPECT_TRUE (std::any_of (rows.begin(), rows.end(), [a] (const auto& row) { return (int) row.action == a; }))
            << "an action no key reaches";
    }
}

TEST (ShortcutGuide, TheGuidesTablesAreTheApps)
{
    using namespace guidetables;
    test_support::userguide::expectTableHolds ("shortcut table", shortcutTable());

    // The note table comes from a fresh window, with audio shut down. The asserts pin the octave
    // at 4 and the label at C4, so the table names the notes of the start octave.
    MainComponent mc;
    mc.shutdownAudio();
    MainComponentKeysAccess access (mc);
    ASSERT_EQ (access.octave(), 4);
    ASSERT_EQ (access.noteText(), "C4");
    test_support::userguide::expectTableHolds ("note key table", noteTable (access.noteKeys(), access.octave()));
}

// The keys the recording panel keeps for itself while it has the keyboard: every one the panel
// answers is in the guide's table, with what it does, and the table lists no other.
TEST (ShortcutGuide, TheCapturePanelsKeysAreTheGuides)
{
    using namespace guidetables;
    std::multiset<int> listed;
    for (const auto& entry : captureWords())
        listed.insert ((int) entry.first);
    // Each capture action, 0 to count - 1, must be described exactly once, so the table built next
    // lists all of them.
    for (int a = 0; a < (int) capturekeys::Action::count; ++a)
    {
        SCOPED_TRACE (a);
        EXPECT_EQ (listed.count (a), 1u);
    }

    test_support::userguide::expectTableHolds ("SIGNAL CAPTURE key table", captureKeyTable());
}
}  // namespace shortcut_guide_test
