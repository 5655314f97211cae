#pragma once

#include "platform/JobThread.h"
#include "platform/NewestJobWorker.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// What the desktop's sound server runs at, for a program that reaches it through ALSA's default
// device: that device takes any rate and converts it, so the rate a program asks for decides
// whether the server resamples. Asking may wait on the server (its tools connect to it), so the
// whole look runs on a thread of its own (ServerRateWatch) and can be stopped.
namespace platform
{
    /** The rate of the playback streams that run on the sound cards (a sound server holds them
        while it plays), as the kernel reports them under `cards` (/proc/asound); 0 when none
        runs or two disagree. */
    double runningCardRate (const juce::File& cards = juce::File ("/proc/asound"));

    /** The rate in the text of a stream's hw_params file ("rate: 48000 (48000/1)"); 0 when it
        holds none (a closed stream says "closed"). */
    double rateInHwParams (const juce::String& text);

    /** The rate PipeWire's settings name, in the lines its metadata tool prints
        ("update: id:0 key:'clock.rate' value:'48000' type:''"): a forced rate when one is set,
        else the clock's; 0 when neither is there. */
    double rateInPipeWireSettings (const juce::String& text);

    /** The name of a PulseAudio server's default sink, in its info tool's lines
        ("Default Sink: alsa_output.pci-0000_00_1f.3.analog-stereo"); empty when it is not there. */
    juce::String defaultSinkInPulseInfo (const juce::String& text);

    /** The rate `sink` runs at, in the info tool's short list of sinks (tab-separated: index,
        name, driver, "s16le 2ch 44100Hz", state); 0 when it is not listed. */
    double sinkRateInPulseList (const juce::String& text, const juce::String& sink);

    /** A PipeWire server answers for this user: its socket is in the runtime folder. */
    bool pipeWireRuns();

    /** Where the look asks; the defaults are the running system's. */
    struct ServerRateSources
    {
        juce::File cards { "/proc/asound" };
        std::string searchPath;                          // for the servers' tools; PATH when empty
        std::optional<bool> pipeWire;                    // a PipeWire server runs; asked when unset
        std::chrono::milliseconds toolBudget { 1500 };   // a tool that takes longer is ended
    };

    /** The rate to ask ALSA's default device for: the cards' running rate, else the rate the
        server itself names (PipeWire's settings, else PulseAudio's default format), each asked
        through the server's own tool in a child that has only its standard streams; else
        PipeWire's built-in 48 kHz when PipeWire runs; 0 when nothing tells. Returns 0 soon
        after `stop` answers true. Any thread but the message thread. */
    double lookUpServerRate (const StopCheck& stop, const ServerRateSources& sources = {});

    /** The server's rate as last looked up, kept on the message thread, the look on a thread
        of its own. */
    class ServerRateWatch
    {
    public:
        using LookUp = std::function<double (const StopCheck&)>;

        explicit ServerRateWatch (LookUp lookUp = [] (const StopCheck& stop) { return lookUpServerRate (stop); });

        /** Starts a look unless one runs or the last answer is younger than maxAgeMs; a look
            the server never answers is ended within the tools' budget. */
        void refresh (double nowMs) { refresh (nowMs, nowMs - maxAgeMs); }

        /** Starts a look unless one asked at askedSinceMs or later runs or answered: what was
            told before then may be a server's that has since stopped or restarted at another
            rate. A look that runs from before then is dropped. */
        void refresh (double nowMs, double askedSinceMs);

        /** The last answer; 0 before the first or when nothing told. */
        double latest() const noexcept { return answer; }

        /** Message thread: an answer that differs from the one before. */
        std::function<void (double rate)> onChange;

        static constexpr double maxAgeMs = 5000.0;

    private:
        NewestJobWorker<int, double> worker;
        double answer = 0.0, askedAtMs = 0.0, answeredAtMs = -1.0e300;
        std::uint64_t looks = 0;
        bool looking = false;

        JUCE_DECLARE_NON_COPYABLE (ServerRateWatch)
    };
}
