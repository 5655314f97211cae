#pragma once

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
    frame more than half a ring ahead of the oldest frame the audio thread still needs. The ring is
    resident before the stream is handed to the audio thread. Built on the message thread and let
    go of there through Retire, which never waits long for a reader that a stalled disk holds. */
class TransportStream : private juce::Thread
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
    ~TransportStream() override;

    /** The deleter owners use (message thread): stops the reader and deletes the stream once
        it has stopped. A reader that does not stop within retireWaitMs is held in read() by a
        stalled file; its stream is then kept, unread, until the reader returns (a later
        retirement deletes it) or the process ends. */
    struct Retire
    {
        void operator() (TransportStream* stream) const;
    };

    static constexpr int retireWaitMs = 200;

    /** Deletes the kept streams whose readers have returned; how many are still kept. */
    static int reapKeptStreams();

    std::int64_t getFirstFrame() const noexcept { return first; }
    std::int64_t getTotalFrames() const noexcept { return total; }
    int getNumChannels() const noexcept { return ring.getNumChannels(); }

    //==============================================================================
    // Audio thread

    /** True when frames [from, to] are in the ring, to be read with frame() until the next
        call; otherwise starts a new run at `from` when the ring cannot reach it. */
    bool acquire (std::int64_t from, std::int64_t to) noexcept;

    /** True when frames [from, to] are in the ring now; asks for nothing. */
    bool holds (std::int64_t from, std::int64_t to) const noexcept;

    /** While the memory copy plays: keeps the ring at the start of the streamed frames, so
        playback crosses into them without a gap. */
    void park() noexcept;

    float frame (int channel, std::int64_t index) const noexcept
    {
        return channelData[channel][(int) (index & (ringFrames - 1))];
    }

    /** The first frames of a loop that starts past the memory copy, held apart from the ring:
        at the loop's wrap the ring still holds the loop's end, and a loop longer than the ring
        keeps finds its start here while the ring starts over after it. */
    static constexpr int headFrames = 1 << 15;

    /** Asks for the head at `from` (-1: none); nothing is asked while it stays the same. */
    void wantHead (std::int64_t from) noexcept;

    /** How many frames from the asked-for start the head holds now (0 until it is read). */
    int headLength() const noexcept
    {
        return headFilledSerial.load (std::memory_order_acquire) == headRequestSerial.load (std::memory_order_relaxed)
                   ? headFilled.load (std::memory_order_relaxed) : 0;
    }

    /** Frame `offset` of the head (0 <= offset < headLength()). */
    float headFrame (int channel, int offset) const noexcept { return headData[channel][offset]; }

    //==============================================================================
    /** Blocks until frames from `from` are in the ring or the time is out (tests). */
    bool waitUntilFilled (std::int64_t from, int timeoutMs) const;

private:
    void run() override;
    void requestRun (std::int64_t from) noexcept;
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
    bool fillHead() noexcept;

    // No leak detector: a stream kept for a reader that never returns is deliberately never freed.
    JUCE_DECLARE_NON_COPYABLE (TransportStream)
};
