#pragma once

#include "platform/Residency.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The audio road's measuring mode: what each callback cost in wall time against its period,
    and the page faults and context switches the audio thread took in and between callbacks.

    Off, it costs the callback one relaxed load. `start` (message thread) builds the ring and
    makes it resident before it switches the measuring on; the audio thread then writes one
    record a callback into the ring and the running totals, and a reader (a timer, a tool, a
    test) takes the records out afterwards or while it runs. One writer and one reader: the
    ring is lock-free, and a full ring drops the newest record and counts it, the totals
    still count every callback.

    A voluntary switch means the thread waited (a lock, a blocking call); a page fault means it
    touched memory that nobody had made resident. Both are what a real-time thread must never
    do after its warm-up. */
class RoadProbe
{
public:
    struct Record
    {
        std::int64_t startNs = 0;     // steady clock at the callback's start
        std::int32_t wallNs = 0;      // the callback's own time
        std::int32_t periodNs = 0;    // what the block's frames last at the device's rate
        std::int32_t frames = 0;
        std::int32_t minorFaults = 0, majorFaults = 0;     // during the callback
        std::int32_t voluntarySwitches = 0, involuntarySwitches = 0;
        std::int32_t faultsBetween = 0;                    // on the same thread since the last callback ended
        std::int32_t voluntaryBetween = 0;

        bool late() const noexcept { return wallNs > periodNs; }
    };

    struct Totals
    {
        std::int64_t callbacks = 0, late = 0, dropped = 0;
        std::int64_t faults = 0, majorFaults = 0, voluntarySwitches = 0, involuntarySwitches = 0;
        std::int64_t faultsBetween = 0, voluntaryBetween = 0;
        std::int64_t worstWallNs = 0;
        double worstLoad = 0.0;   // the largest wall time over period
    };

    /** Where the wall times are read from: nanoseconds of a clock that never goes back. */
    using ClockNs = std::int64_t (*)() noexcept;

    /** The steady clock's nanoseconds. */
    static std::int64_t steadyNs() noexcept;

    RoadProbe() = default;

    /** A probe reading the wall times off `clock` (a test's own, to say what a block took). */
    explicit RoadProbe (ClockNs clock) noexcept : clockNs (clock) {}

    /** Message thread: builds a ring of `capacity` records (rounded up to a power of two),
        clears the totals and switches measuring on. A second call while on does nothing. */
    void start (int capacity = 1 << 16);

    /** Message thread: switches measuring off; what was recorded stays readable. */
    void stop() noexcept { on.store (false, std::memory_order_release); }

    /** One relaxed load: the callback's whole cost while off. */
    bool isOn() const noexcept { return on.load (std::memory_order_relaxed); }

    //==============================================================================
    // Audio thread.
    struct Mark
    {
        std::int64_t startNs = 0;
        platform::ThreadFaults faults;
    };

    Mark begin() noexcept;
    void end (const Mark& mark, int frames, double sampleRate) noexcept;

    //==============================================================================
    // The reader (one thread).

    /** Moves up to `maxRecords` records, oldest first, into `destination`; returns how many. */
    int read (Record* destination, int maxRecords) noexcept;

    /** Every record not read yet. */
    std::vector<Record> readAll();

    Totals totals() const noexcept;

private:
    const ClockNs clockNs = steadyNs;
    std::atomic<bool> on { false };
    std::unique_ptr<Record[]> ring;
    std::uint32_t mask = 0;
    std::atomic<std::uint32_t> writeIndex { 0 }, readIndex { 0 };

    // The audio thread's own record of where the last callback ended.
    platform::ThreadFaults lastEnd;
    bool haveLastEnd = false;

    std::atomic<std::int64_t> callbacks { 0 }, late { 0 }, dropped { 0 };
    std::atomic<std::int64_t> faults { 0 }, majorFaults { 0 }, voluntary { 0 }, involuntary { 0 };
    std::atomic<std::int64_t> faultsBetween { 0 }, voluntaryBetween { 0 };
    std::atomic<std::int64_t> worstWallNs { 0 };
    std::atomic<double> worstLoad { 0.0 };
};
