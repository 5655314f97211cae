#include "main/audio/RoadProbeLog.h"

RoadProbeLog::RoadProbeLog (RoadProbe& p, const juce::File& file) : probe (p)
{
    file.deleteFile();
    out = platform::FileWriteStream::create (file);

    if (out != nullptr)
        *out << "# one line a callback: cb ms wall_us period_us frames minflt majflt nvcsw nivcsw flt_between nvcsw_between\n";

    probe.start();
    startTimer (250);
}

RoadProbeLog::~RoadProbeLog()
{
    stopTimer();
    probe.stop();
    drain();

    if (out == nullptr)
        return;

    const auto t = probe.totals();
    *out << "total callbacks " << (juce::int64) t.callbacks << " late " << (juce::int64) t.late
         << " faults " << (juce::int64) t.faults << " major " << (juce::int64) t.majorFaults
         << " voluntary " << (juce::int64) t.voluntarySwitches << " involuntary " << (juce::int64) t.involuntarySwitches
         << " faults_between " << (juce::int64) t.faultsBetween << " voluntary_between " << (juce::int64) t.voluntaryBetween
         << " worst_us " << (juce::int64) (t.worstWallNs / 1000) << " worst_load " << juce::String (t.worstLoad, 3)
         << " dropped " << (juce::int64) t.dropped << "\n";
    out->flush();
}

juce::File RoadProbeLog::fileFromEnvironment()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("TAVRO_ROAD_PROBE", {});
    return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

void RoadProbeLog::drain()
{
    RoadProbe::Record records[512];

    for (int got; (got = probe.read (records, 512)) > 0;)
    {
        if (out == nullptr)
            continue;

        for (int i = 0; i < got; ++i)
        {
            const auto& r = records[i];
            if (firstStartNs < 0)
                firstStartNs = r.startNs;

            *out << "cb " << juce::String ((double) (r.startNs - firstStartNs) * 1.0e-6, 3)
                 << ' ' << (int) (r.wallNs / 1000) << ' ' << (int) (r.periodNs / 1000) << ' ' << r.frames
                 << ' ' << r.minorFaults << ' ' << r.majorFaults << ' ' << r.voluntarySwitches
                 << ' ' << r.involuntarySwitches << ' ' << r.faultsBetween << ' ' << r.voluntaryBetween << '\n';
        }
    }

    // No flush here: the stream's flush syncs the file to disk, a wait of several
    // milliseconds four times a second on the message thread, which shares a core with the
    // road it measures. The stream writes each time its buffer fills, and the file is
    // synced once, with the totals.
}
