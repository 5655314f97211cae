#include "platform/SoundServer.h"

#include "platform/SafeFiles.h"

#include <sys/stat.h>

namespace platform
{
    namespace
    {
        // A hw_params file is a dozen short lines.
        constexpr std::size_t maxParamsBytes = 4096;

        // PipeWire's clock runs at this rate unless its configuration says otherwise.
        constexpr double pipeWireDefaultRate = 48000.0;
    }

    double rateInHwParams (const juce::String& text)
    {
        for (const auto& line : juce::StringArray::fromLines (text))
        {
            if (! line.startsWith ("rate:"))
                continue;

            const auto value = line.fromFirstOccurrenceOf ("rate:", false, false).trim().upToFirstOccurrenceOf (" ", false, false);

            if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 7)
                return 0.0;

            const auto rate = value.getIntValue();
            return rate >= 8000 && rate <= 768000 ? (double) rate : 0.0;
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

    double soundServerRate()
    {
        if (const auto rate = runningCardRate(); rate > 0.0)
            return rate;

        return pipeWireRuns() ? pipeWireDefaultRate : 0.0;
    }
}
