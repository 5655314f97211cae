#include <gtest/gtest.h>

#include "platform/SafeFiles.h"
#include "platform/SaveQueue.h"
#include "recording/TakeFileWriter.h"
#include "support/AudioFixtures.h"
#include "support/TestData.h"

#include <csignal>
#include <string>
#include <utility>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// An export ended mid-write (a quit while the share stalled) leaves its hidden partial file in
// the folder; the next export or small save there removes such leftovers of the program's own,
// and nothing that a user may have named so or a newer write could be.
namespace export_leftovers_test
{
namespace
{
    struct Case { const char* name; bool old; bool removed; };

    const Case leftoverCases[] = {
        { ".take1.wav.tavrofx-part-1a2b3c4d5e6f7081",      true,  true },
        { ".Mix Down.flac.tavrofx-part-00000000deadbeef",  true,  true },
        { ".TavroFx_QuickPreset.tavro.tmp-9f3c2a7b1e",     true,  true },    // an older Ctrl+S's, held at a quit
        { ".TavroFx_MidiMappings.json.tmp-7",              true,  true },
        { ".take3.wav.tavrofx-part-1234567890abcdef",      false, false },   // written since this run began: maybe another copy's
        { ".mix_temp1.wav",                                true,  false },   // the user's own, named like older partial files
        { ".vocals_tempface.flac",                         true,  false },
        { ".take1_temp1a2b3c4d.wav",                       true,  false },
        { ".notes.txt.tmp-1a2b",                           true,  false },   // not a file of the program's
        { ".take.wav.tavrofx-part-1A2B3C4D5E6F7081",       true,  false },   // not the digits it writes
        { ".take.wav.tavrofx-part-1a2b3c",                 true,  false },
        { "take1.wav.tavrofx-part-1a2b3c4d5e6f7081",       true,  false },   // not hidden
        { "user.wav",                                      true,  false },
    };

    void makeCases (const audiofixtures::ScratchFolder& scratch)
    {
        const auto hourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);

        for (const auto& c : leftoverCases)
        {
            const auto file = scratch.file (c.name);
            ASSERT_TRUE (file.replaceWithText ("RIFF"));
            if (c.old)
            {
                ASSERT_TRUE (file.setLastModificationTime (hourAgo));
            }
        }
    }

    void expectOnlyLeftoversRemoved (const audiofixtures::ScratchFolder& scratch)
    {
        for (const auto& c : leftoverCases)
            EXPECT_EQ (scratch.file (c.name).existsAsFile(), ! c.removed) << c.name;
    }
}

TEST (ExportLeftovers, AnExportRemovesOnlyThePartialFilesAnEarlierRunLeft)
{
    audiofixtures::ScratchFolder scratch;
    makeCases (scratch);

    const auto frames = std::vector<float> (4096, 0.25f);
    const auto take = takefile::TakeAudio::copyOf (frames.data(), frames.data(), frames.size(), 44100);
    ASSERT_TRUE (takefile::write (*take, (int) takefile::ExportFormat::Wav16, scratch.file ("out.wav")));

    expectOnlyLeftoversRemoved (scratch);

    // The export's own partial file went into its target.
    EXPECT_TRUE (scratch.file ("out.wav").existsAsFile());
    const auto hidden = scratch.folder.findChildFiles (juce::File::findFiles, false, ".out*");
    EXPECT_TRUE (hidden.isEmpty());
}

TEST (ExportLeftovers, ASmallSaveRemovesThemByTheSameRule)
{
    audiofixtures::ScratchFolder scratch;
    makeCases (scratch);

    ASSERT_TRUE (platform::SaveQueue::writeFile (scratch.file ("TavroFx_QuickPreset.tavro"), juce::MemoryBlock ("{}", 2)));

    expectOnlyLeftoversRemoved (scratch);
    EXPECT_EQ (scratch.file ("TavroFx_QuickPreset.tavro").loadFileAsString(), "{}");
}

TEST (ExportLeftovers, AFailedWriteLeavesNoPartialFileAndTheOldTargetWhole)
{
    audiofixtures::ScratchFolder scratch;
    const auto target = scratch.file ("keep.wav");
    ASSERT_TRUE (target.replaceWithText ("the user's own bytes"));

    const auto frames = std::vector<float> (100000, 0.5f);
    const auto take = takefile::TakeAudio::copyOf (frames.data(), frames.data(), frames.size(), 44100);
    takefile::WriteOptions options;
    int chunks = 0;
    options.shouldStop = [&] { return ++chunks > 1; };

    EXPECT_FALSE (takefile::write (*take, (int) takefile::ExportFormat::Wav24, target, options));
    EXPECT_EQ (target.loadFileAsString(), "the user's own bytes");
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

namespace
{
    /** Another copy of the program, in another process, in the middle of a write its disk holds. */
    struct OtherCopy
    {
        explicit OtherCopy (const juce::File& target)
        {
            int in[2], out[2];

            if (::pipe2 (in, O_CLOEXEC) != 0 || ::pipe2 (out, O_CLOEXEC) != 0)
                return;

            // Everything the child needs is made before the fork: it only execs.
            const std::string path = target.getFullPathName().toStdString();
            const char* args[] = { tavro::test::partialFileHolder(), path.c_str(), nullptr };
            pid = ::fork();

            if (pid == 0)
            {
                ::dup2 (in[0], 0);
                ::dup2 (out[1], 1);
                ::execv (args[0], const_cast<char* const*> (args));
                ::_exit (127);
            }

            ::close (in[0]);
            ::close (out[1]);
            release = in[1];

            // Its first line, once the file is made and written to: the partial file's path.
            std::string line;
            char c;
            while (::read (out[0], &c, 1) == 1 && c != '\n')
                line += c;

            ::close (out[0]);
            partial = juce::File (juce::String::fromUTF8 (line.c_str()));
        }

        /** Lets the write end (the process exits without finishing, as a killed copy does). */
        bool end()
        {
            if (release >= 0)
                ::close (std::exchange (release, -1));

            int status = 0;
            return pid > 0 && ::waitpid (std::exchange (pid, -1), &status, 0) > 0 && WIFEXITED (status);
        }

        ~OtherCopy()
        {
            if (pid > 0)
                ::kill (pid, SIGKILL);
            end();
        }

        pid_t pid = -1;
        int release = -1;
        juce::File partial;
    };
}

TEST (ExportLeftovers, APartialFileAnotherCopyIsWritingStaysHoweverOldItsTimeLooks)
{
    // A share whose clock runs slow, or whose writes are held, gives another copy's file in the
    // making an old time: the clean-up of this copy's next save or export must not take it.
    audiofixtures::ScratchFolder scratch;
    OtherCopy other (scratch.file ("theirs.wav"));
    ASSERT_TRUE (other.partial.existsAsFile()) << "the other copy made no partial file";
    EXPECT_TRUE (other.partial.getFileName().startsWith (".theirs.wav.tavrofx-part-"));
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::days (3);
    ASSERT_TRUE (other.partial.setLastModificationTime (longAgo));

    platform::removeStaleTemporaries (scratch.folder);
    ASSERT_TRUE (platform::SaveQueue::writeFile (scratch.file ("TavroFx_QuickPreset.tavro"), juce::MemoryBlock ("{}", 2)));
    const auto frames = std::vector<float> (4096, 0.25f);
    const auto take = takefile::TakeAudio::copyOf (frames.data(), frames.data(), frames.size(), 44100);
    ASSERT_TRUE (takefile::write (*take, (int) takefile::ExportFormat::Wav16, scratch.file ("mine.wav")));
    EXPECT_TRUE (other.partial.existsAsFile()) << "removed while the other copy was writing it";
    EXPECT_EQ (other.partial.loadFileAsString(), "RIFF....WAVE");

    // Once that copy is gone mid-write, its file is a leftover like any other.
    ASSERT_TRUE (other.end());
    ASSERT_TRUE (other.partial.setLastModificationTime (longAgo));
    EXPECT_EQ (platform::removeStaleTemporaries (scratch.folder), 1);
    EXPECT_FALSE (other.partial.exists());
}

TEST (ExportLeftovers, APartialFileIsMarkedAsBeingWrittenUntilItsWriteEnds)
{
    // The mark outlives the writer's own descriptor (a stream closes it before the rename).
    audiofixtures::ScratchFolder scratch;
    const auto target = scratch.file ("out.wav");
    juce::File partial;

    {
        auto made = platform::createTemporarySibling (target);
        ASSERT_GE (made.fd, 0);
        ASSERT_TRUE (made.hold.holds());
        partial = made.file;
        ::close (made.fd);
        ASSERT_TRUE (partial.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (3)));

        const int probe = ::open (partial.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE (probe, 0);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_NE (::fcntl (probe, F_OFD_SETLK, &lock), 0) << "a clean-up could take it";
        ::close (probe);

        EXPECT_EQ (platform::removeStaleTemporaries (scratch.folder), 0);
        EXPECT_TRUE (partial.existsAsFile());
    }

    EXPECT_EQ (platform::removeStaleTemporaries (scratch.folder), 1);
    EXPECT_FALSE (partial.exists());
}
}
