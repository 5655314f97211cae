#include "support/WindowProperty.h"

// Xlib's macros (None, Bool, Status...) stay in this file.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace test_support
{
std::vector<std::uint32_t> windowCardinals (std::uint64_t window, const char* property)
{
    std::vector<std::uint32_t> values;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return values;

    const Atom atom = XInternAtom (display, property, True);
    long offset = 0;
    while (atom != 0)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, (Window) window, atom, offset, 1 << 16, False, XA_CARDINAL,
                                &type, &format, &count, &remaining, &data) != Success || data == nullptr)
            break;

        // Format 32 arrives as longs, whatever their size on this machine.
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                values.push_back ((std::uint32_t) reinterpret_cast<unsigned long*> (data)[i]);
        XFree (data);

        if (format != 32 || remaining == 0)
            break;
        offset += (long) count;
    }

    XCloseDisplay (display);
    return values;
}

void setRootCardinals (const char* property, const std::vector<std::uint32_t>& values)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const Window root = DefaultRootWindow (display);
    const Atom atom = XInternAtom (display, property, False);
    if (values.empty())
    {
        XDeleteProperty (display, root, atom);
    }
    else
    {
        // Format 32 goes out as longs, whatever their size on this machine.
        std::vector<unsigned long> longs (values.begin(), values.end());
        XChangeProperty (display, root, atom, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (longs.data()), (int) longs.size());
    }

    // Done on the server before any other connection asks.
    XSync (display, False);
    XCloseDisplay (display);
}
}
