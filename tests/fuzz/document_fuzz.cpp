// The dictionary reader's document scanners on bytes as a file would hold them: the first byte
// picks the scanner (plain text, Word package, old Word file, PDF), the rest is the file. A
// crash, a hang, an over-read, or a text the scanners promise never to give (longer than its
// bound, or not well-formed UTF-8) is a finding. Each text is copied as the app copies it.
#include "fuzz/FuzzStrings.h"
#include "platform/Utf8.h"
#include "platform/documents/DocumentText.h"

#include <cstdlib>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }

    void requireSound (const juce::String& text)
    {
        require (platform::isWellFormedUtf8 (text.toRawUTF8()));
        fuzzstrings::copyAsTheAppDoes (text);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto* bytes = data + 1;
    const auto n = size - 1;

    switch (data[0] % 4)
    {
        case 0:
            requireSound (documenttext::plainText (bytes, n));
            break;

        case 1:
        {
            const auto text = documenttext::docxText (bytes, n);
            require (text.length() <= (int) documenttext::maxDocumentBytes * 2);
            requireSound (text);
            break;
        }

        case 2:
        {
            // Every character comes from a byte of its own, plus one space per run.
            const auto text = documenttext::docText (bytes, n);
            require ((std::size_t) text.length() <= n + n / 5 + 1);
            requireSound (text);
            break;
        }

        default:
        {
            const auto text = documenttext::pdfTextInProcess (bytes, n);
            require (text.isNotEmpty());
            requireSound (text);
            require (documenttext::pdfStrings (bytes, n).size() <= n);
            break;
        }
    }

    return 0;
}
