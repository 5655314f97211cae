#pragma once

#include "platform/FileReading.h"
#include "platform/JobThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** The frames of a long file past its memory copy, read from the file on a thread of its own
    into a ring that the audio thread reads without waiting, locking or touching the file.

    The ring holds a window of consecutive file frames that the reader widens ahead of playback,
    forwards or backwards, as the audio thread says playback goes. The audio thread asks for the
    frames one block needs; when they are there it reads them, and when its position has jumped
    out of the reader's reach (a seek, a loop) it asks for them as the landing, held apart from
    the ring, so the place it jumped from plays on from the ring until the landing's first chunk
    is read; while the landing plays, the ring reads from where it plays, so that sound can play
    on from the ring when the next jump takes the landing for its own place (without a landing,
    a new window at once, and that block plays nothing and does not advance). Overwriting a
    slot takes the frame a ring away out of the window first: the reader publishes that claim
    before it looks at the frames the audio thread reads now, and the audio thread publishes
    those before it looks at the window, so one of them always sees the other and no frame is
    overwritten while it is read.
    The reader keeps to half a ring ahead of where playback reads, so the other half keeps the
    frames just played: a short loop range jumps back into frames still held, and playback that
    turns round (PlayRev at the end of the file) plays on into them. The reader makes the ring
    resident before it publishes a frame, so the audio thread never touches a page that is not
    there yet. Built on the message thread and let go of there through Retire, which never
    waits: the reader, the ring and the file belong to the reading thread's job, which a stalled
    disk may hold past the stream, and go back the moment that thread ends. */
class TransportStream
{
public:
    static constexpr int ringFrames = 1 << 19;      // about 12 s at 44.1 kHz
    /** How far the reader runs ahead of where playback reads; the rest of the ring keeps the
        frames just played. */
    static constexpr int readAheadFrames = ringFrames / 2;
    static constexpr int chunkFrames = 1 << 14;

    /** Streams frames [firstFrame, reader's length) of the reader's first `channels` channels;
        the reader starts filling forwards from firstFrame at once. */
    TransportStream (std::unique_ptr<juce::AudioFormatReader> reader, int channels, std::int64_t firstFrame);
    /** Asks the reader to stop and returns at once (message thread). */
    ~TransportStream();

    /** The deleter owners use (message thread); the stream's destructor already never waits. */
    struct Retire
    {
        void operator() (TransportStream* stream) const { delete stream; }
    };

    std::int64_t getFirstFrame() const noexcept { return core->first; }
    std::int64_t getTotalFrames() const noexcept { return core->total; }

    /** Where the file ends as far as the reader knows: its length, or less once a read found
        the file shortened under it (another program cut it), from then on. Any thread. */
    std::int64_t getEndFrame() const noexcept { return core->endFrame.load (std::memory_order_acquire); }
    int getNumChannels() const noexcept { return core->ring.getNumChannels(); }

    //==============================================================================
    // Audio thread

    /** True when frames [from, to] are in the ring, to be read with frame() until the next
        call; otherwise asks for them, starting a new window when the reader cannot reach them.
        `forwards` says which way playback goes from here, so the reader fills ahead of it.
        Frames the reader cannot reach soon are asked for as the landing instead when `land`
        says so (the window stays where it is, for a sound that plays on from it meanwhile). */
    enum class Land { never, whenFar, always };
    bool acquire (std::int64_t from, std::int64_t to, bool forwards = true, Land land = Land::never) noexcept;

    /** While the memory copy plays: keeps the ring where playback next needs streamed frames,
        forwards at the first of them (playback crosses into them without a gap), backwards at
        the end of the file (where reversed playback wraps to), or at `edge` when given. */
    void park (bool forwards = true, std::int64_t edge = -1) noexcept;

    /** Whether the ring's window holds frames [from, to] now (a look, nothing asked for; the
        reader may move on before they are read). */
    bool holds (std::int64_t from, std::int64_t to) const noexcept
    {
        const auto& c = *core;
        return c.requestSerial.load (std::memory_order_relaxed) == c.handledSerial.load (std::memory_order_acquire)
               && from >= c.windowStart.load (std::memory_order_acquire) && to < c.windowEnd.load (std::memory_order_acquire);
    }

    float frame (int channel, std::int64_t index) const noexcept
    {
        return channelData[channel][(int) (index & (ringFrames - 1))];
    }

    /** Frames held apart from the ring, each read from a start the audio thread asks for:
        the loop's head keeps the first frames of a loop that starts past the memory copy (at
        the loop's wrap the ring still holds the loop's end, and a loop longer than the ring
        keeps finds its start here while the ring starts over after it); the landing keeps the
        frames a jump goes to, read while the ring still serves the place playback jumps from,
        so the sound there goes on until the new place can be heard. */
    enum Held { loopHead = 0, landing = 1 };
    static constexpr int heldFrames[2] = { 1 << 15, 1 << 16 };
    static constexpr int headFrames = heldFrames[loopHead];

    /** Asks for held frames from `from` (-1: none); nothing is asked while it stays the same. */
    void want (Held which, std::int64_t from) noexcept;
    void wantHead (std::int64_t from) noexcept { want (loopHead, from); }

    /** The start last asked for (-1: none). */
    std::int64_t wantedStart (Held which) const noexcept
    {
        return core->held[which].request.load (std::memory_order_relaxed);
    }

    /** How many frames from the asked-for start are held now (0 until the first are read; the
        reader adds a chunk at a time). */
    int heldLength (Held which) const noexcept
    {
        const auto& h = core->held[which];
        return h.filledSerial.load (std::memory_order_acquire) == h.requestSerial.load (std::memory_order_relaxed)
                   ? h.filled.load (std::memory_order_acquire) : 0;
    }

    /** Frame `offset` of the held frames (0 <= offset < heldLength()). */
    float heldFrame (Held which, int channel, int offset) const noexcept { return heldData[which][channel][offset]; }

    //==============================================================================
    /** Blocks until frames from `from` are in the ring or the time is out (tests). */
    bool waitUntilFilled (std::int64_t from, int timeoutMs) const;

private:
    /** What the reading thread works on: it holds it while it runs, so a reader that a stalled
        disk returns from late finds it there, and lets go of it (file, reader, ring) when it
        ends. */
    struct Core
    {
        Core (std::unique_ptr<juce::AudioFormatReader> reader, int channels, std::int64_t firstFrame);

        void run (const platform::StopCheck& shouldStop);
        void makeBuffersResident() noexcept;
        /** After a read: a shortened file ends the stream where the file now ends. */
        void noticeCut (std::int64_t readEnd);
        bool fillHeld (int which, const platform::StopCheck& shouldStop) noexcept;
        /** Reads the next chunk on the side playback goes; false when there is none to read. */
        bool widen (std::uint32_t serial);

        std::unique_ptr<juce::AudioFormatReader> reader;
        const std::int64_t first, total;
        std::atomic<std::int64_t> endFrame; // total, or where a shortened file now ends
        const platform::ReadableFile* file = nullptr;
        std::uint32_t shortReadsSeen = 0;
        juce::AudioBuffer<float> ring, chunk;
        float* channelData[2] = {};         // the ring's channels, taken once (a mono file's twice)

        /** Held frames: asked for by the audio thread, filled by the reader. */
        struct HeldFrames
        {
            juce::AudioBuffer<float> buffer;
            float* data[2] = {};
            std::atomic<std::int64_t> request { -1 };
            std::atomic<std::uint32_t> requestSerial { 0 }, filledSerial { 0 };
            std::atomic<int> filled { 0 };
        };

        HeldFrames held[2];

        // Audio thread -> reader: a new window, the frames being read (never overwritten; the
        // reader runs ahead of them) and which way playback goes.
        std::atomic<std::int64_t> requestedStart;
        std::atomic<std::uint32_t> requestSerial { 0 };
        std::atomic<std::int64_t> readingFrom, readingTo;
        std::atomic<bool> forwards { true };

        // Reader -> audio thread: the window it serves, frames [windowStart, windowEnd).
        std::atomic<std::uint32_t> handledSerial { 0 };
        std::atomic<std::int64_t> windowStart, windowEnd;
    };

    static bool isFar (std::int64_t from, std::int64_t to, bool forwards, std::int64_t start, std::int64_t end) noexcept;

    /** A new window at `from`: filled from there forwards, or from the frame before it backwards. */
    void requestRun (std::int64_t from, bool forwards) noexcept;

    std::shared_ptr<Core> core;
    float* channelData[2] = {};
    float* heldData[2][2] = {};
    std::unique_ptr<platform::JobThread> reading;

    JUCE_DECLARE_NON_COPYABLE (TransportStream)
};
