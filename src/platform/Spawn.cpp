#include "platform/Spawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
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

    // Only the three standard streams reach the child: a descriptor the framework or a library
    // opened without close-on-exec (a loaded file, a half-written export) would otherwise stay
    // open in it, and a dialog closing it on a stalled share would hang there.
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

    auto environmentStrings = spawnEnvironment (request.environment);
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
