#include "main/JsonText.h"

#include "platform/SafeFiles.h"
#include "platform/Utf8.h"

#include <limits>
#include <string>

namespace jsontext
{
    namespace
    {
        /** Whether the bytes are one object or array nested at most maxDepth deep, with only
            white space after it and no zero byte anywhere. Strings are skipped with their
            escapes, so brackets inside them do not count. */
        bool isOneShallowValue (const char* bytes, std::size_t size, int maxDepth)
        {
            int depth = 0;
            bool inString = false, escaped = false, closed = false;

            for (std::size_t i = 0; i < size; ++i)
            {
                const char c = bytes[i];

                if (c == '\0')
                    return false;

                if (closed)
                {
                    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                        return false;
                }
                else if (inString)
                {
                    if (escaped)         escaped = false;
                    else if (c == '\\')  escaped = true;
                    else if (c == '"')   inString = false;
                }
                else if (c == '"')
                {
                    inString = true;
                }
                else if (c == '{' || c == '[')
                {
                    if (++depth > maxDepth)
                        return false;
                }
                else if (c == '}' || c == ']')
                {
                    if (--depth < 0)
                        return false;
                    closed = depth == 0;
                }
            }

            return closed;
        }
    }

    juce::var parse (const void* data, std::size_t size, std::size_t maxBytes, int maxDepth)
    {
        auto bytes = static_cast<const char*> (data);

        if (bytes == nullptr)
            return {};

        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
        {
            bytes += 3;
            size -= 3;
        }

        // Strictly well-formed UTF-8 only: the parser decodes an overlong form into the
        // character it stands for, so an overlong bracket would slip past the depth check, and
        // a framework string holding one overruns its buffer when copied. A zero byte is
        // refused with the shape.
        if (size > maxBytes || size > (std::size_t) std::numeric_limits<int>::max()
            || ! platform::isWellFormedUtf8 ({ bytes, size }) || ! isOneShallowValue (bytes, size, maxDepth))
            return {};

        juce::var json;
        if (juce::JSON::parse (juce::String::fromUTF8 (bytes, (int) size), json).failed())
            return {};

        return json;
    }

    juce::String toText (const juce::var& json, bool oneLine)
    {
        // The writer breaks lines with CR LF already; normalising keeps that true whatever it
        // does. One pass: replacing in the framework's string copies it once per line, which
        // takes minutes for a long automation list.
        const auto written = juce::JSON::toString (json, oneLine, 15).toStdString();
        std::string text;
        text.reserve (written.size() + written.size() / 8);

        for (std::size_t i = 0; i < written.size(); ++i)
        {
            const char c = written[i];

            if (c == '\n')
                text += "\r\n";
            else if (! (c == '\r' && i + 1 < written.size() && written[i + 1] == '\n'))
                text += c;
        }

        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    bool write (const juce::File& file, const juce::String& text)
    {
        const auto utf8 = text.toUTF8();
        return platform::replaceFileContents (file, utf8.getAddress(), utf8.sizeInBytes() - 1);
    }
}
