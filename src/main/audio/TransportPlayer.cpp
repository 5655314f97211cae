#include "main/audio/TransportPlayer.h"

#include <cmath>

namespace transportplayer
{
namespace
{
    /** One block's sources of frames: the memory copy, the loop's head and the stream's ring. */
    struct Frames
    {
        const float* memory[2] = {};
        std::int64_t inMemory = 0, total = 0;
        TransportStream* stream = nullptr;
        std::int64_t headStart = 0, headEnd = 0;

        bool inHead (std::int64_t index) const noexcept { return index >= headStart && index < headEnd; }

        float at (int channel, std::int64_t index) const noexcept
        {
            return index < inMemory ? memory[channel][index]
                 : inHead (index)   ? stream->headFrame (channel, (int) (index - headStart))
                                    : stream->frame (channel, index);
        }
    };

    Frames framesFor (const File& file, LoopSpan span) noexcept
    {
        const auto& samples = *file.samples;
        Frames frames;
        frames.memory[0] = samples.getReadPointer (0);
        frames.memory[1] = samples.getReadPointer (juce::jmin (1, samples.getNumChannels() - 1));
        frames.inMemory = file.inMemory;
        frames.total = file.total;
        frames.stream = file.stream;

        // A span that reaches past the memory copy keeps its first streamed frames in the
        // stream's head, so its wrap finds them whatever the ring holds then.
        if (file.stream != nullptr)
        {
            const auto wanted = span.repeats() && span.end > file.inMemory ? juce::jmax (span.start, file.inMemory)
                                                                          : (std::int64_t) -1;
            file.stream->wantHead (wanted);

            if (wanted >= 0)
            {
                frames.headStart = wanted;
                frames.headEnd = wanted + file.stream->headLength();
            }
        }

        return frames;
    }

    enum class Ring
    {
        ready,        // the stretch may play
        blockWaits,   // its first frames are not read yet: the whole block waits
        restWaits     // a wrap to frames the ring does not hold: the rest of the block waits
    };

    /** Before a stretch of `samplesLeft` samples from `position`, up to `stop` (the span's end,
        or the file's): the frames it reads past the memory copy must be in the stream's ring.
        `seamReady` says whether the span's first frame, which its last one leads into, may be
        read. */
    Ring prepareStretch (const Frames& frames, LoopSpan span, std::int64_t stop, double position, double step,
                         int samplesLeft, bool firstOfBlock, bool& seamReady) noexcept
    {
        seamReady = true;
        auto* stream = frames.stream;
        const auto firstNeeded = (std::int64_t) position;
        const auto lastNeeded = juce::jmin (stop - 1, (std::int64_t) (position + step * (samplesLeft - 1)) + 1);
        const auto inMemory = frames.inMemory;

        if (stream == nullptr || firstNeeded >= frames.total)
            return Ring::ready;

        // Frames the head holds need nothing of the ring; while they play, the ring starts on
        // the frames after them.
        auto fromRing = juce::jmax (firstNeeded, inMemory);

        if (frames.inHead (fromRing))
            fromRing = frames.headEnd;

        if (lastNeeded >= inMemory && lastNeeded < fromRing)
        {
            if (frames.headEnd < stop && firstOfBlock)
                stream->acquire (frames.headEnd, frames.headEnd);
        }
        else if (lastNeeded >= inMemory)
        {
            if (! stream->acquire (fromRing, lastNeeded))
                return firstOfBlock ? Ring::blockWaits : Ring::restWaits;
        }
        else if (firstNeeded < inMemory && firstOfBlock)
        {
            stream->park();
        }

        // The ring may be read only where this stretch asked it: the head serves the seam (it
        // is asked for as soon as such a span is set, and read within milliseconds).
        if (span.repeats() && lastNeeded == stop - 1 && span.start >= inMemory)
            seamReady = frames.inHead (span.start) || (span.start >= fromRing && span.start <= lastNeeded);

        return Ring::ready;
    }

    /** Plays from `position` until the block's end, or the span's end when it repeats; returns
        the sample it stopped at. */
    int playStretch (const Frames& frames, LoopSpan span, std::int64_t stop, bool seamReady, double& position,
                     double step, juce::AudioBuffer<float>& out, int i, int end) noexcept
    {
        const bool repeats = span.repeats();
        const auto spanEnd = (double) span.end;
        const int channels = out.getNumChannels();

        for (; i < end && ! (repeats && position >= spanEnd); ++i)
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
              juce::AudioBuffer<float>& out, int startSample, int numSamples) noexcept
{
    const auto frames = framesFor (file, span);
    const bool repeats = span.repeats();
    const auto spanStart = (double) span.start, spanEnd = (double) span.end;
    const auto spanLength = spanEnd - spanStart;
    const auto stop = repeats ? span.end : file.total;   // where the current stretch of frames ends
    const int end = startSample + numSamples;
    Block block;
    int i = startSample;

    while (i < end)
    {
        if (repeats && position >= spanEnd)
        {
            // What ran past the end carries into the start, so the step never changes.
            position = spanStart + std::fmod (position - spanEnd, spanLength);
            block.wrapIndex = i - startSample;
            block.wrapPosition = position;
        }

        bool seamReady = true;
        const auto ring = prepareStretch (frames, span, stop, position, step, end - i, i == startSample, seamReady);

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
