#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/** The file that keeps the user's audio device: the framework's device state, read back with
    the care a file from outside the program needs.

    A file that is missing is the ordinary first start. One that is there but does not read
    back as a device state (unreadable, empty, cut short, far too large, something else) is
    reported as damaged, so the window can say the choice was lost; nothing here writes or
    moves it. */
namespace devicestate
{
    /** The framework's state is a few attributes; anything near this size is not one. It is
        refused by its size alone, before anything is allocated for it. */
    constexpr std::size_t maxBytes = 64 * 1024;

    enum class Found { missing, damaged, state };

    struct Read
    {
        Found found = Found::missing;
        std::unique_ptr<juce::XmlElement> state;   // set when found is Found::state
    };

    /** A device state from the file's bytes; nothing when they are not one. */
    std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t size);

    Read read (const juce::File& file);

    /** ALSA lists its default device by a description that names the sound server behind it
        ("Default ALSA Output (currently PipeWire Media Server)"), and the framework keeps that
        description. Kept as is, a change of server would make the user's "default" a device
        that is gone. The file therefore also marks a direction whose device was ALSA's default
        when it was chosen, and a marked one is read back as whatever ALSA's default is called
        now. Both leave other types alone; an empty name leaves its direction alone.

        The same holds for the rate of ALSA's default under a sound server: a rate that was the
        server's when it was kept (`rateIsServers`) is kept as "the server's" rather than as a
        number, and read back with no rate, so that the device opens at whatever the server
        runs at then. */
    void markDefaults (juce::XmlElement& state, const juce::String& defaultOutput, const juce::String& defaultInput,
                       bool rateIsServers = false);
    void resolveDefaults (juce::XmlElement& state, const juce::String& defaultOutput, const juce::String& defaultInput);
}
