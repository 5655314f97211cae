#include "platform/SoundServer.h"

#include "platform/SafeFiles.h"
#include "platform/Spawn.h"
#include "platform/Utf8.h"

#include <cstdlib>
#include <utility>

#include <sys/stat.h>

namespace platform
{
    namespace
    {
        // A hw_params file is a dozen short lines.
        constexpr std::size_t maxParamsBytes = 4096;

        // The tools print a few dozen lines; far more is not an answer worth reading.
        constexpr std::size_t maxToolBytes = 64 * 1024;

        // PipeWire's clock runs at this rate unless its configuration says otherwise.
        constexpr double pipeWireDefaultRate = 48000.0;

        /** A rate written as plain digits, within what any card or server runs at; else 0. */
        double rateFromDigits (const juce::String& digits)
        {
            if (digits.isEmpty() || digits.length() > 7 || ! digits.containsOnly ("0123456789"))
                return 0.0;

            const auto rate = digits.getIntValue();
            return rate >= 8000 && rate <= 768000 ? (double) rate : 0.0;
        }

        /** The value of `key` in a metadata line ("... key:'clock.rate' value:'48000' ..."). */
        juce::String settingsValue (const juce::String& line, const char* key)
        {
            const auto keyPart = juce::String ("key:'") + key + "'";

            if (! line.startsWith ("update:") || ! line.contains (keyPart))
                return {};

            return line.fromFirstOccurrenceOf (keyPart, false, false)
                       .fromFirstOccurrenceOf ("value:'", false, false)
                       .upToFirstOccurrenceOf ("'", false, false);
        }

        /** What a tool prints on its standard output within the budget; empty when it could not
            start, was stopped or ran out of time. The tool gets no descriptor of this process
            but its standard streams (everything here is opened close-on-exec) and goes with
            whatever it started. */
        std::string toolOutput (const std::string& program, std::vector<std::string> arguments,
                                std::vector<std::string> environment, const StopCheck& stop,
                                std::chrono::milliseconds budget)
        {
            if (program.empty())
                return {};

            SpawnRequest request;
            request.program = program;
            request.arguments = std::move (arguments);
            request.environment = std::move (environment);

            // One byte over the cap tells a longer answer from one that just fits.
            const auto read = readChildOutput (std::move (request), maxToolBytes + 1, stop,
                                               std::chrono::steady_clock::now() + budget, false);
            const auto& text = read.text;

            // The framework's strings read malformed UTF-8 past its end: such text is no answer.
            return read.ending == ChildOutput::Ending::outputEnded && isWellFormedUtf8 (text)
                       && text.find ('\0') == std::string::npos ? text : std::string();
        }

        std::string searchPathOf (const ServerRateSources& sources)
        {
            if (! sources.searchPath.empty())
                return sources.searchPath;

            const char* path = std::getenv ("PATH");
            return path != nullptr ? std::string (path) : std::string ("/usr/bin:/bin");
        }
    }

    double rateInHwParams (const juce::String& text)
    {
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith ("rate:"))
                return rateFromDigits (line.fromFirstOccurrenceOf ("rate:", false, false).trim()
                                           .upToFirstOccurrenceOf (" ", false, false));

        return 0.0;
    }

    double rateInPipeWireSettings (const juce::String& text)
    {
        double clock = 0.0, forced = 0.0;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            if (const auto value = settingsValue (line, "clock.force-rate"); value.isNotEmpty())
                forced = rateFromDigits (value);
            else if (const auto rate = settingsValue (line, "clock.rate"); rate.isNotEmpty())
                clock = rateFromDigits (rate);
        }

        return forced > 0.0 ? forced : clock;
    }

    juce::String defaultSinkInPulseInfo (const juce::String& text)
    {
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith ("Default Sink:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim();

        return {};
    }

    double sinkRateInPulseList (const juce::String& text, const juce::String& sink)
    {
        if (sink.isEmpty())
            return 0.0;

        // One sink a line: index, name, driver, sample format ("s16le 2ch 44100Hz"), state.
        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});

            if (fields.size() < 4 || fields[1] != sink)
                continue;

            const auto last = fields[3].trimEnd().fromLastOccurrenceOf (" ", false, false);
            return last.endsWith ("Hz") ? rateFromDigits (last.dropLastCharacters (2)) : 0.0;
        }

        return 0.0;
    }

    double runningCardRate (const juce::File& cards)
    {
        double found = 0.0;

        for (const auto& card : cards.findChildFiles (juce::File::findDirectories, false, "card*"))
        {
            // card0, card1, ...; the kernel keeps other entries beside them (cards, by-id links).
            if (! card.getFileName().substring (4).containsOnly ("0123456789"))
                continue;

            for (const auto& pcm : card.findChildFiles (juce::File::findDirectories, false, "pcm*p"))
            {
                for (const auto& sub : pcm.findChildFiles (juce::File::findDirectories, false, "sub*"))
                {
                    const auto bytes = readSmallFile (sub.getChildFile ("hw_params"), maxParamsBytes);

                    if (! bytes.has_value())
                        continue;

                    const auto rate = rateInHwParams (bytes->toString());

                    if (rate <= 0.0)
                        continue;

                    if (found > 0.0 && rate != found)
                        return 0.0;

                    found = rate;
                }
            }
        }

        return found;
    }

    bool pipeWireRuns()
    {
        const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

        if (! juce::File::isAbsolutePath (runtime))
            return false;

        const auto name = juce::SystemStats::getEnvironmentVariable ("PIPEWIRE_REMOTE", "pipewire-0");
        struct stat info {};
        return ::stat (juce::File (runtime).getChildFile (name).getFullPathName().toRawUTF8(), &info) == 0
            && S_ISSOCK (info.st_mode);
    }

    double lookUpServerRate (const StopCheck& stop, const ServerRateSources& sources)
    {
        // What runs decides: a graph that moved to another rate for a stream runs at that one.
        if (const auto rate = runningCardRate (sources.cards); rate > 0.0)
            return rate;

        const auto path = searchPathOf (sources);
        const auto pipeWire = sources.pipeWire.has_value() ? *sources.pipeWire : pipeWireRuns();

        if (pipeWire)
        {
            const auto text = toolOutput (findExecutable ("pw-metadata", path), { "-n", "settings", "0" }, {},
                                          stop, sources.toolBudget);

            if (const auto rate = rateInPipeWireSettings (text); rate > 0.0)
                return rate;
        }

        // PulseAudio, or PipeWire's Pulse face; its words are translated unless told not to be.
        if (stop && stop())
            return 0.0;

        // The server's default sink runs at the rate the server mixes at.
        const auto pactl = findExecutable ("pactl", path);
        const auto sink = defaultSinkInPulseInfo (toolOutput (pactl, { "info" }, { "LC_ALL=C" }, stop, sources.toolBudget));

        if (sink.isNotEmpty() && ! (stop && stop()))
        {
            const auto sinks = toolOutput (pactl, { "list", "short", "sinks" }, { "LC_ALL=C" }, stop, sources.toolBudget);

            if (const auto rate = sinkRateInPulseList (sinks, sink); rate > 0.0)
                return rate;
        }

        return pipeWire && ! (stop && stop()) ? pipeWireDefaultRate : 0.0;
    }

    ServerRateWatch::ServerRateWatch (LookUp lookUp)
        : worker ([lookUp] (int&, const StopCheck& stop) { return lookUp (stop); },
                  [this] (std::shared_ptr<double> rate, std::uint64_t)
                  {
                      looking = false;
                      answeredAtMs = askedAtMs;
                      const auto before = std::exchange (answer, *rate);

                      if (answer != before && onChange)
                          onChange (answer);
                  },
                  0)   // the look shares nothing with the watch: nothing to wait for
    {
    }

    void ServerRateWatch::refresh (double nowMs, double askedSinceMs)
    {
        if (looking ? askedAtMs >= askedSinceMs : answeredAtMs >= askedSinceMs)
            return;

        looking = true;
        askedAtMs = nowMs;
        worker.submit (0, ++looks);
    }
}
