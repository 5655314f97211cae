#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

/** The one bound a quit puts on its waits for the sound servers, from the moment the quit is
    decided to the end of the process. The device thread's close, its owner's end and the wait for
    threads left behind each take what is left of it, so that together they never wait longer
    than the bound, however the time falls between them. Before the quit starts every wait takes
    what it asks for. */
class QuitBound
{
public:
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::milliseconds;

    /** What a quit with a server that does not answer takes at most, from the moment it is
        decided to the end of the process (the user guide's word). */
    static constexpr Ms promised { 3000 };

    /** What its waits take in all: the rest is kept for the process's own end after the last
        one (its threads and memory let go, on a loaded machine too). */
    static constexpr Ms total = promised - Ms (200);

    /** The process's own: started by the application once the quit is decided. */
    static QuitBound& process()
    {
        static QuitBound bound;
        return bound;
    }

    /** The quit starts at `now`; a second start keeps the first. */
    void start (Clock::time_point now) noexcept
    {
        auto unset = notStarted;
        end.compare_exchange_strong (unset, (now + total).time_since_epoch().count());
    }

    bool started() const noexcept { return end.load() != notStarted; }

    /** When every wait must be over; the far future before the quit starts. */
    Clock::time_point deadline() const noexcept
    {
        return started() ? Clock::time_point (Clock::duration (end.load())) : Clock::time_point::max();
    }

    /** How long a wait that wants `wanted` (negative: no end of its own) may take at `now`: all
        of it before the quit, and since then no more than what is left of the bound (nothing
        once it has run out). */
    Ms share (Ms wanted, Clock::time_point now) const noexcept
    {
        if (! started())
            return wanted;

        const auto left = std::max (std::chrono::floor<Ms> (deadline() - now), Ms (0));
        return wanted < Ms (0) ? left : std::min (wanted, left);
    }

    /** share() in whole ms, as the waits take them. */
    int shareMs (int wantedMs, Clock::time_point now = Clock::now()) const noexcept
    {
        return (int) share (Ms (wantedMs), now).count();
    }

private:
    static constexpr Clock::rep notStarted = std::numeric_limits<Clock::rep>::min();
    std::atomic<Clock::rep> end { notStarted };
};
