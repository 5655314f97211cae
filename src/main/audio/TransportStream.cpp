#include "main/audio/TransportStream.h"

#include "platform/Residency.h"

#include <chrono>
#include <cmath>
#include <thread>

TransportStream::Core::Core (std::unique_ptr<juce::AudioFormatReader> source, int channels, std::int64_t firstFrame)
    : reader (std::move (source)),
      first (juce::jmax ((std::int64_t) 0, firstFrame)),
      total (reader != nullptr ? juce::jmax (first, (std::int64_t) reader->lengthInSamples) : first),
      ring (juce::jlimit (1, 2, channels), ringFrames),
      chunk (juce::jlimit (1, 2, channels), chunkFrames),
      head (juce::jlimit (1, 2, channels), headFrames),
      requestedStart (first), oldestNeeded (first), runStart (first), filledEnd (first)
{
    for (int c = 0; c < ring.getNumChannels(); ++c)
        channelData[c] = ring.getWritePointer (c);

    channelData[1] = channelData[ring.getNumChannels() - 1];

    for (int c = 0; c < head.getNumChannels(); ++c)
        headData[c] = head.getWritePointer (c);

    headData[1] = headData[head.getNumChannels() - 1];
}

void TransportStream::Core::makeBuffersResident() noexcept
{
    // The audio thread reads only frames this thread has written (`holds`, `headLength`), so the
    // pages can be faulted in here rather than on the message thread, where megabytes of first
    // touches held the window for the turn that took a long file in.
    for (auto* buffer : { &ring, &head, &chunk })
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
    headData[0] = core->headData[0];
    headData[1] = core->headData[1];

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
void TransportStream::requestRun (std::int64_t from) noexcept
{
    auto& c = *core;
    c.requestedStart.store (from, std::memory_order_relaxed);
    c.oldestNeeded.store (from, std::memory_order_relaxed);
    c.requestSerial.fetch_add (1, std::memory_order_release);
}

std::int64_t TransportStream::Core::oldestHeld (std::int64_t end) const noexcept
{
    // The reader may still write up to half a ring past the oldest frame last asked for, over
    // the slots of frames a whole ring before: those count as gone already.
    const auto reach = juce::jmax (end, oldestNeeded.load (std::memory_order_acquire) + (std::int64_t) readAheadFrames);
    return juce::jmax (runStart.load (std::memory_order_relaxed), reach - (std::int64_t) ringFrames);
}

bool TransportStream::holds (std::int64_t from, std::int64_t to) const noexcept
{
    const auto& c = *core;

    if (c.requestSerial.load (std::memory_order_relaxed) != c.handledSerial.load (std::memory_order_acquire))
        return false;

    const auto end = c.filledEnd.load (std::memory_order_acquire);
    return from >= c.oldestHeld (end) && to < end;
}

bool TransportStream::acquire (std::int64_t from, std::int64_t to) noexcept
{
    auto& c = *core;

    if (c.requestSerial.load (std::memory_order_relaxed) != c.handledSerial.load (std::memory_order_acquire))
        return false;   // a run is starting; its frames are not there yet

    const auto end = c.filledEnd.load (std::memory_order_acquire);
    const auto held = c.oldestHeld (end);

    if (from >= held && to < end)
    {
        c.oldestNeeded.store (from, std::memory_order_release);
        return true;
    }

    // Behind the run, or so far ahead of it that waiting would take longer than starting over.
    if (from < held || from > end + ringFrames / 4)
        requestRun (from);

    return false;
}

void TransportStream::wantHead (std::int64_t from) noexcept
{
    auto& c = *core;

    if (from == c.headRequest.load (std::memory_order_relaxed))
        return;

    // Only this thread asks, and it reads no head frame until the reader has filled the new one.
    c.headRequest.store (from, std::memory_order_relaxed);
    c.headRequestSerial.fetch_add (1, std::memory_order_release);   // the reader looks within a couple of ms
}

void TransportStream::park() noexcept
{
    auto& c = *core;

    if (c.requestSerial.load (std::memory_order_relaxed) != c.handledSerial.load (std::memory_order_acquire))
        return;

    const auto start = c.runStart.load (std::memory_order_relaxed);
    const auto end = c.filledEnd.load (std::memory_order_acquire);

    if (start > c.first || end - (std::int64_t) ringFrames > c.first)
        requestRun (c.first);
    else
        c.oldestNeeded.store (c.first, std::memory_order_release);
}

bool TransportStream::waitUntilFilled (std::int64_t from, int timeoutMs) const
{
    const auto& c = *core;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        if (c.requestSerial.load() == c.handledSerial.load() && c.runStart.load() <= from
            && c.filledEnd.load() >= juce::jmin (c.total, from + chunkFrames))
            return true;

        juce::Thread::sleep (1);
    }

    return false;
}

//==============================================================================
bool TransportStream::Core::fillHead (const platform::StopCheck& shouldStop) noexcept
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
            if (shouldStop() || headRequestSerial.load (std::memory_order_acquire) != serial)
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

void TransportStream::Core::run (const platform::StopCheck& shouldStop)
{
    makeBuffersResident();

    std::int64_t writeFrame = first;
    const int channels = ring.getNumChannels();

    while (! shouldStop())
    {
        if (fillHead (shouldStop))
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
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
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
