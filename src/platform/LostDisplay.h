#pragma once

namespace platform
{
    /** What runs when the connection to the X server is lost (the server ended, a logout that
        closed the display first, a dropped ssh -X link): once, on the thread that found the
        connection gone (most often the window's); a second thread that finds it waits there
        for the end. The process then ends with status 1: Xlib allows nothing else once its
        connection is gone, and the window can no longer ask anything. */
    using LostDisplayRescue = void (*)();

    /** Puts `rescue` in place of the framework's own handler, which only ends the process. Call
        once the framework has opened its display (it installs its handler then). False when the
        X library is not loaded. */
    bool onLostDisplay (LostDisplayRescue rescue);
}
