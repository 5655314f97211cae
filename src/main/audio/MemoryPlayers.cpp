#include "main/audio/MemoryPlayers.h"

#include <cmath>

namespace memoryplayer
{
    namespace
    {
        // Only called with int (position) < length - 1, so both neighbours exist.
        inline float sampleAt (const Copy& source, int channel, double position) noexcept
        {
            const auto j = (std::int64_t) position;
            const float a = source.frame (channel, j), b = source.frame (channel, j + 1);
            return (b - a) * (float) (position - j) + a;
        }

        inline void writeFrame (juce::AudioBuffer<float>& out, int index, const Copy& source,
                                int sourceChannels, double position) noexcept
        {
            for (int k = 0; k < out.getNumChannels(); ++k)
                out.setSample (k, index, sampleAt (source, juce::jmin (k, sourceChannels - 1), position));
        }

        inline void writeWrappedFrame (juce::AudioBuffer<float>& out, int index, const Copy& source,
                                       int sourceChannels, std::int64_t last, std::int64_t next, float frac) noexcept
        {
            for (int k = 0; k < out.getNumChannels(); ++k)
            {
                const int c = juce::jmin (k, sourceChannels - 1);
                const float a = source.frame (c, last), b = source.frame (c, next);
                out.setSample (k, index, (b - a) * frac + a);
            }
        }

        inline void clearTail (juce::AudioBuffer<float>& out, int from, int end) noexcept
        {
            if (end > from)
                for (int k = 0; k < out.getNumChannels(); ++k)
                    out.clear (k, from, end - from);
        }
    }

    namespace
    {
        /** What ran past `end` carries into the loop's start, so the step never changes. */
        inline void wrap (double& position, double end, Loop loop) noexcept
        {
            position = carriedIntoLoop (position - end, (double) loop.start, (double) (loop.end - loop.start));
        }

        inline bool loopsInside (Loop loop, std::int64_t length) noexcept
        {
            return loop.on && loop.start >= 0 && loop.end > loop.start && loop.end <= length;
        }
    }

    Outcome renderSingle (const Copy& copy, double& position, double step, Loop loop,
                          juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept
    {
        const int channels = copy.samples->getNumChannels();
        const auto len = copy.length;
        const int end = startSample + numSamples;
        const bool loops = loopsInside (loop, len);

        if (! (position >= 0.0))
            position = 0.0;

        // Where this stretch wraps: the loop's end, or (from past it) the reading's end.
        auto hi = loops ? endFor (loop, position, len) : len;

        for (int i = startSample; i < end; ++i)
        {
            if (loops && position >= (double) hi)
            {
                wrap (position, (double) hi, loop);
                hi = loop.end;
            }

            const auto j = (std::int64_t) position;

            if (j < hi - 1)
            {
                writeFrame (out, i, copy, channels, position);
            }
            else if (loops && j == hi - 1)
            {
                // Looping, the last frame's neighbour is the first: it plays, and the seam is
                // interpolated like any other pair of frames.
                writeWrappedFrame (out, i, copy, channels, hi - 1, loop.start, (float) (position - (double) j));
            }
            else if (j == hi - 1)
            {
                // The reading's last frame (a reversed file's first) plays too, held for its
                // step, as it has no neighbour after it to lean towards.
                writeWrappedFrame (out, i, copy, channels, j, j, 0.0f);
            }
            else
            {
                clearTail (out, i, end);
                return Outcome::ended;
            }

            position += step;
        }

        if (loops && position >= (double) hi)
            wrap (position, (double) hi, loop);

        return Outcome::playing;
    }

    Outcome renderPlayRev (const Copy& forward, const Copy& reversed, PlayRevState& state, double step,
                           bool loop, std::int64_t first, std::int64_t last,
                           juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept
    {
        const int channels = juce::jmin (forward.samples->getNumChannels(), reversed.samples->getNumChannels());
        const auto len = juce::jmin (forward.length, reversed.length);
        const int end = startSample + numSamples;
        const bool loops = loop && first >= 0 && last > first && last <= len;

        // Each reading turns at its end of the loop (forwards at `last`, backwards at `first`),
        // or, from a place past that end, at the file's.
        const auto turnFor = [&] (bool onForward, double position)
        {
            const auto loopEnd = onForward ? last : len - first;
            return loops && position < (double) loopEnd ? loopEnd : len;
        };

        auto hi = turnFor (state.readsForward(), state.readsForward() ? state.forwardPosition : state.reversePosition);

        for (int i = startSample; i < end; ++i)
        {
            const bool onForward = state.readsForward();
            double& position = onForward ? state.forwardPosition : state.reversePosition;
            const auto& source = onForward ? forward : reversed;
            const auto j = (std::int64_t) position;

            if (j >= 0 && j < hi - 1)
            {
                writeFrame (out, i, source, channels, position);
                position += step;
                continue;
            }

            if (state.secondHalf && ! loop)
            {
                // The pass's last frame plays before it ends, as a turn plays the frame it turns on.
                if (j == hi - 1)
                {
                    writeWrappedFrame (out, i, source, channels, j, j, 0.0f);
                    position += step;
                    continue;
                }

                clearTail (out, i, end);
                return Outcome::ended;
            }

            // The turn plays the frame it turns on once, read the other way.
            const auto turnIndex = j < 0 ? (std::int64_t) 0 : len - hi;
            state.secondHalf = ! state.secondHalf;
            state.forwardPosition = 0.0;
            state.reversePosition = 0.0;

            const bool nowForward = state.readsForward();
            const auto& now = nowForward ? forward : reversed;
            double& nowPosition = nowForward ? state.forwardPosition : state.reversePosition;

            for (int k = 0; k < out.getNumChannels(); ++k)
                out.setSample (k, i, now.frame (juce::jmin (k, channels - 1), turnIndex));

            nowPosition = (double) turnIndex + step;
            hi = turnFor (nowForward, (double) turnIndex);
        }

        // A step that crossed the loop's end turns on the next block's first sample, not past it.
        double& position = state.readsForward() ? state.forwardPosition : state.reversePosition;

        if (loops && hi < len && position >= (double) hi)
            position = (double) (hi - 1);

        return Outcome::playing;
    }
}
