#include <gtest/gtest.h>

#include "main/keys/MainComponentKeysAccess.h"
#include "main/keys/ShortcutTable.h"
#include "support/TestData.h"

#include <cstdlib>
#include <set>

namespace shortcut_guide_test
{

// The user guide's tables of shortcuts and note keys are made from the app's own tables, here:
// a key the guide names is a key the app answers, and a change to either table fails until the
// guide says it. TAVRO_WRITE_GUIDE=1 writes the tables into docs/user-guide.md instead.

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
        if (row.byCode)
            return K (row.keyCode, juce::ModifierKeys(), 0);

        auto text = row.text;
        const auto c = (juce::juce_wchar) row.keyCode;
        if (text == 0 && c >= ' ' && c < 0x7f)
        {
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

        if (code == '`')
            return "`` " + name + "``";

        juce::String mods;
        if ((row.modifiers & ctrl) != 0)  mods << "Ctrl+";
        if ((row.modifiers & shift) != 0) mods << "Shift+";
        return "`" + mods + name + "`";
    }

    struct Group
    {
        std::vector<Action> actions;
        const char* words;
    };

    /** What each action does, in the user's words, in the order the guide lists them. */
    const std::vector<Group>& groups()
    {
        using A = Action;
        static const std::vector<Group> all {
            { { A::play }, "PLAY / PAUSE" },
            { { A::stop }, "STOP" },
            { { A::toggleLoop, A::togglePlayRev }, "LOOP / PLAYREV on or off" },
            { { A::load }, "LOAD WAV" },
            { { A::quickSave, A::quickLoad }, "save / load the quick preset" },
            { { A::saveDialog, A::loadDialog }, "save / load a preset file, in a dialog" },
            { { A::panel1, A::panel2, A::panel3, A::panel4, A::panel5, A::panel6, A::panel7, A::panel8, A::panel9 },
              "open or close Distortion Suite / Stereo Utility Max / DelayVerb / Atomizer / Multi Effect Imager / TimePro / Dictionary Reader / Smart EQ / Finalizer" },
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
            for (const auto action : group.actions)
            {
                juce::StringArray keys;
                for (const auto& row : rows)
                    if (row.action == action)
                        keys.addIfNotAlreadyThere (keyName (row));
                perAction.add (keys.joinIntoString (", "));
            }
            out << "| " << perAction.joinIntoString (" / ") << " | " << group.words << " |\n";
        }
        return out;
    }

    juce::String noteName (int semitone, int octave)
    {
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        return juce::String (names[semitone % 12]) + juce::String (octave + semitone / 12);
    }

    /** The note keys at the start octave (the label reads C4), the lower row and the upper, and
        the keys a shortcut takes first. */
    juce::String noteTable (const std::map<int, int>& noteKeys, int octave)
    {
        juce::StringArray lower, upper, taken;
        std::vector<std::pair<int, int>> bySemitone;
        for (const auto& [key, semitone] : noteKeys)
            bySemitone.push_back ({ semitone, key });
        std::sort (bySemitone.begin(), bySemitone.end());

        for (const auto& [semitone, key] : bySemitone)
        {
            const auto entry = "`" + juce::String::charToString ((juce::juce_wchar) key) + "` " + noteName (semitone, octave);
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

    juce::File guideFile()
    {
        return juce::File (TAVRO_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("docs/user-guide.md");
    }

    juce::String beginMarker (const juce::String& name) { return "<!-- " + name + ": made from the app's table by tests/main/keys/shortcut_guide_test.cpp -->\n"; }
    juce::String endMarker (const juce::String& name)   { return "<!-- end of " + name + " -->\n"; }

    /** The guide's text between the two markers; rewritten with `wanted` when asked to. */
    void expectGuideHolds (const juce::String& name, const juce::String& wanted)
    {
        const auto guide = guideFile();
        auto text = guide.loadFileAsString();
        const auto begin = text.indexOf (beginMarker (name));
        const auto end = text.indexOf (endMarker (name));
        ASSERT_GE (begin, 0) << "the guide has no line " << beginMarker (name);
        ASSERT_GT (end, begin) << "the guide has no line " << endMarker (name);

        const auto from = begin + beginMarker (name).length();
        const auto held = text.substring (from, end);
        if (held == wanted)
            return;

        const char* write = std::getenv ("TAVRO_WRITE_GUIDE");
        if (write != nullptr && juce::String (write) == "1")
        {
            text = text.substring (0, from) + wanted + text.substring (end);
            ASSERT_TRUE (guide.replaceWithText (text, false, false, "\n"));
            return;
        }
        ADD_FAILURE() << "docs/user-guide.md's " << name << " is not the app's; it should read\n" << wanted
                      << "(TAVRO_WRITE_GUIDE=1 writes it)";
    }
}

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
    expectGuideHolds ("shortcut table", shortcutTable());

    MainComponent mc;
    mc.shutdownAudio();
    MainComponentKeysAccess access (mc);
    ASSERT_EQ (access.octave(), 4);
    ASSERT_EQ (access.noteText(), "C4");
    expectGuideHolds ("note key table", noteTable (access.noteKeys(), access.octave()));
}
}  // namespace shortcut_guide_test
