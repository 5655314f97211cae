#include "platform/FontStart.h"

#include "platform/OffWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace platform
{
    namespace
    {
        // How long the start waits for the user's folders and fontconfig's set-up: long enough
        // for a local disk to answer (the start is then as before), short beside a window's
        // start. What answers later still joins.
        constexpr auto startWait = std::chrono::milliseconds (250);

        juce::String environment (const char* name)
        {
            return juce::String (juce::CharPointer_UTF8 (std::getenv (name)));
        }

        bool inside (const juce::File& path, const juce::String& folder)
        {
            if (folder.trim().isEmpty() || ! juce::File::isAbsolutePath (folder))
                return false;

            const juce::File f (folder);
            return path == f || path.isAChildOf (f);
        }

        bool isUsersPath (const juce::String& path, const juce::String& home, const juce::String& dataHome)
        {
            if (path.startsWith ("~"))
                return true;

            if (! juce::File::isAbsolutePath (path))
                return false;

            const juce::File f (path);
            return inside (f, home) || inside (f, dataHome);
        }

        /** A `dir` or `cachedir` entry as a path, and whether it lies in the user's folders;
            `prefix="xdg"` is always the user's (the data or cache home). */
        juce::String entryPath (const juce::XmlElement& e, const juce::String& dataHome, bool& users,
                                const juce::String& home)
        {
            const auto text = e.getAllSubText().trim();

            if (e.getStringAttribute ("prefix") == "xdg")
            {
                users = true;
                const auto base = dataHome.trimStart().isEmpty() ? juce::String ("~/.local/share") : dataHome;
                return juce::File (base).getChildFile (text).getFullPathName();
            }

            users = isUsersPath (text, home, dataHome);
            return text;
        }

        //==============================================================================
        /** What the start and its threads share. Never freed: a thread held by a share may
            come back after the process's exit began. */
        struct Shared
        {
            std::mutex lock;
            std::condition_variable changed;
            std::atomic<bool> started { false };
            bool foldersAnswered = false;
            FcConfig* ready[3] = { nullptr, nullptr, nullptr };   // by stage, as each is made
            juce::StringArray answeredFolders;   // the user's folders that exist and answered
            juce::StringArray added;             // message thread only
            std::atomic<FcConfig*> config { nullptr };
            std::atomic<int> configStage { 0 };  // 1: the system's fonts; 2: the user's as well
            std::atomic<int> generation { 0 };
        };

        Shared& shared()
        {
            static auto* s = new Shared();
            return *s;
        }

        std::unique_ptr<juce::XmlElement> frameworkFontsConf()
        {
            // The files the framework reads its folders from, in its order.
            for (const auto* path : { "/etc/fonts/fonts.conf", "/usr/share/fonts/fonts.conf",
                                      "/usr/local/etc/fonts/fonts.conf", "/usr/share/defaults/fonts/fonts.conf" })
                if (auto xml = juce::parseXML (juce::File (path)))
                    return xml;

            return {};
        }

        void repaintWindows()
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* window = desktop.getComponent (i))
                    window->repaint();
        }

        /** Message thread: the user's folders that answered join the framework's list. */
        void addAnsweredFolders()
        {
            auto& s = shared();
            juce::StringArray folders;
            {
                const std::lock_guard<std::mutex> guard (s.lock);
                folders = s.answeredFolders;
            }

            bool grew = false;

            for (const auto& folder : folders)
            {
                if (s.added.contains (folder))
                    continue;

                juce::Typeface::scanFolderForFonts (juce::File (folder));
                s.added.add (folder);
                grew = true;
            }

            if (grew)
                s.generation.fetch_add (1);
        }

        /** The user's font folders that exist, listed to their last file: a share that stopped
            answering holds this thread, not the one that reads them into the list after. */
        juce::StringArray listFolders (const juce::StringArray& folders)
        {
            juce::StringArray answered;

            for (const auto& path : folders)
            {
                const juce::File folder (path);

                if (! folder.isDirectory())
                    continue;

                for ([[maybe_unused]] const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
                {
                }

                answered.add (folder.getFullPathName());
            }

            return answered;
        }

        void startFolderList (const juce::StringArray& userFolders)
        {
            thenOnWindow<bool> ([userFolders]
            {
                auto answered = listFolders (userFolders);
                auto& s = shared();
                const std::lock_guard<std::mutex> guard (s.lock);
                s.answeredFolders = std::move (answered);
                s.foldersAnswered = true;
                s.changed.notify_all();
                return true;
            },
            [] (bool)
            {
                const auto before = shared().generation.load();
                addAnsweredFolders();

                if (shared().generation.load() != before)
                    repaintWindows();
            });
        }

        //==============================================================================
        FcConfig* systemConfig (const juce::String& home, const juce::String& dataHome)
        {
            // Where fontconfig would read its configuration from, asked of an empty set-up:
            // asking without one would make fontconfig's default, which reads every folder.
            auto* config = FcConfigCreate();
            auto* fileName = FcConfigGetFilename (config, nullptr);
            const auto confFile = fileName != nullptr ? juce::File (juce::String::fromUTF8 ((const char*) fileName)) : juce::File();
            FcStrFree (fileName);

            const auto conf = confFile.existsAsFile() ? juce::parseXML (confFile) : nullptr;
            const auto text = conf != nullptr
                                ? systemOnlyFontConfig (*conf, confFile.getParentDirectory().getFullPathName(), home, dataHome)
                                : juce::String();

            if (text.isNotEmpty() && FcConfigParseAndLoadFromMemory (config, (const FcChar8*) text.toRawUTF8(), FcTrue)
                && FcConfigBuildFonts (config))
                return config;

            FcConfigDestroy (config);
            return nullptr;
        }

        /** Message thread: a set-up made ready is asked from now on, unless a fuller one is. */
        void publish (FcConfig* config, int stage)
        {
            auto& s = shared();

            if (config != nullptr && stage > s.configStage.load())
            {
                s.config.store (config);
                s.configStage.store (stage);
                s.generation.fetch_add (1);
                repaintWindows();
            }
        }

        void startFontConfig (const juce::String& home, const juce::String& dataHome)
        {
            const auto ready = [] (FcConfig* config, int stage)
            {
                auto& s = shared();
                const std::lock_guard<std::mutex> guard (s.lock);
                s.ready[stage] = config;
                s.changed.notify_all();
                return config;
            };

            // The system's fonts first; the whole set-up, with the user's folders, beside it.
            // Each set-up is kept to the end: a character's font may be asked of it still.
            thenOnWindow<FcConfig*> ([home, dataHome, ready] { return ready (systemConfig (home, dataHome), 1); },
                                     [] (FcConfig* config) { publish (config, 1); });
            thenOnWindow<FcConfig*> ([ready] { return ready (FcInitLoadConfigAndFonts(), 2); },
                                     [] (FcConfig* config) { publish (config, 2); });
        }

        /** Message thread: what answered within the start's wait is taken in at once (their
            posts, which come later, then find it done). */
        void takeWhatAnswered()
        {
            auto& s = shared();
            bool foldersAnswered = false;
            FcConfig* ready[3] = {};
            {
                std::unique_lock<std::mutex> guard (s.lock);
                s.changed.wait_for (guard, startWait, [&s]
                {
                    return s.foldersAnswered && (s.ready[1] != nullptr || s.ready[2] != nullptr);
                });
                foldersAnswered = s.foldersAnswered;
                std::copy (std::begin (s.ready), std::end (s.ready), std::begin (ready));
            }

            if (foldersAnswered)
                addAnsweredFolders();

            publish (ready[2] != nullptr ? ready[2] : ready[1], ready[2] != nullptr ? 2 : 1);
        }
    }

    FontFolders fontFoldersOf (const juce::XmlElement& fontsConf, const juce::String& home, const juce::String& dataHome)
    {
        FontFolders folders;

        for (auto* e : fontsConf.getChildWithTagNameIterator ("dir"))
        {
            bool users = false;
            const auto path = entryPath (*e, dataHome, users, home);

            if (path.isNotEmpty())
                (users ? folders.user : folders.system).addIfNotAlreadyThere (path);
        }

        return folders;
    }

    juce::String systemOnlyFontConfig (const juce::XmlElement& fontsConf, const juce::String& confFolder,
                                       const juce::String& home, const juce::String& dataHome)
    {
        juce::XmlElement conf (fontsConf);
        juce::Array<juce::XmlElement*> dropped;

        for (auto* e : conf.getChildIterator())
        {
            const auto text = e->getAllSubText().trim();

            if (e->hasTagName ("dir") || e->hasTagName ("cachedir"))
            {
                bool users = false;
                entryPath (*e, dataHome, users, home);

                if (users || text.isEmpty())
                    dropped.add (e);
            }
            else if (e->hasTagName ("include") && ! e->hasAttribute ("prefix")
                     && text.isNotEmpty() && ! juce::File::isAbsolutePath (text))
            {
                e->deleteAllTextElements();
                e->addTextElement (juce::File (confFolder).getChildFile (text).getFullPathName());
            }
        }

        for (auto* e : dropped)
            conf.removeChildElement (e, true);

        return conf.toString();
    }

    void startFonts()
    {
        auto& s = shared();

        if (s.started.exchange (true))
            return;

        const auto home = environment ("HOME"), dataHome = environment ("XDG_DATA_HOME");
        juce::StringArray userFolders;

        // A font path the user set is the framework's whole list, read as they asked.
        if (auto conf = frameworkFontsConf(); conf != nullptr && environment ("JUCE_FONT_PATH").trim().isEmpty())
        {
            const auto folders = fontFoldersOf (*conf, home, dataHome);
            userFolders = folders.user;

            // The framework reads its folders from this variable when it is set, at its list's
            // first use, which is now; children of the app must not inherit it.
            ::setenv ("JUCE_FONT_PATH", folders.system.joinIntoString (";").toRawUTF8(), 1);
            juce::Font::findAllTypefaceNames();
            ::unsetenv ("JUCE_FONT_PATH");
        }

        startFolderList (userFolders);
        startFontConfig (home, dataHome);
        takeWhatAnswered();
    }

    FcConfig* fontConfigToAsk (bool& pending) noexcept
    {
        auto& s = shared();
        auto* config = s.config.load();
        pending = s.started && config == nullptr;
        return config;
    }

    int fontsGeneration() noexcept
    {
        return shared().generation.load();
    }

    juce::StringArray userFontFoldersAdded()
    {
        return shared().added;
    }
}
