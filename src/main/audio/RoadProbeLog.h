#pragma once

#include "main/audio/RoadProbe.h"
#include "platform/SafeFiles.h"

#include <juce_events/juce_events.h>

#include <memory>

/** The measuring mode's writer in the running application: switched on by naming a file in
    the environment (TAVRO_ROAD_PROBE=path), it starts the road's probe, takes every callback's
    record out of it four times a second and appends it to the file (written as the stream's
    buffer fills), and ends the file with the totals when it goes (the window closing, or
    SIGTERM).

    One line a callback: `cb <ms since the first> <wall us> <period us> <frames> <minor faults>
    <major faults> <voluntary switches> <involuntary switches> <faults between> <voluntary
    between>`, then one `total` line with the counts of the whole run. Message thread only. */
class RoadProbeLog : private juce::Timer
{
public:
    RoadProbeLog (RoadProbe& probe, const juce::File& file);
    ~RoadProbeLog() override;

    /** The file named by the environment, or none when it names nothing. */
    static juce::File fileFromEnvironment();

    /** Takes the records out of the probe and appends them (the timer's work). */
    void drain();

private:
    void timerCallback() override { drain(); }

    RoadProbe& probe;
    std::unique_ptr<platform::FileWriteStream> out;
    std::int64_t firstStartNs = -1;

    JUCE_DECLARE_NON_COPYABLE (RoadProbeLog)
};
