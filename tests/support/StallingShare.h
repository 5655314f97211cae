#pragma once

#include "support/AudioFixtures.h"
#include "support/TestData.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace test_support
{
    /** A folder shown again through FUSE (tools/stall_share.py) whose every call waits while
        stalled. `mounted` is false where FUSE cannot be had (no /dev/fuse, no rights, no fusepy). */
    struct StallingShare
    {
        explicit StallingShare (const audiofixtures::ScratchFolder& scratch)
            : backing (scratch.file ("backing")), mountPoint (scratch.file ("share")), flag (scratch.file ("stalled"))
        {
            backing.createDirectory();
            mountPoint.createDirectory();

            const auto script = juce::File (TAVRO_TEST_DATA_DIR).getChildFile ("../../tools/stall_share.py").getFullPathName().toStdString();
            const auto b = backing.getFullPathName().toStdString(), m = mountPoint.getFullPathName().toStdString(),
                       f = flag.getFullPathName().toStdString();
            const char* args[] = { "/usr/bin/python3", script.c_str(), b.c_str(), m.c_str(), f.c_str(), nullptr };

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            if (::access ("/dev/fuse", R_OK | W_OK) != 0
                || ::posix_spawn (&server, args[0], &actions, nullptr, const_cast<char* const*> (args), environ) != 0)
                server = 0;
            posix_spawn_file_actions_destroy (&actions);

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            while (server > 0 && ! mounted && std::chrono::steady_clock::now() < deadline)
            {
                struct stat share {}, parent {};
                mounted = ::stat (m.c_str(), &share) == 0 && ::stat (scratch.folder.getFullPathName().toRawUTF8(), &parent) == 0
                       && share.st_dev != parent.st_dev;
                if (! mounted && ::waitpid (server, nullptr, WNOHANG) == server)
                    server = 0;   // it could not mount
                else if (! mounted)
                    ::usleep (20000);
            }
        }

        ~StallingShare()
        {
            answer();
            if (mounted)
                ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
            if (server > 0)
            {
                ::kill (server, SIGTERM);
                ::waitpid (server, nullptr, 0);
            }
        }

        void stall() const { flag.create(); }
        void answer() const { flag.deleteFile(); }

        juce::File backing, mountPoint, flag;
        pid_t server = 0;
        bool mounted = false;
    };
}
