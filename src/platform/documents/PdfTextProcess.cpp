#include "platform/documents/PdfTextProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace documenttext
{
namespace
{
    constexpr int pollMilliseconds = 20;

    /** Closes the descriptor when it goes. */
    struct Descriptor
    {
        int fd = -1;
        explicit Descriptor (int d = -1) noexcept : fd (d) {}
        ~Descriptor() { reset(); }
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;
        void reset() noexcept { if (fd >= 0) ::close (fd); fd = -1; }
    };

    bool isExecutableFile (const std::string& path)
    {
        struct stat info {};
        return ! path.empty() && ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
    }

    std::string runningExecutable()
    {
        std::vector<char> buffer (4096);
        const auto length = ::readlink ("/proc/self/exe", buffer.data(), buffer.size() - 1);
        return length > 0 ? std::string (buffer.data(), (std::size_t) length) : std::string();
    }

    /** The document in an anonymous memory file, read from its start by the child. */
    int documentFile (const void* data, std::size_t size)
    {
        Descriptor file (::memfd_create ("tavro-pdf-document", MFD_CLOEXEC));
        if (file.fd < 0)
            return -1;
        const auto* bytes = static_cast<const char*> (data);
        for (std::size_t done = 0; done < size;)
        {
            const auto wrote = ::write (file.fd, bytes + done, size - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return -1;
            done += (std::size_t) wrote;
        }
        if (::lseek (file.fd, 0, SEEK_SET) != 0)
            return -1;
        return std::exchange (file.fd, -1);
    }

    /** Starts the child with the document as its input and `output` as its output; 0 if it
        could not be started. Signal dispositions go back to their defaults in the child (the
        app ignores SIGPIPE, which the child should die of). */
    pid_t start (const std::string& program, int input, int output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);

        posix_spawn_file_actions_adddup2 (&actions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        sigset_t all, none;
        sigfillset (&all);
        sigdelset (&all, SIGKILL);
        sigdelset (&all, SIGSTOP);
        sigemptyset (&none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        auto parent = std::to_string ((long) ::getpid());
        std::vector<char*> arguments { const_cast<char*> (program.c_str()), parent.data(), nullptr };

        pid_t pid = 0;
        if (::posix_spawn (&pid, program.c_str(), &actions, &attributes, arguments.data(), environ) != 0)
            pid = 0;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

    void endChild (pid_t pid)
    {
        ::kill (pid, SIGKILL);
        while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
    }

    ChildText::Outcome outcomeOf (int status)
    {
        if (! WIFEXITED (status))
            return ChildText::Outcome::failed;
        switch (WEXITSTATUS (status))
        {
            case 0:  return ChildText::Outcome::text;
            case 10: return ChildText::Outcome::locked;
            case 11: return ChildText::Outcome::notOpened;
            default: return ChildText::Outcome::failed;
        }
    }
}

std::string pdfTextProgram()
{
    const auto executable = runningExecutable();
    const auto slash = executable.rfind ('/');
    if (slash != std::string::npos)
    {
        const auto beside = executable.substr (0, slash + 1) + "tavro-pdf-text";
        if (isExecutableFile (beside))
            return beside;
    }

    const char* named = std::getenv ("TAVRO_PDF_TEXT");
    return named != nullptr && isExecutableFile (named) ? std::string (named) : std::string();
}

ChildText readPdfInChild (const std::string& program, const void* data, std::size_t size,
                          std::size_t maxTextBytes, const StopCheck& stopped, std::chrono::milliseconds budget)
{
    ChildText answer;
    const auto deadline = std::chrono::steady_clock::now() + budget;

    Descriptor input (documentFile (data, size));
    int pipeEnds[2] = { -1, -1 };
    if (input.fd < 0 || ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return answer;
    Descriptor output (pipeEnds[0]), childOutput (pipeEnds[1]);

    const auto pid = start (program, input.fd, childOutput.fd);
    input.reset();
    childOutput.reset();
    if (pid <= 0)
        return answer;

    // Room for a character whose first byte lies within the cap.
    const std::size_t keep = maxTextBytes + 3;
    std::vector<char> piece (64 * 1024);
    bool outputOpen = true;

    for (;;)
    {
        if (stopped && stopped())
        {
            endChild (pid);
            answer.outcome = ChildText::Outcome::stopped;
            answer.text.clear();
            return answer;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;

        if (! outputOpen)
        {
            int status = 0;
            const auto waited = ::waitpid (pid, &status, WNOHANG);
            if (waited == pid)
            {
                answer.outcome = outcomeOf (status);
                if (answer.outcome != ChildText::Outcome::text)
                    answer.text.clear();
                return answer;
            }
            if (waited < 0 && errno != EINTR)
                return answer;   // not our child any more: nothing to end
            ::usleep (1000);
            continue;
        }

        pollfd watch { output.fd, POLLIN, 0 };
        const auto ready = ::poll (&watch, 1, pollMilliseconds);
        if (ready <= 0)
            continue;

        const auto got = ::read (output.fd, piece.data(), piece.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
        {
            outputOpen = false;
            continue;
        }

        answer.text.append (piece.data(), (std::size_t) std::min ((std::size_t) got, keep - std::min (keep, answer.text.size())));
        if (answer.text.size() >= keep)
        {
            // More text than the reader takes: what has come is enough.
            endChild (pid);
            answer.outcome = ChildText::Outcome::text;
            return answer;
        }
    }

    endChild (pid);
    answer.outcome = ChildText::Outcome::failed;
    answer.text.clear();
    return answer;
}
}
