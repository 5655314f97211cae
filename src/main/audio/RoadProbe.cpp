#include "main/audio/RoadProbe.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace
{
    std::int32_t clampedInt (std::int64_t value) noexcept
    {
        return (std::int32_t) std::clamp<std::int64_t> (value, 0, std::numeric_limits<std::int32_t>::max());
    }

    void raise (std::atomic<std::int64_t>& slot, std::int64_t value) noexcept
    {
        auto seen = slot.load (std::memory_order_relaxed);
        while (value > seen && ! slot.compare_exchange_weak (seen, value, std::memory_order_relaxed)) {}
    }

    void raise (std::atomic<double>& slot, double value) noexcept
    {
        auto seen = slot.load (std::memory_order_relaxed);
        while (value > seen && ! slot.compare_exchange_weak (seen, value, std::memory_order_relaxed)) {}
    }
}

std::int64_t RoadProbe::steadyNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RoadProbe::start (int capacity)
{
    if (isOn())
        return;

    // The ring is made once and lives as long as the probe: a callback that saw the probe on
    // just before a stop may still be writing into it.
    if (ring == nullptr)
    {
        std::uint32_t size = 1;
        while (size < (std::uint32_t) std::max (capacity, 2))
            size <<= 1;

        ring.reset (new Record[size]);
        platform::makeResident (ring.get(), size * sizeof (Record));
        mask = size - 1;
    }

    readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release);

    for (auto* counter : { &callbacks, &late, &dropped, &faults, &majorFaults, &voluntary, &involuntary,
                           &faultsBetween, &voluntaryBetween, &worstWallNs })
        counter->store (0, std::memory_order_relaxed);

    worstLoad.store (0.0, std::memory_order_relaxed);
    on.store (true, std::memory_order_release);
}

RoadProbe::Mark RoadProbe::begin() noexcept
{
    Mark mark;
    mark.faults = platform::threadFaults();
    mark.startNs = clockNs();
    return mark;
}

void RoadProbe::end (const Mark& mark, int frames, double sampleRate) noexcept
{
    const auto endNs = clockNs();
    const auto after = platform::threadFaults();

    Record record;
    record.startNs = mark.startNs;
    record.wallNs = clampedInt (endNs - mark.startNs);
    record.periodNs = sampleRate > 0.0 ? clampedInt ((std::int64_t) (1.0e9 * frames / sampleRate)) : 0;
    record.frames = frames;
    record.minorFaults = clampedInt (after.minorFaults - mark.faults.minorFaults);
    record.majorFaults = clampedInt (after.majorFaults - mark.faults.majorFaults);
    record.voluntarySwitches = clampedInt (after.voluntarySwitches - mark.faults.voluntarySwitches);
    record.involuntarySwitches = clampedInt (after.involuntarySwitches - mark.faults.involuntarySwitches);

    // What the thread went through outside the road (the device's and framework's own code,
    // the wait for the next period) since the last measured callback ended.
    if (haveLastEnd)
    {
        record.faultsBetween = clampedInt (mark.faults.faults() - lastEnd.faults());
        record.voluntaryBetween = clampedInt (mark.faults.voluntarySwitches - lastEnd.voluntarySwitches);
    }

    lastEnd = after;
    haveLastEnd = true;

    callbacks.fetch_add (1, std::memory_order_relaxed);
    if (record.periodNs > 0 && record.late())
        late.fetch_add (1, std::memory_order_relaxed);

    faults.fetch_add (record.minorFaults + record.majorFaults, std::memory_order_relaxed);
    majorFaults.fetch_add (record.majorFaults, std::memory_order_relaxed);
    voluntary.fetch_add (record.voluntarySwitches, std::memory_order_relaxed);
    involuntary.fetch_add (record.involuntarySwitches, std::memory_order_relaxed);
    faultsBetween.fetch_add (record.faultsBetween, std::memory_order_relaxed);
    voluntaryBetween.fetch_add (record.voluntaryBetween, std::memory_order_relaxed);
    raise (worstWallNs, record.wallNs);
    if (record.periodNs > 0)
        raise (worstLoad, (double) record.wallNs / (double) record.periodNs);

    const auto w = writeIndex.load (std::memory_order_relaxed);

    if (w - readIndex.load (std::memory_order_acquire) > mask)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    ring[w & mask] = record;
    writeIndex.store (w + 1, std::memory_order_release);
}

int RoadProbe::read (Record* destination, int maxRecords) noexcept
{
    if (ring == nullptr)
        return 0;

    auto r = readIndex.load (std::memory_order_relaxed);
    const auto w = writeIndex.load (std::memory_order_acquire);
    int count = 0;

    for (; r != w && count < maxRecords; ++r, ++count)
        destination[count] = ring[r & mask];

    readIndex.store (r, std::memory_order_release);
    return count;
}

std::vector<RoadProbe::Record> RoadProbe::readAll()
{
    std::vector<Record> records;
    Record chunk[256];

    for (int got; (got = read (chunk, 256)) > 0;)
        records.insert (records.end(), chunk, chunk + got);

    return records;
}

RoadProbe::Totals RoadProbe::totals() const noexcept
{
    Totals t;
    t.callbacks = callbacks.load (std::memory_order_relaxed);
    t.late = late.load (std::memory_order_relaxed);
    t.dropped = dropped.load (std::memory_order_relaxed);
    t.faults = faults.load (std::memory_order_relaxed);
    t.majorFaults = majorFaults.load (std::memory_order_relaxed);
    t.voluntarySwitches = voluntary.load (std::memory_order_relaxed);
    t.involuntarySwitches = involuntary.load (std::memory_order_relaxed);
    t.faultsBetween = faultsBetween.load (std::memory_order_relaxed);
    t.voluntaryBetween = voluntaryBetween.load (std::memory_order_relaxed);
    t.worstWallNs = worstWallNs.load (std::memory_order_relaxed);
    t.worstLoad = worstLoad.load (std::memory_order_relaxed);
    return t;
}
