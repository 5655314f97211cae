#pragma once

#include <juce_core/juce_core.h>

#include <fontconfig/fontconfig.h>

// Both font lists the interface draws from (the framework's own, and fontconfig's for the
// characters a face lacks) read every folder the system's configuration names, the user's own
// among them: `$XDG_DATA_HOME/fonts` and `~/.fonts`. On a share that stopped answering, the
// first read there holds its thread for as long as the share does. So the system's folders are
// read at once, and the user's on threads of their own; their fonts join once they answered.
namespace platform
{
    /** The `dir` entries of a fonts.conf, as the framework resolves them, split into the
        system's and the user's (in `home` or `dataHome`, or written relative to either). */
    struct FontFolders
    {
        juce::StringArray system, user;
    };

    FontFolders fontFoldersOf (const juce::XmlElement& fontsConf, const juce::String& home, const juce::String& dataHome);

    /** The text of a fonts.conf without its user's font and cache folders, its relative
        includes made absolute from `confFolder` (the text is parsed from memory). */
    juce::String systemOnlyFontConfig (const juce::XmlElement& fontsConf, const juce::String& confFolder,
                                       const juce::String& home, const juce::String& dataHome);

    /** On the message thread, before the first text is measured: the framework's list is read
        from the system's folders here; the user's folders and fontconfig's set-up go on
        threads of their own, waited for a moment at most (when they answer in it, the start is
        as it would be without this). Once only. */
    void startFonts();

    /** The fontconfig set-up to ask for a character's font. `pending` says that startFonts
        has begun and no set-up is ready yet (ask again when fontsGeneration moves on); without
        startFonts, null and not pending: fontconfig's own default, made at its first use. */
    FcConfig* fontConfigToAsk (bool& pending) noexcept;

    /** Moves on each time the fonts to draw from grow (a set-up made ready, the user's folders
        read): what was found to draw a character may be found better now. */
    int fontsGeneration() noexcept;

    /** The user's font folders that answered and are in the framework's list (tests wait on it). */
    juce::StringArray userFontFoldersAdded();
}
