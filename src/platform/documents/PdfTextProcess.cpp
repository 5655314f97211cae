#include "platform/documents/PdfTextProcess.h"

#include "platform/Folders.h"
#include "platform/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::string pdfTextProgramFor (const std::string& executable)
{
    const auto slash = executable.rfind ('/');
    if (slash != std::string::npos)
    {
        // Beside the executable in a build tree; an installed app keeps it out of the commands'
        // folder, in <prefix>/libexec/tavrofx.
        const auto folder = executable.substr (0, slash + 1);
        for (const auto* place : { "", "../libexec/tavrofx/" })
        {
            const auto candidate = folder + place + "tavro-pdf-text";
            if (platform::isExecutableFile (candidate))
                return candidate;
        }
    }

    const char* named = std::getenv ("TAVRO_PDF_TEXT");
    return named != nullptr && platform::isExecutableFile (named) ? std::string (named) : std::string();
}

std::string pdfTextProgram()
{
    return pdfTextProgramFor (platform::runningExecutable());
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

    platform::SpawnRequest request;
    request.program = program;
    request.arguments = { std::to_string ((long) ::getpid()) };
    request.input = input.fd;
    request.output = childOutput.fd;
    request.ownProcessGroup = true;   // anything it starts goes when it goes
    const auto pid = platform::spawnProcess (request);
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
            platform::endProcessGroup (pid);
            answer.outcome = ChildText::Outcome::stopped;
            answer.text.clear();
            return answer;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;

        if (! outputOpen)
        {
            // Seen ended but not yet reaped, so whatever it left running in its group can still
            // be ended by the group's number before the status is taken.
            siginfo_t ended {};
            if (::waitid (P_PID, (id_t) pid, &ended, WEXITED | WNOHANG | WNOWAIT) != 0)
            {
                if (errno == EINTR)
                    continue;
                return answer;   // not our child any more: nothing to end
            }
            if (ended.si_pid != pid)
            {
                ::usleep (1000);
                continue;
            }
            ::kill (-pid, SIGKILL);
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
            answer.outcome = outcomeOf (status);
            if (answer.outcome != ChildText::Outcome::text)
                answer.text.clear();
            return answer;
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
            platform::endProcessGroup (pid);
            answer.outcome = ChildText::Outcome::text;
            return answer;
        }
    }

    platform::endProcessGroup (pid);
    answer.outcome = ChildText::Outcome::failed;
    answer.text.clear();
    return answer;
}
}
