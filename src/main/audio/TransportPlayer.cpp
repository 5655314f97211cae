#include "main/audio/TransportPlayer.h"

#include <cmath>

namespace transportplayer
{
namespace
{
    FileFrames framesFor (const File& file, LoopSpan span) noexcept
    {
        // A span that reaches past the memory copy keeps its first streamed frames in the
        // stream's head, so its wrap finds them whatever the ring holds then.
        if (file.stream != nullptr && ! span.suspended)
            file.stream->wantHead (span.repeats() && span.end > file.inMemory ? juce::jmax (span.start, file.inMemory)
                                                                              : (std::int64_t) -1);

        return FileFrames::of (*file.samples, file.inMemory, file.total, file.stream);
    }

    enum class Ring
    {
        ready,        // the stretch may play
        blockWaits,   // its first frames are not read yet: the whole block waits
        restWaits     // a wrap to frames the ring does not hold: the rest of the block waits
    };

    /** Before a stretch of `samplesLeft` samples from `position`, up to `stop` (the span's end,
        or the file's): the frames it reads past the memory copy must be held or in the
        stream's ring. `seamReady` says whether the span's first frame, which its last one leads
        into, may be read. */
    Ring prepareStretch (FileFrames& frames, TransportStream* stream, LoopSpan span, std::int64_t stop,
                         double position, double step, int samplesLeft, bool firstOfBlock, Reach reach,
                         bool& seamReady) noexcept
    {
        seamReady = true;
        const auto firstNeeded = (std::int64_t) position;
        const auto lastNeeded = juce::jmin (stop - 1, (std::int64_t) (position + step * (samplesLeft - 1)) + 1);
        const auto inMemory = frames.inMemory;

        if (stream == nullptr || firstNeeded >= frames.total)
            return Ring::ready;

        // Frames held apart need nothing of the ring; while they play, the ring reads from where
        // they play on, so that it holds them too (another jump takes the landing for its own
        // place, and this sound plays on from the ring until that place is read) and the frames
        // after them are there when they run out.
        const auto fromRing = frames.firstFromRing (firstNeeded);

        if (lastNeeded >= inMemory && lastNeeded < fromRing)
        {
            const auto playsFrom = juce::jmax (firstNeeded, inMemory);

            if (playsFrom < stop && firstOfBlock && reach.mayMoveRing)
                stream->acquire (playsFrom, playsFrom);
        }
        else if (lastNeeded >= inMemory)
        {
            if (! stream->acquire (fromRing, lastNeeded, true, reach.land))
                return firstOfBlock ? Ring::blockWaits : Ring::restWaits;
        }
        else if (firstNeeded < inMemory && firstOfBlock && reach.mayMoveRing)
        {
            stream->park();
        }

        // The ring may be read only where this stretch asked it: the head serves the seam (it
        // is asked for as soon as such a span is set, and read within milliseconds).
        if (span.repeats() && lastNeeded == stop - 1 && span.start >= inMemory)
            seamReady = frames.heldBy (span.start) >= 0 || (span.start >= fromRing && span.start <= lastNeeded);

        return Ring::ready;
    }

    /** Plays from `position` until the block's end, or `stop` when the span repeats; returns
        the sample it stopped at. */
    int playStretch (const FileFrames& frames, LoopSpan span, std::int64_t stop, bool seamReady, double& position,
                     double step, juce::AudioBuffer<float>& out, int i, int end) noexcept
    {
        const bool repeats = span.repeats();
        const auto stopAt = (double) stop;
        const int channels = out.getNumChannels();

        for (; i < end && ! (repeats && position >= stopAt); ++i)
        {
            const auto j = (std::int64_t) position;
            const auto frac = (float) (position - (double) j);

            for (int k = 0; k < channels; ++k)
            {
                const int c = juce::jmin (k, 1);
                float value = 0.0f;

                if (j + 1 < stop)
                {
                    const float s0 = frames.at (c, j);
                    value = (frames.at (c, j + 1) - s0) * frac + s0;
                }
                else if (j + 1 == stop)
                {
                    // The last frame leads into the span's first, or fades into the silence
                    // past the end of the file (or of a ring that has not reached the seam).
                    const float s0 = frames.at (c, j);
                    const float s1 = repeats && seamReady ? frames.at (c, span.start) : 0.0f;
                    value = (s1 - s0) * frac + s0;
                }

                out.setSample (k, i, value);
            }

            position += step;
        }

        return i;
    }
}

Block render (const File& file, LoopSpan span, double& position, double step,
              juce::AudioBuffer<float>& out, int startSample, int numSamples, Reach reach) noexcept
{
    auto frames = framesFor (file, span);
    const bool repeats = span.repeats();
    const auto spanStart = (double) span.start, spanEnd = (double) span.end;
    const auto spanLength = spanEnd - spanStart;
    const int end = startSample + numSamples;
    Block block;
    int i = startSample;

    // Where the current stretch of frames ends: the span's end, or from past it the file's. A
    // position exactly at the end is a loop that ran to its last frame at the last block's end:
    // it wraps now rather than playing on out of the loop.
    auto stop = repeats && position <= spanEnd ? span.end : file.total;

    while (i < end)
    {
        if (repeats && position >= (double) stop)
        {
            position = carriedIntoLoop (position - (double) stop, spanStart, spanLength);
            block.wrapIndex = i - startSample;
            block.wrapPosition = position;
            stop = span.end;
        }

        bool seamReady = true;
        const auto ring = prepareStretch (frames, file.stream, span, stop, position, step, end - i, i == startSample,
                                          reach, seamReady);

        if (ring == Ring::blockWaits)
        {
            out.clear (startSample, numSamples);
            block.waited = true;
            return block;
        }

        if (ring == Ring::restWaits)
            break;   // (a long range past the memory copy) the rest waits at the span's start

        i = playStretch (frames, span, stop, seamReady, position, step, out, i, end);

        if (! repeats)
            break;   // one stretch reaches the end of the block
    }

    if (i < end)
        out.clear (i, end - i);

    return block;
}
}
