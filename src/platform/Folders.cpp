#include "platform/Folders.h"

namespace platform
{
    juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }
    juce::File musicFolder()     { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
    juce::File picturesFolder()  { return juce::File::getSpecialLocation (juce::File::userPicturesDirectory); }
    juce::File videosFolder()    { return juce::File::getSpecialLocation (juce::File::userMoviesDirectory); }
    juce::File tempFolder()      { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

    juce::File settingsFolder()
    {
        // The framework's "application data" comes from user-dirs.dirs, which has no entry for
        // it, so it always lands on ~/.config. XDG also says a relative or empty
        // XDG_CONFIG_HOME is to be ignored, as if unset.
        const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        const auto base = juce::File::isAbsolutePath (configured)
                              ? juce::File (configured)
                              : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
        return base.getChildFile ("TavroFx");
    }

    juce::File scratchFolder()
    {
        // Not the runtime folder: a bounce can be a hundred megabytes, and that folder lives in
        // memory, often capped at a tenth of it. Not the shared temporary folder either, where
        // another user's or another instance's files sit under the same names.
        const auto cache = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
        const auto base = juce::File::isAbsolutePath (cache)
                            ? juce::File (cache)
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
        return base.getChildFile ("TavroFx");
    }

    bool ensureFolder (const juce::File& folder)
    {
        return folder.isDirectory() || folder.createDirectory().wasOk();
    }

    juce::File chooserStart (const juce::File& folder)
    {
        return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }
}
