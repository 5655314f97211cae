#include "recording/TakeCapture.h"

#include "recording/TakeFileWriter.h"
#include "platform/JobThread.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

namespace
{
    /** Lets go of a room on a thread of its own: when this is the last hold, 125 MB go back to
        the system there, not on the window's thread. */
    void letGoElsewhere (std::shared_ptr<TakeStore> room)
    {
        if (room == nullptr)
            return;

        try
        {
            const platform::JobThread goes ([held = std::move (room)] (const platform::StopCheck&) mutable { held.reset(); });
        }
        catch (const std::system_error&) {}   // without a thread it goes here
    }
}

TakeStore::TakeStore (std::size_t frames)
{
    // Written, not only reserved: every page is in memory before the audio thread writes to it.
    left.assign (frames, 0.0f);
    right.assign (frames, 0.0f);
    overview.reserve (frames);
}

struct TakeCapture::Making
{
    std::mutex lock;
    std::shared_ptr<TakeStore> made;
    bool done = false, failed = false;
};

TakeCapture::TakeCapture (std::size_t capacityFrames)
    : capacity (std::min (capacityFrames, maxTakeFrames))
{
    prepare (44100.0, minimumWorkFrames);
}

TakeCapture::~TakeCapture()
{
    // A room still being made goes with its worker.
    maker.reset();
    making.reset();

    letGoElsewhere (std::move (store));
    letGoElsewhere (std::move (spare));

    for (auto& room : oldRooms)
        letGoElsewhere (std::move (room));
}

void TakeCapture::prepare (double sampleRate, int blockSize)
{
    smartGain.prepare (sampleRate, blockSize);

    const auto frames = (std::size_t) std::max (blockSize, minimumWorkFrames);

    if (workLeft.size() != frames)
    {
        workLeft.assign (frames, 0.0f);
        workRight.assign (frames, 0.0f);
    }
}

//==============================================================================
TakeCapture::Room TakeCapture::prepareTake()
{
    const bool failed = takeMadeRoom();

    if (storeIsFree() || spare != nullptr)
        return Room::ready;

    if (failed)
        return Room::failed;

    if (making != nullptr)
        return Room::preparing;

    auto slot = std::make_shared<Making>();

    try
    {
        maker = std::make_unique<platform::JobThread> ([slot, make = makeStore, frames = capacity] (const platform::StopCheck&)
        {
            std::shared_ptr<TakeStore> room;

            try
            {
                room = make (frames);
            }
            catch (const std::bad_alloc&) {}

            const std::lock_guard<std::mutex> hold (slot->lock);
            slot->failed = room == nullptr;
            slot->made = std::move (room);
            slot->done = true;
        });
    }
    catch (const std::system_error&)
    {
        return Room::failed;
    }

    making = std::move (slot);
    return Room::preparing;
}

bool TakeCapture::isMakingRoom() const
{
    if (making == nullptr)
        return false;

    const std::lock_guard<std::mutex> hold (making->lock);
    return ! making->done;
}

bool TakeCapture::takeMadeRoom()
{
    if (making == nullptr)
        return false;

    std::shared_ptr<TakeStore> made;
    bool failed = false;

    {
        const std::lock_guard<std::mutex> hold (making->lock);

        if (! making->done)
            return false;

        made = std::move (making->made);
        failed = making->failed;
    }

    making.reset();
    maker.reset();

    if (made != nullptr)
    {
        letGoElsewhere (std::exchange (spare, nullptr));
        spare = std::move (made);
    }

    return failed;
}

void TakeCapture::reserveTake()
{
    if (store != nullptr)
        return;

    store = makeStore (capacity);
    current.store (store.get(), std::memory_order_seq_cst);
}

void TakeCapture::beginTake()
{
    takeMadeRoom();

    if (! storeIsFree())
    {
        // The last take is still being written (or there is no room yet): this take gets room
        // of its own, and the last one stays as it is for its writer.
        auto room = spare != nullptr ? std::exchange (spare, nullptr) : makeStore (capacity);

        if (store != nullptr)
            oldRooms.push_back (std::move (store));

        store = std::move (room);
        current.store (store.get(), std::memory_order_seq_cst);
    }
    else
    {
        // Room made for a take that turned out not to need it.
        letGoElsewhere (std::exchange (spare, nullptr));
    }

    // Ordered against the audio thread's naming of its room (InBlock): a room found unnamed
    // after this is one the audio thread leaves at its next call before it touches anything.
    requestedTake.fetch_add (1, std::memory_order_seq_cst);
    isRecording.store (true, std::memory_order_release);
    releaseOldRooms();
}

std::shared_ptr<const takefile::TakeAudio> TakeCapture::lendTake (std::size_t frames, int sampleRate)
{
    if (store == nullptr || frames == 0)
        return nullptr;

    struct Loan
    {
        std::shared_ptr<TakeStore> room;

        ~Loan()
        {
            if (room != nullptr)
                room->loans.fetch_sub (1, std::memory_order_release);
        }
    };

    auto loan = std::make_shared<Loan>();
    loan->room = store;
    store->loans.fetch_add (1, std::memory_order_relaxed);

    return takefile::TakeAudio::lent (std::move (loan), store->left.data(), store->right.data(),
                                      std::min (frames, store->left.size()), sampleRate);
}

void TakeCapture::releaseOldRooms()
{
    if (oldRooms.empty())
        return;

    // The audio thread names the room it is in for each call, before it looks for a new take,
    // and names none between calls: a room it does not name here is one it has left for good,
    // even when it has not taken the new take yet (it takes it before it touches a room).
    const auto* in = audioIsIn.load (std::memory_order_seq_cst);

    for (auto it = oldRooms.begin(); it != oldRooms.end();)
    {
        if (it->get() == in)
        {
            ++it;
            continue;
        }

        letGoElsewhere (std::move (*it));
        it = oldRooms.erase (it);
    }
}

void TakeCapture::endTake() noexcept
{
    isRecording.store (false, std::memory_order_release);
}

std::size_t TakeCapture::takeLength() const noexcept
{
    const auto published = publishedLength.load (std::memory_order_acquire);

    if ((std::uint32_t) (published >> 32) != requestedTake.load (std::memory_order_relaxed))
        return 0;

    return (std::size_t) (published & 0xffffffffu);
}

void TakeCapture::startPlayback() noexcept
{
    playbackEnded.store (false, std::memory_order_relaxed);
    playbackRestart.store (true, std::memory_order_relaxed);
    isPlayingTake.store (true, std::memory_order_release);
}

void TakeCapture::stopPlayback() noexcept
{
    isPlayingTake.store (false, std::memory_order_release);
}

//==============================================================================
void TakeCapture::takeTakeRequest() noexcept
{
    const auto wanted = requestedTake.load (std::memory_order_seq_cst);

    if (wanted != audioTake)
    {
        // Names the room before entering it, then makes sure it is still the current one: the
        // message thread never lets go of the room named here.
        auto* room = current.load (std::memory_order_seq_cst);

        for (;;)
        {
            audioIsIn.store (room, std::memory_order_seq_cst);
            auto* again = current.load (std::memory_order_seq_cst);

            if (again == room)
                break;

            room = again;
        }

        audioStore = room;
        audioTake = wanted;
        audioFrames = 0;

        if (audioStore != nullptr)
            audioStore->overview.reset();

        publishedLength.store (pack (audioTake, 0), std::memory_order_release);
    }
}

void TakeCapture::pushSamples (const float* left, const float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (numSamples <= 0 || left == nullptr || right == nullptr)
        return;

    const InBlock in (*this);

    float peakL = 0.0f, peakR = 0.0f;
    double sumL = 0.0, sumR = 0.0;
    const int chunk = (int) workLeft.size();

    for (int done = 0; done < numSamples; done += chunk)
        captureChunk (left + done, right + done, std::min (chunk, numSamples - done), peakL, peakR, sumL, sumR);

    publishedLength.store (pack (audioTake, audioFrames), std::memory_order_release);

    const auto rmsL = (float) std::sqrt (sumL / numSamples);
    const auto rmsR = (float) std::sqrt (sumR / numSamples);
    const auto louder = std::max (rmsL, rmsR);

    if (louder > 0.0001f && 20.0f * std::log10 (louder) > -60.0f)
        silentTicks.store (0, std::memory_order_relaxed);

    if (meter != nullptr)
    {
        meter->setLevels (rmsL, rmsR);

        if (peakL >= 1.0f || peakR >= 1.0f)
            meter->lightBothClipLamps();
    }
}

void TakeCapture::captureChunk (const float* left, const float* right, int count, float& peakL, float& peakR,
                                double& sumL, double& sumR) noexcept
{
    const float gain = inputGain.load (std::memory_order_relaxed);
    auto* wl = workLeft.data();
    auto* wr = workRight.data();

    juce::FloatVectorOperations::multiply (wl, left, gain, count);
    juce::FloatVectorOperations::multiply (wr, right, gain, count);

    for (int i = 0; i < count; ++i)
    {
        wl[i] = std::isfinite (wl[i]) ? wl[i] : 0.0f;
        wr[i] = std::isfinite (wr[i]) ? wr[i] : 0.0f;
    }

    smartGain.apply (wl, wr, count);

    // The take only grows while recording with no countdown running, and stops at its cap.
    const bool appending = isRecording.load (std::memory_order_acquire)
                           && ! countdownActive.load (std::memory_order_relaxed)
                           && audioStore != nullptr;

    if (appending && audioFrames < audioStore->left.size())
    {
        const auto room = std::min ((std::size_t) count, audioStore->left.size() - audioFrames);
        std::copy (wl, wl + room, audioStore->left.data() + audioFrames);
        std::copy (wr, wr + room, audioStore->right.data() + audioFrames);
        audioStore->overview.append (wl, wr, room);
        audioFrames += room;
    }

    for (int i = 0; i < count; ++i)
    {
        const float l = wl[i], r = wr[i];
        peakL = std::max (peakL, std::abs (l));
        peakR = std::max (peakR, std::abs (r));
        sumL += (double) l * l;
        sumR += (double) r * r;
    }

    if (analysis != nullptr)
        analysis->analyseBlock (wl, wr, count);
}

void TakeCapture::mixPlayback (float* left, float* right, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (! isPlayingTake.load (std::memory_order_acquire) || numSamples <= 0)
        return;

    const InBlock in (*this);

    if (playbackRestart.exchange (false, std::memory_order_acq_rel))
        playbackPosition.store (0, std::memory_order_relaxed);

    const auto length = (std::uint64_t) audioFrames;

    if (length == 0 || audioStore == nullptr)
        return;

    const auto position = playbackPosition.load (std::memory_order_relaxed);
    const int count = position < length ? (int) std::min<std::uint64_t> ((std::uint64_t) numSamples, length - position)
                                        : 0;

    if (count > 0)
    {
        juce::FloatVectorOperations::add (left, audioStore->left.data() + position, count);
        juce::FloatVectorOperations::add (right, audioStore->right.data() + position, count);
        playbackPosition.store (position + (std::uint64_t) count, std::memory_order_relaxed);
    }

    // A take that ends exactly on a block boundary is ended by the next block, which adds nothing.
    if (count < numSamples)
    {
        isPlayingTake.store (false, std::memory_order_release);
        playbackEnded.store (true, std::memory_order_release);
    }
}
