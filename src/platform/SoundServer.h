#pragma once

#include <juce_core/juce_core.h>

// What the desktop's sound server runs at, for a program that reaches it through ALSA's default
// device: that device takes any rate and converts it, so the rate a program asks for decides
// whether the server resamples. Message thread; small kernel files only, never a wait.
namespace platform
{
    /** The rate of the playback streams that run on the sound cards (a sound server holds them
        while it plays), as the kernel reports them under `cards` (/proc/asound); 0 when none
        runs or two disagree. */
    double runningCardRate (const juce::File& cards = juce::File ("/proc/asound"));

    /** The rate in the text of a stream's hw_params file ("rate: 48000 (48000/1)"); 0 when it
        holds none (a closed stream says "closed"). */
    double rateInHwParams (const juce::String& text);

    /** A PipeWire server answers for this user: its socket is in the runtime folder. */
    bool pipeWireRuns();

    /** The rate to ask ALSA's default device for: the cards' running rate, else PipeWire's own
        default when PipeWire runs; 0 when nothing tells. */
    double soundServerRate();
}
