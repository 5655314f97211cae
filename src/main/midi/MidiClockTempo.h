#pragma once

#include <atomic>
#include <optional>

/** The tempo an external MIDI clock implies: 24 clocks a quarter note, the interval between
    them smoothed with weights 0.9 (old) and 0.1 (new).

    The MIDI thread owns it (tick, restart); the one write from elsewhere is SYNC switching off,
    which clears the smoothed period from the message thread, so the period is atomic. */
class MidiClockTempo
{
public:
    /** Tempos outside this range are not passed on, though the period still follows them. */
    static constexpr double minTempo = 20.0, maxTempo = 300.0;

    /** A clock at nowMs (a monotonic millisecond counter). The first clock after a restart
        only records its time; from the second on, the smoothed tempo when it is within
        minTempo..maxTempo, else nothing. */
    std::optional<double> tick (double nowMs) noexcept;

    /** Start: the next clock is a first one again. */
    void restart() noexcept
    {
        lastMs = 0.0;
        periodMs.store (0.0, std::memory_order_relaxed);
    }

    /** The time of the last clock (0: none yet); MIDI thread. */
    double lastMs = 0.0;

    /** The smoothed interval in milliseconds (0: not yet measured). */
    std::atomic<double> periodMs { 0.0 };
};
