#include "main/midi/MidiClockTempo.h"

std::optional<double> MidiClockTempo::tick (double nowMs) noexcept
{
    std::optional<double> tempo;

    if (lastMs > 0.0)
    {
        double interval = nowMs - lastMs;
        const double period = periodMs.load (std::memory_order_relaxed);

        if (period > 0.0)
            interval = 0.9 * period + 0.1 * interval;

        periodMs.store (interval, std::memory_order_relaxed);

        // Two clocks in the same millisecond give an infinite tempo, which the range refuses.
        const double bpm = 60000.0 / (interval * 24.0);

        if (bpm >= minTempo && bpm <= maxTempo)
            tempo = bpm;
    }

    lastMs = nowMs;
    return tempo;
}
