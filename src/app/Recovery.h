#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

    /** A folder the work may be kept in. `shared`: one other users can write in too (the
        temporary folder), used only while it is this user's alone. */
    struct Place
    {
        std::string path;
        bool shared = false;
    };

    /** "recovered" in the program's data folder ($XDG_DATA_HOME/TavroFx, else
        ~/.local/share/TavroFx). */
    juce::File folder();

    /** Where the work is kept, in order, by name alone (nothing is asked of the disk): the data
        folder's "recovered", the cache folder's ($XDG_CACHE_HOME/TavroFx, else ~/.cache/TavroFx),
        "TavroFx Recovered" in the home folder, and "TavroFx-recovered-<user id>" in $TMPDIR (else
        /tmp). */
    std::vector<Place> places();

    /** Writes the work on a thread of its own and waits for it at most `bound`: a disk that
        stopped answering cannot hold the end of the process longer. Each file goes to the first
        place that takes it whole (the folder made when missing); a place that cannot (full,
        read-only, not to be made) has its partial file removed before the next is tried, and the
        automation tries the take's place first. Nothing the size of the take is allocated. The
        files are named for the time and the process (Take_<date>_<time>_<pid>.wav,
        Automation_<date>_<time>_<pid>.json), written under a hidden name and renamed once
        complete, and listed in their folder's notice for the next start. Returns the lines to
        print on stderr: where each file is and which places could not take it, or why it is
        nowhere. */
    std::string save (const Work& work, const std::vector<Place>& placesToUse, std::chrono::milliseconds bound);

    /** The notice's file in `folder`: one recovered file's path a line. */
    juce::File noticeFile (const juce::File& folder);

    /** Takes the notice over (the next start, off the window's thread): its paths, and the notice
        gone, so that it is said once even when two copies start together. Nothing when there is
        no notice. */
    std::optional<juce::StringArray> claimNotice (const juce::File& folder);

    /** The notices of every place, in order (a shared place only while it is this user's
        alone); nothing when none has one. */
    std::optional<juce::StringArray> claimNotices (const std::vector<Place>& places);

    /** The box's title and text about the files recovered, each named with the folder it is in. */
    struct Said { juce::String title, message; };
    Said noticeText (const juce::StringArray& paths);
}
