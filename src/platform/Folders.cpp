#include "platform/Folders.h"

#include "platform/FileFailure.h"

#include <cerrno>

#include "platform/SafeFiles.h"

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        /** An XDG base folder: the variable when it holds an absolute path (XDG says a relative or
            empty one is ignored, as if unset), else its default under the home folder. */
        juce::File xdgFolder (const char* variable, const char* homeDefault)
        {
            const auto configured = juce::SystemStats::getEnvironmentVariable (variable, {});
            return juce::File::isAbsolutePath (configured)
                       ? juce::File (configured)
                       : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (homeDefault);
        }

        /** A folder of the desktop's settings (user-dirs.dirs), else its usual place in the home
            folder. Whether it is there is not asked: on a network share that stopped answering the
            question would hold the window's thread for as long as the share is away. Writers make
            it (ensureFolder, on their own threads); a dialog opens at home when it is missing. */
        juce::File userFolder (const char* key, const char* homeDefault)
        {
            const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
            const auto settings = readSmallFile (xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("user-dirs.dirs"),
                                                 64 * 1024);
            const auto named = settings ? userFolderFromSettings (settings->toString(), key, home) : juce::File();
            return named != juce::File() ? named : home.getChildFile (homeDefault);
        }
    }

    juce::File userFolderFromSettings (const juce::String& settings, const juce::String& key, const juce::File& home)
    {
        juce::StringArray lines;
        lines.addLines (settings);

        for (auto line : lines)
        {
            line = line.trim();
            if (! line.startsWith (key + "="))
                continue;

            const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
            const auto path = value == "$HOME" || value.startsWith ("$HOME/")
                                  ? home.getFullPathName() + value.substring (5)
                                  : value;

            if (juce::File::isAbsolutePath (path))
                return juce::File (path);
        }

        return {};
    }

    juce::File documentsFolder() { return userFolder ("XDG_DOCUMENTS_DIR", "Documents"); }
    juce::File musicFolder()     { return userFolder ("XDG_MUSIC_DIR", "Music"); }
    juce::File picturesFolder()  { return userFolder ("XDG_PICTURES_DIR", "Pictures"); }
    juce::File videosFolder()    { return userFolder ("XDG_VIDEOS_DIR", "Videos"); }
    juce::File tempFolder()      { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

    juce::File settingsFolder()
    {
        // The framework's "application data" comes from user-dirs.dirs, which has no entry for
        // it, so it always lands on ~/.config.
        return xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("TavroFx");
    }

    juce::File scratchFolder()
    {
        // Not the runtime folder: a bounce can be a hundred megabytes, and that folder lives in
        // memory, often capped at a tenth of it. Not the shared temporary folder either, where
        // another user's or another instance's files sit under the same names.
        return xdgFolder ("XDG_CACHE_HOME", ".cache").getChildFile ("TavroFx");
    }

    juce::File dataFolder()
    {
        return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile ("TavroFx");
    }

    bool ensureFolder (const juce::File& folder)
    {
        if (folder.isDirectory())
            return true;

        // Not the framework's createDirectory: it counts a folder that another thread or
        // process made between its check and its mkdir as a failure, so of two first bounces
        // made side by side one failed. Whoever made it, a folder that is there is what counts.
        const auto parent = folder.getParentDirectory();

        if (parent == folder || ! ensureFolder (parent))
            return false;

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0)
            return true;

        // Something else by that name is no folder either.
        const int error = errno == EEXIST ? ENOTDIR : errno;
        if (folder.isDirectory())
            return true;

        noteFileError (error);
        return false;
    }

    std::string runningExecutable()
    {
        std::vector<char> buffer (4096);
        const auto length = ::readlink ("/proc/self/exe", buffer.data(), buffer.size() - 1);
        return length > 0 ? std::string (buffer.data(), (std::size_t) length) : std::string();
    }

}
