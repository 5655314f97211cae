#pragma once

#include "main/audio/FileFrames.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The normal transport's reading of the loaded file: from a position in file frames, one step
    of file frames per output sample, interpolating linearly; the memory copy first, then a long
    file's frames past it from the stream's ring. A loop span wraps inside the block. Audio
    thread; no allocation, and the ring is only read where the block asked it. */
namespace transportplayer
{
    /** The loaded file as the transport reads it: frames [0, inMemory) from the memory copy,
        the rest up to `total` from the stream (none when the copy holds them all). */
    struct File
    {
        const juce::AudioBuffer<float>* samples = nullptr;
        std::int64_t inMemory = 0, total = 0;
        TransportStream* stream = nullptr;
    };

    /** The frames that repeat, [start, end): the shown loop range, else the loop markers' with
        LOOP on; nothing repeats when end <= start. A position at or past the end plays on to
        the file's end and wraps to the start from there. */
    struct LoopSpan
    {
        std::int64_t start = 0, end = 0;
        /** For now played through (its wrap's frames are not read yet): nothing repeats, and
            the frames held for its wrap stay asked for. */
        bool suspended = false;
        bool repeats() const noexcept { return end > start && ! suspended; }
    };

    /** What a block did besides filling itself. */
    struct Block
    {
        /** The frames the block starts on are not read yet (a jump away from the ring): the
            block is silent and the position holds, so nothing of the file is skipped. */
        bool waited = false;
        int wrapIndex = -1;           // the block's sample where its last wrap went on (-1: none)
        double wrapPosition = 0.0;    // the file frame it went on from
    };

    /** How a block may move the stream: whether frames out of the ring's reach are asked for
        as its landing, and whether the ring may start a new window (not while another sound
        still plays from the one it has). */
    struct Reach
    {
        TransportStream::Land land = TransportStream::Land::whenFar;
        bool mayMoveRing = true;
    };

    /** Fills [startSample, startSample + numSamples) of `out` from `position` and moves the
        position on. Past the end of a file that does not repeat, and past a wrap to frames the
        ring does not hold yet, the block is silent. */
    Block render (const File& file, LoopSpan span, double& position, double step,
                  juce::AudioBuffer<float>& out, int startSample, int numSamples, Reach reach = {}) noexcept;
}
