#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>   // MidiMessageCollector
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** An 88-key on-screen piano (A0 to C8) played with the mouse and the computer keyboard. Each
    note goes to the component's MidiKeyboardState, to its MidiMessageCollector for an audio
    callback to drain, and into the drawing. The keys carry computer-key labels and solfege
    syllables. Nothing in the application places one yet; the live keyboard input is the
    keyboard sampler. Message thread only (the collector is the framework's thread-safe queue). */
class KeyboardComponent : public juce::Component,
                          public juce::MidiKeyboardState::Listener,
                          public juce::KeyListener
{
public:
    struct KeyInfo
    {
        juce::Rectangle<float> bounds;
        bool isBlack = false;
        int note = 0;
        bool isPressed = false;
        juce::String whiteKeyLabel;
        juce::String blackKeyLabel;
        juce::String noteName;
        juce::String solfegeName;
    };

    static constexpr int lowestNote = 21;
    static constexpr int highestNote = 108;
    static constexpr int topMargin = 15;
    static constexpr int initialOctave = 3;
    static constexpr juce::uint32 backgroundColour = 0xff1a1a1a;
    static constexpr juce::uint32 baseLineColour = 0xffff0000;

    KeyboardComponent();
    ~KeyboardComponent() override;

    void playNote (int note, float velocity);
    void stopNote (int note);

    /** The index in the key list of the key under the point (black keys win), -1 if none. */
    int getKeyIndexAt (juce::Point<float> position) const;

    /** Lays the keys out for the current size; every resize rebuilds them unpressed. */
    void buildKeys();

    static juce::String getWhiteKeyLabel (int note);
    static juce::String getBlackKeyLabel (int note);
    static juce::String getNoteName (int note);
    static juce::String getSolfegeName (int note);

    const juce::Array<KeyInfo>& getKeys() const noexcept     { return keys; }
    int getCurrentOctave() const noexcept                     { return currentOctave; }
    juce::MidiKeyboardState& getKeyboardState() noexcept      { return keyboardState; }
    juce::MidiMessageCollector& getMidiCollector() noexcept   { return midiCollector; }

    /** Sets the rate the collector places its messages at (it starts at 44.1 kHz). */
    void prepareCollector (double sampleRate);

    // Component
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // MidiKeyboardState::Listener
    void handleNoteOn (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;

    // KeyListener (the component listens to its own keys)
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

private:
    void setPressed (int note, bool pressed);
    void stopAllPressedNotes();
    void addToCollector (const juce::MidiMessage& message);
    void paintWhiteKey (juce::Graphics& g, const KeyInfo& key) const;
    void paintBlackKey (juce::Graphics& g, const KeyInfo& key) const;

    std::map<int, int> keyMap;
    int currentOctave = initialOctave;
    juce::MidiKeyboardState keyboardState;
    juce::MidiMessageCollector midiCollector;
    juce::Array<KeyInfo> keys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardComponent)
};
