/*
 * Counts, for the whole process, the writes that may still leave something on disk. begin raises
 * one shared count under a mutex, and end (also run on destruction and on move-assignment) lowers
 * it exactly once per marked write, waking every waiter when it reaches zero. waitUntilNone blocks
 * on that count until it is zero or the deadline passes.
 */
#include "platform/WriteInPlay.h"

#include <condition_variable>
#include <mutex>

namespace platform
{
namespace
{
    // Never destroyed: a write let go of may end after the process's exit began.
    struct InPlay
    {
        std::mutex lock;
        std::condition_variable none;
        int count = 0;
    };

    InPlay& inPlay()
    {
        static auto* all = new InPlay();
        return *all;
    }
}

WriteInPlay& WriteInPlay::operator= (WriteInPlay&& other) noexcept
{
    // Self-move would end this mark and then copy back a cleared flag, losing nothing but counting
    // wrongly; the check keeps the mark as it was.
    if (this != &other)
    {
        // The mark this one held is let go of first, so assigning over an active mark lowers the
        // count before taking on the other's.
        end();
        active = other.active;
        other.active = false;
    }

    return *this;
}

WriteInPlay WriteInPlay::begin() noexcept
{
    auto& all = inPlay();
    const std::lock_guard<std::mutex> hold (all.lock);
    ++all.count;

    WriteInPlay marked;
    marked.active = true;
    return marked;
}

void WriteInPlay::end() noexcept
{
    if (! active)
        return;

    // Cleared before the lock, so a second end, or the destructor after an explicit end, lowers
    // the count only once.
    active = false;
    auto& all = inPlay();
    const std::lock_guard<std::mutex> hold (all.lock);

    if (--all.count == 0)
        all.none.notify_all();
}

bool WriteInPlay::waitUntilNone (std::chrono::steady_clock::time_point deadline)
{
    auto& all = inPlay();
    std::unique_lock<std::mutex> hold (all.lock);
    // The predicate covers spurious wakes and a count already at zero on entry; false when the
    // deadline passes with writes still counted.
    return all.none.wait_until (hold, deadline, [&all] { return all.count == 0; });
}

int WriteInPlay::count() noexcept
{
    auto& all = inPlay();
    const std::lock_guard<std::mutex> hold (all.lock);
    return all.count;
}
}
