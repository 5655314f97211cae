#pragma once

#include "platform/AudioFileDecode.h"
#include "main/audio/MemoryPlayers.h"
#include "main/audio/TransportPlayer.h"
#include "main/audio/TransportStream.h"
#include "dsp/EventFifo.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

/** Playback of the loaded file: the normal transport (the whole file, resampled to the device
    rate) and the three memory players (varispeed, reverse, PlayRev/RevPlay), their ends, LOOP
    and the loop range.

    Threads: the message thread never shares state with the audio thread under a lock. Each of
    its actions (play, pause, stop, seek, mode switches, loads) becomes a command in a lock-free
    queue that the audio thread applies at the start of its next block, so a block always plays
    and never waits. A loaded file (its memory copy, and for a long file the stream of the rest)
    is built aside, made resident, and handed over by pointer in such a command; the message
    thread keeps it alive until the audio thread has moved past it and then releases it there,
    never on the audio thread. While no device runs the message thread applies its commands
    itself. What the timer and the buttons read (playing, positions) comes from relaxed mirrors
    the audio thread publishes after each block; while commands are on their way the message
    thread answers from its own copy with those commands applied. The audio thread never posts:
    the end of a memory pass is left as a notice that the timer takes once. */
class TransportEngine
{
public:
    TransportEngine();
    ~TransportEngine();

    /** Which renderer filled the last block (tests and the benchmark look at it). */
    enum class Stage { none, transport, varispeed, reverse, playRev };

    /** What the audio thread left for the message thread when a memory pass ran out. */
    enum class EndNotice { none, memoryPlayback, playRev };

    //==============================================================================
    // Message thread: the loaded file.

    /** Replaces the playing file (null unloads it): the transport stops at 0 and the memory
        positions go to 0. `restOfFile`, for a file longer than its memory copy, is the reader
        the transport streams the frames past the copy from. The old file is released on the
        message thread once the audio thread has let go of it. */
    void setSource (SharedDecodedAudio audio, std::unique_ptr<juce::AudioFormatReader> restOfFile = nullptr);

    bool hasSource() const noexcept { return current != nullptr; }

    /** The file's memory copy, to share with the other readers of the same load. */
    const SharedDecodedAudio& getSource() const noexcept;

    /** True when frames past the memory copy play from the file. */
    bool isStreaming() const noexcept { return current != nullptr && current->stream != nullptr; }

    bool isForwardReady() const noexcept   { return getForwardLength() > 0; }
    /** Reversed playback reads the forward frames backwards: ready whenever they are. */
    bool isReversedReady() const noexcept  { return isForwardReady(); }
    int getForwardLength() const noexcept  { return current != nullptr ? current->memoryFrames : 0; }
    int getReversedLength() const noexcept { return getForwardLength(); }

    /** The loaded file's length in seconds (0 without one). */
    double getLengthInSeconds() const noexcept;

    /** Lets go of files the audio thread no longer reads, waiting up to `waitMs` for it to move
        past the newest replacement (0: only what it has already let go of). */
    void releaseOldSources (int waitMs = 0);

    //==============================================================================
    // Message thread: the transport itself.

    void start();
    void stop();
    bool isPlaying() const noexcept;

    /** The transport's read position, in seconds of the file. */
    double getCurrentPosition() const noexcept;
    /** Places the transport on the whole frame nearest `seconds` (a beat's place), handing over
        from what plays as a click does; the memory players keep their places. */
    void setPosition (double seconds);
    bool hasStreamFinished() const noexcept;

    /** PLAY/PAUSE: pauses a playing transport, otherwise starts it from where it paused, in
        every mode; a pass that ran to its end (a memory pass, or the transport at or near the
        end of the file) starts again from the top. Returns whether it now plays. */
    bool togglePlayPause();

    /** STOP: stops and rewinds the transport and both memory players. */
    void stopAndRewind();

    /** A seek from the waveform: the transport and both memory players go to the whole file
        frame nearest `seconds`. */
    void seek (double seconds);

    //==============================================================================
    // Message thread: modes.

    void setReverseMode (bool shouldBeOn);
    bool getReverseMode() const noexcept     { return shadow.reverseMode; }

    void setPlayRevMode (bool shouldBeOn);
    bool getPlayRevMode() const noexcept     { return shadow.playRevMode; }

    /** The PlayRev menu: 1 chooses forward-then-reverse, 2 reverse-then-forward, anything else
        keeps the order; in PlayRev mode every choice restarts the pass. */
    void choosePlayRevOrder (int menuId);
    int getPlayRevOrder() const noexcept     { return shadow.playRev.order; }

    void setPitchPlaybackRate (float rate);
    float getPitchPlaybackRate() const noexcept { return shadow.pitchRate; }

    void setLoopEnabled (bool shouldLoop);
    bool isLoopEnabled() const noexcept      { return shadow.loopEnabled; }

    /** The loop region and whether the waveform view still shows its selection. */
    void setLoopRange (bool active, double startSeconds, double endSeconds);

    /** Loop In and Loop Out: with LOOP on (and no selection shown) playback wraps between
        their whole frames in every mode; a load puts them at the file's ends. A range that
        holds no frame loops the whole file. */
    void setLoopMarkers (double inSeconds, double outSeconds);
    void setLoopSelectionShown (bool shown);

    //==============================================================================
    // Message thread: what the timer and the buttons read.

    double getForwardPosition() const noexcept;
    double getReversePosition() const noexcept;
    bool isInSecondHalf() const noexcept;

    /** Seconds into the current pass: PlayRev counts over twice the memory copy, reverse
        counts from the start of the pass, varispeed over the copy, otherwise the transport. */
    double getPlaybackPosition() const noexcept;

    /** Where the play head sits on the file: the file time of the frame playing (the memory
        players reach only the copy's seconds of a longer file). */
    double getDisplayPosition() const noexcept;

    /** The seconds of the file the memory copy holds (all of it unless the file is long). */
    double getMemorySeconds() const noexcept;

    /** Takes the notice of an ended memory pass; each end is reported once. */
    EndNotice takeEndNotice() noexcept { return (EndNotice) endNotice.exchange (0, std::memory_order_acq_rel); }

    /** Takes the notice that playback reached the end of a file that another program shortened
        while it streamed (each time once): the transport stopped there, or a loop went round. */
    bool takeCutNotice() noexcept { return cutNotice.exchange (false, std::memory_order_acq_rel); }

    /** Where the loaded file ends now in seconds: less than its length once the stream found
        it shortened. */
    double getEndSeconds() const noexcept;

    /** After a PlayRev pass ended: the next pass starts with its first half. */
    void finishPlayRevPass();

    /** Commands the queue could not take at once (the message thread then waited for room). */
    int getQueueWaits() const noexcept { return queueWaits; }

    //==============================================================================
    // Device start and stop (no block in flight).

    void prepareToPlay (int blockSize, double sampleRate);

    /** The device stopped: until the next block the message thread applies its own commands. */
    void releaseResources();

    //==============================================================================
    // Audio thread.

    /** Block start: applies the message thread's commands, then answers whether a file is
        loaded (the block's no-source gate). */
    bool hasSourceForAudio() noexcept;

    /** Fills the block from the chosen player: PlayRev, reverse, varispeed, else the transport. */
    Stage renderBlock (const juce::AudioSourceChannelInfo& info) noexcept;

    /** After the chain: the loop range jump, or LOOP's restart at the end of the file. */
    void handleLoopAndEnd() noexcept;

    /** REV and the varispeed rate, for the stages beside the transport (the keyboard sampler). */
    bool getReverseModeForAudio() const noexcept  { return mirror.reverseMode.load (std::memory_order_relaxed); }
    float getPitchRateForAudio() const noexcept   { return mirror.pitchRate.load (std::memory_order_relaxed); }

    /** The transport's position in seconds as the last rendered block left it. */
    double getAudioTransportSeconds() const noexcept { return audioTransportSeconds; }

    /** Where the last rendered block's samples sit on the transport's position, in seconds of
        the file: from `startSeconds` on, except that a loop that wrapped inside the block goes
        on from `wrapSeconds` at its sample `wrapIndex` (-1 when nothing wrapped; of several
        wraps in one block, the last). */
    struct BlockSpan
    {
        double startSeconds = 0.0;
        int wrapIndex = -1;
        double wrapSeconds = 0.0;
    };

    BlockSpan getAudioBlockSpan() const noexcept { return audioBlockSpan; }

private:
    /** A loaded file as the audio thread reads it; never changed once handed over. */
    struct Source
    {
        SharedDecodedAudio audio;
        std::unique_ptr<TransportStream, TransportStream::Retire> stream;
        std::int64_t totalFrames = 0;
        int memoryFrames = 0;
        double sampleRate = 0.0;
    };

    /** Everything a block starts from: the audio thread's own copy, and the message thread's
        copy with its commands applied. */
    struct PlayState
    {
        double transportPosition = 0.0;      // in file frames
        bool playing = false;
        bool fadeOutPending = false;         // a pause or stop plays on while it fades out ...
        double fadeOutPosition = 0.0;        // ... from copies of the positions
        memoryplayer::PlayRevState fadeOutPlayRev;
        float gain = 0.0f;                   // the fade's gain, towards 1 while playing
        memoryplayer::PlayRevState playRev;  // forward and reverse positions serve every memory player
        bool memoryEnded = false;            // a memory pass ran out: PLAY starts the next from the top
        bool reverseMode = false, playRevMode = false, loopEnabled = false;
        float pitchRate = 1.0f;
        bool loopRangeActive = false, loopSelectionShown = false;
        double loopStart = 0.0, loopEnd = 0.0;
        std::int64_t markerIn = 0, markerOut = 0;   // in file frames
        bool loopSuspended = false;          // plays on through its loop's end (a wrap not read yet)
    };

    enum class Kind : std::uint8_t
    {
        setSource, start, stop, play, pause, stopAndRewind, setPosition, seek, reverseMode, playRevMode,
        playRevOrder, pitchRate, loopEnabled, loopRange, selectionShown, finishPlayRevPass, loopMarkers
    };

    struct Command
    {
        Kind kind = Kind::start;
        bool flag = false;
        int number = 0;
        double a = 0.0, b = 0.0;
        const Source* source = nullptr;
    };

    using LoopSpan = transportplayer::LoopSpan;

    static LoopSpan loopSpan (const PlayState& state, const Source* source) noexcept;
    static bool rangeShown (const PlayState& state) noexcept { return state.loopRangeActive && state.loopSelectionShown; }

    static void apply (PlayState& state, const Source*& source, const Command& command) noexcept;
    /** REV, PlayRev and PlayRev's order. */
    static void applyMode (PlayState& state, const Source* source, const Command& command) noexcept;
    static void applyPlay (PlayState& state, const Source* source) noexcept;
    static void applyRate (PlayState& state, const Source* source, float rate) noexcept;
    static void rewindMemory (memoryplayer::PlayRevState& playRev) noexcept;
    /** To the start of `loop` in each direction when it repeats, else to the file's ends. */
    static void rewindMemory (memoryplayer::PlayRevState& playRev, LoopSpan loop, const Source* source) noexcept;
    static bool finished (const PlayState& state, const Source* source) noexcept;
    /** The frame after the file's last: its length, or where a stream found it shortened. */
    static std::int64_t endOf (const Source* source) noexcept;
    /** The file frame nearest `seconds`, within the file as far as it now reaches. */
    static std::int64_t wholeFrameAt (double seconds, const Source* source) noexcept;
    static void startPlaying (PlayState& state, const Source* source) noexcept;

    /** Whether the player that sounds reads the file backwards (REV, PlayRev's reversed half). */
    static bool readsBackwards (const PlayState& state, const Source* source) noexcept;
    /** Where the player that sounds is on the file, in file frames (a boundary: backwards
        playback at `f` plays frame f - 1 next). */
    static double headFrame (const PlayState& state, const Source* source) noexcept;
    /** Puts the player that sounds on file frame `frame`, in its direction. */
    static void placeHead (PlayState& state, const Source* source, std::int64_t frame) noexcept;
    /** The loop that repeats, when the head is inside it (its ends included); else none. */
    static LoopSpan loopAroundHead (const PlayState& state, const Source* source) noexcept;
    /** After the markers moved: a head they left past the loop's end in its direction goes
        round to the loop's start. */
    static void keepHeadInLoop (PlayState& state, const Source* source) noexcept;
    static void stopPlaying (PlayState& state) noexcept;

    /** False when the command was dropped (the audio side took nothing for a long while). */
    bool send (const Command& command);
    /** False while the message thread applies a command itself. A device's first block takes
        what waits without fades, and a transport not playing is silent from there. */
    bool takeAudioSide() noexcept;
    /** `audioSide`: a device calls back, so what the commands change fades. */
    void drainCommands (bool audioSide) noexcept;
    void publishMirrors() noexcept;
    bool commandsInFlight() const noexcept;
    const PlayState& viewState() const noexcept;

    double deviceRate() const noexcept { return deviceSampleRate.load (std::memory_order_relaxed); }
    double transportStep (const Source* source) const noexcept;
    double memoryStep (const PlayState& state, const Source* source) const noexcept;
    static bool isVarispeed (float rate) noexcept;
    int fadeSamples() const noexcept;

    /** What one player's block did. */
    struct Played
    {
        Stage stage = Stage::transport;
        bool waited = false;          // its frames past the copy are not read yet: silent, positions held
        bool ended = false;           // a memory pass ran out
        bool cutEnd = false;          // it stopped where a file cut short under its stream now ends
        bool cutWrap = false;         // a loop went round at that end
        int wrapIndex = -1;
        double startPosition = 0.0;   // transport frames, where the block started
        double wrapPosition = 0.0;
    };

    static Stage stageOf (const PlayState& state, const Source* source) noexcept;
    /** One block of what `state` plays from `source` (a pause's fade-out from its copies), with
        no gain applied; the state moves on. */
    Played play (PlayState& state, const Source* source, juce::AudioBuffer<float>& out, int startSample,
                 int numSamples, transportplayer::Reach reach) noexcept;
    Played playTransport (PlayState& state, const Source* source, juce::AudioBuffer<float>& out, int startSample,
                          int numSamples, transportplayer::Reach reach) noexcept;
    /** PlayRev, reverse or varispeed: the block from the memory players. */
    Played playMemory (Stage stage, PlayState& state, const Source* source, juce::AudioBuffer<float>& out,
                       int startSample, int numSamples, transportplayer::Reach reach) noexcept;
    void applyFade (juce::AudioBuffer<float>& out, int startSample, int numSamples, bool sounding) noexcept;
    /** Before a block that reaches the wrap of a loop changed while it played, within the last
        second, into frames past the copy that nothing holds yet (a marker moved just before
        it): the sound plays on through the loop's end while the loop's start is read, and comes
        in there with the hand-over's fade. A loop set before playback started, or longer ago,
        had its start asked for in time, and a block that waits for it keeps every frame. */
    void deferUnreadWrap (int numSamples) noexcept;
    /** Frames [first, last] are in memory, held apart or in the ring now. */
    static bool framesAtHand (const Source* source, std::int64_t first, std::int64_t last) noexcept;
    /** Before a memory player's block: the frames past the copy it may read are held or in the
        stream's ring (false: not yet, the block waits), or the ring is parked where they come next. */
    static bool streamFramesReady (Stage stage, LoopSpan span, const memoryplayer::PlayRevState& playRev,
                                   const Source* source, FileFrames& frames, double step, int numSamples,
                                   transportplayer::Reach reach) noexcept;

    /** Before a block that reads nothing from the ring: where the ring waits for what comes
        next (`heldAt`: the frame a block that plays from a held stretch reads from, else -1). */
    static void readyRing (TransportStream& stream, Stage stage, LoopSpan span, std::int64_t inMemory,
                           std::int64_t length, std::int64_t heldAt, bool backwards) noexcept;
    /** Where a state is heard: the positions its sound comes from, its mode and speed. */
    static bool samePlace (const PlayState& a, const Source* sa, const PlayState& b, const Source* sb) noexcept;
    static bool sounds (const PlayState& state, const Source* source) noexcept;
    /** After commands changed what plays: what played fades out (at once, or once the new
        place can be heard) while the new place fades in. */
    void crossFadeFrom (const PlayState& before, const Source* beforeSource) noexcept;
    /** Before a block: playback that begins from silence, with nothing else sounding, on its
        direction's first frame plays that frame as the file holds it rather than fading in
        (returns whether it does). */
    bool startWholeAtTheStart() noexcept;
    /** Whether the player that sounds stands on its direction's first frame: the file's start
        forwards, its end backwards (PlayRev: in its first half). */
    static bool atStartOfDirection (const PlayState& state, const Source* source) noexcept;
    /** Renders the fade-out of `state` into the tail, on top of what is left of the last one. */
    void renderTail (PlayState state, const Source* source) noexcept;
    void mixTail (juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept;

    // Message thread.
    std::shared_ptr<Source> current;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<Source>>> retired;   // with the command that replaced it
    std::vector<std::shared_ptr<Source>> stranded;
    PlayState shadow;
    std::uint32_t sent = 0;
    int queueWaits = 0;

    // Audio thread (or the message thread while it holds the audio side).
    PlayState live;
    const Source* liveSource = nullptr;
    const Source* loopCutSeen = nullptr;    // a loop went round at a shortened file's new end
    double audioTransportSeconds = 0.0;

    // A change of what plays: the sound it left plays on while the new place is read (the
    // outgoing state), then fades out from the tail, rendered ahead, as the new place fades in.
    static constexpr int maxFadeSamples = 4096;
    PlayState outgoing;
    const Source* outgoingSource = nullptr;
    bool outgoingActive = false;
    juce::AudioBuffer<float> tail { 2, maxFadeSamples }, tailScratch { 2, maxFadeSamples };
    int tailLength = 0, tailRead = 0;
    BlockSpan audioBlockSpan;
    LoopSpan lastLoop;                       // the loop the last block played, how long ago it
    const Source* lastLoopSource = nullptr;  // changed (in device samples), and whether it
    std::int64_t loopAge = 0;                // changed while it played
    bool loopMovedWhilePlaying = false, playedLastBlock = false;

    EventFifo<Command, 256> commands;

    // Who applies commands: nobody yet, the audio thread (from its first block until the device
    // stops), or the message thread for the moment it applies one itself.
    enum Owner { ownerNone, ownerAudio, ownerMessage };
    std::atomic<int> owner { ownerNone };
    std::atomic<std::uint32_t> applied { 0 };      // commands the audio side has taken

    struct Mirrors
    {
        std::atomic<bool> playing { false }, secondHalf { false }, reverseMode { false }, memoryEnded { false };
        std::atomic<float> pitchRate { 1.0f };
        std::atomic<double> transportPosition { 0.0 }, forwardPosition { 0.0 }, reversePosition { 0.0 };
        std::atomic<std::uint32_t> serial { 0 };   // the commands these values include
    };

    Mirrors mirror;
    std::atomic<bool> sourceLoaded { false };
    std::atomic<int> endNotice { 0 };
    std::atomic<bool> cutNotice { false };
    std::atomic<double> deviceSampleRate { 44100.0 };

    static_assert (std::atomic<double>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportEngine)
};
