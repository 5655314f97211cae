#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** A single-producer, single-consumer queue of plain events in fixed storage: one thread
    pushes, one other thread drains, neither waits or allocates. A push into a full queue drops
    that newest event and counts it. */
template <typename Event, int Capacity>
class EventFifo
{
public:
    /** Producer: false (and counted) when the queue is full. */
    bool push (const Event& event) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);

        if (size1 + size2 < 1)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        items[(size_t) (size1 > 0 ? start1 : start2)] = event;
        fifo.finishedWrite (1);
        return true;
    }

    /** Consumer: hands every queued event to fn, oldest first; returns how many. */
    template <typename Fn>
    int drain (Fn&& fn) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);

        for (int i = 0; i < size1; ++i)
            fn (items[(size_t) (start1 + i)]);

        for (int i = 0; i < size2; ++i)
            fn (items[(size_t) (start2 + i)]);

        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    int getNumReady() const noexcept  { return fifo.getNumReady(); }
    int getDropCount() const noexcept { return dropped.load (std::memory_order_relaxed); }

    /** The queue holds one event less than its storage. */
    static constexpr int capacity = Capacity - 1;

private:
    juce::AbstractFifo fifo { Capacity };
    std::array<Event, (size_t) Capacity> items {};
    std::atomic<int> dropped { 0 };
};
