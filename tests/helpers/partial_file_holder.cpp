// Another copy of TavroFx in the middle of a write whose disk has stopped answering: it makes
// the hidden partial file for the target named on its command line as every save and export
// does, writes a little, prints the partial file's path and then waits with the file open,
// as a write held by a stalled share waits, until its standard input closes. Given a folder as
// well, it first makes an empty file there as a bounce does to hold its name, and prints its path
// on the next line. It ends without removing either, as a copy killed mid-write does. A test runs
// it beside its own clean-up.

#include "platform/SafeFiles.h"

#include <cstdio>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::fputs ("usage: partial_file_holder <target> [<folder for an empty file>]\n", stderr);
        return 2;
    }

    const auto empty = argc == 3 ? platform::createUniqueFile (juce::File (juce::String::fromUTF8 (argv[2])), "TavroFx_Bounce_held", ".wav")
                                 : juce::File();

    auto partial = platform::createTemporarySibling (juce::File (juce::String::fromUTF8 (argv[1])));

    if (partial.fd < 0)
        return 1;

    const char bytes[] = "RIFF....WAVE";
    if (::write (partial.fd, bytes, sizeof (bytes) - 1) < 0)
        return 1;

    std::printf ("%s\n", partial.file.getFullPathName().toRawUTF8());
    if (argc == 3)
        std::printf ("%s\n", empty.getFullPathName().toRawUTF8());
    std::fflush (stdout);

    char ignored;
    while (::read (0, &ignored, 1) > 0) {}

    ::close (partial.fd);
    return 0;
}
