#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test_support
{
    /** Sends the window a click (a press and a release of the first button at `where`, in the
        window's own pixels) over the program's own X connection, and reads the connection to its
        end, as some of the framework's calls do: the click then waits in the X library's queue
        with nothing left on the socket to say so. True when it waits there. */
    bool leaveClickInTheXQueue (juce::Component& window, juce::Point<int> where);
}
