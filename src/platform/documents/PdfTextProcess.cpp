/*
 * Runs the PDF text program as a child process. The document is copied into an anonymous memory
 * file that becomes the child's input. The child's output is read under a byte cap, a stop check
 * and a deadline. Its exit status becomes a ChildText outcome. pdfTextProgramFor finds the program
 * beside the executable, then in libexec, then through TAVRO_PDF_TEXT; an empty path means no
 * program was found.
 */
#include "platform/documents/PdfTextProcess.h"

#include "platform/Folders.h"
#include "platform/RawWrite.h"
#include "platform/Spawn.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace documenttext
{
namespace
{
    /** The document in an anonymous memory file, read from its start by the child. */
    int documentFile (const void* data, std::size_t size)
    {
        platform::OwnedFd file (::memfd_create ("tavro-pdf-document", MFD_CLOEXEC));
        if (file.fd < 0)
            return -1;
        if (platform::writeAllRaw (file.fd, data, size) != 0)
            return -1;
        // The write leaves the file offset at the end, so without this rewind the child would read
        // nothing.
        if (::lseek (file.fd, 0, SEEK_SET) != 0)
            return -1;
        // Releases ownership so OwnedFd does not close the descriptor; the caller now owns it.
        return std::exchange (file.fd, -1);
    }

    // Exit codes 10 and 11 are the program's answers for a locked and an unreadable document. A
    // child ended by a signal, or with any other code, counts as failed.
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
        // For /opt/t/bin/tavrofx this tries /opt/t/bin/tavro-pdf-text, then
        // /opt/t/bin/../libexec/tavrofx/tavro-pdf-text.
        for (const auto* place : { "", "../libexec/tavrofx/" })
        {
            const auto candidate = folder + place + "tavro-pdf-text";
            if (platform::isExecutableFile (candidate))
                return candidate;
        }
    }

    // Consulted only when neither candidate is executable or the path has no slash.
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
    // The deadline is taken before the document is copied, so the copy counts against the budget.
    const auto deadline = std::chrono::steady_clock::now() + budget;

    platform::OwnedFd input (documentFile (data, size));
    // Returns the default-constructed answer, with no text, when the memory file cannot be made.
    if (input.fd < 0)
        return answer;

    platform::SpawnRequest request;
    request.program = program;
    request.arguments = { std::to_string ((long) ::getpid()) };
    request.input = input.fd;

    // Room for a character whose first byte lies within the cap.
    auto read = platform::readChildOutput (std::move (request), maxTextBytes + 3, stopped, deadline, true);
    using Ending = platform::ChildOutput::Ending;

    switch (read.ending)
    {
        case Ending::exited:   answer.outcome = outcomeOf (read.status); break;
        case Ending::tooMuch:  answer.outcome = ChildText::Outcome::text; break;   // what has come is enough
        case Ending::stopped:  answer.outcome = ChildText::Outcome::stopped; break;
        default:               answer.outcome = ChildText::Outcome::failed; break;
    }

    // Text is kept only for the text outcome; output from a locked, unreadable, failed or stopped
    // run is dropped.
    if (answer.outcome == ChildText::Outcome::text)
        answer.text = std::move (read.text);

    return answer;
}
}
