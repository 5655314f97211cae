#pragma once

#include "main/audio/FileFrames.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The three players that read the loaded file from memory (and, past a long file's memory
    copy, from its stream): varispeed (forward), reverse (the same frames read last to first)
    and PlayRev (one direction, then the other, as one pass). They interpolate linearly, step by
    rate x fileRate / deviceRate per output sample, and handle their own ends. Audio thread; no
    allocation. */
namespace memoryplayer
{
    /** The frames a player reads: the first `length` frames of the file, in order, or last to
        first when `backwards` is set. The memory copy holds them all, or, with `file`, the
        frames past it come from the stream; the stream's frames a block reads must be held
        (the caller acquires them). Reading backwards gives exactly what a reversed copy of
        those frames would, without making one. */
    struct Copy
    {
        const juce::AudioBuffer<float>* samples = nullptr;
        std::int64_t length = 0;
        bool backwards = false;
        const FileFrames* file = nullptr;

        bool isUsable() const noexcept { return samples != nullptr && length > 0 && samples->getNumChannels() > 0; }

        /** The file frame that frame `index` of this reading is. */
        std::int64_t fileFrame (std::int64_t index) const noexcept { return backwards ? length - 1 - index : index; }

        /** Frame `index` of this reading (0 <= index < length). */
        float frame (int channel, std::int64_t index) const noexcept
        {
            const auto f = fileFrame (index);
            return file == nullptr ? samples->getReadPointer (channel)[f] : file->at (channel, f);
        }
    };

    /** What repeats with LOOP on, in this reading's frames: [start, end). A position at or past
        the end plays on to the reading's end and wraps to the start from there. */
    struct Loop
    {
        bool on = false;
        std::int64_t start = 0, end = 0;

        /** The whole reading, or nothing. */
        static Loop whole (bool on, std::int64_t length) noexcept { return { on, 0, length }; }

        /** File frames [first, last) as `copy` reads them. */
        static Loop of (const Copy& copy, std::int64_t first, std::int64_t last) noexcept
        {
            return copy.backwards ? Loop { true, copy.length - last, copy.length - first } : Loop { true, first, last };
        }
    };

    /** What the block did at the copy's end. */
    enum class Outcome
    {
        playing,    // the block is full of audio (possibly across a loop wrap)
        ended       // the end was reached with LOOP off: the rest of the block is silent
    };

    /** Varispeed and reverse: one copy read from `position`. */
    Outcome renderSingle (const Copy& copy, double& position, double step, Loop loop,
                          juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept;

    inline Outcome renderSingle (const Copy& copy, double& position, double step, bool loop,
                                 juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept
    {
        return renderSingle (copy, position, step, Loop::whole (loop, copy.length), out, startSample, numSamples);
    }

    struct PlayRevState
    {
        double forwardPosition = 0.0;
        double reversePosition = 0.0;
        bool secondHalf = false;
        int order = 0;                  // 0: forward then reversed; 1: reversed then forward

        bool readsForward() const noexcept { return (order == 1) == secondHalf; }
    };

    /** PlayRev and RevPlay: the first half reads one copy, the second the other; the shorter
        copy's length stands for both. With LOOP on the turns fall at the loop's ends (file
        frames [first, last)), or past them at the file's; the turn goes on from the same frame. */
    Outcome renderPlayRev (const Copy& forward, const Copy& reversed, PlayRevState& state, double step,
                           bool loop, std::int64_t first, std::int64_t last,
                           juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept;

    inline Outcome renderPlayRev (const Copy& forward, const Copy& reversed, PlayRevState& state, double step,
                                  bool loop, juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept
    {
        const auto len = juce::jmin (forward.length, reversed.length);
        return renderPlayRev (forward, reversed, state, step, loop, 0, len, out, startSample, numSamples);
    }

    /** Where a reading at `position` turns or wraps: the loop's end, or past it the reading's. */
    inline std::int64_t endFor (Loop loop, double position, std::int64_t length) noexcept
    {
        return loop.on && position < (double) loop.end ? loop.end : length;
    }
}
