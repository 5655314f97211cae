#pragma once

#include "platform/TimedMutex.h"

#include <mutex>

/** The framework's MIDI on Linux keeps one ALSA sequencer client for the whole process, made on
    first use and let go with its last user, with nothing guarding either: two threads that list,
    open or close MIDI devices at once can make two clients, or free the one the other is using.
    Two threads do: the device thread, whose restore of the saved device state lists the MIDI
    devices, and the window's, for the MIDI menu. Every call into the framework's MIDI holds this
    lock. The device thread waits for it (the window holds it for a moment); the window never
    waits: it tries, and does without, or tries again a moment later, while the device thread has
    it (a restore can wait seconds on a sound server). */
namespace frameworkmidi
{
    inline platform::TimedMutex& lock()
    {
        static platform::TimedMutex guard;
        return guard;
    }

    /** The window's hold: owned only when the lock was free. */
    inline std::unique_lock<platform::TimedMutex> tryHold()
    {
        return std::unique_lock<platform::TimedMutex> (lock(), std::try_to_lock);
    }
}
