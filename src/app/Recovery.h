#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

/** What the user recorded and never saved, kept when the program must end at once (its display
    went away): the take is written as a WAV file and the knob automation as its file into the
    recovery folder, and the next start says what was kept and where, once. */
namespace recovery
{
    /** The work as it lies in memory. The take's samples stay where they were recorded, whole
        below `frames`, until the process ends. */
    struct Work
    {
        const float* left = nullptr;
        const float* right = nullptr;
        std::size_t frames = 0;
        int sampleRate = 0;

        std::string automation;        // the automation file's text; empty when none is unsaved
        std::size_t automationEvents = 0;

        bool hasTake() const noexcept { return frames > 0 && left != nullptr && right != nullptr && sampleRate > 0; }
        bool empty() const noexcept { return ! hasTake() && automation.empty(); }
    };

    /** "recovered" in the program's data folder ($XDG_DATA_HOME/TavroFx, else
        ~/.local/share/TavroFx). */
    juce::File folder();

    /** Writes the work into `folder` (made when missing) on a thread of its own and waits for it
        at most `bound`: a disk that stopped answering cannot hold the end of the process longer.
        Nothing the size of the take is allocated. The files are named for the time and the
        process (Take_<date>_<time>_<pid>.wav, Automation_<date>_<time>_<pid>.json), written
        under a hidden name and renamed once complete, and listed in the folder's notice for the
        next start. Returns the lines to print on stderr: where each file is, or why it is not. */
    std::string save (const Work& work, const std::string& folder, std::chrono::milliseconds bound);

    /** The notice's file in `folder`: one recovered file's path a line. */
    juce::File noticeFile (const juce::File& folder);

    /** Takes the notice over (the next start, off the window's thread): its paths, and the notice
        gone, so that it is said once even when two copies start together. Nothing when there is
        no notice. */
    std::optional<juce::StringArray> claimNotice (const juce::File& folder);

    /** The box's title and text about the files recovered. */
    struct Said { juce::String title, message; };
    Said noticeText (const juce::StringArray& paths);
}
