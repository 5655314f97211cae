// tavro-pdf-text: reads a PDF from standard input and writes its pages' text, as UTF-8, to
// standard output. The reader runs it in a process of its own because the PDF library can
// neither be stopped in the middle of a page nor held to a memory budget: here the kernel does
// both. Exit status: 0 with the text, 10 for a locked document, 11 for bytes the library cannot
// open as a PDF; anything else (a limit, a crash, a refused size) is a failure.
//
// Usage: tavro-pdf-text <parent process id>
#include "platform/RawWrite.h"
#include "platform/documents/PdfLibraryText.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TAVRO_PDF_TEXT_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TAVRO_PDF_TEXT_SANITIZED 1
#endif

namespace
{
    constexpr std::size_t maxDocumentBytes = (std::size_t) 64 * 1024 * 1024;
    constexpr std::size_t maxTextBytes = (std::size_t) 64 * 1024 * 1024;
    constexpr rlim_t addressSpaceBytes = (rlim_t) 1024 * 1024 * 1024;
    constexpr rlim_t cpuSeconds = 30;

    enum Status { textWritten = 0, failed = 1, tooLarge = 3, locked = 10, notOpened = 11 };

    /** Limits first, before a byte of the document is read. The parent also ends the process
        after its wall-time budget; the processor limit covers a parent that is stopped. */
    bool limitThisProcess (const char* parentArgument)
    {
        // Dies with the thread that started it, and not a moment later: a parent that ended
        // before the request was made is caught by comparing its id.
        if (::prctl (PR_SET_PDEATHSIG, SIGKILL) != 0)
            return false;
        if (parentArgument != nullptr && std::strtol (parentArgument, nullptr, 10) != (long) ::getppid())
            return false;

        const rlimit cpu { cpuSeconds, cpuSeconds + 1 };
        if (::setrlimit (RLIMIT_CPU, &cpu) != 0)
            return false;

#if ! defined(TAVRO_PDF_TEXT_SANITIZED)
        // A sanitizer reserves terabytes of shadow address space at start, so a sanitized build
        // (CI's checks of this program) runs without the address-space limit.
        const rlimit space { addressSpaceBytes, addressSpaceBytes };
        if (::setrlimit (RLIMIT_AS, &space) != 0)
            return false;
#endif
        return true;
    }

    bool readAll (std::vector<char>& bytes)
    {
        std::vector<char> piece (64 * 1024);
        for (;;)
        {
            const auto got = ::read (STDIN_FILENO, piece.data(), piece.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            if (bytes.size() + (std::size_t) got > maxDocumentBytes)
                return false;
            bytes.insert (bytes.end(), piece.data(), piece.data() + got);
        }
    }
}

int main (int argc, char** argv)
{
    if (! limitThisProcess (argc > 1 ? argv[1] : nullptr))
        return failed;

    try
    {
        std::vector<char> bytes;
        if (! readAll (bytes))
            return tooLarge;

        std::string text;
        const auto opening = pdflibrary::readText (bytes.data(), bytes.size(), text, maxTextBytes);
        if (opening == pdflibrary::Opening::locked)
            return locked;
        if (opening == pdflibrary::Opening::notOpened)
            return notOpened;

        std::vector<char>().swap (bytes);
        if (text.size() > maxTextBytes)
            text.resize (maxTextBytes + 1);   // the reader cuts it on a character boundary
        return platform::writeAllRaw (STDOUT_FILENO, text.data(), text.size()) == 0 ? textWritten : failed;
    }
    catch (const std::bad_alloc&)
    {
        return failed;
    }
}
