/*
 * Drives a 1040 × 115 KeyboardComponent through its layout, hit test, mouse and computer-key
 * handlers, and direct playNote and stopNote calls. Each note is checked in three places: the
 * keys' isPressed flags, the MidiKeyboardState on channel 1, and the messages drained from the
 * MIDI collector. The Keyboard fixture adds lookups by note number and a drain that turns the
 * collector's queue into (note-on, note, velocity) triples, so whole message sequences can be
 * compared. Further tests cover octave shifts, out-of-range notes, limited logging, and drawing at
 * full and tiny heights.
 */
#include <gtest/gtest.h>

#include "controls/idle/KeyboardComponent.h"
#include "support/MouseAt.h"
#include "support/PixelProbe.h"

#include <vector>

namespace keyboard_component_test
{

// The on-screen keyboard: its key layout and labels, which key a point finds, mouse and computer
// keys, what reaches the keyboard state and the MIDI collector, its log and its drawing.

namespace
{
    using test_mouse::mouseAt;

    struct Keyboard
    {
        // 52 white keys of 20 pixels fill the 1040 width exactly, and a height of 115 leaves a
        // 15-pixel band above keys 100 high.
        Keyboard()  { keyboard.setSize (1040, 115); }

        // A linear search by note number that returns -1 when no key has that note.
        int indexOf (int note) const
        {
            const auto& keys = keyboard.getKeys();
            for (int i = 0; i < keys.size(); ++i)
                if (keys.getReference (i).note == note)
                    return i;
            return -1;
        }

        bool pressed (int note) const   { return keyboard.getKeys().getReference (indexOf (note)).isPressed; }
        // Only channel 1 is checked, which is also the channel every collector message must carry.
        bool sounding (int note)        { return keyboard.getKeyboardState().isNoteOn (1, note); }

        std::vector<int> pressedNotes() const
        {
            std::vector<int> notes;
            for (const auto& key : keyboard.getKeys())
                if (key.isPressed)
                    notes.push_back (key.note);
            return notes;
        }

        /** The collector's queue as (note-on?, note, velocity) triples, drained. */
        std::vector<std::tuple<bool, int, int>> drainMidi()
        {
            juce::MidiBuffer buffer;
            // Removing the messages empties the queue, so a later drain sees only what was sent
            // since this one.
            keyboard.getMidiCollector().removeNextBlockOfMessages (buffer, 4096);
            std::vector<std::tuple<bool, int, int>> out;
            for (const auto metadata : buffer)
            {
                const auto m = metadata.getMessage();
                EXPECT_EQ (m.getChannel(), 1);
                out.emplace_back (m.isNoteOn(), m.getNoteNumber(), m.getVelocity());
            }
            return out;
        }

        bool press (juce::juce_wchar character)
        {
            // The returned bool is whether the keyboard consumed the key.
            return keyboard.keyPressed (juce::KeyPress ((int) character), &keyboard);
        }

        KeyboardComponent keyboard;
    };

    struct CapturingLogger : juce::Logger
    {
        // Installs itself as JUCE's current logger and clears it again on destruction, so lines
        // logged by the keyboard meanwhile collect in lines.
        CapturingLogger()  { juce::Logger::setCurrentLogger (this); }
        ~CapturingLogger() override  { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String& message) override  { lines.add (message); }
        juce::StringArray lines;
    };
}

TEST (KeyboardComponent, LaysOutEightyEightKeysWithBlackKeysOnTheRightOfTheirWhiteKey)
{
    Keyboard k;
    const auto& keys = k.keyboard.getKeys();
    ASSERT_EQ (keys.size(), 88);

    // The 88 keys run from note 21 to 108: 52 white and 36 black.
    int white = 0, black = 0;
    for (const auto& key : keys)
        (key.isBlack ? black : white) += 1;
    EXPECT_EQ (white, 52);
    EXPECT_EQ (black, 36);

    // Note, black?, bounds, labels and names.
    struct Case { int note; bool black; juce::Rectangle<float> bounds; const char* whiteLabel; const char* blackLabel;
                  const char* name; const char* solfege; };
    // White keys step 20 pixels from x = 0, so note 36 (C2), at white index 9, starts at 180. A
    // black key starts 8 pixels into its white key and is 12 wide, ending flush with that key's
    // right edge; A#0, for example, spans 8 to 20. In these cases letter labels appear only from
    // note 36 to 76, and note names only on white keys.
    const Case cases[] = {
        { 21,  false, { 0, 15, 20, 100 },    "",  "",  "A0", "la" },
        { 22,  true,  { 8, 15, 12, 60 },     "",  "",  "",   "la#" },
        { 23,  false, { 20, 15, 20, 100 },   "",  "",  "B0", "si" },
        { 36,  false, { 180, 15, 20, 100 },  "1", "",  "C2", "do" },
        { 47,  false, { 300, 15, 20, 100 },  "7", "",  "B2", "si" },
        { 49,  true,  { 328, 15, 12, 60 },   "",  "S", "",   "do#" },
        { 58,  true,  { 428, 15, 12, 60 },   "",  "J", "",   "la#" },
        { 60,  false, { 460, 15, 20, 100 },  "q", "",  "C4", "do" },
        { 66,  true,  { 528, 15, 12, 60 },   "",  "$", "",   "fa#" },
        { 73,  true,  { 608, 15, 12, 60 },   "",  "(", "",   "do#" },
        { 76,  false, { 640, 15, 20, 100 },  "p", "",  "E5", "mi" },
        { 77,  false, { 660, 15, 20, 100 },  "",  "",  "F5", "fa" },
        { 78,  true,  { 668, 15, 12, 60 },   "",  "",  "",   "fa#" },
        { 108, false, { 1020, 15, 20, 100 }, "",  "",  "C8", "do" },
    };

    for (const auto& c : cases)
    {
        const auto& key = keys.getReference (k.indexOf (c.note));
        EXPECT_EQ (key.isBlack, c.black) << c.note;
        EXPECT_NEAR (key.bounds.getX(), c.bounds.getX(), 1.0e-3f) << c.note;
        EXPECT_NEAR (key.bounds.getY(), c.bounds.getY(), 1.0e-3f) << c.note;
        EXPECT_NEAR (key.bounds.getWidth(), c.bounds.getWidth(), 1.0e-3f) << c.note;
        EXPECT_NEAR (key.bounds.getHeight(), c.bounds.getHeight(), 1.0e-3f) << c.note;
        EXPECT_EQ (key.whiteKeyLabel, c.whiteLabel) << c.note;
        EXPECT_EQ (key.blackKeyLabel, c.blackLabel) << c.note;
        EXPECT_EQ (key.noteName, c.name) << c.note;
        EXPECT_EQ (key.solfegeName, c.solfege) << c.note;
        EXPECT_FALSE (key.isPressed);
    }

    // Each octave's black keys follow its white keys, so the hit test can walk backwards.
    EXPECT_LT (k.indexOf (71), k.indexOf (61));
}

TEST (KeyboardComponent, APointOnABlackKeyPlaysTheBlackKeyAndTheNoteReachesStateCollectorAndDrawing)
{
    Keyboard k;

    struct Case { juce::Point<float> at; int note; };
    // A black key covers x 8-20 and y 15-75 on top of its white key, so points inside that box
    // play it and points just outside fall to the white keys. The last case is the bottom-right
    // pixel, which is C8.
    const Case cases[] = {
        { { 15.0f, 30.0f }, 22 },    // A#0 over A0
        { { 15.0f, 90.0f }, 21 },    // below the black key
        { { 7.9f, 30.0f }, 21 },     // left of A#0
        { { 20.0f, 30.0f }, 23 },    // A#0 ends just before x = 20
        { { 1039.9f, 114.9f }, 108 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (k.keyboard.getKeys().getReference (k.keyboard.getKeyIndexAt (c.at)).note, c.note) << c.at.toString();

        // Each press must show on the key, in the state and in the queue, and the release must
        // clear the key and the state.
        k.keyboard.mouseDown (mouseAt (k.keyboard, c.at));
        EXPECT_TRUE (k.pressed (c.note)) << c.note;
        EXPECT_TRUE (k.sounding (c.note)) << c.note;
        k.keyboard.mouseUp (mouseAt (k.keyboard, c.at));
        EXPECT_FALSE (k.pressed (c.note)) << c.note;
        EXPECT_FALSE (k.sounding (c.note)) << c.note;

        using M = std::tuple<bool, int, int>;
        // Mouse notes go out at full velocity 127 and are released with velocity 0.
        EXPECT_EQ (k.drainMidi(), (std::vector<M> { { true, c.note, 127 }, { false, c.note, 0 } })) << c.note;
    }

    EXPECT_EQ (k.keyboard.getKeyIndexAt ({ 10.0f, 5.0f }), -1);      // the free band above the keys
    // x = 1040 lies just past the right edge, so no key owns it.
    EXPECT_EQ (k.keyboard.getKeyIndexAt ({ 1040.0f, 50.0f }), -1);
}

TEST (KeyboardComponent, DraggingMovesOneSoundingNoteAlongAndLeavingReleasesIt)
{
    Keyboard k;
    // At y = 100 the point is below the black keys, so only white keys are hit: C4 at 460-479, D4
    // at 480-499 and E4 at 500-519.
    k.keyboard.mouseDown (mouseAt (k.keyboard, { 470.0f, 100.0f }));     // C4
    k.keyboard.mouseDrag (mouseAt (k.keyboard, { 475.0f, 100.0f }));     // still C4: no retrigger
    k.keyboard.mouseDrag (mouseAt (k.keyboard, { 490.0f, 100.0f }));     // D4
    EXPECT_EQ (k.pressedNotes(), std::vector<int> { 62 });
    EXPECT_FALSE (k.sounding (60));
    EXPECT_TRUE (k.sounding (62));

    k.keyboard.mouseDrag (mouseAt (k.keyboard, { 490.0f, 5.0f }));       // above the keys: silence
    EXPECT_TRUE (k.pressedNotes().empty());

    k.keyboard.mouseDrag (mouseAt (k.keyboard, { 510.0f, 100.0f }));     // E4
    // Leaving the component releases the held note just as a mouse-up would.
    k.keyboard.mouseExit (mouseAt (k.keyboard, { 510.0f, 100.0f }));
    EXPECT_TRUE (k.pressedNotes().empty());
    EXPECT_FALSE (k.sounding (64));

    // Releasing away from the held key still releases it (and sends a spare note-off for the key under the mouse).
    k.keyboard.mouseDown (mouseAt (k.keyboard, { 470.0f, 100.0f }));
    k.keyboard.mouseUp (mouseAt (k.keyboard, { 900.0f, 100.0f }));
    EXPECT_TRUE (k.pressedNotes().empty());
    EXPECT_FALSE (k.sounding (60));

    using M = std::tuple<bool, int, int>;
    // The queue keeps the exact order, with each note-on followed by its note-off before the next
    // key sounds. The spare note-off for 98 comes before the one for 60.
    EXPECT_EQ (k.drainMidi(), (std::vector<M> { { true, 60, 127 }, { false, 60, 0 }, { true, 62, 127 }, { false, 62, 0 },
                                                { true, 64, 127 }, { false, 64, 0 }, { true, 60, 127 }, { false, 98, 0 }, { false, 60, 0 } }));
}

TEST (KeyboardComponent, ComputerKeysPlayFromTheOctaveAndBracketsMoveItWithinZeroToEight)
{
    Keyboard k;
    // '1' plays 12 × octave (96 at octave 8), so the 36 it plays here means octave 3, the octave
    // at which the labels drawn on the keys match the notes played.
    EXPECT_EQ (k.keyboard.getCurrentOctave(), KeyboardComponent::initialOctave);

    // At the first octave the labelled keys play the notes they are drawn on.
    struct Case { juce::juce_wchar key; int note; };
    // A letter plays the same note in either case ('S' and 's' both give 49), and shifted digits
    // such as '!', '^' and '(' play black keys.
    const Case labelled[] = { { '1', 36 }, { '7', 47 }, { 'z', 48 }, { 'S', 49 }, { 's', 49 }, { 'm', 59 },
                              { 'q', 60 }, { '!', 61 }, { '^', 70 }, { 'u', 71 }, { 'i', 72 }, { '(', 73 }, { 'p', 76 } };
    for (const auto& c : labelled)
    {
        EXPECT_TRUE (k.press (c.key)) << (char) c.key;
        EXPECT_TRUE (k.sounding (c.note)) << (char) c.key;
        EXPECT_TRUE (k.pressed (c.note)) << (char) c.key;
        // A key-up releases every held note, so each case starts with nothing held.
        k.keyboard.keyStateChanged (false, &k.keyboard);
    }
    k.drainMidi();

    // '[' steps down to 0. '-' at octave 0 is still consumed but leaves the octave at 0, just as
    // nine ']' presses stop at 8 and '=' at 8 changes nothing.
    while (k.keyboard.getCurrentOctave() > 0)
        EXPECT_TRUE (k.press ('['));

    EXPECT_TRUE (k.press ('-'));
    EXPECT_EQ (k.keyboard.getCurrentOctave(), 0);

    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (k.press (']'));
    EXPECT_EQ (k.keyboard.getCurrentOctave(), 8);
    EXPECT_TRUE (k.press ('='));
    EXPECT_EQ (k.keyboard.getCurrentOctave(), 8);

    // Space is consumed without sending anything, while 'k' and F1 are not handled and return
    // false.
    EXPECT_TRUE (k.press (' '));
    EXPECT_FALSE (k.press ('k'));
    EXPECT_FALSE (k.keyboard.keyPressed (juce::KeyPress (juce::KeyPress::F1Key), &k.keyboard));
    EXPECT_TRUE (k.drainMidi().empty());

    // At octave 8 the top keys lie above the MIDI range: nothing sounds or shows, but the
    // message still goes out with the note's low seven bits.
    EXPECT_TRUE (k.press ('p'));                                   // 96 + 40 = 136
    // Note 136 has no key and is above 127, so no key shows and the state holds nothing at 8. Only
    // the queue gets note 136 & 127 = 8.
    EXPECT_TRUE (k.pressedNotes().empty());
    EXPECT_FALSE (k.sounding (8));
    EXPECT_EQ (k.drainMidi(), (std::vector<std::tuple<bool, int, int>> { { true, 8, 127 } }));

    EXPECT_TRUE (k.press ('1'));                                   // 96, on screen
    EXPECT_TRUE (k.pressed (96));
}

TEST (KeyboardComponent, NotesOutsideTheMidiRangeSendTheirLowSevenBits)
{
    struct Case { int note; float velocity; int sentNote, sentVelocity; };
    // Notes are sent as note & 127: 300 - 256 = 44, -1 gives 127 and -128 gives 0. Velocity is
    // scaled by 127 and rounded: 0.5 gives 63.5, sent as 64; 0.2 gives 25.4, sent as 25; 0.1 gives
    // 12.7, sent as 13.
    const Case cases[] = { { 128, 1.0f, 0, 127 }, { 136, 0.5f, 8, 64 }, { 255, 0.2f, 127, 25 },
                           { 300, 1.0f, 44, 127 }, { -1, 1.0f, 127, 127 }, { -128, 0.1f, 0, 13 }, { 127, 1.0f, 127, 127 } };
    for (const auto& c : cases)
    {
        Keyboard k;
        k.keyboard.playNote (c.note, c.velocity);
        EXPECT_EQ (k.drainMidi(), (std::vector<std::tuple<bool, int, int>> { { true, c.sentNote, c.sentVelocity } })) << c.note;
        // Only an in-range note reaches the keyboard state. A note outside the range is sent but
        // not held, so 136 must not leave note 8 sounding.
        EXPECT_EQ (k.sounding (c.sentNote), c.note == c.sentNote) << c.note;

        k.keyboard.stopNote (c.note);
        // stopNote sends the same masked note, with velocity 0.
        EXPECT_EQ (k.drainMidi(), (std::vector<std::tuple<bool, int, int>> { { false, c.sentNote, 0 } })) << c.note;
    }
}

TEST (KeyboardComponent, ReleasingAnyComputerKeyReleasesEveryNoteMouseHeldOnesToo)
{
    Keyboard k;
    k.keyboard.mouseDown (mouseAt (k.keyboard, { 15.0f, 30.0f }));      // A#0 by mouse
    k.press ('z');
    k.press ('q');
    EXPECT_EQ (k.pressedNotes().size(), 3u);

    EXPECT_FALSE (k.keyboard.keyStateChanged (true, &k.keyboard));       // a key going down changes nothing
    EXPECT_EQ (k.pressedNotes().size(), 3u);

    // A key going up releases every held note, including A#0 held by the mouse, and the call
    // returns false here as well.
    EXPECT_FALSE (k.keyboard.keyStateChanged (false, &k.keyboard));
    EXPECT_TRUE (k.pressedNotes().empty());
    for (int note : { 22, 48, 60 })
        EXPECT_FALSE (k.sounding (note)) << note;

    // Notes played into the state from elsewhere show on the keys too.
    k.keyboard.getKeyboardState().noteOn (1, 64, 0.5f);
    // The keys follow the shared state, so a note-on from outside marks key 64 as pressed.
    EXPECT_TRUE (k.pressed (64));
    k.keyboard.getKeyboardState().noteOff (1, 64, 0.0f);
    EXPECT_FALSE (k.pressed (64));
}

TEST (KeyboardComponent, OnlyTheFirstTenCallsInTheProcessAreLogged)
{
    // The counters are process-wide, so earlier tests may have used some of the ten lines.
    Keyboard k;
    CapturingLogger log;
    std::vector<int> linesAfterCall;

    // Twelve calls are more than ten, however many of the ten earlier tests have already used.
    for (int i = 0; i < 12; ++i)
    {
        k.keyboard.playNote (60, 0.5f);
        k.keyboard.stopNote (60);
        linesAfterCall.push_back (log.lines.size());
    }

    // Each logged call writes three lines: playNote, its listener callback and the queue note.
    if (! log.lines.isEmpty())
    {
        // If any lines were written, this test's first call was logged, and its three lines open
        // the capture.
        EXPECT_EQ (log.lines[0], "KeyboardComponent: playNote called - Note=60, Velocity=0.5");
        EXPECT_EQ (log.lines[1], "KeyboardComponent: handleNoteOn (from MidiKeyboardState) - Note=60, Velocity=0.5");
        EXPECT_EQ (log.lines[2], "KeyboardComponent: MIDI noteOn message added to collector queue");
    }

    // At most ten calls of three lines each.
    EXPECT_LE (log.lines.size(), 30);
    EXPECT_EQ (linesAfterCall[9], linesAfterCall[11]);     // the eleventh and twelfth calls add nothing

    const int before = log.lines.size();
    k.keyboard.getKeyboardState().noteOn (1, 61, 1.0f);
    // Once the ten are spent, a note played straight into the state adds no line either.
    EXPECT_EQ (log.lines.size(), before);
}

TEST (KeyboardComponent, AtFifteenPixelsOrLessThereAreNoKeysOnlyTheBackgroundAndTheRedLine)
{
    // The keys sit below a 15-pixel band, so at 15 pixels or less no key fits.
    for (int height : { 15, 10 })
    {
        KeyboardComponent keyboard;
        keyboard.setSize (200, height);
        EXPECT_TRUE (keyboard.getKeys().isEmpty());
        EXPECT_EQ (keyboard.getKeyIndexAt ({ 10.0f, 5.0f }), -1);

        // A click then hits nothing, so no A0 (note 21) starts.
        keyboard.mouseDown (mouseAt (keyboard, { 10.0f, 5.0f }));
        EXPECT_FALSE (keyboard.getKeyboardState().isNoteOn (1, 21));

        const auto image = pixel_probe::render (keyboard);
        for (int x : { 0, 100, 199 })
        {
            EXPECT_TRUE (pixel_probe::near (image.getPixelAt (x, 0), juce::Colour (KeyboardComponent::backgroundColour), 1));
            // The bottom row is the base line, and all rows above the last two must be plain
            // background.
            EXPECT_TRUE (pixel_probe::near (image.getPixelAt (x, height - 1), juce::Colour (KeyboardComponent::baseLineColour), 1));
        }
        EXPECT_EQ (pixel_probe::count (image, { 0, 0, 200, height - 2 },
                                       [] (juce::Colour c) { return c != juce::Colour (KeyboardComponent::backgroundColour); }), 0);
    }

    // Zero width gives no keys either.
    KeyboardComponent none;
    none.setSize (0, 115);
    EXPECT_TRUE (none.getKeys().isEmpty());
}

TEST (KeyboardComponent, DrawsIvoryWhiteKeysDarkBlackKeysAndShowsPressedKeys)
{
    Keyboard k;
    const auto idle = pixel_probe::render (k.keyboard);

    const auto isIvory = [] (juce::Colour c) { return c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 200; };
    const auto isDark = [] (juce::Colour c) { return c.getRed() < 70 && c.getGreen() < 70 && c.getBlue() < 70; };

    // (500, 5) lies in the band above the keys.
    EXPECT_TRUE (pixel_probe::near (idle.getPixelAt (500, 5), juce::Colour (KeyboardComponent::backgroundColour), 1));
    EXPECT_TRUE (isIvory (idle.getPixelAt (464, 40)));       // C4 body
    EXPECT_TRUE (isDark (idle.getPixelAt (474, 40)));        // C#4 body
    EXPECT_EQ (pixel_probe::count (idle, { 0, 112, 1040, 3 },
                                   [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60; }), 0);   // the strips cover the line

    // The solfege badge of C4 in its octave's colour, near the front of the key.
    EXPECT_GT (pixel_probe::count (idle, { 461, 100, 18, 10 },
                                   [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 130 && c.getGreen() < 190 && c.getBlue() < 110; }), 10);
    // The "e" label of E4: grey text in the lower half of the body.
    EXPECT_GT (pixel_probe::count (idle, { 500, 62, 20, 14 }, [] (juce::Colour c) { return c.getRed() < 180; }), 3);

    // Playing C4 and its black neighbour C#4 must change both keys' areas and leave every key from
    // x = 520 onward untouched.
    k.keyboard.playNote (60, 1.0f);
    k.keyboard.playNote (61, 1.0f);
    const auto held = pixel_probe::render (k.keyboard);
    EXPECT_GT (pixel_probe::differences (idle, held, { 460, 15, 20, 100 }), 50);
    EXPECT_GT (pixel_probe::differences (idle, held, { 468, 15, 12, 60 }), 20);
    EXPECT_EQ (pixel_probe::differences (idle, held, { 520, 15, 400, 100 }), 0);
}
}  // namespace keyboard_component_test
