#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The user's well-known folders, resolved through XDG (user-dirs.dirs) with the usual
// fallbacks, by name alone: none is asked whether it is there, so the window's thread may ask for
// them even when they lie on a share that stopped answering. Writers call ensureFolder first
// (nothing guarantees these exist on Linux); a file dialog opens at home when its folder is
// missing.
namespace platform
{
    juce::File documentsFolder();
    juce::File musicFolder();
    juce::File picturesFolder();
    juce::File videosFolder();
    juce::File tempFolder();

    /** The application's own settings: TavroFx in the XDG configuration folder
        ($XDG_CONFIG_HOME, else ~/.config). */
    juce::File settingsFolder();

    /** Files the program makes for itself and deletes again (bounces): TavroFx in the user's
        cache folder ($XDG_CACHE_HOME, else ~/.cache), which only this user can write to. */
    juce::File scratchFolder();

    /** What the program keeps for the user: TavroFx in the user's data folder ($XDG_DATA_HOME,
        else ~/.local/share). */
    juce::File dataFolder();

    /** Creates the folder and its parents if needed; returns false when it could not be
        created. Safe when other threads or programs create the same folder at the same time. */
    bool ensureFolder (const juce::File& folder);

    /** The running program's own file as the kernel knows it, empty when unknown. The
        framework's lookup gives the name it was started by, which for a start through PATH (the
        menu entry's, a terminal's) is no path at all. */
    std::string runningExecutable();

    /** The folder user-dirs.dirs names for `key` (XDG_MUSIC_DIR, say), with $HOME replaced;
        the empty File where it names none (or nothing that is an absolute path). */
    juce::File userFolderFromSettings (const juce::String& settings, const juce::String& key, const juce::File& home);
}
