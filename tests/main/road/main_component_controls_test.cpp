#include <gtest/gtest.h>

#include "main/MainComponentChainAccess.h"
#include "main/road/MainComponentControlsAccess.h"
#include "support/AudioFixtures.h"

#include <cmath>

namespace main_component_controls_test
{

// The transport-side controls of the main window: what each handler leaves for the audio road,
// the keyboard sampler's controls and markers, the tempo editor and TAP, and a cancelled LOAD
// WAV chooser.

namespace
{
    struct Window
    {
        Window() : access (mc)
        {
            mc.shutdownAudio();   // no device thread: the test pulls the blocks itself
            mc.prepareToPlay (512, 48000.0);
            MainComponentChainAccess (mc).keepChainOut();
        }

        juce::File write (const juce::String& name, int frames)
        {
            const auto file = scratch.file (name);
            EXPECT_TRUE (audiofixtures::writeWav (file, 48000.0, 1, frames, [] (int, int) { return 0.25f; }, 16));
            return file;
        }

        void render (int blocks)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int b = 0; b < blocks; ++b)
                mc.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
        }

        audiofixtures::ScratchFolder scratch;
        MainComponent mc;
        MainComponentControlsAccess access;
    };
}

TEST (MainComponentControls, PitchChoosesVarispeedOrTheSpectralShift)
{
    Window w;
    auto& a = w.access;

    struct Case { bool preserve; float octaves; float rate, speed; bool shifterOn; float shift; };
    const Case cases[] = { { false, 1.0f, 2.0f, 2.0f, false, 0.0f }, { false, 3.0f, 4.0f, 4.0f, false, 0.0f },
                           { false, -4.0f, 0.25f, 0.25f, false, 0.0f }, { true, 1.0f, 1.0f, 1.0f, true, 12.0f },
                           { true, 7.0f / 12.0f, 1.0f, 1.0f, true, 7.0f }, { true, 3.0f, 1.0f, 1.0f, true, 24.0f },
                           { true, 0.0f, 1.0f, 1.0f, false, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.octaves) + (c.preserve ? " preserve" : " varispeed"));
        a.pitchMode (c.preserve);
        a.pitch (c.octaves);
        EXPECT_FLOAT_EQ (a.pitchRate(), c.rate);
        EXPECT_FLOAT_EQ (a.waveformView().getPlaybackSpeed(), c.speed);
        EXPECT_EQ (a.pitchShifter().enabled.load(), c.shifterOn);
        if (c.preserve)
        {
            EXPECT_NEAR (a.pitchShifter().getPitchShift(), c.shift, 1.0e-4f);
        }
    }
}

TEST (MainComponentControls, ShortSelectionsAndDoubleClicksClearOnlyTheLoopFlag)
{
    Window w;
    auto& a = w.access;
    a.loopRange (1.0, 2.5);
    EXPECT_TRUE (a.loopActive());

    for (const auto& range : { std::pair<double, double> { 3.0, 3.005 }, { 0.0, 0.0 } })
    {
        a.loopRange (1.0, 2.5);
        a.loopRange (range.first, range.second);
        EXPECT_FALSE (a.loopActive());
        EXPECT_EQ (a.loopStart(), 1.0);
        EXPECT_EQ (a.loopEnd(), 2.5);
    }
}

TEST (MainComponentControls, TempoEditorAppliesOnlyTempiInRange)
{
    Window w;
    auto& a = w.access;

    a.type ("120.6");
    a.returnKey();
    EXPECT_FLOAT_EQ (a.bpm(), 120.6f);
    EXPECT_EQ (a.editorText(), "121");
    EXPECT_FLOAT_EQ (a.beatClock().getTargetTempo(), 120.6f);

    // The return key's own focus change finds the shown whole number and keeps 120.6.
    a.focusLost();
    EXPECT_FLOAT_EQ (a.bpm(), 120.6f);

    for (const char* accepted : { "0.25", "400", "72.", ".5", "0128" })
    {
        a.type (accepted);
        a.returnKey();
        EXPECT_FLOAT_EQ (a.bpm(), juce::String (accepted).getFloatValue()) << accepted;
    }

    a.type ("90");
    a.focusLost();
    EXPECT_FLOAT_EQ (a.bpm(), 90.0f);
    EXPECT_EQ (a.editorText(), "90");
}

TEST (MainComponentControls, ARefusedTempoShowsTheRangeThenTheTempoInUse)
{
    // Every refused entry, by return and by leaving the box: the box says what it takes, the
    // tempo in use runs on untouched, and at the end of the notice the box shows it again.
    struct Case { const char* text; bool viaReturn; };
    const Case cases[] = {
        { "999", true }, { "999", false }, { "0", true }, { "...", true }, { "1.2.3", true }, { "1.2.3", false },
        { "0.1", true }, { "400.01", true }, { "500", false }, { "abc", true }, { ".", true }, { "", true },
    };

    const auto range = juce::String ("0.25-400");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + (c.viaReturn ? " + return" : " + focus lost"));
        Window w;
        auto& a = w.access;
        a.type ("128");
        a.returnKey();
        ASSERT_FLOAT_EQ (a.bpm(), 128.0f);

        a.type (c.text);
        c.viaReturn ? a.returnKey() : a.focusLost();
        EXPECT_EQ (a.editorText(), range);

        // The return key's own focus change leaves the notice alone.
        a.focusLost();
        EXPECT_EQ (a.editorText(), range);
        EXPECT_FLOAT_EQ (a.bpm(), 128.0f);
        EXPECT_FLOAT_EQ (a.beatClock().getTargetTempo(), 128.0f);

        a.timerTicks (a.noticeTicks() - 1);
        EXPECT_EQ (a.editorText(), range);
        a.timerTicks (1);
        EXPECT_EQ (a.editorText(), "128");
        EXPECT_FLOAT_EQ (a.bpm(), 128.0f);
    }

    // The notice fits the box as the window lays it out.
    Window w;
    auto& box = w.access.editor();
    box.setBounds (0, 0, 80, 24);
    EXPECT_LE (box.getFont().getStringWidthFloat (range) + (float) box.getLeftIndent() * 2.0f,
               (float) box.getWidth() - 2.0f * (float) box.getBorder().getLeft());
}

TEST (MainComponentControls, ARefusalNoticeGivesWayToWhatCameAfterIt)
{
    Window w;
    auto& a = w.access;

    // With no tempo known the notice ends in the placeholder.
    a.type ("999");
    a.returnKey();
    a.timerTicks (a.noticeTicks());
    EXPECT_EQ (a.editorText(), "---");
    EXPECT_FLOAT_EQ (a.bpm(), 0.0f);

    // A tempo tapped during the notice stays when it ends; so does an accepted entry.
    double now = 1000.0;
    a.setTapClock ([&now] { return now; });
    a.type ("0");
    a.returnKey();
    for (int i = 0; i < 3; ++i, now += 500.0)
        a.tap();
    a.timerTicks (a.noticeTicks());
    EXPECT_EQ (a.editorText(), "120");

    a.type ("1.2.3");
    a.returnKey();
    a.type ("66");
    a.returnKey();
    a.timerTicks (a.noticeTicks());
    EXPECT_EQ (a.editorText(), "66");
    EXPECT_FLOAT_EQ (a.bpm(), 66.0f);

    // The untouched placeholder is no entry: nothing is said.
    Window fresh;
    fresh.access.returnKey();
    EXPECT_EQ (fresh.access.editorText(), "---");
}

TEST (MainComponentControls, ThreeTapsHalfASecondApartGiveOneHundredTwenty)
{
    Window w;
    auto& a = w.access;
    double now = 1000.0;
    a.setTapClock ([&now] { return now; });

    for (int i = 0; i < 3; ++i, now += 500.0)
        a.tap();

    EXPECT_FLOAT_EQ (a.bpm(), 120.0f);
    EXPECT_EQ (a.editorText(), "120");
}

TEST (MainComponentControls, TapReadsTheTempoOfTheLatestRoundOfTaps)
{
    // Each round is a tempo and a count of taps; the pause before a round is measured from the
    // last tap of the round before (or from the first tap ever, for the first round).
    struct Round { double bpm; int taps; double pauseBeforeMs; };
    struct Case { const char* name; std::vector<Round> rounds; const char* reads; };

    const Case cases[] = {
        { "eight taps at 120 after a 5-s pause", { { 60, 2, 0 }, { 120, 8, 5000 } }, "120" },
        { "a round at 90, then one at 160 four seconds later", { { 90, 8, 0 }, { 160, 8, 4000 } }, "160" },
        { "a round at 160, then one at 90", { { 160, 8, 0 }, { 90, 4, 2500 } }, "90" },
        { "four taps a second apart", { { 60, 4, 0 } }, "60" },
        { "three rounds, the last at 120", { { 90, 5, 0 }, { 160, 6, 3000 }, { 120, 3, 2100 } }, "120" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Window w;
        auto& a = w.access;
        double now = 1000.0;
        a.setTapClock ([&now] { return now; });

        for (const auto& round : c.rounds)
        {
            now += round.pauseBeforeMs;

            for (int i = 0; i < round.taps; ++i)
            {
                if (i > 0)
                    now += 60000.0 / round.bpm;
                a.tap();
            }
        }

        EXPECT_EQ (a.editorText(), juce::String (c.reads));
        EXPECT_FLOAT_EQ (a.bpm(), juce::String (c.reads).getFloatValue());
    }
}

TEST (MainComponentControls, SyncOffForgetsTheClockCountAndPeriod)
{
    Window w;
    auto& a = w.access;
    a.setSync (true);
    EXPECT_TRUE (a.syncOn());
    a.clockTicks() = 17;
    a.clockPeriod() = 20.8;
    a.lastClockMs() = 1234.0;

    a.setSync (false);
    EXPECT_FALSE (a.syncOn());
    EXPECT_EQ (a.clockTicks(), 0);
    EXPECT_EQ (a.clockPeriod().load(), 0.0);
    EXPECT_EQ (a.lastClockMs(), 1234.0);
}

TEST (MainComponentControls, CancelledOrUnusableChooserResultsLoadNothing)
{
    Window w;
    auto& a = w.access;
    a.chooserResult (w.write ("first.wav", 4800));
    ASSERT_TRUE (a.hasSource());
    EXPECT_EQ (a.fileLabel(), "first.wav");

    for (const auto& f : { juce::File(), w.scratch.file ("missing.wav"), w.scratch.file ("") })
    {
        a.chooserResult (f);
        EXPECT_TRUE (a.hasSource());
        EXPECT_EQ (a.fileLabel(), "first.wav");
    }
}

TEST (MainComponentControls, KeysMenuModesAndOctaves)
{
    for (bool preserve : { false, true })
    {
        const auto menu = MainComponentControlsAccess::keysMenuFor (preserve);
        juce::StringArray texts;
        std::vector<bool> ticks;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            texts.add (it.getItem().text);
            ticks.push_back (it.getItem().isTicked);
        }

        EXPECT_EQ (texts.joinIntoString ("|"), "Keyboard Sampler Mode|LengthChangeOn (Varispeed)|"
                                               "LengthChangeOff (Preserve Length)||Octave Up|Octave Down|Reset Octave (C4)");
        EXPECT_EQ (ticks[1], ! preserve);
        EXPECT_EQ (ticks[2], preserve);
    }

    Window w;
    auto& a = w.access;
    a.keysMenu (2);
    EXPECT_EQ (a.keysText(), "KEYS[LP]");
    EXPECT_TRUE (a.sampler().preserveLength.load());
    a.keysMenu (1);
    EXPECT_EQ (a.keysText(), "KEYS");
    EXPECT_FALSE (a.sampler().preserveLength.load());

    struct Case { int from, id, to; const char* label; };
    const Case cases[] = { { 4, 3, 5, "C5" }, { 8, 3, 8, "C4" }, { 0, 4, 0, "C4" }, { 3, 4, 2, "C2" },
                           { 7, 5, 4, "C4" }, { 6, 0, 6, "C4" } };

    for (const auto& c : cases)
    {
        a.keysMenu (5);   // label back to C4
        a.setOctave (c.from);
        a.keysMenu (c.id);
        EXPECT_EQ (a.octave(), c.to) << c.from << " " << c.id;
        EXPECT_EQ (a.noteText(), juce::String (c.label)) << c.from << " " << c.id;
    }
}

TEST (MainComponentControls, KeysPlaysTheLoadedFileAndMarkersFollowTheVoices)
{
    Window w;
    auto& a = w.access;
    a.load (w.write ("keys.wav", 48000));

    a.noteOn (60);   // KEYS off: nothing is queued
    a.setKeys (true);
    EXPECT_EQ (a.samplerLength(), 48000);
    EXPECT_TRUE (a.waveformView().showNoteMarkers);

    a.noteOn (72);
    w.render (4);   // 2048 samples at twice the speed
    a.markersTick();

    auto& markers = a.waveformView().noteMarkers;
    ASSERT_EQ (markers.size(), 1u);
    EXPECT_EQ (markers[0].note, 72);
    EXPECT_TRUE (markers[0].active);
    EXPECT_NEAR (markers[0].time, 4096.0 / 48000.0 * a.loadedSeconds(), 1.0e-9);
    EXPECT_EQ (markers[0].colour, juce::Colour::fromHSV (0.0f, 0.9f, 1.0f, 1.0f));

    // The same note again keeps one marker; its release removes it.
    a.noteOn (72);
    w.render (1);
    a.markersTick();
    EXPECT_EQ (markers.size(), 1u);
    a.noteOff (72);
    w.render (1);
    a.markersTick();
    EXPECT_TRUE (markers.empty());

    // Preserve length: the sampler's shifter follows the last note.
    a.keysMenu (2);
    a.noteOn (67);
    w.render (1);
    EXPECT_TRUE (a.samplerShifter().enabled.load());
    EXPECT_EQ (a.samplerShifter().getPitchShift(), 7.0f);

    a.noteOn (64);
    w.render (1);
    a.setKeys (false);
    EXPECT_TRUE (markers.empty());
    EXPECT_FALSE (a.waveformView().showNoteMarkers);

    // A file longer than the sampler's copy: the marker stands where its voice reads in the
    // file, as the play head would, not stretched over the whole file.
    a.keysMenu (1);
    a.load (w.write ("long-keys.wav", 2 * KeyboardSampler::maxSamplerFrames + 4800));
    a.setKeys (true);
    ASSERT_EQ (a.samplerLength(), KeyboardSampler::maxSamplerFrames);
    a.noteOn (60);
    w.render (4);
    a.markersTick();
    ASSERT_EQ (markers.size(), 1u);
    EXPECT_NEAR (markers[0].time, 2048.0 / 48000.0, 1.0e-9);
    a.setKeys (false);
}
}  // namespace main_component_controls_test
