#pragma once

#include "main/device/JackDevices.h"
#include "platform/Spawn.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

// A JACK server on its dummy backend under a name of the test's own, as the smoke tests start one.
namespace jackdummy
{
    inline bool jackdInstalled()
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (juce::File (folder).getChildFile ("jackd").existsAsFile())
                return true;

        return false;
    }

    /** A JACK server of this test's own, the one every client of this process finds. */
    struct DummyServer
    {
        const juce::String name = "tavrofx-test-" + juce::String ((int) ::getpid()) + "-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
        pid_t pid = -1;

        DummyServer()
        {
            ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
            ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        }

        ~DummyServer()
        {
            stop();
            ::unsetenv ("JACK_DEFAULT_SERVER");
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

        bool start (bool waitForIt = true)
        {
            platform::SpawnRequest request;
            request.program = platform::findExecutable ("jackd", std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin");
            request.arguments = { "--no-realtime", "-n", name.toStdString(), "-d", "dummy", "-r", "48000", "-p", "256" };

            if (request.program.empty() || (pid = platform::spawnProcess (request)) <= 0)
                return false;

            if (! waitForIt)
                return true;

            for (int i = 0; i < 400; ++i)   // up to 20 s on a loaded machine
            {
                if (answers())
                    return true;
                juce::Thread::sleep (50);
            }

            return false;
        }

        void stop()
        {
            if (pid <= 0)
                return;

            // Asked to end, the server takes its name out of the machine's registry of JACK
            // servers; killed, it leaves it there, and after a few killed servers no new one of
            // any name can start on this machine until the registry is cleared.
            ::kill (pid, SIGCONT);   // a test that stopped it may have failed before letting it go
            ::kill (pid, SIGTERM);
            bool reaped = false;

            for (int i = 0; i < 500 && ! reaped; ++i)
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
