#pragma once

#include <cstdint>
#include <vector>

namespace test_support
{
    /** A 32-bit CARDINAL property of an X window as the window system holds it, read over a
        connection of its own to $DISPLAY; empty when the window has no such property. */
    std::vector<std::uint32_t> windowCardinals (std::uint64_t window, const char* property);

    /** Sets a CARDINAL property of $DISPLAY's root window, as a window manager announces what it
        does there, or removes it when `values` is empty; the server has it when this returns. */
    void setRootCardinals (const char* property, const std::vector<std::uint32_t>& values);
}
