#include "platform/OffWindow.h"

#include <atomic>

namespace platform
{
    namespace
    {
        // Trivially destructible: a read let go of may land after the process's exit began.
        std::atomic<int> pending { 0 };
    }

    int offWindowPending() noexcept
    {
        return pending.load (std::memory_order_relaxed);
    }

    void detail::countOffWindow (int change) noexcept
    {
        pending.fetch_add (change, std::memory_order_relaxed);
    }
}
