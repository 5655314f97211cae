/*
 * Checks the main window's MIDI handling by building a MainComponent with its audio device shut
 * down inside a temporary home folder, calling its MIDI input handler directly as the MIDI thread
 * would, and then running queued messages so that work posted to the message thread lands before
 * the checks. The Window helper owns that home folder, a scratch folder, the component and its
 * access object, and can write a mapping file before the component exists so that the window reads
 * it at start. Most tests are tables of cases, or of steps that build on one another, each run
 * under SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include "main/MainComponentChainAccess.h"
#include "main/MainComponentTestAccess.h"
#include "main/midi/MainComponentMidiAccess.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/ScopedHome.h"

#include <cmath>

namespace main_component_midi_test
{

// The window's MIDI side, driven the way the MIDI thread drives it (the input callback called
// directly) and through the learn and device menus' handlers: learning and the mapping file,
// mapped controllers moving knobs, clock tempo, Start/Stop/Continue, sampler notes and the
// device menu.

namespace
{
    // Expected learn and MIDI button colours: idleColour when nothing is waiting or open,
    // learningColour while the learn button waits for a controller.
    const juce::Colour idleColour (0xff87ceeb);
    const juce::Colour learningColour (0xffffa500);

    // The mapping file inside the test's own Documents folder, where the Window writes seed text
    // and fileText reads back what the window saved.
    juce::File mappingFile (const test_support::ScopedHome& home)
    {
        return home.documents().getChildFile ("TavroFx_MidiMappings.json");
    }

    /** HOME first, so the window reads its mapping file from the test's own Documents folder. */
    struct Window
    {
        // The order matters: the mapping file must exist before MainComponent is built, because
        // the window starts reading it during construction. Passing false for waitForTheFile
        // returns before that read lands, so a test can act in the gap.
        explicit Window (const juce::String& mappingText = {}, bool waitForTheFile = true)
        {
            // With empty text no file is written at all, which is why fileText reports "(none)"
            // until the first change.
            if (mappingText.isNotEmpty())
            {
                // The temporary Documents folder may not exist yet, so it is created before the
                // file is written.
                home.documents().createDirectory();
                // Written without a byte-order mark and with CRLF line endings, the same line
                // endings the window uses when it writes the file.
                mappingFile (home).replaceWithText (mappingText, false, false, "\r\n");
            }

            mc = std::make_unique<MainComponent>();
            mc->shutdownAudio();   // no device thread: the test pulls blocks itself
            // A 512-sample block at 48 kHz, since the test pulls blocks itself instead of a device
            // thread doing it.
            mc->prepareToPlay (512, 48000.0);
            MainComponentChainAccess (*mc).keepChainOut();
            // The members are destroyed in reverse order, so the access object goes before the
            // component it wraps, and the component goes before the scratch and home folders.
            access = std::make_unique<MainComponentMidiAccess> (*mc);
            if (waitForTheFile)
                MainComponentMidiAccess::waitForReads();   // the mapping file is read behind the window
        }

        void loadFile()
        {
            // One second of mono 16-bit audio at a constant 0.25 (48000 frames at 48 kHz), enough
            // to give the transport a source with a length.
            const auto file = scratch.file ("song.wav");
            ASSERT_TRUE (audiofixtures::writeWav (file, 48000.0, 1, 48000, [] (int, int) { return 0.25f; }, 16));
            access->load (file);
            ASSERT_TRUE (access->transport().hasSource());
        }

        juce::String fileText() const
        {
            // The file is written behind the window.
            EXPECT_TRUE (MainComponentTestAccess (*mc).waitForSaves());
            // Called only after pending saves finish, so the text is what the last change wrote;
            // "(none)" means nothing has been written yet.
            return mappingFile (home).existsAsFile() ? mappingFile (home).loadFileAsString() : juce::String ("(none)");
        }

        /** The six knob items of the learn menu. */
        juce::String knobItems() const
        {
            // itemTexts gives each item as "id:text"; only knob items have ids of 100 or more
            // (100..105), so the header, separator, clear and cancel items, whose ids are 0, 1 and
            // 2, are dropped. The id prefix is then cut off.
            juce::StringArray knobs;

            for (const auto& item : MainComponentMidiAccess::itemTexts (access->learnMenu()))
                if (item.getIntValue() >= 100)
                    knobs.add (item.fromFirstOccurrenceOf (":", false, false));

            return knobs.joinIntoString ("|");
        }

        test_support::ScopedHome home;
        audiofixtures::ScratchFolder scratch;
        std::unique_ptr<MainComponent> mc;
        std::unique_ptr<MainComponentMidiAccess> access;
    };

    // All test controllers arrive on channel 1.
    juce::MidiMessage cc (int controller, int value) { return juce::MidiMessage::controllerEvent (1, controller, value); }

    // knobItems for six unmapped knobs, in menu order 100..105.
    const juce::String allFree = "ToneMax [---]|SpatialMax [---]|MasterPro [---]|TexturePro [---]|MetaControl [---]|MathControl [---]";
}

TEST (MidiLearn, LearnMenuStepsAssignReportAndRewriteTheFile)
{
    Window w;
    auto& a = *w.access;

    using Act = std::function<void (MainComponentMidiAccess&)>;
    // menu (id) replays a learn-menu result: 100 + k picks knob k, 1 clears all mappings, 2
    // cancels learning and 0 is a dismissed menu.
    const auto menu = [] (int id) -> Act { return [id] (MainComponentMidiAccess& x) { x.learnMenu (id); }; };
    const auto ccs = [] (std::vector<int> controllers) -> Act
    {
        // Each controller is sent with value 99; the value only matters in that no knob may move
        // to it.
        return [controllers] (MainComponentMidiAccess& x) { for (int c : controllers) x.midi (cc (c, 99)); };
    };

    // Each step gives the button text, the knob items, the file text and the one alert expected
    // after it. The burst step shows that only the first controller is learned: 75 and 76 arrive
    // after learning ends, are unmapped and change nothing. Clearing while waiting empties the
    // mappings and writes "{\r\n}" but leaves the wait for TexturePro in place.
    struct Step { const char* what; Act act; const char* button; juce::String knobs; const char* file; const char* alert; };

    // Each step on top of the ones before; the file is written only by a change.
    const Step steps[] = {
        { "choose ToneMax", menu (100), "LEARNING: ToneMax", allFree, "(none)", "" },
        { "move 21", ccs ({ 21 }), "LEARN",
          "ToneMax [CC 21]|SpatialMax [---]|MasterPro [---]|TexturePro [---]|MetaControl [---]|MathControl [---]",
          "{\r\n  \"cc21\": 0\r\n}", "CC 21 assigned to ToneMax" },
        { "21 learned for SpatialMax frees ToneMax", [&] (auto& x) { menu (101) (x); ccs ({ 21 }) (x); }, "LEARN",
          "ToneMax [---]|SpatialMax [CC 21]|MasterPro [---]|TexturePro [---]|MetaControl [---]|MathControl [---]",
          "{\r\n  \"cc21\": 1\r\n}", "CC 21 assigned to SpatialMax" },
        { "a burst: the first controller is learned, once", [&] (auto& x) { menu (100) (x); ccs ({ 74, 75, 76 }) (x); }, "LEARN",
          "ToneMax [CC 74]|SpatialMax [CC 21]|MasterPro [---]|TexturePro [---]|MetaControl [---]|MathControl [---]",
          "{\r\n  \"cc21\": 1,\r\n  \"cc74\": 0\r\n}", "CC 74 assigned to ToneMax" },
        { "another knob retargets the wait", [&] (auto& x) { menu (102) (x); menu (103) (x); }, "LEARNING: TexturePro",
          "ToneMax [CC 74]|SpatialMax [CC 21]|MasterPro [---]|TexturePro [---]|MetaControl [---]|MathControl [---]",
          "{\r\n  \"cc21\": 1,\r\n  \"cc74\": 0\r\n}", "" },
        { "clear while waiting keeps waiting", menu (1), "LEARNING: TexturePro", allFree, "{\r\n}", "" },
        { "the next controller is assigned", ccs ({ 7 }), "LEARN",
          "ToneMax [---]|SpatialMax [---]|MasterPro [---]|TexturePro [CC 7]|MetaControl [---]|MathControl [---]",
          "{\r\n  \"cc7\": 3\r\n}", "CC 7 assigned to TexturePro" },
        { "cancel learns nothing", [&] (auto& x) { menu (105) (x); menu (2) (x); ccs ({ 8 }) (x); }, "LEARN",
          "ToneMax [---]|SpatialMax [---]|MasterPro [---]|TexturePro [CC 7]|MetaControl [---]|MathControl [---]",
          "{\r\n  \"cc7\": 3\r\n}", "" },
        { "a dismissed menu does nothing", menu (0), "LEARN",
          "ToneMax [---]|SpatialMax [---]|MasterPro [---]|TexturePro [CC 7]|MetaControl [---]|MathControl [---]",
          "{\r\n  \"cc7\": 3\r\n}", "" },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        // Snapshots of two knobs taken before the step, to prove that learning a controller
        // neither applies its value nor moves a knob.
        const auto toneMax = a.knobValue (ToneMax), texturePro = a.knobValue (TexturePro);
        // Cleared so that each step sees only the alerts it raised.
        a.alerts.clear();

        s.act (a);
        // Runs posted messages, so that the learn result sent from the MIDI-thread call reaches
        // the button, the menu and the save queue.
        ASSERT_TRUE (test_support::runPendingMessages (3));

        EXPECT_EQ (a.learnButton().getButtonText(), s.button);
        // The colour follows the learning state: orange only while a target is waiting.
        EXPECT_EQ (a.learnButton().findColour (juce::TextButton::buttonColourId), a.learning() ? learningColour : idleColour);
        EXPECT_EQ (w.knobItems(), s.knobs);
        EXPECT_EQ (w.fileText(), s.file);

        // A step with no alert text expects no alert at all; otherwise exactly one, titled "MIDI
        // Learn".
        if (juce::String (s.alert).isEmpty())
        {
            EXPECT_TRUE (a.alerts.empty());
        }
        else
        {
            ASSERT_EQ (a.alerts.size(), 1u);
            EXPECT_EQ (a.alerts[0].title, "MIDI Learn");
            EXPECT_EQ (a.alerts[0].message, s.alert);
        }

        // A learned controller's value is not applied, and learning moves no knob.
        EXPECT_EQ (a.knobValue (ToneMax), toneMax);
        EXPECT_EQ (a.knobValue (TexturePro), texturePro);
    }
}

TEST (MidiLearn, LearnMenuItemsAndCancelOnlyWhileLearning)
{
    Window w;
    auto& a = *w.access;

    // The learn menu always has ten items: header (id 0), six knobs (100..105), a separator "0:",
    // Clear All (1) and Cancel (2). In itemTexts a trailing "-" marks a disabled item.
    const auto expectMenu = [&] (const char* cancelItem)
    {
        const auto items = MainComponentMidiAccess::itemTexts (a.learnMenu());
        ASSERT_EQ (items.size(), 10);
        EXPECT_EQ (items[0], "0:MIDI Learn - Select Knob to Map");
        EXPECT_EQ (items[1], "100:ToneMax [---]");
        EXPECT_EQ (items[6], "105:MathControl [---]");
        EXPECT_EQ (items[7], "0:");
        EXPECT_EQ (items[8], "1:Clear All Mappings");
        EXPECT_EQ (items[9], cancelItem);
    };

    // Cancel is disabled while nothing is waiting, enabled once a knob is picked, and disabled
    // again after cancelling.
    expectMenu ("2:Cancel Learn Mode-");
    a.learnMenu (104);
    // Result 104 picks knob index 4, MetaControl; learnTarget then reports it, and -1 means no
    // target.
    EXPECT_EQ (a.learnTarget(), MetaControl);
    expectMenu ("2:Cancel Learn Mode");
    a.learnMenu (2);
    EXPECT_EQ (a.learnTarget(), -1);
    expectMenu ("2:Cancel Learn Mode-");
}

TEST (MidiLearn, TheFileIsReadAtStartAndAFileItCannotReadIsLeftUntilTheNextChange)
{
    {
        // Only lowercase "cc" names with knob numbers 0..5 are read, by their whole part: "CC22"
        // is skipped, cc23's 7 is out of range, and cc24's 2.9 gives knob 2, MasterPro.
        Window w ("{\r\n  \"cc21\": 0,\r\n  \"CC22\": 1,\r\n  \"cc23\": 7,\r\n  \"cc24\": 2.9\r\n}");
        EXPECT_EQ (w.knobItems(), "ToneMax [CC 21]|SpatialMax [---]|MasterPro [CC 24]|TexturePro [---]|MetaControl [---]|MathControl [---]");
    }

    // An unterminated object, a top-level array and non-JSON each leave every knob free, and the
    // file stays as it was until a change overwrites it.
    for (const char* unreadable : { "{\"cc21\": 0", "[{\"cc21\": 0}]", "garbage" })
    {
        SCOPED_TRACE (unreadable);
        Window w (unreadable);
        EXPECT_EQ (w.knobItems(), allFree);
        EXPECT_EQ (w.fileText(), unreadable);

        // Clear All is a change, so the unreadable file is replaced by an empty object.
        w.access->learnMenu (1);
        EXPECT_EQ (w.fileText(), "{\r\n}");
    }
}

// Documents may be on a share that stops answering: the window comes up without waiting for the
// file, and a change made before the file was read is the newer one.
TEST (MidiLearn, TheFileIsReadBehindTheWindowAndAChangeMadeMeanwhileStays)
{
    const juce::String mapped ("{\"cc21\": 0}");
    {
        // Not waiting for the read, so the knobs are still free until waitForReads lets it land.
        Window w (mapped, false);
        EXPECT_EQ (w.knobItems(), allFree);
        MainComponentMidiAccess::waitForReads();
        EXPECT_EQ (w.knobItems(), "ToneMax [CC 21]|SpatialMax [---]|MasterPro [---]|TexturePro [---]|MetaControl [---]|MathControl [---]");
    }
    {
        Window w (mapped, false);
        // A clear made before the read finishes wins: the mapping read afterwards is discarded,
        // and the file keeps the cleared state.
        w.access->learnMenu (1);   // cleared before the file landed
        MainComponentMidiAccess::waitForReads();
        EXPECT_EQ (w.knobItems(), allFree);
        EXPECT_EQ (w.fileText(), "{\r\n}");
    }
}

TEST (MidiInput, MappedControllersMoveTheirKnobs)
{
    // Controllers 1..6 map to knob indices 0..5, one per knob.
    Window w ("{\"cc1\": 0, \"cc2\": 1, \"cc3\": 2, \"cc4\": 3, \"cc5\": 4, \"cc6\": 5}");
    auto& a = *w.access;

    // Most knobs take value / 127 * 100; for example, 64 gives 6400 / 127, about 50.39.
    // MasterPro's level is trunc(100 * v / 127) capped at 19: 24 gives 18.9, so 18; 25 gives 19.7,
    // so 19; 127 would give 100 but stops at 19.
    struct Case { int controller, value, knob; double expected; };
    const Case cases[] = {
        { 1, 127, ToneMax, 100.0 }, { 1, 0, ToneMax, 0.0 }, { 1, 64, ToneMax, 6400.0 / 127.0 },
        { 2, 127, SpatialMax, 100.0 }, { 4, 1, TexturePro, 100.0 / 127.0 }, { 5, 127, MetaControl, 100.0 },
        { 6, 127, MathControl, 100.0 }, { 6, 0, MathControl, 0.0 },
        // MasterPro takes the level trunc(100 * value / 127), at most 19.
        { 3, 24, MasterPro, 18.0 }, { 3, 25, MasterPro, 19.0 }, { 3, 127, MasterPro, 19.0 }, { 3, 0, MasterPro, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("cc" + juce::String (c.controller) + " = " + juce::String (c.value));
        a.midi (cc (c.controller, c.value));
        ASSERT_TRUE (test_support::runPendingMessages (3));
        // A tolerance of 0.051, slightly more than half a hundredth, allows for knob rounding.
        EXPECT_NEAR (a.knobValue (c.knob), c.expected, 0.051);
    }

    // An unmapped controller moves nothing.
    std::array<double, 6> before {};
    // Knob indices 0..5 are passed as plain ints, the same values as the named knobs used above.
    for (int k = 0; k < 6; ++k)
        before[(size_t) k] = a.knobValue (k);

    // Controllers 7 and 0 have no mapping in this file.
    a.midi (cc (7, 127));
    a.midi (cc (0, 127));
    ASSERT_TRUE (test_support::runPendingMessages (3));

    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (a.knobValue (k), before[(size_t) k]) << k;
}

TEST (MidiInput, ClockSetsTheTempoWhileSyncIsOn)
{
    // MIDI clock runs 24 ticks per quarter note, so the milliseconds per tick are 60000 / (bpm *
    // 24); 120 BPM gives about 20.83 ms.
    const auto periodFor = [] (double bpm) { return 60000.0 / (bpm * 24.0); };
    // A sentinel tempo: finding it still in place after the run means nothing was posted.
    const float untouched = 77.0f;

    struct Clocks { double bpm; int count; };
    struct Case { const char* what; bool sync; std::vector<Clocks> runs; float expected; const char* text; };

    // A run whose bpm is negative sends a MIDI Start instead of clocks. After Start the smoothing
    // restarts, so one clock at 100 posts nothing and 120 remains, while two clocks post the raw
    // 100 with no blending from the old period.
    const Case cases[] = {
        { "one clock only records its time", true, { { 120.0, 1 } }, untouched, "" },
        { "120 BPM from the second clock", true, { { 120.0, 2 } }, 120.0f, "120.0" },
        { "a steady 120 stays 120", true, { { 120.0, 50 } }, 120.0f, "120.0" },
        { "sync off ignores the clock", false, { { 120.0, 50 } }, untouched, "" },
        { "310 BPM posts nothing", true, { { 310.0, 60 } }, untouched, "" },
        { "Start resets the smoothing: one clock after it posts nothing", true, { { 120.0, 20 } , { -1.0, 0 }, { 100.0, 1 } }, 120.0f, "120.0" },
        { "Start resets the smoothing: the second posts the raw tempo", true, { { 120.0, 20 }, { -1.0, 0 }, { 100.0, 2 } }, 100.0f, "100.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        auto& a = *w.access;
        double now = 5000.0;
        // An injected clock in milliseconds, so each interval is exactly periodFor (bpm) with no
        // timing jitter.
        a.setClock ([&now] { return now; });
        a.setSync (c.sync);
        a.bpm() = untouched;
        // Compared against when a case posts nothing, since then the tempo text must not change.
        const auto textBefore = a.bpmText();

        for (const auto& run : c.runs)
        {
            if (run.bpm < 0.0)
            {
                a.midi (juce::MidiMessage::midiStart());
                continue;
            }

            for (int i = 0; i < run.count; ++i)
            {
                // Time moves forward before every clock; the first clock only records its time, so
                // the first tempo comes from the second.
                now += periodFor (run.bpm);
                a.midi (juce::MidiMessage::midiClock());
            }
        }

        ASSERT_TRUE (test_support::runPendingMessages (2));
        EXPECT_NEAR (a.bpm().load(), c.expected, 1e-3f);
        // A case with no expected text requires the text to be left as it was.
        EXPECT_EQ (a.bpmText(), juce::String (c.text).isEmpty() ? textBefore : juce::String (c.text));
    }
}

TEST (MidiInput, ATempoPostedBeforeSyncWentOffIsDropped)
{
    Window w;
    auto& a = *w.access;
    double now = 1000.0;
    a.setClock ([&now] { return now; });
    a.setSync (true);
    a.bpm() = 90.0f;

    // Two clocks 140 BPM apart post a tempo, but sync is switched off before the posted message
    // runs, so the message thread must drop it and keep 90.
    a.midi (juce::MidiMessage::midiClock());
    now += 60000.0 / (140.0 * 24.0);
    a.midi (juce::MidiMessage::midiClock());
    a.setSync (false);

    ASSERT_TRUE (test_support::runPendingMessages (2));
    EXPECT_EQ (a.bpm().load(), 90.0f);
}

TEST (MidiInput, StartStopAndContinueSteerTheTransportOnlyWithSync)
{
    enum class Msg { start, stop, cont };
    struct Case { const char* what; bool sync; bool loaded; bool playingBefore; Msg msg; bool playingAfter; double position; };

    const Case cases[] = {
        { "Start restarts from the beginning", true, true, false, Msg::start, true, 0.0 },
        { "Continue resumes where it was", true, true, false, Msg::cont, true, 0.5 },
        { "Stop stops", true, true, true, Msg::stop, false, 0.5 },
        { "Start with sync off does nothing", false, true, false, Msg::start, false, 0.5 },
        { "Continue with sync off does nothing", false, true, false, Msg::cont, false, 0.5 },
        { "Stop with sync off does nothing", false, true, true, Msg::stop, true, 0.5 },
        { "Start without a file does nothing", true, false, false, Msg::start, false, 0.0 },
        { "Continue without a file does nothing", true, false, false, Msg::cont, false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        auto& a = *w.access;
        a.stopMainTimer();

        if (c.loaded)
        {
            w.loadFile();
            // Starting at 0.5 s tells Start, which jumps to 0, apart from Continue, which resumes
            // at 0.5.
            a.transport().setPosition (0.5);
        }

        if (c.playingBefore)
            a.transport().start();

        a.setSync (c.sync);
        // Only one of Start, Stop or Continue is sent per case, and with sync off or no file
        // loaded the transport stays as it was.
        a.midi (c.msg == Msg::start ? juce::MidiMessage::midiStart()
                                    : c.msg == Msg::stop ? juce::MidiMessage::midiStop() : juce::MidiMessage::midiContinue());
        ASSERT_TRUE (test_support::runPendingMessages (2));

        EXPECT_EQ (a.transport().isPlaying(), c.playingAfter);
        EXPECT_NEAR (a.transport().getCurrentPosition(), c.position, 1e-3);
        // MIDI transport messages move only the transport; the play button's label stays "PLAY"
        // even when playback starts.
        EXPECT_EQ (a.playButton().getButtonText(), "PLAY");   // the transport only
    }
}

TEST (MidiInput, NotesPlayTheSamplerThroughItsQueue)
{
    struct Case { const char* what; bool keys; bool loaded; std::vector<juce::MidiMessage> messages; int started; bool sounding, releasing; };

    // Notes are taken on any channel (3, 1 and 16 here), and a note-on with velocity 0 releases
    // like a note-off. With KEYS off or no file, no voice is started.
    const Case cases[] = {
        { "note-on starts a voice", true, true, { juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100) }, 1, true, false },
        { "velocity 0 releases it", true, true,
          { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0) }, 1, true, true },
        { "note-off releases it", true, true,
          { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), juce::MidiMessage::noteOff (16, 64) }, 1, true, true },
        { "KEYS off: nothing", false, true, { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) }, 0, false, false },
        { "no file: nothing", true, false, { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) }, 0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        auto& a = *w.access;

        if (c.loaded)
            w.loadFile();

        a.setKeys (c.keys);

        for (const auto& m : c.messages)
            a.midi (m);

        // Notes queued by the MIDI-thread call are only acted on when drained, as the next audio
        // block would do, so the counts are read after this.
        a.sampler().drainNotes (false);   // what the next block does first
        EXPECT_EQ (a.sampler().getStartedNotes(), c.started);

        const auto& v = a.sampler().getVoices()[0];
        EXPECT_EQ (v.active, c.sounding);

        if (c.sounding)
        {
            EXPECT_EQ (v.note, 64);
            // Velocity is scaled to 0..1: 100 gives 100 / 127.
            EXPECT_FLOAT_EQ (v.velocity, 100.0f / 127.0f);
            EXPECT_EQ (v.releasing, c.releasing);
        }
    }
}

TEST (MidiInput, EveryMessageLightsTheActivityLamp)
{
    Window w;
    auto& a = *w.access;

    // Pitch wheel, program change, clock, an unmapped controller and aftertouch each set the lamp
    // directly from the MIDI-thread call, with no messages run in between.
    for (const auto& m : { juce::MidiMessage::pitchWheel (1, 100), juce::MidiMessage::programChange (1, 3),
                           juce::MidiMessage::midiClock(), cc (50, 1), juce::MidiMessage::aftertouchChange (1, 60, 9) })
    {
        SCOPED_TRACE (m.getDescription());
        // With nothing run between messages the lamp reads off again before each one, so each true
        // comes from that message alone.
        EXPECT_FALSE (a.activity());
        a.midi (m);
        EXPECT_TRUE (a.activity());
    }

    // Lets anything those messages posted run while the window is still alive.
    ASSERT_TRUE (test_support::runPendingMessages (2));
}

TEST (MidiDevices, MenuListsTheInputsAndNoneClosesTheDevice)
{
    Window w;
    auto& a = *w.access;
    // A colour set by hand before each choice, so the test can see the button being reset to idle.
    const auto openColour = juce::Colour (0xff6ec6e6);

    a.setDevices ({});
    // With no inputs, "-- None --" (id 1) is ticked and a disabled placeholder with id -1 follows
    // the separator.
    EXPECT_EQ (MainComponentMidiAccess::itemTexts (a.deviceMenu()).joinIntoString ("|"),
               "1:-- None --*|0:|-1:No MIDI Inputs Available-");

    a.setDevices ({ juce::MidiDeviceInfo ("Alpha", "no-such-device-a"), juce::MidiDeviceInfo ("Beta", "no-such-device-b") });
    // Devices get menu ids 2, 3 and so on, in list order, after None at 1.
    EXPECT_EQ (MainComponentMidiAccess::itemTexts (a.deviceMenu()).joinIntoString ("|"), "1:-- None --*|0:|2:Alpha|3:Beta");

    // A device that cannot be opened stays chosen in the menu, but the button shows none open.
    a.midiButton().setColour (juce::TextButton::buttonColourId, openColour);
    // Choosing Beta (id 3) records index 2, the id minus one, with None as 0, even though its
    // identifier cannot be opened. Beta is then ticked, nothing is open, and the button shows
    // idle.
    a.deviceMenuResult (3);
    EXPECT_EQ (a.deviceIndex(), 2);
    EXPECT_FALSE (a.deviceOpen());
    EXPECT_EQ (MainComponentMidiAccess::itemTexts (a.deviceMenu()).joinIntoString ("|"), "1:-- None --|0:|2:Alpha|3:Beta*");
    EXPECT_EQ (a.midiButton().findColour (juce::TextButton::buttonColourId), idleColour);

    // A dismissed device menu (0) keeps the current choice.
    a.deviceMenuResult (0);
    EXPECT_EQ (a.deviceIndex(), 2);

    a.midiButton().setColour (juce::TextButton::buttonColourId, openColour);
    // None resets the index to 0 and the name to "None", puts "MIDI" back on the button and
    // returns it to idle.
    a.deviceMenuResult (1);
    EXPECT_EQ (a.deviceIndex(), 0);
    EXPECT_FALSE (a.deviceOpen());
    EXPECT_EQ (a.deviceName(), "None");
    EXPECT_EQ (a.midiButton().getButtonText(), "MIDI");
    EXPECT_EQ (a.midiButton().findColour (juce::TextButton::buttonColourId), idleColour);
    EXPECT_EQ (MainComponentMidiAccess::itemTexts (a.deviceMenu()).joinIntoString ("|"), "1:-- None --*|0:|2:Alpha|3:Beta");
}

TEST (FinalizerLoudnessRestart, ANewFileAndEveryStartFromAStopButNoResume)
{
    enum class Action { load, play, stop, midiStart, midiStop, midiContinue };
    struct Step { const char* what; Action action; bool playingAfter; unsigned restarts; };

    // The loudness measure restarts on a new file and on any start from a stop, whether by PLAY or
    // by MIDI Start or Continue, but not on resuming after a pause or on a MIDI Start while
    // already playing. Loading while playing stops the transport and counts as a new file.
    const Step steps[] = {
        { "a new file", Action::load, false, 1 },
        { "PLAY from the stop", Action::play, true, 1 },
        { "PAUSE", Action::play, false, 0 },
        { "PLAY resumes", Action::play, true, 0 },
        { "STOP", Action::stop, false, 0 },
        { "PLAY after STOP", Action::play, true, 1 },
        { "MIDI Stop pauses", Action::midiStop, false, 0 },
        { "MIDI Continue resumes", Action::midiContinue, true, 0 },
        { "MIDI Start while playing goes on", Action::midiStart, true, 0 },
        { "PAUSE again", Action::play, false, 0 },
        { "STOP after the pause", Action::stop, false, 0 },
        { "MIDI Continue after STOP", Action::midiContinue, true, 1 },
        { "MIDI Stop", Action::midiStop, false, 0 },
        { "MIDI Start from the top", Action::midiStart, true, 1 },
        { "a new file while playing", Action::load, false, 1 },
        { "PLAY from its start", Action::play, true, 1 },
    };

    Window w;
    auto& a = *w.access;
    a.stopMainTimer();
    // Sync is on throughout, so the MIDI Start, Stop and Continue steps move the transport.
    a.setSync (true);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Each step checks only the restarts it caused, as an unsigned difference from this count.
        const auto before = a.loudnessRestarts();

        switch (step.action)
        {
            case Action::load:         w.loadFile(); break;
            case Action::play:         a.pressPlay(); break;
            case Action::stop:         a.pressStop(); break;
            case Action::midiStart:    a.midi (juce::MidiMessage::midiStart()); break;
            case Action::midiStop:     a.midi (juce::MidiMessage::midiStop()); break;
            case Action::midiContinue: a.midi (juce::MidiMessage::midiContinue()); break;
        }
        ASSERT_TRUE (test_support::runPendingMessages (2));

        EXPECT_EQ (a.transport().isPlaying(), step.playingAfter);
        EXPECT_EQ (a.loudnessRestarts() - before, step.restarts);
    }
}
}  // namespace main_component_midi_test
