#pragma once

#include "main/device/JackDevices.h"
#include "platform/Spawn.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// A JACK server on its dummy backend under a name of the test's own, as the smoke tests start one.
//
// The machine keeps one registry of JACK servers with room for eight (/dev/shm/jack-shm-registry).
// A server that ends by itself takes its entry out; one that is killed leaves it, and a new server
// takes it back only when it has the same name. So the test servers share a few names, the same
// ones every run and the smoke scripts use (tests/smoke/smoke_common.sh): a killed one's entry is
// reclaimed by the next test server of its name, and the tests never hold more than these entries.
// A name is held through a lock on a file of its own while the test runs, and the server's process
// id is written into that file, so that the next holder can end a server whose test died first.
namespace jackdummy
{
    inline bool jackdInstalled()
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (juce::File (folder).getChildFile ("jackd").existsAsFile())
                return true;

        return false;
    }

    /** How many names the test servers share (the registry has room for eight servers). */
    inline constexpr int sharedNames = 4;

    inline juce::String sharedName (int index) { return "tavrofx-test-" + juce::String (index); }

    inline juce::String nameLockPath (int index)
    {
        return "/tmp/tavrofx-test-jack-" + juce::String ((int) ::getuid()) + "-" + juce::String (index) + ".lock";
    }

    /** What a test prints when no server can start because the registry is full. */
    inline const char* const registryFull =
        "No JACK server can start on this machine: its registry of servers is full (\"Too many servers already "
        "active\"), most likely with the entries of servers that were killed. To clear it, end every JACK server "
        "(SIGTERM), then remove /dev/shm/jack-shm-registry and /dev/shm/jack_* (tools/ci_stages.sh: "
        "tavro_clear_stale_jack does this when no server runs).";

    /** Whether `pid` is a JACK server started under `name`. */
    inline bool isServerNamed (pid_t pid, const juce::String& name)
    {
        const auto proc = juce::File ("/proc/" + juce::String ((int) pid));

        if (proc.getChildFile ("comm").loadFileAsString().trim() != "jackd")
            return false;

        juce::MemoryBlock arguments;
        proc.getChildFile ("cmdline").loadFileAsData (arguments);
        return arguments.toString().contains (juce::String ("-n") + juce::String::charToString (0) + name + juce::String::charToString (0));
    }

    /** Asks a server that is not this process's child to end and waits until it has (an ended
        one is no longer a server of that name, even before whoever inherited it reaps it); the
        bound only catches a hang. */
    inline void endOrphan (pid_t pid, const juce::String& name)
    {
        ::kill (pid, SIGCONT);
        ::kill (pid, SIGTERM);

        for (int i = 0; i < 6000 && isServerNamed (pid, name); ++i)
            juce::Thread::sleep (10);

        if (isServerNamed (pid, name))
            ::kill (pid, SIGKILL);
    }

    /** One of the shared names, held while this lives. */
    struct NameLease
    {
        int index = -1;
        int fd = -1;

        NameLease()
        {
            // Tests beside this one (and other clones' runs) may hold every name for a while: it is
            // waited for; the bound only catches names that never come free.
            for (int round = 0; round < 2400 && index < 0; ++round)
            {
                for (int i = 0; i < sharedNames && index < 0; ++i)
                    take (i);

                if (index < 0)
                    juce::Thread::sleep (100);
            }

            if (index < 0)
            {
                ADD_FAILURE() << "every JACK test server name was held by another test for four minutes (lock files "
                              << nameLockPath (0) << " and the others beside it)";
                return;
            }

            // A server left running under this name by a test that died: it is ended, so that this
            // name's server is the test's own.
            if (const auto previous = pidWritten(); previous > 0 && isServerNamed (previous, sharedName (index)))
                endOrphan (previous, sharedName (index));
        }

        ~NameLease()
        {
            if (fd >= 0)
                ::close (fd);   // the lock goes with it
        }

        juce::String name() const { return index >= 0 ? sharedName (index) : juce::String(); }

        void writePid (pid_t pid) const
        {
            if (fd < 0)
                return;

            const auto text = juce::String ((int) pid) + "\n";
            if (::ftruncate (fd, 0) == 0)
                juce::ignoreUnused (::pwrite (fd, text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8(), 0));
        }

    private:
        void take (int i)
        {
            const int candidate = ::open (nameLockPath (i).toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

            if (candidate < 0)
                return;

            if (::flock (candidate, LOCK_EX | LOCK_NB) == 0)
            {
                index = i;
                fd = candidate;
                return;
            }

            ::close (candidate);
        }

        pid_t pidWritten() const
        {
            char text[32] = {};
            const auto got = ::pread (fd, text, sizeof (text) - 1, 0);
            return got > 0 ? (pid_t) std::atoi (text) : 0;
        }

        JUCE_DECLARE_NON_COPYABLE (NameLease)
    };

    /** A JACK server of this test's own, the one every client of this process finds. */
    struct DummyServer
    {
        NameLease lease;
        const juce::String name = lease.name();
        pid_t pid = -1;
        juce::File log = juce::File::createTempFile (".jackd.log");

        DummyServer()
        {
            ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
            ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        }

        ~DummyServer()
        {
            stop();
            ::unsetenv ("JACK_DEFAULT_SERVER");
            log.deleteFile();
        }

        static bool answers()
        {
            auto jack = jackdevices::makeType();
            jack->scanForDevices();
            return ! jack->getDeviceNames (false).isEmpty();
        }

        /** Whether the server started last is still running; one that ended is reaped here. */
        bool running()
        {
            if (pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == pid)
                pid = -1;

            return pid > 0;
        }

        /** Starts the server and, with `waitForIt`, waits until a client finds it. A server that
            cannot start because the machine's registry is full fails the test, saying how to
            clear the registry. */
        bool start (bool waitForIt = true)
        {
            if (name.isEmpty())
                return false;

            const auto jackd = platform::findExecutable ("jackd", std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin");
            const int output = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

            if (jackd.empty() || output < 0)
            {
                if (output >= 0)
                    ::close (output);
                return false;
            }

            // Through the shell only for its errors, which say why a server did not start: it
            // becomes the server, so the id is the server's.
            platform::SpawnRequest request;
            request.program = "/bin/sh";
            request.arguments = { "-c", "exec \"$0\" \"$@\" 2>&1", jackd, "--no-realtime", "-n", name.toStdString(),
                                  "-d", "dummy", "-r", "48000", "-p", "256" };
            request.output = output;
            pid = platform::spawnProcess (request);
            ::close (output);

            if (pid <= 0)
                return false;

            lease.writePid (pid);

            if (! waitForIt)
                return true;

            // Up to two minutes: a start takes seconds on a loaded machine; the bound only
            // catches a server that never answers.
            for (int i = 0; i < 2400; ++i)
            {
                if (answers())
                    return true;

                if (! running())
                {
                    if (log.loadFileAsString().contains ("Too many servers already active"))
                        ADD_FAILURE() << registryFull;
                    return false;
                }

                juce::Thread::sleep (50);
            }

            return false;
        }

        /** Asks the server to end and waits until it has: ended so, it takes its name out of the
            machine's registry. The bound only catches a hang; a server killed then leaves its
            entry, which the next test server of its name takes back. */
        void stop()
        {
            if (pid <= 0)
                return;

            ::kill (pid, SIGCONT);   // a test that stopped it may have failed before letting it go
            ::kill (pid, SIGTERM);
            bool reaped = false;

            for (int i = 0; i < 6000 && ! reaped; ++i)
            {
                reaped = ::waitpid (pid, nullptr, WNOHANG) == pid;

                if (! reaped)
                    juce::Thread::sleep (10);
            }

            if (! reaped)
                platform::endProcess (pid);

            pid = -1;
        }
    };

}
