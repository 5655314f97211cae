#pragma once

/** Keeps the audio libraries' own complaints off the terminal.

    Looking for a sound server is part of every start: the JACK library prints half a dozen
    lines when no server answers, and ALSA one line when the machine has no sequencer. Neither
    is a fault of the program, and what the user needs to know about the device the main window
    says in words of its own. Both libraries let a program replace their error output; this
    replaces it with nothing before the first device or MIDI scan, and again before each later
    look for a device. stderr stays for the program's own messages. */
namespace audiolibs
{
    void quietenLibraryMessages() noexcept;
}
