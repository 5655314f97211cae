#pragma once

#include "main/audio/TransportStream.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

/** One block's view of the loaded file's frames, by file frame: the memory copy, then past it
    what the stream holds apart (the loop's head, a jump's landing) and its ring. Taken once at
    the block's start so the held stretches do not move under it. Audio thread. */
struct FileFrames
{
    const float* memory[2] = {};
    std::int64_t inMemory = 0, total = 0;
    const TransportStream* stream = nullptr;
    std::int64_t heldStart[2] = {}, heldEnd[2] = {};

    /** `inMemory`: the frames the copy holds; without a stream, all `total` of them. */
    static FileFrames of (const juce::AudioBuffer<float>& samples, std::int64_t inMemory, std::int64_t total,
                          const TransportStream* stream) noexcept
    {
        FileFrames f;
        f.memory[0] = samples.getReadPointer (0);
        f.memory[1] = samples.getReadPointer (juce::jmin (1, samples.getNumChannels() - 1));
        f.inMemory = stream != nullptr ? inMemory : total;
        f.total = total;
        f.stream = stream;
        f.refreshHeld();
        return f;
    }

    /** Takes what the stream holds apart now (after asking for another start). */
    void refreshHeld() noexcept
    {
        for (int which = 0; which < 2; ++which)
        {
            heldStart[which] = heldEnd[which] = 0;

            if (stream == nullptr)
                continue;

            const auto start = stream->wantedStart ((TransportStream::Held) which);

            if (start >= 0)
            {
                heldStart[which] = start;
                heldEnd[which] = start + stream->heldLength ((TransportStream::Held) which);
            }
        }
    }

    /** Which held stretch holds `index` (-1: none). */
    int heldBy (std::int64_t index) const noexcept
    {
        for (int which = 0; which < 2; ++which)
            if (index >= heldStart[which] && index < heldEnd[which])
                return which;

        return -1;
    }

    /** The first frame from `index` on that neither memory nor a held stretch holds. */
    std::int64_t firstFromRing (std::int64_t index) const noexcept
    {
        index = juce::jmax (index, inMemory);

        for (int which = heldBy (index), guard = 0; which >= 0 && guard < 2; which = heldBy (index), ++guard)
            index = heldEnd[which];

        return index;
    }

    /** The last frame up to `index` that neither memory nor a held stretch holds (below
        inMemory: none). */
    std::int64_t lastFromRing (std::int64_t index) const noexcept
    {
        for (int which = heldBy (index), guard = 0; which >= 0 && guard < 2; which = heldBy (index), ++guard)
            index = heldStart[which] - 1;

        return index;
    }

    float at (int channel, std::int64_t index) const noexcept
    {
        if (index < inMemory)
            return memory[channel][index];

        const int which = heldBy (index);
        return which >= 0 ? stream->heldFrame ((TransportStream::Held) which, channel, (int) (index - heldStart[which]))
                          : stream->frame (channel, index);
    }
};

/** Where a reading that ran `carry` frames past a loop's end goes on: as far into the loop from
    its start, so the step never changes; a carry longer than the loop (one shorter than a step)
    goes round it as often as it fits. */
inline double carriedIntoLoop (double carry, double loopStart, double loopLength) noexcept
{
    return loopStart + (carry < loopLength ? carry : std::fmod (carry, loopLength));
}
