#include "platform/Spawn.h"

#include "platform/Spawner.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace
{
    std::string variableName (const std::string& entry)
    {
        return entry.substr (0, entry.find ('='));
    }

    /** This process's environment with the request's entries set over it. */
    std::vector<std::string> spawnEnvironment (const std::vector<std::string>& overrides)
    {
        std::vector<std::string> entries;

        for (auto** e = environ; e != nullptr && *e != nullptr; ++e)
        {
            const std::string entry (*e);
            bool replaced = false;

            for (const auto& o : overrides)
                replaced = replaced || variableName (o) == variableName (entry);

            if (! replaced)
                entries.push_back (entry);
        }

        entries.insert (entries.end(), overrides.begin(), overrides.end());
        return entries;
    }

    std::vector<char*> spawnPointers (std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (auto& s : strings)
            pointers.push_back (s.data());
        pointers.push_back (nullptr);
        return pointers;
    }
}

pid_t spawnProcess (const SpawnRequest& request)
{
    if (request.program.empty())
        return 0;

    auto environmentStrings = spawnEnvironment (request.environment);

    // From the spawner, whose children never hold a file of this process's.
    const auto started = detail::spawnThroughSpawner (request.program, request.arguments, environmentStrings,
                                                      request.input, request.output, request.ownProcessGroup);
    if (started >= 0)
        return started;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    if (request.input >= 0)
        posix_spawn_file_actions_adddup2 (&actions, request.input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    if (request.output >= 0)
        posix_spawn_file_actions_adddup2 (&actions, request.output, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // Without the spawner, only the three standard streams reach the child: a descriptor the
    // framework or a library opened without close-on-exec would otherwise stay open in it. (Each
    // is closed in the child, on a stalled share with a wait: the spawner is what avoids that.)
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    sigset_t all, none;
    sigfillset (&all);
    sigdelset (&all, SIGKILL);
    sigdelset (&all, SIGSTOP);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setsigmask (&attributes, &none);
    int flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (request.ownProcessGroup)
    {
        posix_spawnattr_setpgroup (&attributes, 0);   // a group of its own, numbered by its id
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags (&attributes, (short) flags);

    std::vector<std::string> argumentStrings { request.program };
    argumentStrings.insert (argumentStrings.end(), request.arguments.begin(), request.arguments.end());
    auto arguments = spawnPointers (argumentStrings);

    auto environment = spawnPointers (environmentStrings);

    pid_t pid = 0;
    if (::posix_spawn (&pid, request.program.c_str(), &actions, &attributes, arguments.data(), environment.data()) != 0)
        pid = 0;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

void endProcess (pid_t pid)
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGKILL);
    while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
}

void endProcessGroup (pid_t leader)
{
    if (leader <= 0)
        return;

    // Until the leader is reaped its id stays reserved, so the group's number is still its own.
    ::kill (-leader, SIGKILL);
    endProcess (leader);
}

void OwnedFd::reset() noexcept
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

namespace
{
    constexpr int pollMilliseconds = 20;

    /** A child whose output closed: waits for its end, then kills what it left running in its
        group (the group's number is still its own until it is reaped) and takes its status. */
    ChildOutput::Ending awaitEnd (pid_t pid, int& status, const std::function<bool()>& stop,
                                  std::chrono::steady_clock::time_point deadline)
    {
        for (;;)
        {
            if (stop && stop())
                return ChildOutput::Ending::stopped;
            if (std::chrono::steady_clock::now() >= deadline)
                return ChildOutput::Ending::timedOut;

            siginfo_t ended {};
            if (::waitid (P_PID, (id_t) pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0)
            {
                if (errno == EINTR)
                    continue;
                return ChildOutput::Ending::lost;
            }
            if (ended.si_pid != pid)
            {
                ::usleep (1000);
                continue;
            }
            ::kill (-pid, SIGKILL);
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
            return ChildOutput::Ending::exited;
        }
    }
}

ChildOutput readChildOutput (SpawnRequest request, std::size_t maxBytes, const std::function<bool()>& stop,
                             std::chrono::steady_clock::time_point deadline, bool awaitExit)
{
    ChildOutput answer;
    int pipeEnds[2] = { -1, -1 };
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return answer;
    OwnedFd output (pipeEnds[0]), childOutput (pipeEnds[1]);

    request.output = childOutput.fd;
    request.ownProcessGroup = true;   // anything it starts goes when it goes
    const auto pid = spawnProcess (request);
    childOutput.reset();
    if (pid <= 0)
        return answer;

    std::vector<char> piece (64 * 1024);

    for (;;)
    {
        if (stop && stop())
        {
            answer.ending = ChildOutput::Ending::stopped;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            answer.ending = ChildOutput::Ending::timedOut;
            break;
        }

        pollfd watch { output.fd, POLLIN, 0 };
        if (::poll (&watch, 1, pollMilliseconds) <= 0)
            continue;

        const auto got = ::read (output.fd, piece.data(), piece.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;

        if (got <= 0)
        {
            if (! awaitExit)
            {
                answer.ending = ChildOutput::Ending::outputEnded;
                break;
            }

            answer.ending = awaitEnd (pid, answer.status, stop, deadline);
            if (answer.ending == ChildOutput::Ending::exited || answer.ending == ChildOutput::Ending::lost)
                return answer;   // reaped already, or not ours to end
            break;
        }

        answer.text.append (piece.data(), std::min ((std::size_t) got, maxBytes - std::min (maxBytes, answer.text.size())));
        if (answer.text.size() >= maxBytes)
        {
            answer.ending = ChildOutput::Ending::tooMuch;
            break;
        }
    }

    endProcessGroup (pid);
    return answer;
}

bool isExecutableFile (const std::string& path)
{
    struct stat info {};
    return ! path.empty() && ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
}

std::string findExecutable (const std::string& name, const std::string& searchPath)
{
    if (name.empty() || name.find ('/') != std::string::npos)
        return {};

    for (std::size_t start = 0; start <= searchPath.size();)
    {
        auto end = searchPath.find (':', start);
        if (end == std::string::npos)
            end = searchPath.size();

        // An empty entry means the current directory, which a program name never silently takes.
        if (end > start)
        {
            const auto candidate = searchPath.substr (start, end - start) + "/" + name;
            if (isExecutableFile (candidate))
                return candidate;
        }

        start = end + 1;
    }

    return {};
}
}
