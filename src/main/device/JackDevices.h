#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** JACK's devices, made here rather than by the framework.

    A JACK server that quits calls its clients back on a thread of its own. The framework's
    device closed itself there, while the thread that owned it could be closing or deleting the
    same client; and it moved its channels on the message thread whenever a port was connected,
    calling the JACK library from the window's thread. Here the server's thread only marks the
    device as gone; the thread that made the device notices (it no longer plays) and closes it,
    once, and nothing of the device ever runs on the message thread unless that thread owns it.

    Devices are named as the framework names them (a client with ports to play into, "system"
    for the cards), so a choice kept by an earlier build still opens. The library is loaded at
    run time: without it the type lists nothing. */
namespace jackdevices
{
    std::unique_ptr<juce::AudioIODeviceType> makeType();

    /** Whether the JACK library could be loaded. */
    bool libraryLoaded();
}
