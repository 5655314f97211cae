#include <gtest/gtest.h>

#include "platform/Leftovers.h"
#include "platform/SafeFiles.h"
#include "platform/SaveQueue.h"
#include "platform/WriteInPlay.h"
#include "recording/TakeFileWriter.h"
#include "support/AudioFixtures.h"
#include "support/ScopedHome.h"
#include "support/TestData.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>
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
        explicit OtherCopy (const juce::File& target, const juce::File& emptyFileFolder = {})
        {
            int in[2], out[2];

            if (::pipe2 (in, O_CLOEXEC) != 0 || ::pipe2 (out, O_CLOEXEC) != 0)
                return;

            // Everything the child needs is made before the fork: it only execs.
            const std::string path = target.getFullPathName().toStdString();
            const std::string folder = emptyFileFolder.getFullPathName().toStdString();
            const char* args[] = { tavro::test::partialFileHolder(), path.c_str(), folder.empty() ? nullptr : folder.c_str(), nullptr };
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

            // Its first line, once the file is made and written to: the partial file's path; then
            // the empty file's, when it made one.
            const auto readLine = [&out]
            {
                std::string line;
                char c;
                while (::read (out[0], &c, 1) == 1 && c != '\n')
                    line += c;
                return juce::File (juce::String::fromUTF8 (line.c_str()));
            };

            partial = readLine();
            if (! folder.empty())
                empty = readLine();
            ::close (out[0]);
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
        juce::File partial, empty;
    };
}

TEST (ExportLeftovers, APartialFileAnotherCopyIsWritingStaysHoweverOldItsTimeLooks)
{
    // A share whose clock runs slow, or whose writes are held, gives another copy's file in the
    // making an old time: the clean-up of this copy's next save or export must not take it.
    audiofixtures::ScratchFolder scratch;
    OtherCopy other (scratch.file ("theirs.wav"));
    ASSERT_TRUE (other.partial.existsAsFile()) << "the other copy made no partial file";
    EXPECT_TRUE (other.partial.getFileName().startsWith (".tavrofx-part-"));
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::days (3);
    ASSERT_TRUE (other.partial.setLastModificationTime (longAgo));

    platform::removeStaleTemporaries (scratch.folder);
    ASSERT_TRUE (platform::SaveQueue::writeFile (scratch.file ("TavroFx_QuickPreset.tavro"), juce::MemoryBlock ("{}", 2)));
    const auto frames = std::vector<float> (4096, 0.25f);
    const auto take = takefile::TakeAudio::copyOf (frames.data(), frames.data(), frames.size(), 44100);
    ASSERT_TRUE (takefile::write (*take, (int) takefile::ExportFormat::Wav16, scratch.file ("mine.wav")));
    EXPECT_TRUE (other.partial.existsAsFile()) << "removed while the other copy was writing it";
    EXPECT_EQ (other.partial.loadFileAsString(), "RIFF....WAVE");

    // Once that copy is gone mid-write, its file is a leftover, whatever time it shows.
    ASSERT_TRUE (other.end());
    ASSERT_TRUE (other.partial.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1)));
    EXPECT_EQ (platform::removeStaleTemporaries (scratch.folder), 1);
    EXPECT_FALSE (other.partial.exists());
}

TEST (ExportLeftovers, APartialFileIsMarkedAsBeingWrittenUntilItsWriteEnds)
{
    // The mark outlives the writer's own descriptor (a stream closes it before the rename). It
    // is what another computer's copy, or an older version's name, is told by: here the file is
    // renamed, held, to a name that does not tell its maker.
    audiofixtures::ScratchFolder scratch;
    const auto target = scratch.file ("out.wav");
    juce::File partial;

    {
        auto made = platform::createTemporarySibling (target);
        ASSERT_GE (made.fd, 0);
        ASSERT_TRUE (made.hold.holds());
        partial = scratch.file (".out.wav.tavrofx-part-00000000deadbeef");
        ASSERT_TRUE (made.file.moveFileTo (partial));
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

namespace export_leftovers_test
{
TEST (ExportLeftovers, OnThisComputerTheMakerNamedInAPartialFileDecides)
{
    // A maker that has ended left its file, however new it looks; one still running may be
    // writing it, however old. Another computer's (another boot) goes by time and mark.
    const auto& own = platform::ownerTag();
    const auto boot = own.substr (0, own.find ('-'));
    const auto otherBoot = std::string (boot == "12345678" ? "87654321" : "12345678");
    const auto recent = juce::Time::getCurrentTime() + juce::RelativeTime::minutes (5);
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);

    struct Case { std::string maker; juce::Time written; bool removed; };
    const Case cases[] = {
        { boot + "-999999999-12345", recent, true },     // no such process
        { boot + "-1-123456789012", recent, true },       // pid 1 runs, but not since that start
        { own, old, false },                              // this process
        { otherBoot + "-42-4242", old, true },
        { otherBoot + "-42-4243", recent, false },
    };

    audiofixtures::ScratchFolder scratch;
    for (const auto& c : cases)
    {
        const auto file = scratch.file (".tavrofx-part-" + juce::String (c.maker) + "-1a2b3c4d5e6f7081");
        ASSERT_TRUE (file.replaceWithText ("RIFF"));
        ASSERT_TRUE (file.setLastModificationTime (c.written));
    }
    const auto malformed = scratch.file (".tavrofx-part-xyz-1a2b3c4d5e6f7081");
    ASSERT_TRUE (malformed.replaceWithText ("the user's"));
    ASSERT_TRUE (malformed.setLastModificationTime (old));

    platform::removeStaleTemporaries (scratch.folder);

    for (const auto& c : cases)
        EXPECT_EQ (scratch.file (".tavrofx-part-" + juce::String (c.maker) + "-1a2b3c4d5e6f7081").exists(), ! c.removed) << c.maker;
    EXPECT_TRUE (malformed.exists());
}

TEST (ExportLeftovers, TheNextStartRemovesWhatAnEndedRunLeftAndNothingOfARunningCopy)
{
    // Two copies, each in the middle of a write to a folder of its own and of a bounce whose
    // empty file holds its name. One ends there (a quit while its share held the write); the
    // clean-up at a start removes its partial file and its empty file from its record, and
    // leaves the running copy's alone.
    platform::cleanUpAfterEarlierRunsHere();   // what earlier tests' copies left
    audiofixtures::ScratchFolder scratch;
    const auto ended = scratch.file ("ended"), running = scratch.file ("running"), cache = scratch.file ("cache");
    ASSERT_TRUE (ended.createDirectory() && running.createDirectory() && cache.createDirectory());

    OtherCopy quitting (ended.getChildFile ("take.wav"), cache);
    OtherCopy writing (running.getChildFile ("take.wav"), cache);
    ASSERT_TRUE (quitting.partial.existsAsFile() && quitting.empty.existsAsFile());
    ASSERT_TRUE (writing.partial.existsAsFile() && writing.empty.existsAsFile());
    ASSERT_TRUE (quitting.end());

    const auto records = platform::writeRecordsFolder().findChildFiles (juce::File::findFiles, false, "*.txt");
    EXPECT_GE (records.size(), 2);

    EXPECT_EQ (platform::cleanUpAfterEarlierRunsHere(), 2);
    EXPECT_FALSE (quitting.partial.exists());
    EXPECT_FALSE (quitting.empty.exists());
    EXPECT_TRUE (writing.partial.existsAsFile()) << "a running copy's file in the making";
    EXPECT_TRUE (writing.empty.existsAsFile());

    // The ended run's record went with its leftovers; the running copy's stays.
    EXPECT_EQ (platform::writeRecordsFolder().findChildFiles (juce::File::findFiles, false, "*.txt").size(), records.size() - 1);

    // A filled file of an ended run is the user's: only an empty one goes.
    ASSERT_TRUE (writing.empty.replaceWithText ("RIFF....WAVE"));
    ASSERT_TRUE (writing.end());
    EXPECT_EQ (platform::cleanUpAfterEarlierRunsHere(), 1);
    EXPECT_FALSE (writing.partial.exists());
    EXPECT_TRUE (writing.empty.existsAsFile());
}
}

namespace export_leftovers_test
{
namespace
{
    /** A write that a stalled share holds: every write waits at the gate until it opens. */
    struct Gate
    {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false, open = false;
    };

    class HeldStream : public juce::OutputStream
    {
    public:
        HeldStream (const juce::File& file, std::shared_ptr<Gate> gateToUse) : out (file), gate (std::move (gateToUse)) {}

        bool write (const void* data, size_t bytes) override
        {
            {
                std::unique_lock<std::mutex> hold (gate->lock);
                gate->entered = true;
                gate->changed.notify_all();
                gate->changed.wait (hold, [this] { return gate->open; });
            }
            return out.write (data, bytes);
        }

        void flush() override { out.flush(); }
        bool setPosition (juce::int64 position) override { return out.setPosition (position); }
        juce::int64 getPosition() override { return out.getPosition(); }

    private:
        juce::FileOutputStream out;
        std::shared_ptr<Gate> gate;
    };
}

TEST (ExportLeftovers, AWriteGivenUpAtQuitIsWaitedForUntilItsPartialFileAndItsRecordAreGone)
{
    // "Quit and lose it" while the share holds the write: the end of the process waits, within
    // its bound, for the write to leave nothing behind, then removes the run's record of writes.
    test_support::ScopedHome home;
    ::unsetenv ("XDG_CACHE_HOME");
    audiofixtures::ScratchFolder scratch;
    const auto frames = std::vector<float> (100000, 0.25f);
    auto gate = std::make_shared<Gate>();

    // The run's record is the process's: writes of earlier tests in this process were noted in
    // their own homes, and a line once noted is not written again. Ended as at a quit, the next
    // write starts a record here.
    ASSERT_TRUE (platform::finishWritesBy (std::chrono::steady_clock::now() + std::chrono::minutes (5)));

    TakeWriteJob job;
    TakeWriteJob::Write write;
    write.take = takefile::TakeAudio::copyOf (frames.data(), frames.data(), frames.size(), 48000);
    write.target = scratch.file ("take.wav");
    write.openStream = [gate] (const juce::File& file) { return std::make_unique<HeldStream> (file, gate); };
    ASSERT_TRUE (job.start (std::move (write), [] (bool, const juce::File&, int) {}));
    {
        std::unique_lock<std::mutex> hold (gate->lock);
        gate->changed.wait (hold, [&gate] { return gate->entered; });
    }

    const auto records = [] { return platform::writeRecordsFolder().findChildFiles (juce::File::findFiles, false, "*.txt"); };
    ASSERT_EQ (records().size(), 1);
    EXPECT_TRUE (records()[0].loadFileAsString().contains (scratch.folder.getFullPathName()));
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, ".tavrofx-part-*"), 1);

    job.stop();

    // Its bound passed with the share still holding the write: the record stays for the next
    // start's clean-up.
    EXPECT_FALSE (platform::finishWritesBy (std::chrono::steady_clock::now()));
    EXPECT_EQ (records().size(), 1);

    // The share answers: the exit's wait ends with the write, and nothing of it is left.
    bool finished = false;
    std::thread exiting ([&finished] { finished = platform::finishWritesBy (std::chrono::steady_clock::now() + std::chrono::minutes (5)); });
    {
        const std::lock_guard<std::mutex> hold (gate->lock);
        gate->open = true;
        gate->changed.notify_all();
    }
    exiting.join();

    EXPECT_TRUE (finished);
    EXPECT_EQ (platform::WriteInPlay::count(), 0);
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 0) << "a partial file or the target left";
    EXPECT_TRUE (records().isEmpty()) << "the run's record of writes left";
}
}
