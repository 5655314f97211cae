// The Word 97 text reader and the compound file under it, on a whole file's bytes. A crash, a
// hang, an over-read, a stream longer than the file or a text longer than its stream allows is a
// finding.
#include "platform/documents/CompoundFile.h"
#include "platform/documents/Word97Text.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t limit = 16 * 1024 * 1024;

    if (const auto file = platform::cfb::CompoundFile::open (data, size))
        for (const char* name : { "WordDocument", "0Table", "1Table", "\x01" "CompObj" })
            if (const auto stream = file->readStream (name, limit))
                require (stream->size() <= size);

    // Each character takes at least one byte of the file and at most four of UTF-8.
    const auto text = platform::word97::readText (data, size, limit);
    require (text.utf8.size() <= 4 * size);
    require (juce::CharPointer_UTF8::isValidString (text.utf8.data(), (int) text.utf8.size()));
    return 0;
}
