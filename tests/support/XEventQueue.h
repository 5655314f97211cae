#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test_support
{
    /** Sends the window a click (a press and a release of the first button at `where`, in the
        window's own pixels) over the program's own X connection, and reads the connection to its
        end, as some of the framework's calls do: the click then waits in the X library's queue
        with nothing left on the socket to say so. True when it waits there. */
    bool leaveClickInTheXQueue (juce::Component& window, juce::Point<int> where);

    /** Sends the window WM_DELETE_WINDOW over the program's own X connection, as a task bar or a
        script sends it straight to a window (a window manager's close sends the same), without
        waiting for anything: nothing of the program's reads it here. False without a window. */
    bool sendCloseStraight (juce::Component& window);

    /** Asks the server where the pointer is over the program's own X connection and waits for
        the answer, as the framework's own queries do, with nothing of the program's looking at
        the connection afterwards. False without a display. */
    bool queryThePointerUnwatched();

    /** How many events the X library holds in its own queue now, read without touching the
        connection. */
    int eventsInTheXLibrarysQueue();

    /** Empties the framework's table of the window manager's atoms that it only looks up (never
        makes) when it opens its display, as it finds them on a server where no client has made
        them yet. */
    void forgetWindowManagerAtoms();

    /** The protocols the window says it takes (its WM_PROTOCOLS, by name), as a window manager
        reads them; "None" for an entry that names no atom. */
    juce::StringArray windowProtocols (juce::Component& window);
}
