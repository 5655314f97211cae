#include "main/audio/TransportStream.h"

#include "platform/KeptThreads.h"
#include "platform/Residency.h"

#include <cmath>

namespace
{
    /** Streams whose readers a stalled file holds; never destroyed, so an unreturned reader
        never wakes up inside a freed stream. Message thread only. */
    platform::KeptThreads& keptStreams()
    {
        static auto* kept = new platform::KeptThreads();
        return *kept;
    }
}

TransportStream::TransportStream (std::unique_ptr<juce::AudioFormatReader> source, int channels, std::int64_t firstFrame)
    : juce::Thread ("Transport stream"),
      reader (std::move (source)),
      first (juce::jmax ((std::int64_t) 0, firstFrame)),
      total (reader != nullptr ? juce::jmax (first, (std::int64_t) reader->lengthInSamples) : first),
      ring (juce::jlimit (1, 2, channels), ringFrames),
      chunk (juce::jlimit (1, 2, channels), chunkFrames),
      head (juce::jlimit (1, 2, channels), headFrames),
      requestedStart (first), oldestNeeded (first), runStart (first), filledEnd (first)
{
    for (int c = 0; c < ring.getNumChannels(); ++c)
    {
        channelData[c] = ring.getWritePointer (c);
        juce::FloatVectorOperations::clear (channelData[c], ringFrames);
        platform::makeResident (channelData[c], (size_t) ringFrames * sizeof (float));
    }

    channelData[1] = channelData[ring.getNumChannels() - 1];

    for (int c = 0; c < head.getNumChannels(); ++c)
    {
        headData[c] = head.getWritePointer (c);
        juce::FloatVectorOperations::clear (headData[c], headFrames);
        platform::makeResident (headData[c], (size_t) headFrames * sizeof (float));
    }

    headData[1] = headData[head.getNumChannels() - 1];

    if (reader != nullptr)
        startThread();
}

TransportStream::~TransportStream()
{
    // Only reached through Retire once the reader has stopped (or when it never started).
    stopThread (-1);
}

void TransportStream::Retire::operator() (TransportStream* stream) const
{
    keptStreams().stopOrKeep (std::unique_ptr<juce::Thread> (stream), retireWaitMs);
}

int TransportStream::reapKeptStreams()
{
    return keptStreams().reap();
}

//==============================================================================
void TransportStream::requestRun (std::int64_t from) noexcept
{
    requestedStart.store (from, std::memory_order_relaxed);
    oldestNeeded.store (from, std::memory_order_relaxed);
    requestSerial.fetch_add (1, std::memory_order_release);
}

std::int64_t TransportStream::oldestHeld (std::int64_t end) const noexcept
{
    // The reader may still write up to half a ring past the oldest frame last asked for, over
    // the slots of frames a whole ring before: those count as gone already.
    const auto reach = juce::jmax (end, oldestNeeded.load (std::memory_order_acquire) + (std::int64_t) readAheadFrames);
    return juce::jmax (runStart.load (std::memory_order_relaxed), reach - (std::int64_t) ringFrames);
}

bool TransportStream::holds (std::int64_t from, std::int64_t to) const noexcept
{
    if (requestSerial.load (std::memory_order_relaxed) != handledSerial.load (std::memory_order_acquire))
        return false;

    const auto end = filledEnd.load (std::memory_order_acquire);
    return from >= oldestHeld (end) && to < end;
}

bool TransportStream::acquire (std::int64_t from, std::int64_t to) noexcept
{
    if (requestSerial.load (std::memory_order_relaxed) != handledSerial.load (std::memory_order_acquire))
        return false;   // a run is starting; its frames are not there yet

    const auto end = filledEnd.load (std::memory_order_acquire);
    const auto held = oldestHeld (end);

    if (from >= held && to < end)
    {
        oldestNeeded.store (from, std::memory_order_release);
        return true;
    }

    // Behind the run, or so far ahead of it that waiting would take longer than starting over.
    if (from < held || from > end + ringFrames / 4)
        requestRun (from);

    return false;
}

void TransportStream::park() noexcept
{
    if (requestSerial.load (std::memory_order_relaxed) != handledSerial.load (std::memory_order_acquire))
        return;

    const auto start = runStart.load (std::memory_order_relaxed);
    const auto end = filledEnd.load (std::memory_order_acquire);

    if (start > first || end - (std::int64_t) ringFrames > first)
        requestRun (first);
    else
        oldestNeeded.store (first, std::memory_order_release);
}

void TransportStream::wantHead (std::int64_t from) noexcept
{
    if (from == headRequest.load (std::memory_order_relaxed))
        return;

    // Only this thread asks, and it reads no head frame until the reader has filled the new one.
    headRequest.store (from, std::memory_order_relaxed);
    headRequestSerial.fetch_add (1, std::memory_order_release);   // the reader looks within a couple of ms
}

bool TransportStream::waitUntilFilled (std::int64_t from, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (requestSerial.load() == handledSerial.load() && runStart.load() <= from
            && filledEnd.load() >= juce::jmin (total, from + chunkFrames))
            return true;

        juce::Thread::sleep (1);
    }

    return false;
}

//==============================================================================
bool TransportStream::fillHead() noexcept
{
    const auto serial = headRequestSerial.load (std::memory_order_acquire);

    if (serial == headFilledSerial.load (std::memory_order_relaxed))
        return false;

    const auto from = headRequest.load (std::memory_order_relaxed);
    const int channels = head.getNumChannels();
    int filled = 0;

    if (from >= first && from < total)
    {
        const int length = (int) juce::jmin ((std::int64_t) headFrames, total - from);

        while (filled < length)
        {
            // A newer request, or the end, makes this one moot.
            if (threadShouldExit() || headRequestSerial.load (std::memory_order_acquire) != serial)
                return true;

            const int n = juce::jmin (chunkFrames, length - filled);

            if (! reader->read (&chunk, 0, n, from + filled, true, channels > 1))
                chunk.clear (0, n);

            for (int c = 0; c < channels; ++c)
            {
                const float* in = chunk.getReadPointer (c);

                for (int i = 0; i < n; ++i)
                    headData[c][filled + i] = std::isfinite (in[i]) ? in[i] : 0.0f;
            }

            filled += n;
        }
    }

    headFilled.store (filled, std::memory_order_relaxed);
    headFilledSerial.store (serial, std::memory_order_release);
    return true;
}

void TransportStream::run()
{
    std::int64_t writeFrame = first;
    const int channels = ring.getNumChannels();

    while (! threadShouldExit())
    {
        if (fillHead())
            continue;

        const auto serial = requestSerial.load (std::memory_order_acquire);

        if (serial != handledSerial.load (std::memory_order_relaxed))
        {
            writeFrame = juce::jlimit (first, total, requestedStart.load (std::memory_order_relaxed));
            runStart.store (writeFrame, std::memory_order_relaxed);
            filledEnd.store (writeFrame, std::memory_order_relaxed);
            handledSerial.store (serial, std::memory_order_release);
        }

        // Never a whole ring ahead of the oldest frame still needed: those slots are being read.
        const auto limit = juce::jmin (total, oldestNeeded.load (std::memory_order_acquire) + (std::int64_t) readAheadFrames);

        if (writeFrame >= limit)
        {
            wait (2);
            continue;
        }

        const int n = (int) juce::jmin ((std::int64_t) chunkFrames, limit - writeFrame);

        if (! reader->read (&chunk, 0, n, writeFrame, true, channels > 1))
            chunk.clear (0, n);

        for (int c = 0; c < channels; ++c)
        {
            const float* in = chunk.getReadPointer (c);
            float* out = channelData[c];

            for (int i = 0; i < n; ++i)
            {
                // A damaged stream can decode to anything; what the audio thread reads is finite.
                const float v = in[i];
                out[(int) ((writeFrame + i) & (ringFrames - 1))] = std::isfinite (v) ? v : 0.0f;
            }
        }

        writeFrame += n;
        filledEnd.store (writeFrame, std::memory_order_release);
    }
}
