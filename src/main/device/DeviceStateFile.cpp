#include "main/device/DeviceStateFile.h"

#include "main/device/StateXml.h"
#include "platform/SafeFiles.h"
#include "platform/Utf8.h"

#include <cstring>

namespace devicestate
{
    namespace
    {
        struct Direction { const char* name; const char* mark; };
        const Direction output { "audioOutputDeviceName", "outputIsAlsaDefault" };
        const Direction input { "audioInputDeviceName", "inputIsAlsaDefault" };

        const char* const rateAttribute = "audioDeviceRate";
        const char* const serversRateMark = "rateIsServers";

        bool isAlsa (const juce::XmlElement& state) { return state.getStringAttribute ("deviceType") == "ALSA"; }
    }

    void markDefaults (juce::XmlElement& state, const juce::String& defaultOutput, const juce::String& defaultInput,
                       bool rateIsServers)
    {
        state.removeAttribute (serversRateMark);

        if (! isAlsa (state))
            return;

        for (const auto& [direction, name] : { std::pair (output, defaultOutput), std::pair (input, defaultInput) })
        {
            const auto chosen = state.getStringAttribute (direction.name);

            if (chosen.isNotEmpty() && chosen == name)
                state.setAttribute (direction.mark, 1);
            else
                state.removeAttribute (direction.mark);
        }

        if (rateIsServers && state.getBoolAttribute (output.mark))
        {
            state.removeAttribute (rateAttribute);
            state.setAttribute (serversRateMark, 1);
        }
    }

    void resolveDefaults (juce::XmlElement& state, const juce::String& defaultOutput, const juce::String& defaultInput)
    {
        if (! isAlsa (state))
            return;

        for (const auto& [direction, name] : { std::pair (output, defaultOutput), std::pair (input, defaultInput) })
            if (state.getBoolAttribute (direction.mark) && name.isNotEmpty())
                state.setAttribute (direction.name, name);

        // No rate asked for: the device then says what it runs at, which is the server's.
        if (state.getBoolAttribute (serversRateMark))
            state.removeAttribute (rateAttribute);
    }

    std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t size)
    {
        if (data == nullptr || size == 0 || size > maxBytes)
            return nullptr;

        const auto* chars = static_cast<const char*> (data);

        // Well-formed UTF-8 only, with no NUL: the framework's own check lets overlong forms
        // through, which its strings then copy past their end, and a NUL ends its strings early.
        // Its parser is not trusted with the rest either (see StateXml.h).
        if (! platform::isWellFormedUtf8 ({ chars, size }) || std::memchr (chars, 0, size) != nullptr)
            return nullptr;

        auto state = statexml::parse (chars, size);

        if (state == nullptr || ! state->hasTagName ("DEVICESETUP"))
            return nullptr;

        return state;
    }

    Read read (const juce::File& file)
    {
        Read result;

        // A dangling link, a folder or a pipe in its place is not the first start either.
        if (! file.exists() && ! file.isSymbolicLink())
            return result;

        result.found = Found::damaged;

        if (const auto bytes = platform::readSmallFile (file, maxBytes))
        {
            if ((result.state = parse (bytes->getData(), bytes->getSize())) != nullptr)
                result.found = Found::state;
        }

        return result;
    }
}
