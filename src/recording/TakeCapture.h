#pragma once

#include "recording/CaptureMeterState.h"
#include "recording/RecordingAnalysis.h"
#include "recording/SmartGainProcessor.h"
#include "recording/TakeOverview.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform { class JobThread; }
namespace takefile { struct TakeAudio; }

/** The room of one take: both channels at the cap and their overview. Made, and every page of
    it touched, by whoever constructs it (a worker, for the panel), so the audio thread that
    fills it never faults a page in; never resized afterwards. */
struct TakeStore
{
    explicit TakeStore (std::size_t frames);

    std::vector<float> left, right;
    TakeOverview overview;   // of the take's published frames; the audio thread writes it

    /** Writes reading this room's take; while any does, no new take begins in it. */
    std::atomic<int> loans { 0 };
};

/** The recording panel's capture path, apart from its window: the in-memory stereo take, the
    input gain, the SMART GAIN conditioner, the meter feed, the silence watch and the take's
    playback into the output.

    Threads. The audio thread runs `pushSamples` and `mixPlayback` and is the only writer of the
    take's samples, its length and the playback position. The message thread starts and ends
    takes and playback through requests the audio thread takes at its next block, and reads the
    length through `takeLength`:
    - a take's room (`TakeStore`, 2 x 57.6 MB at the cap) is made on a worker (`prepareTake`),
      never on the message thread or the audio thread; the message thread hands it to the audio
      thread together with the number of the take that begins in it;
    - a finished take is lent to its writer without a copy (`lendTake`); a take begun while a
      write still reads the last one gets fresh room, and the old room lives on while the writer
      or the audio thread may still be in it, then goes on a thread of its own;
    - the length is published together with the number of the take it belongs to, so a block
      that was already running when a new take began can neither undo the new take's empty
      start nor leave the two channels at different lengths;
    - the end of playback is left as an atomic notice that the panel's timer takes. */
class TakeCapture
{
public:
    /** Samples per channel a take can hold: 300 s at 48 kHz. */
    static constexpr std::size_t maxTakeFrames = 14'400'000;

    /** Longer blocks than this (or than the announced block size) are taken in chunks. */
    static constexpr int minimumWorkFrames = 8192;

    /** `capacityFrames` below the cap only for tests that need a small take. */
    explicit TakeCapture (std::size_t capacityFrames = maxTakeFrames);

    /** With no block in flight. The rooms go on threads of their own; a lent take stays with
        its writer. */
    ~TakeCapture();

    /** Device start, no block in flight: work buffers for the announced block size and the
        conditioner for the device's rate. */
    void prepare (double sampleRate, int blockSize);

    //==============================================================================
    // Message thread.

    enum class Room { ready, preparing, failed };

    /** Whether the next take can begin in room that exists; when it cannot, starts making room
        on a thread of its own (once) and returns at once. `failed` is said once, when the making
        ran out of memory; the next call tries again. */
    Room prepareTake();

    /** A worker is making room and has not finished (tests wait for it). */
    bool isMakingRoom() const;

    /** Makes the take's room here and now unless it has room (tests and benches). */
    void reserveTake();

    /** Makes a take's room; the worker calls it. Tests replace it (to hold or watch it). */
    std::function<std::shared_ptr<TakeStore> (std::size_t frames)> makeStore =
        [] (std::size_t frames) { return std::make_shared<TakeStore> (frames); };

    /** Empties the take and starts appending to it from the audio thread's next block. The
        panel begins only once `prepareTake` said ready; without room the room is made here. */
    void beginTake();

    /** The current take's first `frames` frames for a write, without a copy: they stay whole
        and in memory while the result is held, through new takes and this capture's end. */
    std::shared_ptr<const takefile::TakeAudio> lendTake (std::size_t frames, int sampleRate);

    /** Lets go of the rooms of earlier takes once the audio thread has left them. */
    void releaseOldRooms();

    /** Stops appending; the audio thread may finish the block it is in, past the length read
        after this call. */
    void endTake() noexcept;

    /** Frames of the current take that the audio thread has published, 0 right after a begin
        until the audio thread has taken it. */
    std::size_t takeLength() const noexcept;

    /** Frames a take can hold here. */
    std::size_t capacityFrames() const noexcept { return capacity; }

    /** The current take reached its cap: nothing more is appended to it. */
    bool takeIsFull() const noexcept { return takeLength() >= capacity; }

    /** Grows with every begun take, so copies made from a take know when it was replaced. */
    std::uint32_t takeNumber() const noexcept { return requestedTake.load (std::memory_order_relaxed); }

    /** Starts playback from the take's first sample. */
    void startPlayback() noexcept;
    void stopPlayback() noexcept;

    /** True once after the audio thread has played the take to its end. */
    bool takePlaybackEndedNotice() noexcept { return playbackEnded.exchange (false, std::memory_order_acq_rel); }

    /** The take's samples; valid below the length just read (null before any room). */
    const float* leftSamples() const noexcept { return store != nullptr ? store->left.data() : nullptr; }
    const float* rightSamples() const noexcept { return store != nullptr ? store->right.data() : nullptr; }

    /** Minimum and maximum of the take's mono mix over frames [from, to), `to` at most the
        length just read: from the overview the audio thread keeps, not from the samples. */
    TakeOverview::Span monoSpan (std::size_t from, std::size_t to) const noexcept
    {
        return store != nullptr ? store->overview.span (from, to, store->left.data(), store->right.data())
                                : TakeOverview::Span();
    }

    //==============================================================================
    // Audio thread.

    /** One block of the chosen source: gain, SMART GAIN, take, meter and silence watch. The
        samples themselves are not changed; non-finite ones count as silence. */
    void pushSamples (const float* left, const float* right, int numSamples) noexcept;

    /** Adds the take to the output while playback runs, and ends playback at the take's end. */
    void mixPlayback (float* left, float* right, int numSamples) noexcept;

    //==============================================================================
    // Shared values (threading: M1 scalars unless said otherwise).

    std::atomic<bool> isRecording { false };      // message thread writes
    std::atomic<bool> countdownActive { false };  // message thread writes; nothing is appended while set
    std::atomic<float> inputGain { 1.0f };        // linear
    SmartGainProcessor smartGain;                 // runs on the work copy only
    std::atomic<float>& smartGainAmount = smartGain.parameters.amount;   // 0..1
    std::atomic<int> silentTicks { 0 };           // the timer counts up, a loud enough block resets it
    std::atomic<bool> isPlayingTake { false };    // the message thread sets it, the audio thread clears it at the end
    std::atomic<std::uint64_t> playbackPosition { 0 };   // audio thread writes

    CaptureMeterState* meter = nullptr;   // set once before the device opens
    RecordingAnalysis* analysis = nullptr;   // likewise; gets every conditioned block

private:
    void captureChunk (const float* left, const float* right, int count, float& peakL, float& peakR,
                       double& sumL, double& sumR) noexcept;
    void takeTakeRequest() noexcept;

    /** The audio thread's stay in a room for one call: it names the room it holds (the last
        take's until it takes the request) and then takes the request, and names none once the
        call is over. An idle audio thread (the panel hidden, nothing playing) so holds no old
        room, which goes as soon as no write reads it. */
    struct InBlock
    {
        explicit InBlock (TakeCapture& c) noexcept : capture (c)
        {
            capture.audioIsIn.store (capture.audioStore, std::memory_order_seq_cst);
            capture.takeTakeRequest();
        }

        ~InBlock() { capture.audioIsIn.store (nullptr, std::memory_order_seq_cst); }

        TakeCapture& capture;
    };

    static std::uint64_t pack (std::uint32_t take, std::size_t frames) noexcept
    {
        return ((std::uint64_t) take << 32) | (std::uint64_t) frames;
    }

    bool storeIsFree() const noexcept { return store != nullptr && store->loans.load (std::memory_order_acquire) == 0; }
    bool takeMadeRoom();   // takes in room a worker made; true when its making failed

    const std::size_t capacity;

    // Message thread: the room the current take is in, one made ahead for a take that cannot
    // reuse it, and earlier rooms the audio thread may still be in.
    std::shared_ptr<TakeStore> store, spare;
    std::vector<std::shared_ptr<TakeStore>> oldRooms;

    struct Making;
    std::shared_ptr<Making> making;                // while a worker makes room
    std::unique_ptr<platform::JobThread> maker;

    // The room handed to the audio thread with the next take, and the one it is in during a
    // call (none between calls): a room is let go of only once the audio thread says it is
    // elsewhere.
    std::atomic<TakeStore*> current { nullptr };
    std::atomic<TakeStore*> audioIsIn { nullptr };
    TakeStore* audioStore = nullptr;   // audio thread only

    // The take the message thread asked for last, and the (take, length) pair the audio thread
    // published last.
    std::atomic<std::uint32_t> requestedTake { 0 };
    std::atomic<std::uint64_t> publishedLength { 0 };
    std::uint32_t audioTake = 0;     // audio thread only
    std::size_t audioFrames = 0;     // audio thread only

    std::atomic<bool> playbackRestart { false }, playbackEnded { false };

    std::vector<float> workLeft, workRight;
};
