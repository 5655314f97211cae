#include "main/audio/TransportStream.h"

#include "platform/Residency.h"

#include <chrono>
#include <cmath>
#include <thread>

TransportStream::Core::Core (std::unique_ptr<juce::AudioFormatReader> source, int channels, std::int64_t firstFrame)
    : reader (std::move (source)),
      first (juce::jmax ((std::int64_t) 0, firstFrame)),
      total (reader != nullptr ? juce::jmax (first, (std::int64_t) reader->lengthInSamples) : first),
      endFrame (total),
      ring (juce::jlimit (1, 2, channels), ringFrames),
      chunk (juce::jlimit (1, 2, channels), chunkFrames),
      requestedStart (first), readingFrom (first), readingTo (first), windowStart (first), windowEnd (first)
{
    for (int c = 0; c < ring.getNumChannels(); ++c)
        channelData[c] = ring.getWritePointer (c);

    channelData[1] = channelData[ring.getNumChannels() - 1];

    for (int which = 0; which < 2; ++which)
    {
        auto& h = held[which];
        h.buffer.setSize (ring.getNumChannels(), heldFrames[which]);

        for (int c = 0; c < h.buffer.getNumChannels(); ++c)
            h.data[c] = h.buffer.getWritePointer (c);

        h.data[1] = h.data[h.buffer.getNumChannels() - 1];
    }

    if (reader != nullptr && (file = platform::fileReadBy (*reader)) != nullptr)
        shortReadsSeen = file->shortReads();
}

void TransportStream::Core::noticeCut (std::int64_t readEnd)
{
    if (file == nullptr || file->shortReads() == shortReadsSeen)
        return;

    // Searched once a shortfall: the reads past the new end are never asked for again. A file
    // that holds nothing past the copy may now end inside it too: the copy's later frames are
    // no longer the file's, and playback ends where the file does.
    auto cut = platform::firstMissingFrame (*reader, first, juce::jmin (readEnd, endFrame.load (std::memory_order_relaxed)));

    if (cut == first && first > 0)
        cut = platform::firstMissingFrame (*reader, 0, first);

    shortReadsSeen = file->shortReads();

    if (cut < endFrame.load (std::memory_order_relaxed))
        endFrame.store (cut, std::memory_order_release);
}

void TransportStream::Core::makeBuffersResident() noexcept
{
    // The audio thread reads only frames this thread has written (`acquire`, `heldLength`), so the
    // pages can be faulted in here rather than on the message thread, where megabytes of first
    // touches held the window for the turn that took a long file in.
    for (auto* buffer : { &ring, &held[0].buffer, &held[1].buffer, &chunk })
        for (int c = 0; c < buffer->getNumChannels(); ++c)
        {
            auto* data = buffer->getWritePointer (c);
            juce::FloatVectorOperations::clear (data, buffer->getNumSamples());
            platform::makeResident (data, (size_t) buffer->getNumSamples() * sizeof (float));
        }
}

TransportStream::TransportStream (std::unique_ptr<juce::AudioFormatReader> source, int channels, std::int64_t firstFrame)
    : core (std::make_shared<Core> (std::move (source), channels, firstFrame))
{
    channelData[0] = core->channelData[0];
    channelData[1] = core->channelData[1];
    for (int which = 0; which < 2; ++which)
        for (int c = 0; c < 2; ++c)
            heldData[which][c] = core->held[which].data[c];

    if (core->reader != nullptr)
        reading = std::make_unique<platform::JobThread> ([c = core] (const platform::StopCheck& shouldStop)
        {
            c->run (shouldStop);
        });
}

TransportStream::~TransportStream()
{
    // No wait: the thread holds the core; a read a stalled file holds returns into it later.
    reading.reset();
}

//==============================================================================
void TransportStream::requestRun (std::int64_t from, bool forwards) noexcept
{
    auto& c = *core;
    c.requestedStart.store (from, std::memory_order_relaxed);
    c.forwards.store (forwards, std::memory_order_relaxed);
    c.readingFrom.store (from, std::memory_order_seq_cst);
    c.readingTo.store (from, std::memory_order_seq_cst);
    c.requestSerial.fetch_add (1, std::memory_order_release);
}

bool TransportStream::acquire (std::int64_t from, std::int64_t to, bool forwards, Land land) noexcept
{
    auto& c = *core;

    if (c.requestSerial.load (std::memory_order_relaxed) != c.handledSerial.load (std::memory_order_acquire))
        return false;   // a window is starting; its frames are not there yet

    if (land != Land::never)
    {
        // Only looked at here: the window is published as read below when it holds them.
        const auto start = c.windowStart.load (std::memory_order_seq_cst);
        const auto end = c.windowEnd.load (std::memory_order_seq_cst);

        if (! (from >= start && to < end) && (land == Land::always || isFar (from, to, forwards, start, end)))
        {
            // The landing is read upwards a chunk at a time: backwards playback's frames sit in
            // its second chunk, so it is heard after two reads rather than four.
            want (landing, forwards ? from : juce::jmax (c.first, to + 1 - 2 * (std::int64_t) chunkFrames));
            return false;
        }
    }

    // What this block reads is published before the window is looked at (the reader claims the
    // slots it overwrites before it looks at this): whatever the window shows now stays.
    c.forwards.store (forwards, std::memory_order_relaxed);
    c.readingFrom.store (from, std::memory_order_seq_cst);
    c.readingTo.store (to, std::memory_order_seq_cst);
    const auto start = c.windowStart.load (std::memory_order_seq_cst);
    const auto end = c.windowEnd.load (std::memory_order_seq_cst);

    if (from >= start && to < end)
        return true;

    if (isFar (from, to, forwards, start, end))
        requestRun (forwards ? from : to + 1, forwards);

    return false;
}

bool TransportStream::isFar (std::int64_t from, std::int64_t to, bool forwards, std::int64_t start, std::int64_t end) noexcept
{
    // Behind the window on the side playback goes, or so far beyond it that waiting would take
    // longer than starting over.
    return forwards ? (from < start || from > end + ringFrames / 4) : (to >= end || to < start - ringFrames / 4);
}

void TransportStream::want (Held which, std::int64_t from) noexcept
{
    auto& h = core->held[which];

    if (from == h.request.load (std::memory_order_relaxed))
        return;

    // Only this thread asks, and it reads no held frame until the reader has filled some of
    // the new ones.
    h.request.store (from, std::memory_order_relaxed);
    h.requestSerial.fetch_add (1, std::memory_order_release);   // the reader looks within a couple of ms
}

void TransportStream::park (bool forwards, std::int64_t edgeAt) noexcept
{
    auto& c = *core;

    if (c.requestSerial.load (std::memory_order_relaxed) != c.handledSerial.load (std::memory_order_acquire))
        return;

    // Forwards the window starts at the first streamed frame; backwards it ends at the file's end.
    const auto last = c.endFrame.load (std::memory_order_acquire);
    const auto edge = edgeAt >= 0 ? juce::jlimit (c.first, last, edgeAt) : forwards ? c.first : last;
    const bool there = forwards ? c.windowStart.load (std::memory_order_acquire) == edge
                                : c.windowEnd.load (std::memory_order_acquire) == edge;

    if (! there || c.forwards.load (std::memory_order_relaxed) != forwards)
    {
        requestRun (edge, forwards);
        return;
    }

    const auto anchor = forwards ? edge : edge - 1;
    c.readingFrom.store (anchor, std::memory_order_seq_cst);
    c.readingTo.store (anchor, std::memory_order_seq_cst);
}

bool TransportStream::waitUntilFilled (std::int64_t from, int timeoutMs) const
{
    const auto& c = *core;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (c.requestSerial.load() == c.handledSerial.load() && c.windowStart.load() <= from
            && c.windowEnd.load() >= juce::jmin (c.endFrame.load(), from + chunkFrames))
            return true;

        juce::Thread::sleep (1);
    }

    return false;
}

//==============================================================================
bool TransportStream::Core::fillHeld (int which, const platform::StopCheck& shouldStop) noexcept
{
    auto& h = held[which];
    const auto serial = h.requestSerial.load (std::memory_order_acquire);

    if (serial == h.filledSerial.load (std::memory_order_relaxed))
        return false;

    const auto from = h.request.load (std::memory_order_relaxed);
    const int channels = h.buffer.getNumChannels();
    int filled = 0;

    const auto last = endFrame.load (std::memory_order_relaxed);

    if (from >= first && from < last)
    {
        const int length = (int) juce::jmin ((std::int64_t) heldFrames[which], last - from);

        while (filled < length)
        {
            // A newer request, or the end, makes this one moot.
            if (shouldStop() || h.requestSerial.load (std::memory_order_acquire) != serial)
                return true;

            const int n = juce::jmin (chunkFrames, length - filled);

            if (! reader->read (&chunk, 0, n, from + filled, true, channels > 1))
                chunk.clear (0, n);

            noticeCut (from + filled + n);

            for (int c = 0; c < channels; ++c)
            {
                const float* in = chunk.getReadPointer (c);

                for (int i = 0; i < n; ++i)
                    h.data[c][filled + i] = std::isfinite (in[i]) ? in[i] : 0.0f;
            }

            // Each chunk is heard as soon as it is read: a jump waits for one chunk, not all.
            filled += n;
            h.filled.store (filled, std::memory_order_release);
            h.filledSerial.store (serial, std::memory_order_release);
        }
    }

    h.filled.store (filled, std::memory_order_release);
    h.filledSerial.store (serial, std::memory_order_release);
    return true;
}

bool TransportStream::Core::widen (std::uint32_t serial)
{
    const bool ahead = forwards.load (std::memory_order_relaxed);
    const auto start = windowStart.load (std::memory_order_relaxed);   // only this thread moves them
    const auto end = windowEnd.load (std::memory_order_relaxed);
    std::int64_t from = 0, count = 0;

    if (ahead)
    {
        const auto limit = juce::jmin (endFrame.load (std::memory_order_relaxed), readingFrom.load (std::memory_order_seq_cst) + (std::int64_t) readAheadFrames);
        count = juce::jmin ((std::int64_t) chunkFrames, limit - end);
        from = end;
    }
    else
    {
        const auto limit = juce::jmax (first, readingTo.load (std::memory_order_seq_cst) + 1 - (std::int64_t) readAheadFrames);
        count = juce::jmin ((std::int64_t) chunkFrames, start - limit);
        from = start - count;
    }

    if (count <= 0)
        return false;

    int n = (int) count;
    const int channels = ring.getNumChannels();

    if (! reader->read (&chunk, 0, n, from, true, channels > 1))
        chunk.clear (0, n);

    noticeCut (from + n);

    // Nothing past where a shortened file now ends enters the window.
    if (const auto last = endFrame.load (std::memory_order_relaxed); from + count > last)
    {
        if (last <= from)
            return false;

        count = last - from;
        n = (int) count;
    }

    // A jump asked for meanwhile makes this chunk moot.
    if (requestSerial.load (std::memory_order_acquire) != serial)
        return true;

    // The chunk's slots hold the frames a ring away on the other side: those leave the window
    // before anything is written, and stay unless the audio thread reads them right now.
    const auto newStart = ahead ? juce::jmax (start, from + count - ringFrames) : from;
    const auto newEnd = ahead ? from + count : juce::jmin (end, from + ringFrames);
    const auto leaving = ahead ? juce::Range<std::int64_t> (start, newStart) : juce::Range<std::int64_t> (newEnd, end);

    if (! leaving.isEmpty())
    {
        (ahead ? windowStart : windowEnd).store (ahead ? newStart : newEnd, std::memory_order_seq_cst);
        const auto readFrom = readingFrom.load (std::memory_order_seq_cst);
        const auto readTo = readingTo.load (std::memory_order_seq_cst);

        if (readFrom < leaving.getEnd() && readTo >= leaving.getStart())
        {
            // Playback jumped back into them since the limit was taken: the window stays.
            (ahead ? windowStart : windowEnd).store (ahead ? start : end, std::memory_order_seq_cst);
            return false;
        }
    }

    for (int c = 0; c < channels; ++c)
    {
        const float* in = chunk.getReadPointer (c);
        float* out = channelData[c];

        for (int i = 0; i < n; ++i)
        {
            // A damaged stream can decode to anything; what the audio thread reads is finite.
            const float v = in[i];
            out[(int) ((from + i) & (ringFrames - 1))] = std::isfinite (v) ? v : 0.0f;
        }
    }

    (ahead ? windowEnd : windowStart).store (ahead ? newEnd : newStart, std::memory_order_release);
    return true;
}

void TransportStream::Core::run (const platform::StopCheck& shouldStop)
{
    makeBuffersResident();

    while (! shouldStop())
    {
        // A jump's landing first: a sound waits for it.
        if (fillHeld (landing, shouldStop) || fillHeld (loopHead, shouldStop))
            continue;

        const auto serial = requestSerial.load (std::memory_order_acquire);

        if (serial != handledSerial.load (std::memory_order_relaxed))
        {
            const auto start = juce::jlimit (first, endFrame.load (std::memory_order_relaxed), requestedStart.load (std::memory_order_relaxed));
            windowStart.store (start, std::memory_order_seq_cst);
            windowEnd.store (start, std::memory_order_seq_cst);
            handledSerial.store (serial, std::memory_order_release);
        }

        if (! widen (serial))
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}
