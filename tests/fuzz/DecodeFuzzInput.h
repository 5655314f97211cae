#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The decode target's input: one byte that picks the file name's extension (the loader picks
// its reader by extension), then the file's bytes.
namespace decodefuzz
{
    inline constexpr const char* extensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
    inline constexpr std::size_t extensionCount = sizeof (extensions) / sizeof (extensions[0]);

    inline const char* extensionFor (std::uint8_t selector) { return extensions[selector % extensionCount]; }

    /** A folder of this run's own under the temporary folder, removed at exit. */
    inline const juce::File& scratchFolder()
    {
        // Never destroyed: the exit handler still needs it after static destructors have run.
        static const auto* folder = []
        {
            auto* f = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                          .getChildFile ("tavro-fuzz-" + juce::String (juce::Time::currentTimeMillis())
                                                         + "-" + juce::String (juce::Random::getSystemRandom().nextInt())));
            f->createDirectory();
            std::atexit ([] { scratchFolder().deleteRecursively(); });
            return f;
        }();
        return *folder;
    }

    /** Writes the input's file (size must be at least 1) and returns it. */
    inline juce::File writeInputFile (const std::uint8_t* data, std::size_t size)
    {
        const auto file = scratchFolder().getChildFile (juce::String ("input") + extensionFor (data[0]));
        file.replaceWithData (data + 1, size - 1);
        return file;
    }
}
