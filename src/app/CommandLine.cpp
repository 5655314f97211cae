#include "app/CommandLine.h"

namespace commandline
{
juce::File installedGuide (const juce::File& executable)
{
    const auto folder = executable.getParentDirectory().getParentDirectory().getChildFile ("share/doc/tavrofx");
    const auto page = folder.getChildFile ("user-guide.html");
    const auto text = folder.getChildFile ("user-guide.md");

    // An install made without the page's converter still has the text.
    return page.existsAsFile() || ! text.existsAsFile() ? page : text;
}

std::string usage (const juce::File& executable)
{
    const auto guide = installedGuide (executable);
    const auto where = ! guide.existsAsFile()
                           ? juce::String ("share/doc/tavrofx/user-guide.html under the install's prefix (docs/user-guide.md in the source)")
                           : guide.getFullPathName() + (guide.hasFileExtension ("html") ? " (open it in a web browser)" : "");

    // What a user may type first; what only helps to find a fault comes after, under its own name.
    return "Usage: TavroFx [--help | --version]\n"
           "An audio-effects workstation: without an option it opens its window (an X11 display is needed).\n"
           "It takes no file name: load a file from its window (LOAD WAV, or drop it there).\n"
           "\n"
           "  --help              print this help and exit\n"
           "  --version           print the version and exit\n"
           "\n"
           "For diagnosis:\n"
           "  --pdf-text-program  print where the document reader's PDF program is and exit\n"
           "                      (status 1, \"not found\", when there is none)\n"
           "\n"
           "User guide: " + where.toStdString() + "\n";
}

std::optional<Answer> answer (const juce::StringArray& arguments, const juce::File& executable,
                              const juce::String& version, const std::function<std::string()>& pdfProgram)
{
    if (arguments.isEmpty())
        return std::nullopt;

    const auto first = arguments[0];

    if (arguments.size() == 1 && (first == "--help" || first == "-h"))
        return Answer { usage (executable), {}, 0 };

    if (arguments.size() == 1 && (first == "--version" || first == "-V"))
        return Answer { "TavroFx " + version.toStdString() + "\n", {}, 0 };

    if (arguments.size() == 1 && first == "--pdf-text-program")
    {
        const auto program = pdfProgram ? pdfProgram() : std::string();
        return Answer { (program.empty() ? std::string ("not found") : program) + "\n", {}, program.empty() ? 1 : 0 };
    }

    // A name without a leading dash is a file the user hoped to open, not a mistyped option:
    // say what to do instead.
    juce::StringArray files;
    for (const auto& argument : arguments)
        if (! argument.startsWith ("-"))
            files.add (argument);

    if (! files.isEmpty())
        return Answer { {},
                        "TavroFx does not open files named on its command line (" + files.joinIntoString (", ").toStdString()
                            + ").\nStart it with 'TavroFx' alone, then load the file with LOAD WAV in its window, "
                              "or drop the file on the window.\n",
                        2 };

    const auto unknown = arguments.size() == 1 ? "unknown option: " + first
                                               : "expected at most one option, got: " + arguments.joinIntoString (" ");
    return Answer { {}, "TavroFx: " + unknown.toStdString() + "\nTry 'TavroFx --help'.\n", 2 };
}
}
