#include "platform/Folders.h"

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
    juce::File musicFolder()     { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
    juce::File picturesFolder()  { return juce::File::getSpecialLocation (juce::File::userPicturesDirectory); }
    juce::File videosFolder()    { return juce::File::getSpecialLocation (juce::File::userMoviesDirectory); }
    juce::File tempFolder()      { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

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
    }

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

        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || folder.isDirectory();
    }

    std::string runningExecutable()
    {
        std::vector<char> buffer (4096);
        const auto length = ::readlink ("/proc/self/exe", buffer.data(), buffer.size() - 1);
        return length > 0 ? std::string (buffer.data(), (std::size_t) length) : std::string();
    }

    juce::File chooserStart (const juce::File& folder)
    {
        return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }
}
