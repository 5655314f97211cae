#pragma once

#include <cerrno>
#include <cstddef>

namespace platform
{
    /** Writes all `size` bytes to `fd`, going on after a write cut short or interrupted.
        Returns 0 once everything is written, else the error: the failed write's errno, or
        `stalledError` for a write that took nothing. It calls nothing but write(2), allocates
        nothing and leaves errno as write left it, so a forked child before its exec and the
        rescue when the display goes can use it as well as any save. */
    [[nodiscard]] int writeAllRaw (int fd, const void* data, std::size_t size, int stalledError = EIO) noexcept;
}
