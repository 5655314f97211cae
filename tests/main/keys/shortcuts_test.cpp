#include <gtest/gtest.h>
#include "support/LoadWait.h"

#include "main/MainComponentChainAccess.h"
#include "main/keys/MainComponentKeysAccess.h"
#include "main/keys/ShortcutTable.h"
#include "support/AudioFixtures.h"
#include "support/HeldKeys.h"
#include "support/MessagePump.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace shortcuts_test
{

// The main window's computer keyboard: which key reaches which shortcut, what the shortcuts do
// to the knobs and buttons, the note keys of the keyboard sampler with their releases, and
// audio files dropped onto the window.

namespace
{
    using shortcuts::Action;
    using K = juce::KeyPress;

    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;

    /** A key as the X11 layer delivers it: the code is the typed character (the unshifted one
        while Ctrl is held), and Ctrl turns letters into control characters. */
    K typed (int code, int mods = 0, juce::juce_wchar text = 0)
    {
        if (text == 0 && code >= ' ' && code < 0x7f)
            text = (mods & ctrl) != 0 && juce::CharacterFunctions::isLetter ((juce::juce_wchar) code)
                       ? (juce::juce_wchar) (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code) - '@')
                       : (juce::juce_wchar) code;

        return K (code, juce::ModifierKeys (mods), text);
    }

    struct Window
    {
        Window() : access (mc)
        {
            mc.shutdownAudio();   // no device thread: the test pulls the blocks itself
            mc.prepareToPlay (512, 48000.0);
            MainComponentChainAccess (mc).keepChainOut();
        }

        juce::File write (const juce::String& path)
        {
            const auto file = scratch.file (path);
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (audiofixtures::writeWav (file, 48000.0, 1, 48000, [] (int, int) { return 0.25f; }, 16));
            return file;
        }

        void render()
        {
            juce::AudioBuffer<float> buffer (2, 512);
            mc.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
        }

        /** The sounding voices as "note" or "note~" for a releasing one, in voice order. */
        juce::StringArray voices()
        {
            juce::StringArray out;
            for (const auto& v : access.sampler().getVoices())
                if (v.active)
                    out.add (juce::String (v.note) + (v.releasing ? "~" : ""));
            return out;
        }

        audiofixtures::ScratchFolder scratch;
        MainComponent mc;
        MainComponentKeysAccess access;
    };
}

TEST (ShortcutTable, EachKeyFindsTheFirstRowItMatches)
{
    struct Case { const char* name; K key; std::optional<Action> action; };
    const Case cases[] = {
        { "Shift+Z", typed ('Z', shift), Action::toggleFreeze },
        { "F", typed ('f'), Action::toggleFreeze },
        { "Shift+A", typed ('A', shift), Action::masterProUp },
        { "Ctrl+A", typed ('a', ctrl), Action::automationRecord },
        { "Ctrl+Shift+A", typed ('A', ctrl | shift), Action::automationPlayback },
        { "Shift+S before Ctrl+Shift+S", typed ('S', shift), Action::masterProDown },
        { "Ctrl+Shift+S", typed ('S', ctrl | shift), Action::saveDialog },
        { "Ctrl+S", typed ('s', ctrl), Action::quickSave },
        { "Ctrl+Q", typed ('q', ctrl), Action::muteToneMax },
        { "Ctrl+Alt+Q is nothing", typed ('q', ctrl | alt), std::nullopt },
        { "Shift+Q", typed ('Q', shift), Action::toneMaxUp },
        { "Q alone is a note key", typed ('q'), std::nullopt },
        { "R alone", typed ('r'), Action::togglePlayRev },
        { "Shift+R is a note key", typed ('R', shift), std::nullopt },
        { "B alone", typed ('b'), Action::bpmDetection },
        { "M alone", typed ('m'), Action::toggleMeter },
        { "Ctrl+M", typed ('m', ctrl), Action::midiLearn },
        { "0 alone", typed ('0'), Action::panCentre },
        { "2 alone is a note key", typed ('2'), std::nullopt },
        { "Ctrl+1", typed ('1', ctrl), Action::glideDown },
        { "Ctrl+2", typed ('2', ctrl), Action::glideUp },
        { "Ctrl+grave", typed ('`', ctrl), Action::pitchReset },
        { "Ctrl+~", typed ('~', ctrl), Action::pitchReset },
        { "Space", typed (K::spaceKey), Action::play },
        { "Ctrl+Space", typed (K::spaceKey, ctrl, 0), Action::stop },
        { "Shift+Space", typed (K::spaceKey, shift), std::nullopt },
        { "F1", typed (K::F1Key), Action::panel1 },
        { "F9", typed (K::F9Key), Action::panel9 },
        { "F10", typed (K::F10Key), std::nullopt },
        { "Shift+F1", typed (K::F1Key, shift), std::nullopt },
        { "Up", typed (K::upKey), Action::volumeUp },
        { "Shift+Up", typed (K::upKey, shift), std::nullopt },
        { "Alt+Left", typed (K::leftKey, alt), std::nullopt },
        { "Right", typed (K::rightKey), Action::panRight },
        { "number-pad *", typed (K::numberPadMultiply), Action::octaveUp },
        { "number-pad * from X11", typed ('*'), Action::octaveUp },
        { "Shift+8 typed as *", typed ('8', shift, '*'), Action::octaveUp },
        { "Shift+8 from X11", typed ('*', shift), Action::octaveUp },
        { "number-pad + from X11", typed ('+'), Action::semitoneUp },
        { "Shift+= is nothing", typed ('+', shift), std::nullopt },
        { "=", typed ('='), Action::semitoneUp },
        { "-", typed ('-'), Action::semitoneDown },
        { "number-pad - from X11, as the soft hyphen's code", typed (0xad, 0, '-'), Action::semitoneDown },
        { "number-pad /", typed (K::numberPadDivide), Action::octaveDown },
        { "/", typed ('/'), Action::octaveDown },
        { "Escape", typed (K::escapeKey), Action::closeRecording },
        { "Shift+Escape", typed (K::escapeKey, shift), std::nullopt },
        { "[ is left to the note keys", typed ('['), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found = shortcuts::find (c.key);
        ASSERT_EQ (found.has_value(), c.action.has_value());
        if (found)
        {
            EXPECT_EQ ((int) *found, (int) *c.action);
        }
    }
}

TEST (MainComponentShortcuts, KeysMoveTheirKnobsAndButtons)
{
    using Access = MainComponentKeysAccess;

    struct Case
    {
        const char* name;
        std::function<void (Access&)> setup;
        std::vector<K> keys;
        std::function<double (Access&)> read;
        double expected;
        bool handled = true;
    };

    const auto level = [] (Access& a) { return (double) a.masterProKnob().getLevel(); };
    const auto levelCallback = [] (Access& a) { return (double) a.masterProLevel(); };
    const auto toneMax = [] (Access& a) { return a.toneMaxKnob().slider.getValue(); };
    const auto volume = [] (Access& a) { return (double) a.volumeKnob().getValue(); };
    const auto pitch = [] (Access& a) { return (double) a.pitchKnob().getValue(); };
    const auto pan = [] (Access& a) { return (double) a.panKnob().getPan(); };
    const auto setLevel = [] (int l) { return [l] (Access& a) { a.masterProKnob().setLevel (l); }; };
    const auto setToneMax = [] (double v) { return [v] (Access& a) { a.toneMaxKnob().slider.setValue (v, juce::dontSendNotification); }; };
    const auto setPitch = [] (float v) { return [v] (Access& a) { a.pitchKnob().setValue (v); }; };
    const auto toggled = [] (juce::TextButton& (Access::*button)()) { return [button] (Access& a) { return (double) (a.*button)().getToggleState(); }; };
    const auto nothing = [] (Access&) {};

    const K shiftA = typed ('A', shift), ctrlQ = typed ('q', ctrl), ctrlR = typed ('r', ctrl);

    const Case cases[] = {
        { "Shift+A from 17 reaches the top level 19", setLevel (17), { shiftA }, level, 19 },
        { "Shift+A at 19 stays", setLevel (17), { shiftA, shiftA }, level, 19 },
        { "Shift+A runs the level callback", setLevel (2), { shiftA }, levelCallback, 7 },
        { "Shift+S at 3 stops at 0", setLevel (3), { typed ('S', shift) }, level, 0 },
        { "Shift+Q at 98 stops at 100", setToneMax (98), { typed ('Q', shift) }, toneMax, 100 },
        { "Shift+W at 2 stops at 0", setToneMax (2), { typed ('W', shift) }, toneMax, 0 },
        { "Ctrl+Q mutes 73", setToneMax (73), { ctrlQ }, toneMax, 0 },
        { "Ctrl+Q again restores 73", setToneMax (73), { ctrlQ, ctrlQ }, toneMax, 73 },
        { "Ctrl+Q on a never-muted 0 gives 50", setToneMax (0), { ctrlQ }, toneMax, 50 },
        { "Ctrl+Shift+Q is no shortcut", setToneMax (73), { typed ('Q', ctrl | shift) }, toneMax, 73, false },
        { "Ctrl+W mutes SpatialMax", [] (Access& a) { a.spatialMaxKnob().slider.setValue (40.0, juce::dontSendNotification); },
          { typed ('w', ctrl) }, [] (Access& a) { return a.spatialMaxKnob().slider.getValue(); }, 0 },
        { "Ctrl+E on a never-muted TexturePro gives 50", [] (Access& a) { a.textureProKnob().slider.setValue (0.0, juce::dontSendNotification); },
          { typed ('e', ctrl) }, [] (Access& a) { return a.textureProKnob().slider.getValue(); }, 50 },
        { "Ctrl+T twice restores MetaControl", [] (Access& a) { a.metaControlKnob().slider.setValue (60.0, juce::dontSendNotification); },
          { typed ('t', ctrl), typed ('t', ctrl) }, [] (Access& a) { return a.metaControlKnob().slider.getValue(); }, 60 },
        { "Ctrl+R on a never-muted level 0 gives 19", setLevel (0), { ctrlR }, level, 19 },
        { "Ctrl+R twice restores level 12", setLevel (12), { ctrlR, ctrlR }, level, 12 },
        { "Up from 100 gives 105", [] (Access& a) { a.volumeKnob().setValue (100.0f); }, { typed (K::upKey) }, volume, 105 },
        { "Up sets the gain as the knob does", [] (Access& a) { a.volumeKnob().setValue (100.0f); }, { typed (K::upKey) },
          [] (Access& a) { return (double) a.volumeGain(); }, 1.15 },
        { "Down at 3 gives 0", [] (Access& a) { a.volumeKnob().setValue (3.0f); }, { typed (K::downKey) }, volume, 0 },
        { "Left at -0.95 stops at -1", [] (Access& a) { a.panKnob().setPan (-0.95f); }, { typed (K::leftKey) }, pan, -1 },
        { "Right from 0.5 gives 0.6", [] (Access& a) { a.panKnob().setPan (0.5f); }, { typed (K::rightKey) }, pan, 0.6 },
        { "0 centres the pan", [] (Access& a) { a.panKnob().setPan (0.4f); }, { typed ('0') }, pan, 0 },
        { "number-pad * from 1.5 octaves gives 2", setPitch (1.5f), { typed (K::numberPadMultiply) }, pitch, 2 },
        { "X11's number-pad * from 1.5 gives 2", setPitch (1.5f), { typed ('*') }, pitch, 2 },
        { "Shift+8 from 0 gives 1", setPitch (0.0f), { typed ('8', shift, '*') }, pitch, 1 },
        { "= twice gives two semitones", setPitch (0.0f), { typed ('='), typed ('=') }, pitch, 2.0 / 12.0 },
        { "- gives one semitone down", setPitch (0.0f), { typed ('-') }, pitch, -1.0 / 12.0 },
        { "/ from -1.5 stops at -2", setPitch (-1.5f), { typed ('/') }, pitch, -2 },
        { "L turns LOOP on", nothing, { typed ('l') }, [] (Access& a) { return (double) a.loopButton().getToggleState(); }, 1 },
        { "R turns PLAYREV on", nothing, { typed ('r') }, toggled (&Access::playRevButton), 1 },
        { "R shows PLAYREV's caption", nothing, { typed ('r') },
          [] (Access& a) { return (double) (a.playRevButton().getButtonText() == "PLAYREV"); }, 1 },
        { "M turns METER on", nothing, { typed ('m') }, toggled (&Access::meterButton), 1 },
        { "K turns KEYS on", nothing, { typed ('k') }, toggled (&Access::keysButton), 1 },
        { "F freezes", nothing, { typed ('f') }, [] (Access& a) { return (double) a.frozen(); }, 1 },
        { "Shift+Z twice thaws", nothing, { typed ('Z', shift), typed ('Z', shift) }, [] (Access& a) { return (double) a.frozen(); }, 0 },
        { "F2 shows the stereo panel", nothing, { typed (K::F2Key) },
          [] (Access& a) { return (double) (a.stereoUtilityPanelState() != MainComponent::panelHidden); }, 1 },
        { "Ctrl+A takes its key", nothing, { typed ('a', ctrl) }, level, 0 },
    };

    Window w;
    auto& a = w.access;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        a.resetShortcutState();
        c.setup (a);

        bool handled = false;
        for (const auto& key : c.keys)
            handled = a.press (key);

        EXPECT_EQ (handled, c.handled);
        EXPECT_NEAR (c.read (a), c.expected, 1.0e-5);
    }
}

TEST (MainComponentShortcuts, GlideResetAndEscape)
{
    Window w;
    auto& a = w.access;

    EXPECT_TRUE (a.press (typed ('2', ctrl)));
    EXPECT_TRUE (a.glideActive());
    EXPECT_EQ (a.glideTarget(), 1.0f);
    EXPECT_FLOAT_EQ (a.glideRate(), 1.0f / 6.0f);

    a.pitchKnob().setValue (0.7f);
    EXPECT_TRUE (a.press (typed ('`', ctrl)));
    EXPECT_FALSE (a.glideActive());
    EXPECT_EQ (a.pitchKnob().getValue(), 0.0f);

    // Escape belongs to the recording panel only while it is shown.
    EXPECT_FALSE (a.press (typed (K::escapeKey)));

    a.recordingWindow().setVisible (true);
    a.captureButton().setButtonText ("....");
    EXPECT_TRUE (a.press (typed (K::escapeKey)));
    EXPECT_FALSE (a.recordingWindow().isVisible());
    EXPECT_EQ (a.captureButton().getButtonText(), "CAPTURE");
    EXPECT_FALSE (a.press (typed (K::escapeKey)));
}

TEST (MainComponentShortcuts, NoteKeysPlayInTheOctaveInForceAndReleaseTheNoteTheyStarted)
{
    Window w;
    auto& a = w.access;
    HeldKeys keyboard;

    // KEYS on but nothing to play: the note keys are not taken.
    a.setKeys (true);
    EXPECT_FALSE (a.press (typed ('z')));

    a.load (w.write ("keys.wav"));
    a.setKeys (true);

    // Z at octave 4 is note 48; its key repeat starts nothing more.
    keyboard.down ('z');
    EXPECT_TRUE (a.press (typed ('z')));
    EXPECT_TRUE (a.press (typed ('z')));
    w.render();
    EXPECT_EQ (w.voices(), juce::StringArray ({ "48" }));

    // "]" while Z is held: its release still ends the 48 it started.
    EXPECT_TRUE (a.press (typed (']')));
    EXPECT_EQ (a.noteText(), "C5");
    EXPECT_FALSE (a.keyStateChanged());
    keyboard.up ('z');
    EXPECT_TRUE (a.keyStateChanged());
    EXPECT_EQ (a.heldNotes(), 0u);
    w.render();
    EXPECT_EQ (w.voices(), juce::StringArray ({ "48~" }));

    // Z and S held, S comes up: one release, for S's note only.
    keyboard.down ('z');
    keyboard.down ('s');
    EXPECT_TRUE (a.press (typed ('z')));
    EXPECT_TRUE (a.press (typed ('s')));
    keyboard.up ('s');
    EXPECT_TRUE (a.keyStateChanged());
    EXPECT_EQ (a.heldNotes(), 1u);
    w.render();
    EXPECT_EQ (w.voices(), juce::StringArray ({ "48~", "60", "61~" }));

    // Keys that are neither notes nor shortcuts stay free.
    EXPECT_FALSE (a.press (typed ('a')));
    EXPECT_FALSE (a.press (typed ('Z', ctrl | alt)));

    // The octave keys stop at 0 and 8 and are taken either way.
    struct Octave { int from; int key; int to; const char* label; };
    for (const auto& o : { Octave { 0, '[', 0, "C5" }, Octave { 8, ']', 8, "C5" }, Octave { 1, '[', 0, "C0" } })
    {
        a.setOctave (o.from);
        EXPECT_TRUE (a.press (typed (o.key)));
        EXPECT_EQ (a.octave(), o.to);
        EXPECT_EQ (a.noteText(), o.label);
    }

    // KEYS off: nothing is played or released, and Z stays held, but its note ends and does
    // not come back with KEYS.
    a.setKeys (false);
    keyboard.up ('z');
    EXPECT_FALSE (a.press (typed ('x')));
    EXPECT_FALSE (a.keyStateChanged());
    EXPECT_EQ (a.heldNotes(), 1u);
    w.render();
    EXPECT_EQ (w.voices(), juce::StringArray());
    a.setKeys (true);
    w.render();
    EXPECT_EQ (w.voices(), juce::StringArray());
}

TEST (MainComponentKeys, AHeldNoteEndsWithItsKeyAfterAnyOctaveChangeAndEveryNoteWithALoad)
{
    Window w;
    auto& a = w.access;
    HeldKeys keyboard;
    a.load (w.write ("octaves.wav"));
    a.setKeys (true);

    // The release (0.1 s) is 4,800 samples at 48 kHz: ten blocks and one to spare.
    const auto renderRelease = [&w] { for (int i = 0; i < 11; ++i) w.render(); };

    struct Change { const char* name; std::function<void()> change; int startedAs; };
    const Change changes[] = {
        { "]", [&] { a.press (typed (']')); }, 48 },
        { "[", [&] { a.press (typed ('[')); }, 48 },
        { "menu up", [&] { a.chooseKeysMenu (3); }, 48 },
        { "menu down", [&] { a.chooseKeysMenu (4); }, 48 },
        { "menu reset", [&] { a.chooseKeysMenu (5); }, 36 },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        a.setOctave (c.startedAs / 12);
        keyboard.down ('z');
        ASSERT_TRUE (a.press (typed ('z')));
        w.render();
        ASSERT_EQ (w.voices(), juce::StringArray ({ juce::String (c.startedAs) }));

        c.change();
        EXPECT_NE (a.octave(), c.startedAs / 12);
        keyboard.up ('z');
        EXPECT_TRUE (a.keyStateChanged());
        renderRelease();
        EXPECT_EQ (w.voices(), juce::StringArray());
    }

    // A load ends every note, those whose keys are still down too.
    a.setOctave (4);
    keyboard.down ('z');
    keyboard.down ('x');
    EXPECT_TRUE (a.press (typed ('z')));
    EXPECT_TRUE (a.press (typed ('x')));
    w.render();
    EXPECT_EQ (w.voices().size(), 2);
    a.load (w.write ("next.wav"));
    renderRelease();
    EXPECT_EQ (w.voices(), juce::StringArray());
    keyboard.up ('z');
    keyboard.up ('x');
    a.keyStateChanged();
}



TEST (MainComponentKeys, AHeldKeysRepeatsKeepItsNoteOn)
{
    // The desktop's key repeat as the X server sends it where it cannot leave the releases out:
    // a release and a press of the held key with one time stamp, every 40 ms. The window is
    // told of the release before the press reaches it. One note sounds throughout and is
    // released with the key's real release.
    Window w;
    auto& a = w.access;
    HeldKeys keyboard;
    platform::setReleaseSettleTime (platform::keyRepeatSettleTime);
    a.load (w.write ("repeat.wav"));
    a.setKeys (true);

    keyboard.down ('q');
    EXPECT_TRUE (a.press (typed ('q')));
    for (int repeat = 0; repeat < 12; ++repeat)
    {
        keyboard.up ('q');
        EXPECT_FALSE (a.keyStateChanged()) << repeat;
        keyboard.down ('q');
        EXPECT_TRUE (a.press (typed ('q'))) << repeat;
        EXPECT_FALSE (a.keyStateChanged()) << repeat;
        test_support::pumpFor (40);
        w.render();
        EXPECT_EQ (w.voices(), juce::StringArray ({ "60" })) << repeat;
    }

    keyboard.up ('q');
    a.keyStateChanged();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return a.heldNotes() == 0; }));
    w.render();
    EXPECT_EQ (w.voices(), juce::StringArray ({ "60~" }));

    // KEYS off while a key waits out its release: nothing is released by itself.
    keyboard.down ('z');
    EXPECT_TRUE (a.press (typed ('z')));
    keyboard.up ('z');
    EXPECT_FALSE (a.keyStateChanged());
    a.setKeys (false);
    test_support::pumpFor (3 * (int) platform::keyRepeatSettleTime.count());
    EXPECT_EQ (a.heldNotes(), 1u);

    platform::setReleaseSettleTime (std::chrono::milliseconds (0));
}

// The KEYS menu (or any menu or dialog) takes the keyboard focus: the keys' events go to it and
// this window hears of no release. The key's own state still ends its note when it comes up,
// not when the menu opens, however the menu closes; and the next press of the key plays.
TEST (MainComponentKeys, AKeyLetGoWhileAMenuHoldsTheFocusEndsItsNote)
{
    Window w;
    auto& a = w.access;
    HeldKeys keyboard;
    a.load (w.write ("menu.wav"));
    a.setKeys (true);

    // The release (0.1 s) is 4,800 samples at 48 kHz: ten blocks and one to spare.
    const auto renderRelease = [&w] { for (int i = 0; i < 11; ++i) w.render(); };

    struct Close { const char* name; std::function<void()> close; const char* next; };
    const Close closes[] = {
        { "Escape", [] {}, "48" },
        { "an item chosen (Octave Up)", [&a] { a.chooseKeysMenu (3); }, "60" },
    };

    for (const auto& c : closes)
    {
        SCOPED_TRACE (c.name);
        a.setOctave (4);
        keyboard.down ('z');
        ASSERT_TRUE (a.press (typed ('z')));
        w.render();
        ASSERT_EQ (w.voices(), juce::StringArray ({ "48" }));

        // The menu is open and has the focus; the key is still held: its note plays on.
        a.showKeysMenu();
        test_support::pumpFor (60);
        w.render();
        EXPECT_EQ (w.voices(), juce::StringArray ({ "48" }));

        // Let go over the menu: no key event reaches this window.
        keyboard.up ('z');
        ASSERT_TRUE (test_support::pumpUntil ([&] { return a.heldNotes() == 0; }));
        w.render();
        EXPECT_EQ (w.voices(), juce::StringArray ({ "48~" }));
        EXPECT_FALSE (a.askingAfterHeldKeys()) << "no key held, nothing asked";

        juce::PopupMenu::dismissAllActiveMenus();
        c.close();
        test_support::runPendingMessages();
        renderRelease();
        EXPECT_EQ (w.voices(), juce::StringArray());

        // The key struck again plays a note.
        keyboard.down ('z');
        EXPECT_TRUE (a.press (typed ('z')));
        w.render();
        EXPECT_EQ (w.voices(), juce::StringArray ({ c.next }));
        keyboard.up ('z');
        EXPECT_TRUE (a.keyStateChanged());
        renderRelease();
    }
}

TEST (MainComponentKeys, ANoteOffWaitsOnlyTheSettleTimeWhereRepeatsComeWithReleases)
{
    // The window's own call-back, on the message loop's timers: with no further key event the
    // note-off comes by itself, and never before the settle time ends. That it comes when the
    // settle time ends and not a tick later is the key releases' own test, on a scripted clock:
    // on a busy machine the framework's timers arrive late by any amount.
    Window w;
    auto& a = w.access;
    HeldKeys keyboard;
    platform::setReleaseSettleTime (platform::keyRepeatSettleTime);
    a.load (w.write ("release.wav"));
    a.setKeys (true);
    const auto settle = (double) platform::keyRepeatSettleTime.count();

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        SCOPED_TRACE (attempt);
        keyboard.down ('q');
        ASSERT_TRUE (a.press (typed ('q')));
        keyboard.up ('q');
        const auto lifted = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE (a.keyStateChanged());
        ASSERT_TRUE (test_support::pumpUntil ([&] { return a.heldNotes() == 0; }));
        EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - lifted, settle - 1.0);
    }

    platform::setReleaseSettleTime (std::chrono::milliseconds (0));
}

TEST (MainComponentDrops, OnlyTheAcceptedExtensionsLoad)
{
    Window w;
    auto& a = w.access;

    // Every file holds WAV data, so only the name decides.
    const auto first = w.write ("first.wav");
    for (const auto* name : { "song.WAV", "song.aif", "song.ogg", "other.wav", "dir.wav/song" })
        w.write (name);
    a.load (first);
    ASSERT_EQ (a.loadedFile(), first);

    struct Case { std::vector<const char*> names; bool interested; const char* loads; };
    const Case cases[] = {
        { { "song.aif" }, false, nullptr },
        { { "song.ogg" }, false, nullptr },
        { { "dir.wav/song" }, false, nullptr },
        { { "song.WAV" }, true, "song.WAV" },
        { { "song.aif", "other.wav", "song.WAV" }, true, "other.wav" },
        { { "take.mp3" }, true, nullptr },
        { { "take.AIFF" }, true, nullptr },
        { { "take.flac" }, true, nullptr },
    };

    auto expected = first;

    for (const auto& c : cases)
    {
        juce::StringArray paths;
        for (const auto* name : c.names)
            paths.add (w.scratch.file (name).getFullPathName());
        SCOPED_TRACE (paths.joinIntoString (", "));

        EXPECT_EQ (w.mc.isInterestedInFileDrag (paths), c.interested);
        w.mc.filesDropped (paths, 10, 10);
        test_support::waitForAudioLoad (w.mc);

        if (c.loads != nullptr)
            expected = w.scratch.file (c.loads);
        EXPECT_EQ (a.loadedFile(), expected);
    }
}
}  // namespace shortcuts_test
