/*
 * Loops write(2) over the remaining bytes until all of them are written, stopping at the first
 * real error.
 */
#include "platform/RawWrite.h"

#include <unistd.h>

namespace platform
{
    int writeAllRaw (int fd, const void* data, std::size_t size, int stalledError) noexcept
    {
        const auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto n = ::write (fd, bytes, size);

            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            // A write that takes zero bytes would repeat forever, so it ends the loop with
            // stalledError.
            if (n == 0)
                return stalledError;

            bytes += n;
            size -= (std::size_t) n;
        }

        return 0;
    }
}
