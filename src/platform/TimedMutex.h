#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace platform
{
/** A mutex whose lock can give up after a while, for locks that a call into a sound server's
    library may hold for good. The standard library's timed mutex waits in
    pthread_mutex_clocklock, which ThreadSanitizer (clang 14) does not follow: it then takes every
    unlock after a timed lock for one of a mutex nobody holds. This one is a flag kept under a
    plain mutex, waited for on a condition variable. */
class TimedMutex
{
public:
    void lock()
    {
        std::unique_lock<std::mutex> guard (flagLock);
        freed.wait (guard, [this] { return ! held; });
        held = true;
    }

    bool try_lock()
    {
        const std::lock_guard<std::mutex> guard (flagLock);
        return ! std::exchange (held, true);
    }

    template <typename Rep, typename Period>
    bool try_lock_for (const std::chrono::duration<Rep, Period>& wait)
    {
        std::unique_lock<std::mutex> guard (flagLock);
        if (! freed.wait_for (guard, wait, [this] { return ! held; }))
            return false;
        held = true;
        return true;
    }

    void unlock()
    {
        {
            const std::lock_guard<std::mutex> guard (flagLock);
            held = false;
        }
        freed.notify_one();
    }

private:
    std::mutex flagLock;
    std::condition_variable freed;
    bool held = false;
};
}
