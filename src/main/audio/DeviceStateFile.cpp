#include "main/audio/DeviceStateFile.h"

#include "platform/SafeFiles.h"

namespace devicestate
{
    namespace
    {
        struct Direction { const char* name; const char* mark; };
        const Direction output { "audioOutputDeviceName", "outputIsAlsaDefault" };
        const Direction input { "audioInputDeviceName", "inputIsAlsaDefault" };

        bool isAlsa (const juce::XmlElement& state) { return state.getStringAttribute ("deviceType") == "ALSA"; }

        // The device manager reads attributes and child elements only. Text it would ignore is
        // dropped, because a blank CDATA section would not survive being written again: what a
        // start accepts is then exactly what the next one reads.
        void dropText (juce::XmlElement& element)
        {
            element.deleteAllTextElements();

            for (auto* child : element.getChildIterator())
                dropText (*child);
        }
    }

    void markDefaults (juce::XmlElement& state, const juce::String& defaultOutput, const juce::String& defaultInput)
    {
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
    }

    void resolveDefaults (juce::XmlElement& state, const juce::String& defaultOutput, const juce::String& defaultInput)
    {
        if (! isAlsa (state))
            return;

        for (const auto& [direction, name] : { std::pair (output, defaultOutput), std::pair (input, defaultInput) })
            if (state.getBoolAttribute (direction.mark) && name.isNotEmpty())
                state.setAttribute (direction.name, name);
    }

    std::unique_ptr<juce::XmlElement> parse (const void* data, std::size_t size)
    {
        if (data == nullptr || size == 0 || size > maxBytes)
            return nullptr;

        const auto* chars = static_cast<const char*> (data);

        if (! juce::CharPointer_UTF8::isValidString (chars, (int) size))
            return nullptr;

        // The framework's parser returns what it read of a document cut short; a state it wrote
        // ends with its element's close.
        const auto text = juce::String::fromUTF8 (chars, (int) size);

        if (! text.trimEnd().endsWithChar ('>'))
            return nullptr;

        juce::XmlDocument document (text);
        auto state = document.getDocumentElement();

        if (state == nullptr || document.getLastParseError().isNotEmpty() || ! state->hasTagName ("DEVICESETUP"))
            return nullptr;

        dropText (*state);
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
