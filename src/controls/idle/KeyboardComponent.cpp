/*
 * Draws an 88-key piano from note 21 (A0) to note 108 (C8) and turns mouse and computer-key input
 * into note-on and note-off events. Every note goes through playNote or stopNote, which update the
 * MIDI keyboard state, queue a time-stamped message in the MIDI collector and mark the key
 * pressed. The state's listener callbacks mark keys as well. buildKeys, run from resized, lays out
 * the key rectangles and labels that hit-testing and painting both read, so there are no keys
 * until the component has a size. Mouse release, mouse exit and any computer-key release stop
 * every key still marked pressed.
 */
#include "controls/idle/KeyboardComponent.h"

#include "main/Colours.h"

#include <cmath>
#include <tuple>

namespace
{
    // Process-wide, shared by every keyboard: only the first calls are worth a log line.
    int playNoteLogCount = 0;
    int noteOnLogCount = 0;
    constexpr int loggedCalls = 10;

    constexpr int midiChannel = 1;
    // Semitone offsets from C of the seven white and the five black notes in an octave.
    constexpr int whiteOffsets[] = { 0, 2, 4, 5, 7, 9, 11 };
    constexpr int blackOffsets[] = { 1, 3, 6, 8, 10 };
    constexpr int blackOnWhite[] = { 0, 1, 3, 4, 5 };    // the white index, within the octave, each black key sits on

    /** The computer keys: the digit row from the current octave's C, the bottom letter row with the
        row above it one octave up, the top letter row with the shifted digits two up, then i, o, p
        with "(" and "*". Letters arrive in either case, so both are mapped. */
    std::map<int, int> makeKeyMap()
    {
        std::map<int, int> map;
        const auto add = [&map] (const char* characters, const int* offsets, int count, int base)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto c = (juce::juce_wchar) characters[i];
                // Case folding leaves digits and symbols unchanged, so those just write the same
                // entry again.
                map[(int) c] = base + offsets[i];
                map[(int) juce::CharacterFunctions::toUpperCase (c)] = base + offsets[i];
                map[(int) juce::CharacterFunctions::toLowerCase (c)] = base + offsets[i];
            }
        };

        // Offsets are added to currentOctave * 12: with currentOctave 3, '1' plays 36, 'z' 48, 'q'
        // 60 and 'i' 72, matching the label tables below; 'd' is 12 + 3, so 51.
        add ("1234567", whiteOffsets, 7, 0);
        add ("zxcvbnm", whiteOffsets, 7, 12);
        add ("sdghj", blackOffsets, 5, 12);
        add ("qwertyu", whiteOffsets, 7, 24);
        add ("!@$%^", blackOffsets, 5, 24);
        add ("iop", whiteOffsets, 3, 36);
        add ("(*", blackOffsets, 2, 36);
        return map;
    }

    juce::String pick (int note, const char* const* names)
    {
        // Indexes a 12-entry table by note % 12, so note must not be negative.
        return names[note % 12];
    }

    juce::Colour solfegeColourFor (int note)
    {
        // Four colour bands by octave; every note below 36 or above 71 takes the last.
        if (note >= 36 && note <= 47) return juce::Colour (0xff4a90e2);
        if (note >= 48 && note <= 59) return juce::Colour (0xff90e24a);
        if (note >= 60 && note <= 71) return juce::Colour (0xffe2a04a);
        return juce::Colour (0xffe24a4a);
    }
}

//==============================================================================
KeyboardComponent::KeyboardComponent() : keyMap (makeKeyMap())
{
    keyboardState.addListener (this);
    // A default rate until prepareCollector supplies the real one.
    midiCollector.reset (44100.0);
    addKeyListener (this);
    // Focus lets typing reach keyPressed through the key listener added above.
    setWantsKeyboardFocus (true);
}

KeyboardComponent::~KeyboardComponent()
{
    keyboardState.removeListener (this);
    removeKeyListener (this);
}

void KeyboardComponent::prepareCollector (double sampleRate)
{
    // Zero, negative or non-finite rates are ignored and the collector keeps its previous rate.
    if (sampleRate > 0.0 && std::isfinite (sampleRate))
        midiCollector.reset (sampleRate);
}

//==============================================================================
juce::String KeyboardComponent::getWhiteKeyLabel (int note)
{
    static const char* const digits[]  = { "1", "", "2", "", "3", "4", "", "5", "", "6", "", "7" };
    static const char* const bottom[]  = { "z", "", "x", "", "c", "v", "", "b", "", "n", "", "m" };
    static const char* const top[]     = { "q", "", "w", "", "e", "r", "", "t", "", "y", "", "u" };
    static const char* const highest[] = { "i", "", "o", "", "p", "", "", "", "", "", "", "" };

    // Labels exist only from 36 to 83; 62, for example, is index 2 of the top row, "w".
    if (note >= 36 && note <= 47) return pick (note, digits);
    if (note >= 48 && note <= 59) return pick (note, bottom);
    if (note >= 60 && note <= 71) return pick (note, top);
    if (note >= 72 && note <= 83) return pick (note, highest);
    return {};
}

juce::String KeyboardComponent::getBlackKeyLabel (int note)
{
    static const char* const letters[] = { "", "S", "", "D", "", "", "G", "", "H", "", "J", "" };
    static const char* const shifted[] = { "", "!", "", "@", "", "", "$", "", "%", "", "^", "" };
    static const char* const highest[] = { "", "(", "", "*", "", "", "", "", "", "", "", "" };

    // Black labels start an octave higher than white ones: 49 gives "S", 61 gives "!".
    if (note >= 48 && note <= 59) return pick (note, letters);
    if (note >= 60 && note <= 71) return pick (note, shifted);
    if (note >= 72 && note <= 83) return pick (note, highest);
    return {};
}

juce::String KeyboardComponent::getNoteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (note < 0)
        return {};

    // Octave numbers put middle C at C4: 60 gives "C4", 21 gives "A0".
    return pick (note, names) + juce::String (note / 12 - 1);
}

juce::String KeyboardComponent::getSolfegeName (int note)
{
    static const char* const names[] = { "do", "do#", "re", "re#", "mi", "fa", "fa#", "so", "so#", "la", "la#", "si" };
    return note < 0 ? juce::String() : pick (note, names);
}

//==============================================================================
void KeyboardComponent::buildKeys()
{
    // Old keys go first, so a zero-sized component ends with none and hit-testing finds nothing.
    keys.clearQuick();
    keys.minimiseStorageOverheads();

    const float w = (float) getWidth();
    const float h = (float) getHeight();

    if (! (w > 0.0f && h > 0.0f))
        return;

    // The width is split evenly among 52 white keys; every key hangs below topMargin, black ones
    // 0.6 of a white key's width and 0.6 of the height.
    const float whiteWidth = w / 52.0f;
    const float height = h - (float) topMargin;

    if (! (whiteWidth > 0.0f && height > 0.0f))
        return;

    const auto addWhite = [&] (int note, int whiteIndex)
    {
        KeyInfo key;
        key.bounds = { (float) whiteIndex * whiteWidth, (float) topMargin, whiteWidth, height };
        key.note = note;
        key.whiteKeyLabel = getWhiteKeyLabel (note);
        key.noteName = getNoteName (note);
        key.solfegeName = getSolfegeName (note);
        keys.add (key);
    };

    const auto addBlack = [&] (int note, int whiteIndex)
    {
        KeyInfo key;
        key.bounds = { ((float) whiteIndex + 0.7f) * whiteWidth - 0.3f * whiteWidth, (float) topMargin,
                       0.6f * whiteWidth, 0.6f * height };
        key.isBlack = true;
        key.note = note;
        key.blackKeyLabel = getBlackKeyLabel (note);
        key.solfegeName = getSolfegeName (note);
        keys.add (key);
    };

    // The lowest A, A# and B sit on white indices 0 and 1, before the first full octave.
    addWhite (21, 0);
    addBlack (22, 0);
    addWhite (23, 1);

    for (int octave = 0; octave < 7; ++octave)
    {
        const int c = 24 + 12 * octave;
        // Octaves start at C from note 24 on white index 2; the seventh ends with B at 107 on
        // index 50, leaving index 51 for the top C.
        const int cIndex = 2 + 7 * octave;

        for (int i = 0; i < 7; ++i)
            addWhite (c + whiteOffsets[i], cIndex + i);

        for (int i = 0; i < 5; ++i)
            addBlack (c + blackOffsets[i], cIndex + blackOnWhite[i]);
    }

    addWhite (108, 51);
}

void KeyboardComponent::resized()
{
    buildKeys();
}

int KeyboardComponent::getKeyIndexAt (juce::Point<float> position) const
{
    // Searching from the end finds a black key before the white key under it, because each black
    // key is added after the white key it overlaps.
    for (int i = keys.size(); --i >= 0;)
        if (keys.getReference (i).bounds.contains (position))
            return i;

    return -1;
}

//==============================================================================
void KeyboardComponent::setPressed (int note, bool pressed)
{
    for (auto& key : keys)
    {
        // Each note appears once in keys, so the first match is the only one; notes outside 21 to
        // 108 change nothing.
        if (key.note == note)
        {
            key.isPressed = pressed;
            repaint();
            return;
        }
    }
}

void KeyboardComponent::stopAllPressedNotes()
{
    // stopNote clears each key's flag, so afterwards no key is marked pressed.
    for (int i = 0; i < keys.size(); ++i)
        if (keys.getReference (i).isPressed)
            stopNote (keys.getReference (i).note);
}

void KeyboardComponent::addToCollector (const juce::MidiMessage& message)
{
    // The collector places messages by their time stamp against its last callback, so they are
    // stamped now rather than at 0 (which would put them a lifetime in the past).
    juce::MidiMessage stamped (message);
    stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    midiCollector.addMessageToQueue (stamped);
}

void KeyboardComponent::playNote (int note, float velocity)
{
    if (! std::isfinite (velocity))
        velocity = 0.0f;

    const bool logged = ++playNoteLogCount <= loggedCalls;

    if (logged)
        juce::Logger::writeToLog ("KeyboardComponent: playNote called - Note=" + juce::String (note)
                                  + ", Velocity=" + juce::String (velocity));

    // For an in-range note the state calls handleNoteOn before returning, which marks the key too.
    keyboardState.noteOn (midiChannel, note, velocity);

    // The message carries the note's low seven bits, so a note beyond the MIDI range still sends
    // one (the keyboard state above has already ignored it).
    const auto velocityByte = juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    // Status 0x90 is note-on; ORing in midiChannel - 1 puts it on channel 1.
    addToCollector (juce::MidiMessage (0x90 | (midiChannel - 1), note & 0x7f, velocityByte));

    if (logged)
        juce::Logger::writeToLog ("KeyboardComponent: MIDI noteOn message added to collector queue");

    setPressed (note, true);
}

void KeyboardComponent::stopNote (int note)
{
    keyboardState.noteOff (midiChannel, note, 0.0f);

    // The matching note-off, status 0x80, velocity 0, on the same channel.
    addToCollector (juce::MidiMessage (0x80 | (midiChannel - 1), note & 0x7f, 0));

    setPressed (note, false);
}

void KeyboardComponent::handleNoteOn (juce::MidiKeyboardState*, int, int midiNoteNumber, float velocity)
{
    if (++noteOnLogCount <= loggedCalls)
        juce::Logger::writeToLog ("KeyboardComponent: handleNoteOn (from MidiKeyboardState) - Note="
                                  + juce::String (midiNoteNumber) + ", Velocity=" + juce::String (velocity));

    // Mirrors onto the drawn keys any note the state turns on, playNote's included.
    setPressed (midiNoteNumber, true);
}

void KeyboardComponent::handleNoteOff (juce::MidiKeyboardState*, int, int midiNoteNumber, float)
{
    setPressed (midiNoteNumber, false);
}

//==============================================================================
void KeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    const int index = getKeyIndexAt (e.position);

    if (index >= 0)
        playNote (keys.getReference (index).note, 1.0f);
}

void KeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    const int index = getKeyIndexAt (e.position);
    // -1 when the pointer is off every key.
    const int noteUnderMouse = index >= 0 ? keys.getReference (index).note : -1;

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys.getReference (i);
        // Every pressed key except the one now under the pointer is released, including keys held
        // from the computer keyboard.
        if (key.isPressed && (index < 0 || key.note != noteUnderMouse))
            stopNote (key.note);
    }

    // Sliding onto a new key starts it; staying on one already down does not retrigger it.
    if (index >= 0 && ! keys.getReference (index).isPressed)
        playNote (noteUnderMouse, 1.0f);
}

void KeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    const int index = getKeyIndexAt (e.position);

    if (index >= 0)
        stopNote (keys.getReference (index).note);

    // Releasing anywhere, even off the keys, leaves nothing sounding.
    stopAllPressedNotes();
}

void KeyboardComponent::mouseExit (const juce::MouseEvent&)
{
    stopAllPressedNotes();
}

//==============================================================================
bool KeyboardComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const int code = key.getKeyCode();

    if (const auto mapped = keyMap.find (code); mapped != keyMap.end())
    {
        // With currentOctave 3, 'x' plays 36 + 14 = 50.
        const int note = currentOctave * 12 + mapped->second;

        if (note >= 0)
        {
            playNote (note, 1.0f);
            return true;
        }
    }

    if (code == ']' || code == '=')
    {
        // ']' or '=' raises the octave and '[' or '-' lowers it, within 0 to 8; keys already down
        // keep their notes.
        currentOctave = juce::jmin (8, currentOctave + 1);
        return true;
    }

    if (code == '[' || code == '-')
    {
        currentOctave = juce::jmax (0, currentOctave - 1);
        return true;
    }

    // Space is claimed without playing anything; other unmapped keys are left for other listeners.
    return code == juce::KeyPress::spaceKey;
}

bool KeyboardComponent::keyStateChanged (bool isKeyDown, juce::Component*)
{
    // Any key release stops every pressed key, mouse-held ones included; returning false leaves
    // the event unconsumed.
    if (! isKeyDown)
        stopAllPressedNotes();

    return false;
}

//==============================================================================
void KeyboardComponent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.fillAll (juce::Colour (TavroColours::background));

    // The white keys' front strips cover this line wherever there are keys.
    g.setColour (juce::Colour (baseLineColour));
    g.fillRect (0.0f, h - 1.5f, w, 1.5f);

    // All white keys are drawn before any black key, so black keys lie over their neighbours.
    for (const auto& key : keys)
        if (! key.isBlack)
            paintWhiteKey (g, key);

    for (const auto& key : keys)
        if (key.isBlack)
            paintBlackKey (g, key);
}

void KeyboardComponent::paintWhiteKey (juce::Graphics& g, const KeyInfo& key) const
{
    const auto [x, y, kw, kh] = std::make_tuple (key.bounds.getX(), key.bounds.getY(),
                                                 key.bounds.getWidth(), key.bounds.getHeight());
    // A pressed white key sinks: its body drops 4.5 pixels and narrows by 1.5 at each side, and
    // the front strip drops 3.
    const float d = key.isPressed ? 3.0f : 0.0f;
    const juce::Rectangle<float> body (x + d / 2.0f, y + 1.5f * d, juce::jmax (0.0f, kw - d), juce::jmax (0.0f, kh - 5.0f - d));
    const juce::Rectangle<float> front (x, y + kh - 5.0f + d, kw, 5.0f);

    // Shadows, offset 2 pixels right and down, are painted first so the key covers them.
    g.setColour (juce::Colour (0x30000000));
    g.fillRect (body.translated (2.0f, 2.0f));
    g.fillRect (x + 2.0f, y + kh - 3.0f + d, kw, 5.0f);

    g.setColour (juce::Colour (0xffd0d0c0));
    g.fillRect (front);

    g.setGradientFill (juce::ColourGradient (juce::Colour (key.isPressed ? 0xfff5f5dc : 0xfffffef0),
                                             body.getX() + 2.0f, body.getY() + 2.0f,
                                             juce::Colour (0xffe8e8d8), body.getRight(), body.getBottom(), false));
    g.fillRoundedRectangle (body, 3.0f);

    g.setColour (juce::Colour (0xffd0d0d0));
    g.drawRoundedRectangle (body, 3.0f, 1.0f);

    g.setColour (juce::Colour (0xffb0b0b0));
    g.drawRect (front, 1.0f);

    g.setColour (juce::Colour (0x60ffffff));
    g.drawLine (body.getX() + 2.0f, body.getY() + 1.0f, body.getRight() - 2.0f, body.getY() + 1.0f, 1.5f);
    g.drawLine (body.getX() + 1.0f, body.getY() + 2.0f, body.getX() + 1.0f, body.getY() + 8.0f, 1.0f);

    if (key.whiteKeyLabel.isNotEmpty())
    {
        g.setColour (juce::Colour (0xff666666));
        g.setFont (juce::Font (10.0f));
        // The computer-key label sits just below the body's middle.
        g.drawText (key.whiteKeyLabel, juce::Rectangle<float> (body.getX(), body.getY() + body.getHeight() / 2.0f, body.getWidth(), 14.0f),
                    juce::Justification::centred, true);
    }

    if (key.solfegeName.isNotEmpty())
    {
        g.setColour (solfegeColourFor (key.note));
        g.setFont (juce::Font (7.0f));
        // The solfege badge is a rounded band just above the front strip, coloured by octave.
        g.fillRoundedRectangle (x + 1.0f, y + kh - 11.0f + d, juce::jmax (0.0f, kw - 2.0f), 8.0f, 2.0f);
        g.setColour (juce::Colours::white);
        g.drawText (key.solfegeName, juce::Rectangle<float> (x, y + kh - 12.0f + d, kw, 10.0f), juce::Justification::centred, true);
    }
}

void KeyboardComponent::paintBlackKey (juce::Graphics& g, const KeyInfo& key) const
{
    const auto [x, y, kw, kh] = std::make_tuple (key.bounds.getX(), key.bounds.getY(),
                                                 key.bounds.getWidth(), key.bounds.getHeight());
    // A pressed black key sinks less: 3 pixels down, 1 in at each side, front strip 2 down.
    const float d = key.isPressed ? 2.0f : 0.0f;
    const juce::Rectangle<float> body (x + d / 2.0f, y + 1.5f * d, juce::jmax (0.0f, kw - d), juce::jmax (0.0f, kh - 4.0f - d));
    const juce::Rectangle<float> front (x, y + kh - 4.0f + d, kw, 4.0f);

    g.setColour (juce::Colour (0x40000000));
    // The shadow spreads a pixel past each side and runs below the front strip.
    g.fillRect (x - 1.0f, y + kh - 4.0f, juce::jmax (0.0f, kw + 2.0f), 8.0f);

    g.setColour (juce::Colours::black);
    g.fillRect (front);

    g.setGradientFill (juce::ColourGradient (juce::Colour (key.isPressed ? 0xff2a2a2a : 0xff0a0a0a),
                                             body.getX() + 1.0f, body.getY() + 1.0f,
                                             juce::Colour (0xff3a3a3a), body.getRight(), body.getBottom(), false));
    g.fillRoundedRectangle (body, 2.0f);

    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (body, 2.0f, 1.0f);
    g.drawRect (front, 1.0f);

    g.setColour (juce::Colour (0x20ffffff));
    g.drawLine (body.getX() + 1.0f, body.getY() + 1.0f, body.getRight() - 1.0f, body.getY() + 1.0f, 0.8f);
    g.drawLine (body.getX() + 1.0f, body.getY() + 1.0f, body.getX() + 1.0f, body.getY() + 4.0f, 0.5f);

    if (key.blackKeyLabel.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffaaaaaa));
        g.setFont (juce::Font (8.0f));
        // The label starts a fifth of the way down the body.
        g.drawText (key.blackKeyLabel, juce::Rectangle<float> (body.getX(), body.getY() + 0.2f * body.getHeight(), body.getWidth(), 10.0f),
                    juce::Justification::centred, true);
    }
}
