#include <gtest/gtest.h>

#include "platform/Spawn.h"
#include "platform/Spawner.h"
#include "support/AudioFixtures.h"
#include "support/StallingShare.h"
#include "support/TestData.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

extern char** environ;

// A child program (a file dialog, a helper, the document reader) must start while a write to a
// share that stopped answering is open: every close of a file on that share waits for it, the
// kernel's close of a close-on-exec descriptor at a child's exec too.
namespace spawner_test
{
namespace
{
    using Clock = std::chrono::steady_clock;

    /** Reads the child's output until it closes or the deadline passes; true when it closed. */
    bool readUntilClosed (int fd, std::string& text, Clock::time_point deadline)
    {
        while (Clock::now() < deadline)
        {
            pollfd watch { fd, POLLIN, 0 };
            if (::poll (&watch, 1, 20) <= 0)
                continue;

            char piece[256];
            const auto got = ::read (fd, piece, sizeof (piece));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return true;
            text.append (piece, (std::size_t) got);
        }
        return false;
    }

    /** An open file being written on the share, as a held export's partial file is. */
    struct OpenWrite
    {
        explicit OpenWrite (const juce::File& file)
            : fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644))
        {
            written = fd >= 0 && ::write (fd, "RIFF", 4) == 4;
        }
        ~OpenWrite() { if (fd >= 0) ::close (fd); }

        int fd;
        bool written = false;
    };

    struct Pipe
    {
        Pipe() { ok = ::pipe2 (ends, O_CLOEXEC) == 0; }
        ~Pipe() { closeWriteEnd(); if (ends[0] >= 0) ::close (ends[0]); }
        void closeWriteEnd() { if (ends[1] >= 0) ::close (ends[1]); ends[1] = -1; }

        int ends[2] = { -1, -1 };
        bool ok = false;
    };
}

TEST (Spawner, AChildRunsWhileAWriteToAStalledShareIsOpen)
{
    ASSERT_GT (platform::spawnerProcess(), 0) << "the test main starts the spawner";

    audiofixtures::ScratchFolder scratch;
    const test_support::StallingShare share (scratch);
    if (! share.mounted)
        GTEST_SKIP() << "no FUSE here (needs /dev/fuse, root and python3-fusepy)";

    const OpenWrite partial (share.mountPoint.getChildFile (".take.wav.part"));
    ASSERT_TRUE (partial.written);
    share.stall();

    // From this process, with the file close-on-exec: the child's exec closes its copy, and that
    // close waits for the share. It runs nothing while the share is stalled.
    Pipe held;
    ASSERT_TRUE (held.ok);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, held.ends[1], STDOUT_FILENO);
    const char* echo[] = { "/bin/echo", "held", nullptr };
    pid_t heldChild = 0;
    ASSERT_EQ (::posix_spawn (&heldChild, echo[0], &actions, nullptr, const_cast<char* const*> (echo), environ), 0);
    posix_spawn_file_actions_destroy (&actions);
    held.closeWriteEnd();

    // From the spawner: it runs, with the share still stalled.
    Pipe output;
    ASSERT_TRUE (output.ok);
    platform::SpawnRequest request;
    request.program = "/bin/echo";
    request.arguments = { "started" };
    request.output = output.ends[1];
    const auto child = platform::spawnProcess (request);
    output.closeWriteEnd();
    ASSERT_GT (child, 0);

    std::string text;
    EXPECT_TRUE (readUntilClosed (output.ends[0], text, Clock::now() + std::chrono::seconds (30)));
    EXPECT_EQ (text, "started\n");
    int status = -1;
    EXPECT_EQ (::waitpid (child, &status, 0), child) << "a child of this process";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    std::string heldText;
    EXPECT_FALSE (readUntilClosed (held.ends[0], heldText, Clock::now() + std::chrono::milliseconds (300)))
        << "the stand-in share did not hold a close: the test shows nothing";
    EXPECT_TRUE (heldText.empty());

    share.answer();
    EXPECT_TRUE (readUntilClosed (held.ends[0], heldText, Clock::now() + std::chrono::seconds (30)));
    EXPECT_EQ (heldText, "held\n");
    ::waitpid (heldChild, nullptr, 0);
}

TEST (Spawner, ItHoldsNothingButItsSocketAndItsChildrenAreThisProcesss)
{
    const auto spawner = platform::spawnerProcess();
    ASSERT_GT (spawner, 0);

    // A file opened now, even one left inheritable, is in no child's table: the children are
    // copies of the spawner's.
    audiofixtures::ScratchFolder scratch;
    const int leaky = ::open (scratch.file ("open.txt").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE (leaky, 0);

    int count = 0;
    if (DIR* dir = ::opendir (("/proc/" + std::to_string (spawner) + "/fd").c_str()))
    {
        while (const auto* entry = ::readdir (dir))
            count += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir (dir);
    }
    EXPECT_EQ (count, 4) << "its standard streams on /dev/null and its socket";

    Pipe output;
    ASSERT_TRUE (output.ok);
    platform::SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = { "-c", "echo $PPID; ls /proc/self/fd | wc -l; echo \"$TAVRO_SPAWN_TEST\"" };
    request.environment = { "TAVRO_SPAWN_TEST=given" };
    request.output = output.ends[1];
    request.ownProcessGroup = true;
    const auto child = platform::spawnProcess (request);
    output.closeWriteEnd();
    ASSERT_GT (child, 0);

    std::string text;
    EXPECT_TRUE (readUntilClosed (output.ends[0], text, Clock::now() + std::chrono::seconds (30)));
    ::close (leaky);

    // Its parent, its three streams and the listing's own look at the folder, its environment.
    EXPECT_EQ (text, std::to_string (::getpid()) + "\n4\ngiven\n");
    int status = -1;
    EXPECT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    // A program that cannot be run starts nothing, and leaves no child behind.
    platform::SpawnRequest missing;
    missing.program = scratch.file ("no such program").getFullPathName().toStdString();
    EXPECT_EQ (platform::spawnProcess (missing), 0);
    EXPECT_EQ (platform::spawnerProcess(), spawner) << "the spawner goes on";
}
}
