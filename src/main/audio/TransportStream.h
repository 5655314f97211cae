#pragma once

#include "platform/JobThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** The frames of a long file past its memory copy, read ahead from the file on a thread of its
    own into a ring that the audio thread reads without waiting, locking or touching the file.

    The ring holds a run of consecutive file frames. The audio thread asks for the frames one
    block needs; when they are there it reads them, and when its position has jumped away from
    the run (a seek, a loop) it asks the reader to start a new run there and that block plays
    nothing (and does not advance). Only the audio thread asks for runs and it reads nothing while
    one is being started, so the reader never overwrites a frame being read: it also writes no
    frame more than half a ring ahead of the oldest frame the audio thread still needs. The reader
    makes the ring resident before it publishes a frame, so the audio thread never touches a page
    that is not there yet. Built on the message thread and let go of there through Retire, which
    never waits: the reader, the ring and the file belong to the reading thread's job, which a
    stalled disk may hold past the stream, and go back the moment that thread ends. */
class TransportStream
{
public:
    static constexpr int ringFrames = 1 << 19;      // about 12 s at 44.1 kHz
    /** How far the reader runs ahead of the oldest frame still needed; the rest of the ring keeps
        the frames just played, so a short loop range jumps back into frames still held. */
    static constexpr int readAheadFrames = ringFrames / 2;
    static constexpr int chunkFrames = 1 << 14;

    /** Streams frames [firstFrame, reader's length) of the reader's first `channels` channels;
        the reader starts filling from firstFrame at once. */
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
    int getNumChannels() const noexcept { return core->ring.getNumChannels(); }

    //==============================================================================
    // Audio thread

    /** True when frames [from, to] are in the ring, to be read with frame() until the next
        call; otherwise starts a new run at `from` when the ring cannot reach it. */
    bool acquire (std::int64_t from, std::int64_t to) noexcept;

    /** While the memory copy plays: keeps the ring at the start of the streamed frames, so
        playback crosses into them without a gap. */
    void park() noexcept;

    float frame (int channel, std::int64_t index) const noexcept
    {
        return channelData[channel][(int) (index & (ringFrames - 1))];
    }

    /** True when frames [from, to] are in the ring now; asks for nothing. */
    bool holds (std::int64_t from, std::int64_t to) const noexcept;

    /** The first frames of a loop that starts past the memory copy, held apart from the ring:
        at the loop's wrap the ring still holds the loop's end, and a loop longer than the ring
        keeps finds its start here while the ring starts over after it. */
    static constexpr int headFrames = 1 << 15;

    /** Asks for the head at `from` (-1: none); nothing is asked while it stays the same. */
    void wantHead (std::int64_t from) noexcept;

    /** How many frames from the asked-for start the head holds now (0 until it is read). */
    int headLength() const noexcept
    {
        const auto& c = *core;
        return c.headFilledSerial.load (std::memory_order_acquire) == c.headRequestSerial.load (std::memory_order_relaxed)
                   ? c.headFilled.load (std::memory_order_relaxed) : 0;
    }

    /** Frame `offset` of the head (0 <= offset < headLength()). */
    float headFrame (int channel, int offset) const noexcept { return headData[channel][offset]; }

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
        bool fillHead (const platform::StopCheck& shouldStop) noexcept;
        std::int64_t oldestHeld (std::int64_t filledEnd) const noexcept;

        std::unique_ptr<juce::AudioFormatReader> reader;
        const std::int64_t first, total;
        juce::AudioBuffer<float> ring, chunk, head;
        float* channelData[2] = {};         // the ring's channels, taken once (a mono file's twice)
        float* headData[2] = {};

        // Audio thread → reader: a new run, and the oldest frame still needed.
        std::atomic<std::int64_t> requestedStart;
        std::atomic<std::uint32_t> requestSerial { 0 };
        std::atomic<std::int64_t> oldestNeeded;

        // Reader → audio thread: the run it serves, and how far it is filled.
        std::atomic<std::uint32_t> handledSerial { 0 };
        std::atomic<std::int64_t> runStart, filledEnd;

        // The loop's head: asked for by the audio thread, filled by the reader.
        std::atomic<std::int64_t> headRequest { -1 };
        std::atomic<std::uint32_t> headRequestSerial { 0 }, headFilledSerial { 0 };
        std::atomic<int> headFilled { 0 };
    };

    void requestRun (std::int64_t from) noexcept;

    std::shared_ptr<Core> core;
    float* channelData[2] = {};
    float* headData[2] = {};
    std::unique_ptr<platform::JobThread> reading;

    JUCE_DECLARE_NON_COPYABLE (TransportStream)
};
