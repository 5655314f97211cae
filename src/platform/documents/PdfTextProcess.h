#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

/** A PDF's pages read by the tavro-pdf-text program in a process of its own, which limits its
    own address space (1 GiB) and processor time before it reads a byte. The document goes to
    it through an anonymous memory file, so the parent never waits on a child that does not
    read; its text comes back through a pipe, capped; after the wall-time budget, or as soon as
    the caller's stop check answers true, the child is killed and reaped. It runs in a process
    group of its own, and the whole group is killed whenever it ends, so nothing it started
    outlives it. Nothing here waits for the child for longer than a poll interval (20 ms)
    between checks. */
namespace documenttext
{
    using StopCheck = std::function<bool()>;

    struct ChildText
    {
        enum class Outcome { text, locked, notOpened, failed, stopped };
        Outcome outcome = Outcome::failed;
        std::string text;   // the program's bytes, unchecked; at most maxTextBytes + 3 of them;
                            // only with Outcome::text
    };

    inline constexpr std::chrono::milliseconds pdfChildBudget { 30000 };

    /** The program beside the running executable, else in the install's
        <prefix>/libexec/tavrofx/ when the executable is in <prefix>/bin, else the one
        $TAVRO_PDF_TEXT names; empty when none is an executable file. Looked up on every call
        (cheap next to a PDF). */
    std::string pdfTextProgram();

    /** The same lookup for the executable at `executablePath`. */
    std::string pdfTextProgramFor (const std::string& executablePath);

    /** Runs `program` on the bytes. `maxTextBytes`: more text than this (plus a character's
        tail) is not read; the child is then ended and the text kept. */
    ChildText readPdfInChild (const std::string& program, const void* data, std::size_t size,
                              std::size_t maxTextBytes, const StopCheck& stopped,
                              std::chrono::milliseconds budget = pdfChildBudget);

    /** What the reader makes of the library's answer, in whichever process the library ran:
        its text when it has some; the failure text for a locked document, a failed or stopped
        child; for bytes it could not open, the text block strings, else the printable runs.
        Never empty. */
    juce::String pdfTextFrom (const ChildText& library, const void* data, std::size_t size);
}
