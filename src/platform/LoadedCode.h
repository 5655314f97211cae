#pragma once

#include <cstddef>

// The first time the audio thread runs a function (a mode switched on for the first time, an
// effect that becomes active), the page holding its code is mapped into the process then, with
// a page fault on that thread; the same goes for the libraries' code and tables. Mapping every
// loaded object's pages once, off the audio thread, leaves the audio thread nothing to map.
namespace platform
{
    /** Maps every page of every object loaded now (the program and its libraries). Returns the
        bytes it went over. Message thread, at start-up and after a device opens (a device may
        load its own library). */
    std::size_t mapLoadedCode() noexcept;
}
