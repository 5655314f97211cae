#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

/** What the program answers on its command line before any window or device is made: its help,
    its version, where its PDF text program is, or a word about an option it does not know. None
    of it needs a display. With no argument there is nothing to answer and the window opens. */
namespace commandline
{
    struct Answer
    {
        std::string out;    // for stdout
        std::string err;    // for stderr
        int status = 0;     // the process's exit status
    };

    /** Where the installed user guide is for the executable at `executable`, which sits in
        <prefix>/bin: the page for a browser, <prefix>/share/doc/tavrofx/user-guide.html, or the
        text beside it when only that is installed. */
    juce::File installedGuide (const juce::File& executable);

    /** The --help text; names the installed guide when it is there, else where it goes. */
    std::string usage (const juce::File& executable);

    /** The answer to the arguments (program name not included); nothing when they ask for the
        window. `pdfProgram` is asked only for --pdf-text-program. */
    std::optional<Answer> answer (const juce::StringArray& arguments, const juce::File& executable,
                                  const juce::String& version, const std::function<std::string()>& pdfProgram);
}
