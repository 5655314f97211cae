#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

/** The lowest and highest sample of every 512 frames of a file, per channel: what a waveform
    view draws at any zoom down to 512 frames a pixel. The load fills it for the frames it
    decodes while they are at hand, and the one later reader of a longer file's rest fills the
    remainder, so no view reads the file for its picture.

    One writer at a time adds frames in order; readers on any thread see the levels up to
    getFramesDone(), which only ever grows, and never a level still being written. */
class WaveOverview
{
public:
    static constexpr int framesPerLevel = 512;

    WaveOverview (int numChannels, std::int64_t totalFrames, double rate)
        : channels (juce::jmax (1, numChannels)), total (juce::jmax<std::int64_t> (0, totalFrames)),
          sampleRate (rate), levels ((total + framesPerLevel - 1) / framesPerLevel),
          lows ((size_t) (channels * levels), 0.0f), highs ((size_t) (channels * levels), 0.0f)
    {
    }

    int getNumChannels() const noexcept             { return channels; }
    std::int64_t getTotalFrames() const noexcept    { return total; }
    double getSampleRate() const noexcept           { return sampleRate; }
    double getLengthSeconds() const noexcept        { return sampleRate > 0.0 ? (double) total / sampleRate : 0.0; }

    /** Frames whose levels are final. */
    std::int64_t getFramesDone() const noexcept     { return framesDone.load (std::memory_order_acquire); }
    bool isComplete() const noexcept                { return getFramesDone() >= total; }

    /** Writer: `count` frames from `start` of each of the first getNumChannels() pointers (a
        missing channel repeats the last one given). Frames already added are skipped, so a
        reader that starts over from the file's beginning may pass them again; frames that do
        not follow on from those added are ignored. */
    void add (const float* const* source, int sourceChannels, std::int64_t start, int count) noexcept
    {
        const auto end = std::min (start + (std::int64_t) count, total);
        const auto from = std::max (start, written);

        if (from != written || from >= end || sourceChannels <= 0)
            return;

        for (auto frame = from; frame < end;)
        {
            const auto level = frame / framesPerLevel;
            const auto stop = std::min (end, (level + 1) * framesPerLevel);
            const bool fresh = frame % framesPerLevel == 0;

            for (int c = 0; c < channels; ++c)
            {
                const float* data = source[std::min (c, sourceChannels - 1)] + (frame - start);
                const auto range = juce::FloatVectorOperations::findMinAndMax (data, (int) (stop - frame));
                auto& low = lows[(size_t) (c * levels + level)];
                auto& high = highs[(size_t) (c * levels + level)];
                low = fresh ? range.getStart() : std::min (low, range.getStart());
                high = fresh ? range.getEnd() : std::max (high, range.getEnd());
            }

            frame = stop;
        }

        written = end;

        // A level still open at the end of what was added is not shown until it is complete.
        framesDone.store (end == total ? total : end / framesPerLevel * framesPerLevel, std::memory_order_release);
    }

    /** The lowest and highest sample of the channel over the levels that cover [start, end),
        as far as they are done; (0, 0) where nothing is. */
    juce::Range<float> getRange (int channel, std::int64_t start, std::int64_t end) const noexcept
    {
        const auto done = getFramesDone();
        end = std::min (end, done);

        if (channel < 0 || channel >= channels || start >= end || start < 0)
            return {};

        const auto first = start / framesPerLevel;
        const auto last = (end + framesPerLevel - 1) / framesPerLevel;
        const auto offset = (size_t) (channel * levels + first);
        const auto n = (int) (last - first);

        return { juce::FloatVectorOperations::findMinimum (lows.data() + offset, n),
                 juce::FloatVectorOperations::findMaximum (highs.data() + offset, n) };
    }

private:
    const int channels;
    const std::int64_t total;
    const double sampleRate;
    const std::int64_t levels;
    std::vector<float> lows, highs;     // channel after channel, one entry a level
    std::int64_t written = 0;           // the writer's own count
    std::atomic<std::int64_t> framesDone { 0 };

    JUCE_DECLARE_NON_COPYABLE (WaveOverview)
};
