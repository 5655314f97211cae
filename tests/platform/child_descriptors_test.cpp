#include <gtest/gtest.h>

#include "platform/AudioFileDecode.h"
#include "platform/Spawn.h"
#include "recording/TakeFileWriter.h"
#include "support/AudioFixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

// A child program (a file dialog, the document reader) must hold none of this process's files:
// a dialog that inherits a file on a stalled share hangs when it closes it, and the app with it.
namespace child_descriptors_test
{
namespace
{
    std::string targetOf (const std::string& link)
    {
        char target[4096] = {};
        const auto n = ::readlink (link.c_str(), target, sizeof (target) - 1);
        return n > 0 ? std::string (target, (std::size_t) n) : std::string();
    }

    /** Every open descriptor and what it names. */
    std::map<int, std::string> openDescriptors()
    {
        std::map<int, std::string> open;
        DIR* dir = ::opendir ("/proc/self/fd");

        if (dir == nullptr)
            return open;

        while (const auto* entry = ::readdir (dir))
            if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != ::dirfd (dir))
                open[std::atoi (entry->d_name)] = targetOf (std::string ("/proc/self/fd/") + entry->d_name);

        ::closedir (dir);
        return open;
    }

    /** Notes every descriptor opened since `before` that a child would inherit. */
    struct InheritanceWatch
    {
        std::map<int, std::string> before = openDescriptors();
        std::set<std::string> inheritable;
        int looks = 0;

        bool look()
        {
            ++looks;

            for (const auto& [fd, target] : openDescriptors())
            {
                const auto old = before.find (fd);

                if ((old == before.end() || old->second != target) && (::fcntl (fd, F_GETFD) & FD_CLOEXEC) == 0)
                    inheritable.insert (target);
            }

            return false;   // as a stop check: never stops
        }
    };

    std::string joined (const std::set<std::string>& names)
    {
        std::string all;
        for (const auto& n : names)
            all += n + "\n";
        return all;
    }
}

TEST (ChildDescriptors, EveryFileALoadAStreamAndAnExportOpenIsClosedForChildren)
{
    audiofixtures::ScratchFolder scratch;
    InheritanceWatch watch;
    juce::FlacAudioFormat flac;

    const auto wav = scratch.file ("in.wav"), aiff = scratch.file ("in.aiff"), flacFile = scratch.file ("in.flac");
    juce::AiffAudioFormat aiffFormat;
    ASSERT_TRUE (audiofixtures::writeWav (wav, 44100.0, 2, 100000, audiofixtures::sine (440.0, 44100.0)));
    ASSERT_TRUE (audiofixtures::writeFile (aiffFormat, aiff, 44100.0, 2, 100000, 16, audiofixtures::sine (440.0, 44100.0)));
    ASSERT_TRUE (audiofixtures::writeFile (flac, flacFile, 44100.0, 2, 100000, 16, audiofixtures::sine (440.0, 44100.0)));

    // Loads: looked at between the decode's chunks, while the file is open; a long file's
    // reader is held on for the stream.
    for (const auto& file : { wav, aiff, flacFile })
    {
        auto result = audiofile::decode (audiofile::open (audiofixtures::formats(), file), 40000, [&] { return watch.look(); });
        ASSERT_NE (result.audio, nullptr);
        ASSERT_NE (result.reader, nullptr);
        watch.look();
    }

    // Exports and bounces, WAV and FLAC: looked at between the chunks written.
    const auto take = takefile::TakeAudio::copyOf (std::vector<float> (100000, 0.25f).data(),
                                                   std::vector<float> (100000, -0.25f).data(), 100000, 44100);
    for (const int format : { (int) takefile::ExportFormat::Wav24, (int) takefile::ExportFormat::Flac16 })
    {
        takefile::WriteOptions options;
        options.shouldStop = [&] { return watch.look(); };
        ASSERT_TRUE (takefile::write (*take, format, scratch.file ("out" + takefile::extensionFor (format)), options));
    }

    EXPECT_GT (watch.looks, 6);
    EXPECT_TRUE (watch.inheritable.empty()) << joined (watch.inheritable);
}

TEST (ChildDescriptors, AStartedChildSeesOnlyItsStandardStreams)
{
    // Descriptors a library might leave inheritable, one of them far up the table.
    const int leaky = ::open ("/dev/null", O_RDONLY);
    const int high = ::dup2 (leaky, 300);
    ASSERT_GE (leaky, 3);
    ASSERT_EQ (high, 300);

    int ends[2] = { -1, -1 };
    ASSERT_EQ (::pipe2 (ends, O_CLOEXEC), 0);

    platform::SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = { "-c", "ls -l /proc/self/fd" };
    request.output = ends[1];
    const auto pid = platform::spawnProcess (request);
    ::close (ends[1]);
    ASSERT_GT (pid, 0);

    std::string listing;
    char piece[1024];
    for (ssize_t n; (n = ::read (ends[0], piece, sizeof (piece))) > 0;)
        listing.append (piece, (std::size_t) n);

    ::close (ends[0]);
    ::waitpid (pid, nullptr, 0);
    ::close (leaky);
    ::close (high);

    // "... 3 -> /proc/<pid>/fd" is the listing's own look at the folder.
    std::set<int> seen;
    for (const auto& line : juce::StringArray::fromLines (juce::String (listing)))
    {
        const auto arrow = line.indexOf (" -> ");
        if (arrow < 0 || line.substring (arrow + 4).startsWith ("/proc/"))
            continue;

        seen.insert (line.substring (0, arrow).fromLastOccurrenceOf (" ", false, false).getIntValue());
    }

    EXPECT_EQ (seen, (std::set<int> { 0, 1, 2 })) << listing;
}
}
