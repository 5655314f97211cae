#pragma once

#include "dsp/WaveOverview.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The loaded file's memory copy: its first two channels, at most maxMemoryFrames frames.

    Built once by the loader and never written again. The memory players, the finalizer's wave
    player, the keyboard sampler and the waveform views all read this one copy through a
    SharedDecodedAudio, so it costs its size once. A longer file keeps only its first
    maxMemoryFrames frames here; the transport plays the rest from the file itself, and the views
    draw it from the file, so memory does not grow with the file. Whoever replaces the file drops
    its reference on the message thread; the audio thread only ever reads through a pointer whose
    owner it cannot outlive. */
struct DecodedAudio
{
    /** The memory the samples live in when the loader provided it (unmapped when the copy
        goes); null when `samples` owns its own. */
    std::shared_ptr<float> storage;

    juce::AudioBuffer<float> samples;
    double sampleRate = 44100.0;
    int fileChannels = 0;               // the file's own channel count (may exceed 2)

    /** The whole file's frames; 0 means the copy holds all of them. */
    std::int64_t fileFrames = 0;

    /** The views' picture of the whole file: the loader fills it for the copy's frames, and
        the one reader of a longer file's rest completes it. Null for a copy made elsewhere. */
    std::shared_ptr<WaveOverview> overview;

    /** Work that the copy's readers share, made by the first to ask (the views' one spectrogram
        build of the copy): it lives with the copy, so a thread that holds the copy holds it
        too, and nothing static is shared by threads that may be let go of. One kind of work
        per copy; a copy of this object starts without it. */
    class SharedWork
    {
    public:
        SharedWork() = default;
        SharedWork (const SharedWork&) noexcept {}
        SharedWork& operator= (const SharedWork&) noexcept { return *this; }

        template <typename Work>
        std::shared_ptr<Work> get() const
        {
            auto current = std::atomic_load (&work);

            if (current == nullptr)
            {
                auto made = std::make_shared<Work>();
                if (std::atomic_compare_exchange_strong (&work, &current, std::shared_ptr<void> (made)))
                    return made;
            }

            return std::static_pointer_cast<Work> (current);
        }

    private:
        mutable std::shared_ptr<void> work;
    };

    SharedWork sharedWork;

    /** The largest magnitude of either channel over each of peakPoints equal whole segments of
        the copy (the frames past the last whole segment left out), made by the loader; empty
        for a copy made elsewhere. */
    std::vector<float> peaks;
    static constexpr int peakPoints = 4000;

    /** Frames held in memory. */
    int getLength() const noexcept      { return samples.getNumSamples(); }
    int getNumChannels() const noexcept { return samples.getNumChannels(); }

    /** The whole file, including frames past the memory copy. */
    std::int64_t getFileFrames() const noexcept { return juce::jmax ((std::int64_t) getLength(), fileFrames); }
    double getLengthSeconds() const noexcept { return sampleRate > 0.0 ? (double) getFileFrames() / sampleRate : 0.0; }
    bool isWholeFile() const noexcept   { return getFileFrames() == (std::int64_t) getLength(); }

    size_t getSizeInBytes() const noexcept { return (size_t) getLength() * (size_t) getNumChannels() * sizeof (float); }

    /** The memory copies, the finalizer's player and the views' memory reads stop here. */
    static constexpr int maxMemoryFrames = 14400000;

    /** Frames the varispeed, reverse and PlayRev players read. */
    int getMemoryFrames() const noexcept { return juce::jmin (getLength(), maxMemoryFrames); }

    /** How many copies exist in the process right now: a holder that forgets to let go of an
        old file shows here long before it shows in the resident memory. */
    static int getLiveCopies() noexcept { return LiveCount::count().load (std::memory_order_relaxed); }

private:
    struct LiveCount
    {
        LiveCount() noexcept                  { count().fetch_add (1, std::memory_order_relaxed); }
        LiveCount (const LiveCount&) noexcept : LiveCount() {}
        LiveCount& operator= (const LiveCount&) noexcept { return *this; }
        ~LiveCount()                          { count().fetch_sub (1, std::memory_order_relaxed); }

        static std::atomic<int>& count() noexcept
        {
            static std::atomic<int> n { 0 };
            return n;
        }
    };

    LiveCount liveCount;
};

/** The one decoded copy of the loaded file, read-only for everyone who holds it. */
using SharedDecodedAudio = std::shared_ptr<const DecodedAudio>;
