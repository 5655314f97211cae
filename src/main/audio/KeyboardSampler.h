#pragma once

#include "dsp/DecodedAudio.h"
#include "dsp/EventFifo.h"
#include "main/SpectralProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

/** The loaded file as a playable instrument: sixteen voices, each started by a note from the
    file's first frame (its last in reverse) at a speed set by the note, added on top of the
    block. In the preserve-length mode every voice reads at normal speed and the last note sets
    the pitch shift of one spectral processor for the whole block.

    Threads: notes come from the message thread (computer keyboard) and the MIDI thread, each
    through its own lock-free queue; the audio thread drains both at the start of its block,
    where voices are chosen and stolen, so only the audio thread ever writes a voice. The copy
    the voices read is built aside on the message thread and swapped in under a spin lock that
    the audio thread only try-locks (a block that cannot get it plays no voices and takes no
    notes; they wait for the next block). Marker changes go back through a queue that the main
    timer drains, and the voices' positions are published for it after every block. */
class KeyboardSampler
{
public:
    static constexpr int numVoices = 16;
    static constexpr int maxSamplerFrames = 1323000;
    static constexpr int queueSize = 512;

    enum class Producer { message, midi };

    struct Voice
    {
        bool active = false;
        int note = 60;
        double position = 0.0;   // in frames of the copy
        double ratio = 1.0;      // 2^((note - 60) / 12)
        float velocity = 1.0f;
        float envelope = 1.0f;   // the release fade, 1 down to 0
        bool releasing = false;
    };

    /** What the voices read: the loaded file's first frames, at most maxSamplerFrames. It
        shares the one decoded copy of the load. */
    struct Copy
    {
        SharedDecodedAudio audio;
        int length = 0;
        double fileSampleRate = 44100.0;
    };

    struct NoteEvent
    {
        int note = 60;
        float velocity = 1.0f;
        bool on = true;
    };

    /** A note marker to add (on) or remove (off) on the waveform view. */
    struct MarkerEvent
    {
        int note = 60;
        bool on = true;
    };

    /** A voice as the last block left it. */
    struct VoiceReadout
    {
        bool active = false;
        int note = 60;
        double position = 0.0;
    };

    explicit KeyboardSampler (SpectralProcessor& pitchShifter) noexcept;
    ~KeyboardSampler();

    //==============================================================================
    // Message thread

    /** The copy of a loaded file (null for no file). */
    static std::unique_ptr<Copy> makeCopy (SharedDecodedAudio audio);

    /** Swaps the copy in; the old one is destroyed here, after the swap. Sounding voices keep
        their positions. */
    void publishCopy (std::unique_ptr<Copy> fresh);

    /** Frames of the published copy (0: nothing to play) and its file's rate; any thread. */
    int getLength() const noexcept             { return length.load (std::memory_order_relaxed); }
    double getFileSampleRate() const noexcept  { return fileSampleRate.load (std::memory_order_relaxed); }

    /** Marker changes since the last call, oldest first. */
    template <typename Fn>
    int takeMarkerEvents (Fn&& fn) noexcept { return markerQueue.drain (std::forward<Fn> (fn)); }

    VoiceReadout readVoice (int index) const noexcept;

    //==============================================================================
    // Producers: the message thread or the MIDI thread, each with its own queue. False when
    // that queue is full (the note is dropped and counted).
    bool noteOn (Producer producer, int note, float velocity) noexcept;
    bool noteOff (Producer producer, int note) noexcept;
    /** Releases every sounding voice (KEYS off, a load): the notes whose keys are still down
        end too, and none sounds again when KEYS comes back on. */
    bool allNotesOff (Producer producer) noexcept;
    int getDroppedNotes() const noexcept;

    /** Note-ons that have started a voice so far (counted on the audio thread; any thread reads). */
    int getStartedNotes() const noexcept { return startedNotes.load (std::memory_order_relaxed); }

    //==============================================================================
    // Device thread, no block in flight
    void prepare (double deviceSampleRate) noexcept;

    //==============================================================================
    // Audio thread

    /** Block start: takes every queued note in order of its queue (message, then MIDI); with
        KEYS off every voice ends. */
    void drainNotes (bool reverse) noexcept;

    /** Adds every sounding voice into the region, when KEYS is on and a copy exists.
        `playbackRate` is the pitch knob's varispeed rate. */
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                 float playbackRate, bool reverse) noexcept;

    /** The voices (the audio thread, or a test with the audio side stopped). */
    const std::array<Voice, numVoices>& getVoices() const noexcept { return voices; }

    //==============================================================================
    // Settings (message thread writes, audio thread reads once per block)
    std::atomic<bool> keysOn { false }, preserveLength { false };
    std::atomic<float> masterGain { 0.8f }, releaseSeconds { 0.1f };

    /** Frames of the published copy, mirrored for the producers' gates. */
    std::atomic<int> length { 0 };

private:
    void startNote (const Copy* copy, int note, float velocity, bool reverse) noexcept;
    void releaseNote (int note) noexcept;
    /** KEYS off: every voice ends where it is (the block already plays none of them). */
    void silenceVoices() noexcept;
    static constexpr int everyNote = -1;
    int chooseVoice (bool reverse, int copyLength) const noexcept;
    static constexpr int voicesPerRun = 4;

    /** Adds `count` (up to voicesPerRun) sounding voices into the region, sample by sample, the
        voices of each sample in their order. */
    void renderVoices (Voice* const* group, int count, const Copy& copy, juce::AudioBuffer<float>& buffer,
                       int startSample, int numSamples, double rate, double fileRatio, bool preserve, float releaseStep,
                       bool reverse) noexcept;
    void publishReadouts() noexcept;

    SpectralProcessor& shifter;

    juce::SpinLock copyLock;
    std::unique_ptr<Copy> copy;   // replaced by the message thread under copyLock
    std::atomic<double> fileSampleRate { 44100.0 };

    EventFifo<NoteEvent, queueSize> messageQueue, midiQueue;
    EventFifo<MarkerEvent, queueSize> markerQueue;
    std::atomic<int> startedNotes { 0 };

    // Audio thread only.
    std::array<Voice, numVoices> voices {};
    double deviceRate = 44100.0;

    struct Readout
    {
        std::atomic<bool> active { false };
        std::atomic<int> note { 60 };
        std::atomic<double> position { 0.0 };
    };

    std::array<Readout, numVoices> readouts;

    JUCE_DECLARE_NON_COPYABLE (KeyboardSampler)
};
