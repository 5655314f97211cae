/*
 * Starts child programs from a small helper process, forked once, and falls back to the caller
 * when it is gone. startSpawner forks the helper and keeps this process's end of a
 * sequenced-packet socket pair. Each spawnThroughSpawner call, under one lock, packs a Header and
 * NUL-ended strings into one message, attaches the child's stdin and stdout descriptors, and waits
 * for a Reply. The helper's serve loop parses the request in static buffers, clones the child as
 * this process's own, and replies once the exec has succeeded or failed. A lost exchange marks the
 * helper gone for every later call.
 */
#include "platform/Spawner.h"

#include "platform/RawWrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform
{
namespace
{
    // Bits of Header.flags: which descriptors ride with the request, and whether the child leads a
    // group of its own.
    constexpr std::uint32_t hasInput = 1, hasOutput = 2, ownGroup = 4;

    // The leading bytes of each request, copied raw; both ends are the same forked program, so the
    // layout matches.
    struct Header
    {
        std::uint32_t flags = 0;
        std::uint32_t arguments = 0;   // argv[0] included
        std::uint32_t environment = 0;
    };

    struct Reply
    {
        // pid is 0 when nothing was started; error is EINVAL or E2BIG for a refused request, or
        // errno from pipe2, clone or the exec.
        std::int32_t pid = 0;
        std::int32_t error = 0;        // the exec's errno when the program could not be run
    };

    // The spawner's own room, in a process of its own that never allocates: a fork of a process
    // with threads may only make system calls until it execs, and this one never does.
    constexpr std::size_t maxRequestBytes = 192 * 1024;
    // Entries of argv and envp together; stringPointers holds two more for their null terminators.
    constexpr std::size_t maxStrings = 4096;
    // Reused for every request; argv and envp point into it until the child's exec.
    char requestBytes[maxRequestBytes];
    char* stringPointers[maxStrings + 2];

    // The slot right after the standard streams, so closeFrom (4) leaves the helper nothing else.
    constexpr int socketFd = 3;

    // This process's end; -1 when there is no spawner. The lock keeps each request and its reply
    // together.
    std::atomic<int> socketEnd { -1 };
    std::atomic<pid_t> spawnerPid { 0 };
    std::mutex exchange;

    // close_range with ~0u as its top closes every descriptor from `first`; where the call is
    // missing or fails, each is closed in turn up to the limit, or 65536 when sysconf gives none.
    void closeFrom (int first)
    {
#ifdef SYS_close_range
        if (::syscall (SYS_close_range, (unsigned) first, ~0u, 0u) == 0)
            return;
#endif

        const auto top = ::sysconf (_SC_OPEN_MAX);
        for (long fd = first; fd < (top > 0 ? top : 65536); ++fd)
            ::close ((int) fd);
    }

    /** Tells the parent why the child is ending; nothing more can be done if that fails too. */
    void reportChildError (int report, int error) noexcept
    {
        [[maybe_unused]] const int lost = writeAllRaw (report, &error, sizeof (error));
    }

    /** In the new child: its standard streams, group and signals, then its program. */
    [[noreturn]] void becomeChild (const Header& header, int input, int output, int report, char** argv, char** envp)
    {
        // O_CLOEXEC: only the dup2 copies on 0 to 2 survive the exec; these originals and the
        // report's end close there.
        const int nothingIn = input >= 0 ? input : ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
        const int nothingOut = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);

        if (nothingIn < 0 || nothingOut < 0 || ::dup2 (nothingIn, STDIN_FILENO) < 0
            || ::dup2 (output >= 0 ? output : nothingOut, STDOUT_FILENO) < 0 || ::dup2 (nothingOut, STDERR_FILENO) < 0)
        {
            reportChildError (report, errno);
            ::_exit (127);
        }

        if ((header.flags & ownGroup) != 0)
            ::setpgid (0, 0);   // a group of its own, numbered by its id

        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        // Ignored signals stay ignored across an exec, and the helper ignores several, so each
        // disposition and the mask are reset here.
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                ::sigaction (s, &byDefault, nullptr);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

        ::execve (argv[0], argv, envp);
        // execve returns only on failure.
        reportChildError (report, errno);
        ::_exit (127);
    }

    /** One request: the child is made as a child of the spawner's parent, and the answer is
        sent once its program runs (or could not). */
    Reply startOne (std::size_t size, int input, int output)
    {
        Header header;
        if (size < sizeof (header))
            return { 0, EINVAL };

        std::memcpy (&header, requestBytes, sizeof (header));
        const std::size_t count = (std::size_t) header.arguments + header.environment;

        // Refused unless argv[0] exists, every pointer fits stringPointers, the last byte is a NUL
        // so strlen stays in the buffer, and the descriptors that arrived match the flags.
        if (header.arguments < 1 || count > maxStrings || requestBytes[size - 1] != '\0'
            || ((header.flags & hasInput) != 0) != (input >= 0) || ((header.flags & hasOutput) != 0) != (output >= 0))
            return { 0, EINVAL };

        // argv, a null, envp, a null: each string ends at its NUL.
        char* next = requestBytes + sizeof (header);
        char* const end = requestBytes + size;
        std::size_t slot = 0;

        // With 2 arguments and 1 environment entry the slots fill as program, argument, null,
        // entry, null, and envp starts at slot 3.
        for (std::size_t i = 0; i < count; ++i)
        {
            // The header promised more strings than the message holds.
            if (next >= end)
                return { 0, EINVAL };
            stringPointers[slot++] = next;
            next += std::strlen (next) + 1;
            if (i + 1 == header.arguments)
                stringPointers[slot++] = nullptr;
        }
        stringPointers[slot] = nullptr;

        char** const argv = stringPointers;
        char** const envp = stringPointers + header.arguments + 1;

        int report[2];
        // Close-on-exec: a successful exec closes the child's write end, so the read below gets
        // end-of-file.
        if (::pipe2 (report, O_CLOEXEC) != 0)
            return { 0, errno };

        // CLONE_PARENT makes the child a child of the helper's parent, which reaps it; SIGCHLD is
        // its exit signal, as after a fork.
        const auto pid = (pid_t) ::syscall (SYS_clone, (unsigned long) (CLONE_PARENT | SIGCHLD), nullptr, nullptr, nullptr, nullptr);

        if (pid == 0)
        {
            ::close (report[0]);
            becomeChild (header, input, output, report[1], argv, envp);
        }

        ::close (report[1]);

        if (pid < 0)
        {
            ::close (report[0]);
            return { 0, errno };
        }

        // The report's end closes at the exec: nothing read means the program runs.
        int error = 0;
        ssize_t got;
        // Blocks until the exec happens or the child reports why it failed.
        while ((got = ::read (report[0], &error, sizeof (error))) < 0 && errno == EINTR) {}
        ::close (report[0]);

        // A whole errno means the exec failed; the pid is still returned, since that child has
        // ended and its parent must reap it.
        return { pid, got == (ssize_t) sizeof (error) ? error : 0 };
    }

    [[noreturn]] void serve (int parent)
    {
        for (;;)
        {
            iovec piece { requestBytes, sizeof (requestBytes) };
            alignas (cmsghdr) char control[CMSG_SPACE (2 * sizeof (int))];
            msghdr message {};
            message.msg_iov = &piece;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof (control);

            // Received descriptors are close-on-exec, so a child keeps only the copies dup2 places
            // on its standard streams.
            const auto got = ::recvmsg (socketFd, &message, MSG_CMSG_CLOEXEC);

            if (got < 0 && errno == EINTR)
                continue;
            // Zero bytes means the program closed its end; a different parent means the program
            // has ended.
            if (got <= 0 || ::getppid() != parent)
                ::_exit (0);   // the program has gone

            int passed[2] = { -1, -1 };
            int count = 0;

            // Up to two passed descriptors are kept; extras are closed so they never pile up in
            // the helper.
            for (auto* c = CMSG_FIRSTHDR (&message); c != nullptr; c = CMSG_NXTHDR (&message, c))
            {
                if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                    continue;

                const auto n = (int) ((c->cmsg_len - CMSG_LEN (0)) / sizeof (int));
                for (int i = 0; i < n; ++i)
                {
                    int fd;
                    std::memcpy (&fd, CMSG_DATA (c) + i * sizeof (int), sizeof (int));
                    if (count < 2)
                        passed[count++] = fd;
                    else
                        ::close (fd);
                }
            }

            Header header;
            // A message shorter than a Header copies only what arrived; startOne then refuses it
            // by its size.
            std::memcpy (&header, requestBytes, std::min<std::size_t> (sizeof (header), (std::size_t) got));
            int input = -1, output = -1, used = 0;
            // Input before output, the order send attaches them in.
            if ((header.flags & hasInput) != 0 && used < count)
                input = passed[used++];
            if ((header.flags & hasOutput) != 0 && used < count)
                output = passed[used++];

            // A cut-off message or control block starts nothing and answers E2BIG.
            const auto reply = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0
                                   ? Reply { 0, E2BIG }
                                   : startOne ((std::size_t) got, input, output);

            // The child holds its own copies by now, so the helper's go.
            for (int i = 0; i < count; ++i)
                ::close (passed[i]);

            // A failed reply is not retried; the next recvmsg then sees the program gone.
            while (::send (socketFd, &reply, sizeof (reply), MSG_NOSIGNAL) < 0 && errno == EINTR) {}
        }
    }

    [[noreturn]] void runSpawner (int end, pid_t parent)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit (0);

        // A Ctrl+C or a logout's signal is the program's to answer: the spawner goes with it.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (const int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2 })
            ::sigaction (s, &ignore, nullptr);

        // The socket moves to slot 3 with close-on-exec, so no child inherits it.
        const int nothing = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
        if (nothing < 0 || ::dup2 (nothing, STDIN_FILENO) < 0 || ::dup2 (nothing, STDOUT_FILENO) < 0
            || ::dup2 (nothing, STDERR_FILENO) < 0 || ::dup3 (end, socketFd, O_CLOEXEC) < 0)
            ::_exit (1);

        // Everything else the program had open goes now, while none of it is a file on a share.
        closeFrom (socketFd + 1);
        serve (parent);
    }

    enum class Sent { answered, tooLarge, lost };

    Sent send (const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, int input, int output, bool ownProcessGroup,
               Reply& reply)
    {
        Header header;
        header.flags = (input >= 0 ? hasInput : 0u) | (output >= 0 ? hasOutput : 0u) | (ownProcessGroup ? ownGroup : 0u);
        // argv[0] is the program itself, hence one more than the arguments.
        header.arguments = (std::uint32_t) (1 + arguments.size());
        header.environment = (std::uint32_t) environment.size();

        std::string bytes (reinterpret_cast<const char*> (&header), sizeof (header));
        // Copied up to the first NUL, so each entry ends at exactly one NUL, as startOne expects.
        const auto add = [&bytes] (const std::string& s) { bytes.append (s.c_str(), std::strlen (s.c_str()) + 1); };
        add (program);
        for (const auto& a : arguments)
            add (a);
        for (const auto& e : environment)
            add (e);

        // The helper's own limits: a request past them is never sent, and the caller starts the
        // child itself.
        if (bytes.size() > maxRequestBytes || header.arguments + header.environment > maxStrings)
            return Sent::tooLarge;

        iovec piece { bytes.data(), bytes.size() };
        msghdr message {};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;

        int passed[2];
        int count = 0;
        if (input >= 0)
            passed[count++] = input;
        if (output >= 0)
            passed[count++] = output;

        alignas (cmsghdr) char control[CMSG_SPACE (2 * sizeof (int))] = {};
        if (count > 0)
        {
            message.msg_control = control;
            // Sized for the descriptors actually passed, one or two.
            message.msg_controllen = CMSG_SPACE ((std::size_t) count * sizeof (int));
            auto* c = CMSG_FIRSTHDR (&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN ((std::size_t) count * sizeof (int));
            std::memcpy (CMSG_DATA (c), passed, (std::size_t) count * sizeof (int));
        }

        const int fd = socketEnd.load();
        ssize_t sent;
        // One packet is one request; a short or failed send counts as the helper lost.
        while ((sent = ::sendmsg (fd, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {}
        if (sent != (ssize_t) bytes.size())
            return Sent::lost;

        ssize_t got;
        while ((got = ::recv (fd, &reply, sizeof (reply), 0)) < 0 && errno == EINTR) {}
        return got == (ssize_t) sizeof (reply) ? Sent::answered : Sent::lost;
    }
}

bool startSpawner()
{
    // The static initialiser runs once, even across threads; later calls get its result.
    static const bool started = []
    {
        int ends[2];
        // SOCK_CLOEXEC keeps this process's end out of children it starts itself.
        if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            return false;

        const auto parent = ::getpid();
        const auto pid = ::fork();

        if (pid == 0)
            runSpawner (ends[1], parent);

        ::close (ends[1]);

        if (pid < 0)
        {
            ::close (ends[0]);
            return false;
        }

        // Stored before socketEnd, the value spawnerProcess checks first.
        spawnerPid = pid;
        socketEnd = ends[0];
        return true;
    }();

    return started;
}

pid_t spawnerProcess()
{
    return socketEnd.load() >= 0 ? spawnerPid.load() : 0;
}

namespace detail
{
    pid_t spawnThroughSpawner (const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment, int input, int output, bool ownProcessGroup)
    {
        // Held across the send and the reply, so each reply answers the request that preceded it.
        const std::lock_guard<std::mutex> hold (exchange);

        if (socketEnd.load() < 0)
            return -1;

        Reply reply;
        const auto sent = send (program, arguments, environment, input, output, ownProcessGroup, reply);

        if (sent == Sent::lost)
        {
            // The spawner has gone: from now on this process starts its children itself.
            ::close (socketEnd.exchange (-1));
            const auto pid = spawnerPid.exchange (0);
            // WNOHANG: a helper still running is not waited for here.
            while (pid > 0 && ::waitpid (pid, nullptr, WNOHANG) < 0 && errno == EINTR) {}
        }

        if (sent != Sent::answered)
            return -1;

        // Its exec failed: this process is the child's parent and must reap it.
        if (reply.pid > 0 && reply.error != 0)
        {
            // Its program could not be run: the child has ended, and it is this process's to reap.
            while (::waitpid (reply.pid, nullptr, 0) < 0 && errno == EINTR) {}
            return 0;
        }

        return reply.pid > 0 ? reply.pid : 0;
    }
}
}
